// The pictures of a run, drawn offscreen: present, of a readable size, and
// showing what they are for (the frame under the tracks, the fit line, the
// histogram's bars), also when a run found nothing.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "plots/run_plots.h"
#include "stats/power_law_fit.h"
#include "tools/synthetic_clip.h"

namespace halvex::test {
namespace {

// Counts of roughly classified pixels. One that fits no class still adds to pixels and colours, so
// the classes need not sum to the total.
struct Census {
    size_t pixels = 0, colours = 0, white = 0, grey = 0, red = 0, blue = 0;
};

Census census(const QImage& image) {
    Census c;
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // pixelColor converts from whatever format the image was loaded in, so the limits
            // below apply to plain 0 to 255 channels.
            const QColor p = image.pixelColor(x, y);
            seen.insert(p.rgb());
            ++c.pixels;
            const int r = p.red(), g = p.green(), b = p.blue();
            // White is tested first. Grey then needs neighbouring channels within 5 of each other
            // and red from 61 to 199, which keeps black text and pale backgrounds out.
            if (r > 245 && g > 245 && b > 245)
                ++c.white;
            else if (std::abs(r - g) < 6 && std::abs(g - b) < 6 && r > 60 && r < 200)
                ++c.grey;
            if (r > 170 && g < 90 && b < 90) ++c.red;
            // Blue must also exceed red by more than 40: (31, 119, 180) counts, a greyish (125,
            // 130, 150) does not.
            if (b > 120 && r < 130 && b > r + 40) ++c.blue;
        }
    c.colours = seen.size();
    return c;
}

// Empties the folder first, so a picture left by an earlier run cannot satisfy the checks.
std::string folderFor(const char* name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / (std::string("plots-") + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(RunPlots, DrawsTheThreePicturesOfARun) {
    const std::string dir = folderFor("run");
    ClipOptions clip;
    clip.frames = 3;
    clip.particles = 4;
    const Status clipWritten = writeClip(clip, dir + "/clip.avi", dir + "/truth.csv");
    ASSERT_TRUE(clipWritten.ok()) << clipWritten.message();

    // Random walks of 60 points over the picture; frame interval 0.05 s.
    TrackStore store;
    // The fixed seed gives the same walks on every run with the same standard library.
    std::mt19937_64 random(7);
    std::normal_distribution<double> step(0.0, 2.0);
    for (uint64_t id = 1; id <= 30; ++id) {
        Track t{id, {}};
        // Starts are spread out, x from 68 to 590 and y from 100 to 160. With steps of deviation
        // 2, a walk of 60 points drifts about 15 px per axis.
        double x = 50 + 18.0 * double(id), y = 100 + 10.0 * double(id % 7);
        for (uint32_t f = 0; f < 60; ++f) {
            t.points.push_back({f, x, y});
            x += step(random);
            y += step(random);
        }
        store.tracks.push_back(t);
    }
    const EnsembleMsd msd = ensembleMsd(store, 25, 40, 0.05);
    PlotRequest request;
    // Neither level exists yet, so writeRunPlots has to create both.
    request.folder = dir + "/plots/nested";
    request.video = dir + "/clip.avi";
    // The request keeps pointers to store and msd, so both must outlive the writeRunPlots call.
    request.store = &store;
    request.msd = &msd;
    request.fit = fitPowerLaw(msd);
    // Without a fit there would be no line to draw, and the red count below would fail for the
    // wrong reason.
    ASSERT_TRUE(request.fit);
    // Thirty different speeds, 40 to 69, give the histogram a spread to show.
    for (int i = 0; i < 30; ++i) request.speeds.push_back(40.0 + i);
    request.pixelSize = 0.2;
    request.minLength = 25;
    const Status s = writeRunPlots(request);
    ASSERT_TRUE(s.ok()) << s.message();

    for (const char* name : {"trajectories.png", "msd.png", "speeds.png"}) {
        SCOPED_TRACE(name);
        const std::string path = request.folder + "/" + name;
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 900);
        EXPECT_GE(image.height(), 600);
        const Census c = census(image);
        EXPECT_GT(c.colours, 100u);               // text, lines and shapes, not a flat picture
        // At least about 3 % of the picture must not be white; at 900 x 600 the white count has to
        // stay below 523,800.
        EXPECT_LT(c.white, c.pixels * 97 / 100);  // something is drawn
        if (std::string(name) == "trajectories.png") {
            // The clip's grey background fills most of the plot area.
            EXPECT_GT(c.grey, c.pixels / 3);
        } else if (std::string(name) == "msd.png") {
            EXPECT_GT(c.red, 300u);  // the fit line
        } else {
            // One twentieth of the picture, 27,000 pixels at 900 x 600, is more than blue lines or
            // text would plausibly fill.
            EXPECT_GT(c.blue, c.pixels / 20);  // the bars
        }
    }
}

// With an empty store the request also goes without a fit and speeds, yet the call must succeed
// and leave three loadable pictures.
TEST(RunPlots, ARunWithoutTracksStillGivesThePictures) {
    const std::string dir = folderFor("empty");
    TrackStore store;
    const EnsembleMsd msd = ensembleMsd(store, 25, 10, 0.04);
    PlotRequest request;
    request.folder = dir;
    request.video = dir + "/missing.avi";  // no first frame: the tracks alone
    request.store = &store;
    request.msd = &msd;
    request.minLength = 25;
    ASSERT_TRUE(writeRunPlots(request).ok());
    for (const char* name : {"trajectories.png", "msd.png", "speeds.png"}) {
        const QImage image(QString::fromStdString(dir + "/" + name));
        EXPECT_FALSE(image.isNull()) << name;
        // A lower limit than the 100 above, since no data is drawn; smoothed text alone brings
        // many shades.
        EXPECT_GT(census(image).colours, 20u) << name;  // axes and titles
    }
}

TEST(RunPlots, AFolderThatCannotBeMadeIsAnError) {
    const std::string dir = folderFor("blocked");
    // A plain file now stands where a parent folder is needed, so creating file/plots below it
    // must fail.
    std::ofstream(dir + "/file") << "x";
    TrackStore store;
    const EnsembleMsd msd = ensembleMsd(store, 25, 10, 0.04);
    PlotRequest request;
    request.folder = dir + "/file/plots";
    request.store = &store;
    request.msd = &msd;
    const Status s = writeRunPlots(request);
    EXPECT_FALSE(s.ok());
    // The text is checked too, so that a failure for some other reason does not pass.
    EXPECT_NE(s.message().find("cannot make the folder"), std::string::npos) << s.message();
}

}  // namespace
}  // namespace halvex::test
