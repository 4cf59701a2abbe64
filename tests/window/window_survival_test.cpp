// The window keeps working through what users do at awkward moments: a bad
// file opened while another plays, Clear Logs during playback, Select Track
// right after the tracker was reset, and the log folder vanishing.
#include <unistd.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/window/window_fixture.h"
#include "tools/synthetic_clip.h"
#include "window/picture_widget.h"

namespace halvex::test {
namespace {

namespace fs = std::filesystem;

constexpr int kPlay = 1015;
constexpr int kTrack = 1025;
constexpr int kMessages = 1026;

// Files of this test process only: ctest runs the cases as parallel processes.
std::string ownPath(const std::string& name) {
    return documentsFolder() + "/survival-" + std::to_string(::getpid()) + "-" + name;
}

// A clip with tracks to pick, written once per test process.
const std::string& trackedClip() {
    static const std::string path = [] {
        ClipOptions options;
        options.frames = 90;
        options.particles = 10;
        const std::string avi = ownPath("clip.avi");
        const Status clipWritten = writeClip(options, avi, ownPath("clip.csv"));
        EXPECT_TRUE(clipWritten.ok()) << clipWritten.message();
        return avi;
    }();
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SurvivalFixture : WindowFixture {
    // A log of this test's own: the fixed clock gives every run the same default name.
    void SetUp() override {
        WindowFixture::SetUp();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        engine().setLogPath(ownPath(name + ".txt"));
        fs::remove(engine().settings().logPath);
    }
    void clickPlay() { QTest::mouseClick(get<QPushButton>(kPlay), Qt::LeftButton); }
    void turnTrackingOn() {
        QTest::mouseClick(get<QCheckBox>(kTrack), Qt::LeftButton, {},
                          get<QCheckBox>(kTrack)->rect().topLeft() + QPoint(6, 6));
        ASSERT_TRUE(engine().playback().trackingOn);
    }
    // Lets the window's own timer run until the file has moved on by
    // `frames` (counted as changes: the counter wraps at the clip's end).
    bool playFor(uint32_t frames) {
        uint32_t last = engine().playback().frameCounter;
        uint32_t moved = 0;
        return QTest::qWaitFor(
            [&] {
                const uint32_t now = engine().playback().frameCounter;
                if (now != last) ++moved;
                last = now;
                return moved >= frames;
            },
            20000);
    }
    // A display point under the latest dot of a track several frames long,
    // found in the pick map.
    bool trackPoint(QPoint& at) {
        const TrackTable& table = engine().table();
        for (int row = 0; row < kImageHeight; ++row)
            for (int col = 0; col < kImageWidth; ++col) {
                const PickCell& cell = engine().pickMap().cells[row][col];
                if (cell.slot == 0 || cell.slot >= kSlotCount || cell.record >= table.slots[cell.slot].count)
                    continue;
                if (table.slots[cell.slot].records[cell.record].length >= 5) {
                    at = QPoint(col, row);
                    return true;
                }
            }
        return false;
    }
    // Select Track from the context menu at a picture point: back in the
    // Video view (the Selected Track view takes no right clicks), the right
    // click stores the point, the menu is dismissed, the command runs.
    void selectTrackAt(QPoint at) {
        openMenuAt(at);
        window->runCommand(command::kSelectTrack);
    }
    void openMenuAt(QPoint at) {
        get<QTabBar>(1046)->setCurrentIndex(kViewVideo);
        QTimer::singleShot(50, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        });
        const QPoint client = window->picture()->pos() + at;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(client), QPointF(window->mapToGlobal(client)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
    }
};

TEST_F(SurvivalFixture, BadFilesOpenedDuringPlaybackStopItAndTheNextGoodFilePlays) {
    const std::string textFile = ownPath("text.avi");
    std::ofstream(textFile) << "not a video\n";
    const std::vector<uint8_t> clip = [] {
        std::ifstream in(trackedClip(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    const std::string cut = ownPath("cut.avi");
    writeBytes(cut, std::span(clip).first(150));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {ownPath("missing.avi"), "could not open filename %s!"},
        {textFile, "%s does not appear to be an AVI file!"},
        {cut, "%s does not appear to be an AVI file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        dialogs.aviPath = QString::fromStdString(trackedClip());
        clickPlay();
        ASSERT_TRUE(playFor(3));

        dialogs.aviPath = QString::fromStdString(c.path);
        clickPlay();
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, c.path);
        EXPECT_EQ(text(kMessages).toStdString(), expected);
        EXPECT_FALSE(window->timerActive(kFileTimer));
        EXPECT_EQ(engine().fileFrameCount(), 0u);
        QTest::qWait(100);  // nothing is left to tick
        EXPECT_EQ(engine().playback().frameCounter, 0u);
    }
    dialogs.aviPath = QString::fromStdString(trackedClip());
    clickPlay();
    EXPECT_TRUE(playFor(5));
    EXPECT_TRUE(exits.empty());
}

TEST_F(SurvivalFixture, ClearLogsDuringPlaybackEmptiesTheStoreAndTrackingGoesOn) {
    dialogs.aviPath = QString::fromStdString(trackedClip());
    turnTrackingOn();
    clickPlay();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(playFor(6));
        ASSERT_GT(engine().table().currentSlot, 0u);
        window->runCommand(command::kClearLogs);
        EXPECT_EQ(engine().table().currentSlot, 0u);
        EXPECT_EQ(engine().table().slots[0].count, 0u);
    }
    // Tracking picks up again and finds the particles.
    ASSERT_TRUE(playFor(6));
    EXPECT_GT(engine().table().currentSlot, 0u);
    EXPECT_GT(engine().table().slots[engine().table().currentSlot].count, 0u);
}

// The block of the last selection in the log, from its "$NEW TRACK" line on.
std::string lastBlock(const std::string& log) {
    const size_t at = log.rfind("$NEW TRACK");
    return at == std::string::npos ? std::string() : log.substr(at);
}

TEST_F(SurvivalFixture, SelectTrackRightAfterAResetWritesTheTrackStillShown) {
    dialogs.aviPath = QString::fromStdString(trackedClip());
    turnTrackingOn();
    clickPlay();
    ASSERT_TRUE(playFor(20));
    QPoint at;
    ASSERT_TRUE(trackPoint(at));
    selectTrackAt(at);
    const std::string before = lastBlock(readFile(engine().settings().logPath));
    ASSERT_GE(std::count(before.begin(), before.end(), '\n'), 3) << before;

    // No tick in between: the reset has not cleared the screen yet, so the
    // marks (and the pick map) still show the track, whose records a reset
    // leaves in place. Selecting it again writes the same points.
    window->runCommand(command::kClearLogs);
    window->runCommand(command::kSelectTrack);
    EXPECT_EQ(lastBlock(readFile(engine().settings().logPath)), before);
    EXPECT_TRUE(exits.empty());

    // The next tick clears the marks; tracks found after the reset are selected whole.
    ASSERT_TRUE(playFor(20));
    ASSERT_TRUE(trackPoint(at));
    selectTrackAt(at);
    const std::string after = lastBlock(readFile(engine().settings().logPath));
    EXPECT_GE(std::count(after.begin(), after.end(), '\n'), 3) << after;
    EXPECT_NE(after, before);
}

TEST_F(SurvivalFixture, RemovedLogFolderIsReportedAndRecreatedOneIsUsed) {
    const fs::path folder = ownPath("logs");
    fs::create_directories(folder);
    engine().setLogPath((folder / "tracks.txt").string());
    dialogs.aviPath = QString::fromStdString(trackedClip());
    turnTrackingOn();
    clickPlay();
    ASSERT_TRUE(playFor(20));
    fs::remove_all(folder);

    QPoint at;
    ASSERT_TRUE(trackPoint(at));
    selectTrackAt(at);
    EXPECT_NE(text(kMessages).toStdString().find("tracks.txt"), std::string::npos)
        << text(kMessages).toStdString();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(playFor(3));  // playback goes on

    fs::create_directories(folder);
    ASSERT_TRUE(trackPoint(at));
    selectTrackAt(at);
    EXPECT_NE(readFile((folder / "tracks.txt").string()).find("$$END TRACK"), std::string::npos);
    EXPECT_TRUE(exits.empty());
    fs::remove_all(folder);
}

}  // namespace
}  // namespace halvex::test
