// A batch run's statistics: options, the MSD against an independent
// computation from the run's own CSV, the temporary CSV, and many files in
// child processes.
#include <sys/stat.h>

#include "batch/many_files_run.h"
#include "stats/run_table.h"
#include "tests/batch/batch_fixture.h"
#include "tests/stats/msd_reference.h"

namespace halvex::test {
namespace {

// Each case appends its words to a valid "--batch clip" start, so the refusal can only come from
// those words. A refused run returns status 2, gives its reason on the error stream and prints
// nothing on standard output.
TEST(RunStatistics, UsageErrors) {
    const std::string dir = testFolder();
    // The clip has no discs because no case gets as far as tracking. Its path matters, though: one
    // case names it as its own --msd output.
    const std::string clip = writeDiscClip(dir + "/a.avi", 3, [](uint32_t) { return std::vector<Disc>{}; });
    struct Case {
        std::vector<std::string> words;
        const char* reason;
    };
    // The reasons are fragments looked up inside the whole message, so "--pixel-size takes" is
    // enough for the nan case. In the last case both videos are called a.avi in different folders,
    // so their outputs in one results folder would collide.
    const Case cases[] = {
        {{"--pixel-size", "0"}, "--pixel-size takes the micrometres per pixel"},
        {{"--pixel-size", "nan"}, "--pixel-size takes"},
        {{"--min-length", "1"}, "--min-length takes a whole number from 2"},
        {{"--max-lag", "0"}, "--max-lag takes a whole number from 1"},
        {{"--summary", ""}, "--summary needs a path"},
        {{"--msd"}, "--msd needs a value"},
        {{"-j", "2"}, "-j needs --results DIR"},
        {{"b.avi"}, "one video file per run, not also b.avi (use --results DIR for many files)"},
        {{"--results", dir + "/r", "-j", "0"}, "-j takes a whole number from 1 to 256"},
        {{"--results", dir + "/r", "--csv", dir + "/x.csv"}, "--csv and --results do not go together"},
        {{"--results", dir + "/r", "--summary", dir + "/x.csv"},
         "--summary and --results do not go together"},
        {{"--summary", "/nonexistent-folder/s.csv"}, "--summary: no folder"},
        {{"--msd", clip}, "--msd would overwrite the video"},
        {{"--summary", dir + "/s.csv", "--msd", dir + "/s.csv"}, "--msd and --summary name the same file"},
        {{"--csv", dir + "/s.csv", "--msd", dir + "/s.csv"}, "--msd names the same file as another output"},
        // The batch program alone has no drawing registered.
        {{"--plots", dir + "/plots"}, "--plots: this program cannot draw"},
        {{dir + "/x/a.avi", "--results", dir + "/r"}, "would share the outputs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"--batch", clip};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::string line;
        // The joined words label a failure, since the cases share the same checks.
        for (const auto& w : words) line += w + " ";
        SCOPED_TRACE(line);
        const CommandRun run = runBatchWords(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

// The run's --msd equals the MSD computed plainly from the CSV the same run
// wrote, and the summary has a row per track of that CSV.
TEST(RunStatistics, MsdEqualsAnIndependentComputationFromTheRunsCsv) {
    const std::string dir = testFolder();
    const std::string clip = writeSyntheticClip(dir, 150, 8, 3);
    // The run's --min-length 10 and --max-lag 40 must match the arguments of referenceMsd below,
    // or the two computations would cover different tracks and lags.
    const CommandRun run = runBatchWords({"--batch", clip, "--log", dir + "/log.txt", "--csv",
                                          dir + "/run.csv", "--summary", dir + "/summary.csv", "--msd",
                                          dir + "/msd.csv", "--min-length", "10", "--max-lag", "40"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("MSD of "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("n = "), std::string::npos) << run.out;

    std::vector<RefPoint> points;
    std::set<uint64_t> tracks;
    for (const auto& row : readCsvRows(dir + "/run.csv")) {
        // The track is noted before the carried-forward rows are skipped, because the summary
        // counts a track whatever kind of points it has.
        tracks.insert(std::stoull(row.at("track")));
        // A missed value of 2 or more marks a position carried forward rather than measured.
        // Counting such points would add displacements that were never observed.
        if (std::stoi(row.at("missed")) >= 2) continue;
        points.push_back({std::stoull(row.at("track")), uint32_t(std::stoul(row.at("frame"))),
                          std::stod(row.at("x")), std::stod(row.at("y"))});
    }
    // Guards against a comparison that passes because the clip gave almost no points.
    ASSERT_GT(points.size(), 100u);
    const auto reference = referenceMsd(points, 10, 40);
    const auto rows = readCsvRows(dir + "/msd.csv");
    size_t expectedRows = 0;
    // Adds one for each lag that has at least one pair; a lag without pairs has no row in the
    // file. Index 0 of the reference is not used.
    for (uint32_t l = 1; l <= 40; ++l) expectedRows += reference[l].pairs > 0;
    ASSERT_EQ(rows.size(), expectedRows);
    ASSERT_GT(rows.size(), 10u);
    for (const auto& row : rows) {
        const uint32_t lag = uint32_t(std::stoul(row.at("lag_frames")));
        SCOPED_TRACE(lag);
        // Stops the test before a lag past 40 is used as an index into the reference.
        ASSERT_LE(lag, 40u);
        EXPECT_EQ(std::stoull(row.at("pairs")), reference[lag].pairs);
        // The tolerance is relative, as the MSD can differ widely in size between lags. The pair
        // counts above are whole numbers and must match exactly.
        EXPECT_NEAR(std::stod(row.at("msd_px2")), reference[lag].msd, 1e-9 * reference[lag].msd);
        // The clip plays at 25 frames per second, so a lag of 5 frames is 0.2 s.
        EXPECT_NEAR(std::stod(row.at("lag_s")), lag / 25.0, 1e-12);
    }
    EXPECT_EQ(readCsvRows(dir + "/summary.csv").size(), tracks.size());
}

// Without --csv the CSV is a temporary file beside the outputs, gone after
// the run; with --pixel-size the outputs gain their micrometre columns.
TEST(RunStatistics, TemporaryCsvIsRemovedAndPixelSizeAddsUmColumns) {
    const std::string dir = testFolder();
    const std::string clip = writeSyntheticClip(dir, 60, 4, 5);
    // The outputs get a folder of their own, apart from the clip and the log, so that its listing
    // shows exactly what the run left behind.
    std::filesystem::create_directories(dir + "/out");
    const CommandRun run = runBatchWords({"--batch", clip, "--log", dir + "/log.txt", "--summary",
                                          dir + "/out/s.csv", "--msd", dir + "/out/m.csv", "--run-row",
                                          dir + "/out/row.csv", "--min-length", "5", "--pixel-size", "0.25"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(".halvex-"), std::string::npos) << run.out;
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/out")) files.insert(e.path().filename());
    // Comparing the whole set catches both a missing output and a leftover temporary file.
    EXPECT_EQ(files, (std::set<std::string>{"s.csv", "m.csv", "row.csv"}));
    const auto msd = readCsvRows(dir + "/out/m.csv");
    ASSERT_FALSE(msd.empty());
    // An area scales with the square of the pixel size: 0.25 x 0.25 = 0.0625, so 8 square pixels
    // are 0.5 square micrometres. The path length below scales by 0.25 only once.
    EXPECT_NEAR(std::stod(msd[0].at("msd_um2")), std::stod(msd[0].at("msd_px2")) * 0.0625, 1e-9);
    const auto summary = readCsvRows(dir + "/out/s.csv");
    ASSERT_FALSE(summary.empty());
    EXPECT_NEAR(std::stod(summary[0].at("path_length_um")), std::stod(summary[0].at("path_length")) * 0.25,
                1e-9);
    const auto row = readCsvRows(dir + "/out/row.csv");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].at("file"), clip);
    EXPECT_EQ(row[0].at("frames"), "60");
    EXPECT_EQ(row[0].at("length_unit"), "um");
    EXPECT_EQ(row[0].at("status"), "ok");
    // The run row and the summary come from the same run, so their track counts must agree.
    EXPECT_EQ(row[0].at("tracks"), std::to_string(summary.size()));
}

// Each file runs in its own process: one that is killed and one that fails
// become failed rows, in the order given, and the others go on.
TEST(ManyFiles, FailuresAndCrashesBecomeRowsAndTheOthersGoOn) {
    const std::string dir = testFolder();
    const std::string worker = dir + "/worker.sh";
    std::ofstream(worker) << "#!/bin/sh\n"
                             "echo \"$@\"\n"
                             "prev=; row=\n"
                             "for a in \"$@\"; do [ \"$prev\" = --run-row ] && row=$a; prev=$a; done\n"
                             "case \"$2\" in\n"
                             "  *crash*) kill -KILL $$ ;;\n"
                             "  *fail*) echo \"halvex: cannot open $2\" >&2; exit 1 ;;\n"
                             "esac\n"
                             "printf '%s\\n%s,7,1,0.5,1,1,2,3,px,ok\\n' '"
                          << kRunTableHeader << "' \"$2\" > \"$row\"\n";
    // A newly written file has no execute permission, and the worker is started as a program.
    chmod(worker.c_str(), 0755);
    setWorkerProgram(worker);
    const std::string results = dir + "/results";
    const CommandRun run =
        runBatchWords({"--batch", "one.avi", "crash.avi", "fail.avi", "two.avi", "--results", results, "-j",
                       "2", "--threshold", "30", "--min-length", "5"});
    // Put back before the first check, so that a failing ASSERT cannot leave the script in place
    // for later tests.
    setWorkerProgram("/proc/self/exe");
    EXPECT_EQ(run.status, kBatchSomeFilesFailed) << run.err;
    EXPECT_NE(run.out.find("4 files, 2 failed"), std::string::npos) << run.out;

    const auto rows = readCsvRows(results + "/runs.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("file"), "one.avi");
    EXPECT_EQ(rows[0].at("status"), "ok");
    EXPECT_EQ(rows[0].at("frames"), "7");
    EXPECT_EQ(rows[1].at("file"), "crash.avi");
    // Signal 9 is the SIGKILL the script sends itself. It wrote no row before dying, so the frames
    // field below stays empty.
    EXPECT_EQ(rows[1].at("status"), "failed: crashed (signal 9)");
    EXPECT_EQ(rows[1].at("frames"), "");
    // The reason is the worker's own error line without its "halvex: " prefix, followed by the
    // exit status.
    EXPECT_EQ(rows[2].at("status"), "failed: cannot open fail.avi (exit status 1)");
    EXPECT_EQ(rows[3].at("file"), "two.avi");
    EXPECT_EQ(rows[3].at("status"), "ok");
    // The shared options reach every file; the per-file outputs are its own.
    const std::string said = readFile(results + "/two.messages.txt");
    // The messages file holds the script's echo, which shows the exact command line the child
    // received.
    EXPECT_NE(said.find("--batch two.avi --threshold 30 --min-length 5 --csv " + results + "/two.csv"),
              std::string::npos)
        << said;
    // A child handles one video, so neither --results nor another file's name may reach it.
    EXPECT_EQ(said.find("--results"), std::string::npos);
    EXPECT_EQ(said.find("one.avi"), std::string::npos);
    // The row now stands in runs.csv, so no separate row file remains beside the outputs.
    EXPECT_FALSE(std::filesystem::exists(results + "/two.run.csv"));
}

}  // namespace
}  // namespace halvex::test
