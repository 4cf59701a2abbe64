// The batch command line: usage errors end with status 2 and one line, and
// no run starts; bad files end with the file source's results.
#include "tests/batch/batch_fixture.h"
#include "tests/support/tiff_writer.h"

namespace halvex::test {

// Tables of command lines go through runBatchWords, which captures both output streams, and each
// result is checked for exit status, error text and an empty standard output. The first table
// holds faults in the words themselves; a.avi and a.tif are not created here, so the refusal has
// to come before the video is opened. The second table points well-formed commands at missing or
// unusable inputs in a fresh folder, and there no output file may appear either.
TEST(BatchOptions, UsageErrorsGiveStatusTwoAndOneLine) {
    struct Case {
        std::vector<std::string> words;
        const char* reason;
    };
    // Several values sit just outside their range: 256 and -1 for 0 to 255, 0 and 23 for 1 to 22,
    // column 640 where the last is 639. The path ./a.avi differs from a.avi as text, so the
    // overwrite check has to compare the files meant, not the spelling.
    const Case cases[] = {
        {{"--batch"}, "needs a video file"},
        {{"--batch", "a.avi", "b.avi"}, "one video file per run, not also b.avi"},
        {{"--batch", "a.avi", "--speed", "2"}, "unknown option --speed"},
        {{"--batch", "a.avi", "--threshold", "256"}, "--threshold takes a whole number from 0 to 255"},
        {{"--batch", "a.avi", "--threshold", "-1"}, "--threshold takes"},
        {{"--batch", "a.avi", "--threshold", "12.5"}, "--threshold takes"},
        {{"--batch", "a.avi", "--sampling", "0"}, "--sampling takes a whole number from 1 to 22"},
        {{"--batch", "a.avi", "--sampling", "23"}, "--sampling takes"},
        {{"--batch", "a.avi", "--mask", "oval"}, "--mask takes circle or square"},
        {{"--batch", "a.avi", "--centre", "100"}, "--centre takes X,Y"},
        {{"--batch", "a.avi", "--centre", "640,10"}, "--centre takes X,Y"},
        {{"--batch", "a.avi", "--centre", "10,482"}, "--centre takes X,Y"},
        {{"--batch", "a.avi", "--centre", "10,x"}, "--centre takes X,Y"},
        {{"--batch", "a.avi", "--outer", "1001"}, "--outer takes"},
        {{"--batch", "a.avi", "--inner"}, "--inner needs a value"},
        {{"--batch", "a.tif", "--fps", "0"}, "--fps takes a number of frames per second above 0"},
        {{"--batch", "a.tif", "--fps", "-3"}, "--fps takes"},
        {{"--batch", "a.tif", "--fps", "fast"}, "--fps takes"},
        {{"--batch", "a.tif", "--fps"}, "--fps needs a value"},
        {{"--batch", "a.avi", "--csv", ""}, "--csv needs a path"},
        {{"--batch", "a.avi", "--csv", "/nonexistent-folder/out.csv"}, "--csv: no folder"},
        {{"--batch", "a.avi", "--log", "/"}, "--log: / is a folder"},
        {{"--batch", "a.avi", "--snapshot", "/nonexistent-folder/s.png"}, "--snapshot: no folder"},
        {{"--batch", "a.avi", "--csv", "./a.avi"}, "--csv would overwrite the video"},
        {{"--batch", "a.avi", "--log", "t.txt", "--snapshot", "t.txt"},
         "--snapshot and --log name the same file"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += w + " ";
        SCOPED_TRACE(line);
        const CommandRun run = runBatchWords(c.words);
        EXPECT_EQ(run.status, 2);
        // The search may match at position 0 only, which makes this a prefix test.
        EXPECT_EQ(run.err.rfind("halvex: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        // A second message or a usage text below the first line would raise this count.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.out.empty());  // nothing ran
    }
}

// The file source's results pass through with its message; no run starts
// and no output file is left behind.
TEST(BatchOptions, FilesThatCannotBeTracked) {
    const std::string dir = testFolder();
    const std::string text = dir + "/text.avi";
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the run reads it.
    std::ofstream(text) << "not a video at all, just some words in a file";
    // 4096 is the smallest width the limit refuses; the one picture has its full 4096 * 4 bytes,
    // so the data matches the stated size.
    AviFormat wide;
    wide.width = 4096;
    wide.height = 4;
    wide.palette = greyPalette();
    const std::string tooWide = dir + "/wide.avi";
    writeBytes(tooWide, makeAvi(wide, {std::vector<uint8_t>(4096 * 4, 100)}));
    struct Case {
        std::string video;
        int status;
        const char* message;
    };
    std::filesystem::create_directories(dir + "/no-pictures");
    const std::string empty = dir + "/empty.mp4";
    std::ofstream(empty).close();
    const std::string flat = dir + "/flat16.tif";
    // Every pixel is 4000, so darkest and brightest coincide.
    writeTiff(flat, {tiffPage(8, 8, 16, 1, [](uint32_t, uint32_t, uint16_t) { return 4000; })});
    // Status 2 is also the status of a usage error, so the message has to tell the two apart.
    const Case cases[] = {
        {dir + "/missing.avi", 1, "could not open filename"},
        {empty, 1, "empty.mp4"},
        {dir + "/no-pictures", 1, "holds no PNG, TIFF or JPEG pictures"},
        {dir + "/no-pictures/f%04d.png", 1, "no file matches the pattern"},
        {flat, 1, "the first picture is flat"},
        {text, 2, "does not appear to be an AVI file"},
        {tooWide, 11, "Horizontal width must < 4096!"},  // fatal in the window too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        const CommandRun run =
            runBatchWords({"--batch", c.video, "--log", dir + "/log.txt", "--csv", dir + "/out.csv"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // All cases name the same two outputs in a folder emptied beforehand, so a file found here
        // was made by a refused run.
        EXPECT_FALSE(std::filesystem::exists(dir + "/log.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.csv"));
        EXPECT_TRUE(run.out.empty());
    }
}

}  // namespace halvex::test
