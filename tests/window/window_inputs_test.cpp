// Inputs other than AVI files in the window: `halvex clip.mp4` prints the
// particulars, plays, steps and wraps to frame 0 with the picture at 640 x
// 480; an input that cannot be used says why in the message label.
#include <unistd.h>

#include <QTest>

#include <cstdlib>
#include <fstream>

#include "tests/support/engine_test_access.h"
#include "tests/window/window_fixture.h"
#include "tools/synthetic_clip.h"

namespace halvex::test {
namespace {

constexpr uint32_t kFrames = 12;

std::string ownPath(const std::string& name) {
    return documentsFolder() + "/inputs-" + std::to_string(::getpid()) + "-" + name;
}

ClipOptions clipOptions() {
    ClipOptions o;
    o.frames = kFrames;
    o.particles = 5;
    return o;
}

// The synthetic clip as H.264 in an MP4, written once per test process.
const std::string& mp4Clip() {
    static const std::string path = [] {
        const std::string avi = ownPath("clip.avi");
        const std::string mp4 = ownPath("clip.mp4");
        const Status clipWritten = writeClip(clipOptions(), avi, ownPath("clip.csv"));
        EXPECT_TRUE(clipWritten.ok()) << clipWritten.message();
        const std::string cmd =
            "ffmpeg -loglevel error -y -i '" + avi + "' -c:v libx264 -pix_fmt yuv420p -crf 12 '" + mp4 + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "the ffmpeg tool is part of the installed packages";
        return mp4;
    }();
    return path;
}

struct InputsFixture : WindowFixture {
    // Every particle of frame k shows dark against its surroundings in the
    // frame buffer (stored bottom row first, smoothed by the tick).
    void expectParticlesOf(uint32_t k) {
        SCOPED_TRACE(k);
        const SyntheticClip clip(clipOptions());
        const auto truth = clip.truth(k);
        ASSERT_FALSE(truth.empty());
        const uint8_t* buffer = engine().frame().pixels;
        for (const TruthPoint& p : truth) {
            const int x = int(std::lround(p.x)), y = int(std::lround(p.y));
            const int centre = buffer[(479 - y) * 640 + x];
            const int around = buffer[(479 - y) * 640 + std::min(x + 12, 639)];
            EXPECT_LT(centre + 15, around) << p.x << "," << p.y;
        }
    }
};

TEST_F(InputsFixture, AnMp4OpensPlaysStepsAndWraps) {
    const std::string& mp4 = mp4Clip();
    ::testing::internal::CaptureStderr();
    window->openOnStart(QString::fromStdString(mp4));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(mp4 + " file details:\nWidth = 640, Height = 480, FPS = 25.00\n"
                             "Total Video Frames = 12, Length = 0 sec."),
              std::string::npos)
        << err;
    EXPECT_TRUE(window->timerActive(kFileTimer));
    EXPECT_TRUE(exits.empty());

    // Played by the window's own timer until it has wrapped to frame 0.
    bool wrapped = false;
    uint32_t last = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const uint32_t now = engine().playback().frameCounter;
            wrapped = wrapped || now < last;
            last = now;
            return wrapped && now >= 2;
        },
        20000));
    EXPECT_EQ(text(1028).right(6), "000012");

    // Step: pause on the next frame and show exactly it.
    QTest::mouseClick(get<QPushButton>(1021), Qt::LeftButton);  // "| |"
    for (const uint32_t want : {5u, 11u, 0u}) {
        EngineTestAccess::playback(engine()).frameCounter = (want + kFrames - 1) % kFrames;
        QTest::mouseClick(get<QPushButton>(1018), Qt::LeftButton);  // "||>"
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return text(1028) == QString::asprintf("%06u/000012", want); }, 5000));
        QTest::qWait(60);
        expectParticlesOf(want);
    }
}

TEST_F(InputsFixture, InputsThatCannotBeUsedSayWhyAndDoNotPlay) {
    const std::string empty = ownPath("empty.mp4");
    std::ofstream(empty).close();
    const std::string cut = ownPath("cut.mp4");
    {
        std::ifstream in(mp4Clip(), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        bytes.resize(bytes.size() / 4);
        std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string notTiff = ownPath("words.tif");
    std::ofstream(notTiff) << "not a picture";
    for (const std::string& path : {empty, cut, notTiff, ownPath("missing.mkv")}) {
        SCOPED_TRACE(path);
        dialogs.aviPath = QString::fromStdString(path);
        ::testing::internal::CaptureStderr();
        QTest::mouseClick(get<QPushButton>(1015), Qt::LeftButton);
        QTest::qWait(100);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(exits.empty());
        const std::string shown = text(1026).toStdString();
        EXPECT_NE(shown.find(path), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
        EXPECT_NE(err.find(shown), std::string::npos) << err;
        EXPECT_FALSE(window->timerActive(kFileTimer));
    }
}

}  // namespace
}  // namespace halvex::test
