// A batch run tracks exactly what the window tracks: the same clip played in
// an engine driven tick by tick as the window drives it, then compared record
// by record and through Select Track.
#include <set>

#include "batch/video_clock.h"
#include "engine/engine.h"
#include "engine/headless_ui.h"
#include "tests/batch/batch_fixture.h"

namespace halvex::test {

namespace {

// The open dialog answers with one file.
struct WindowUi : HeadlessUi {
    std::string path;
    std::string chooseAviFile() override { return path; }
};

using Rows = std::vector<std::map<std::string, std::string>>;

}  // namespace

TEST(BatchMatchesWindow, RecordByRecordAndThroughSelectTrack) {
    const std::string dir = testFolder();
    const std::string avi = writeSyntheticClip(dir, 90, 12, 7);
    const CommandRun batch =
        runBatchWords({"--batch", avi, "--log", dir + "/batch.txt", "--csv", dir + "/batch.csv"});
    ASSERT_EQ(batch.status, 0) << batch.err;

    // The window: started, "TRACK" ticked, ">" pressed, played up to the
    // frame before the last (whose tick resets the tracker). Its clock tells
    // the video time, so that time stamps compare.
    WindowUi ui;
    ui.path = avi;
    VideoClock clock(25, 1);
    Engine window(ui, clock);
    window.startUp({}, dir);
    window.setLogPath(dir + "/window.txt");
    window.toggleTracking();
    ASSERT_TRUE(window.play().ok());
    std::map<uint32_t, uint32_t> frameOfSlot;
    for (uint32_t k = 0; k + 1 < window.fileFrameCount(); ++k) {
        clock.setFrame(k);
        const uint32_t before = window.table().currentSlot;
        window.frameTick(kFileTimer);
        if (window.table().currentSlot != before) frameOfSlot[window.table().currentSlot] = k;
    }

    // Chains of the window's store, followed forward from their first
    // records, in order of first appearance.
    const TrackTable& table = window.table();
    const uint32_t last = table.currentSlot;
    ASSERT_GT(last, 20u);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> chains;
    for (uint32_t s = 1; s <= last; ++s) {
        for (uint32_t i = 0; i < table.slots[s].count; ++i) {
            if (s > 1 && table.slots[s].records[i].prev != UNSET) continue;
            auto& chain = chains.emplace_back();
            for (uint32_t cs = s, ci = i;; ++cs) {
                chain.emplace_back(cs, ci);
                const uint8_t next = table.slots[cs].records[ci].next;
                if (next == UNSET || cs == last) break;
                ci = next;
            }
        }
    }

    const Rows rows = readCsvRows(dir + "/batch.csv");
    std::vector<Rows> byTrack(chains.size());
    for (const auto& row : rows) {
        const size_t track = std::stoul(row.at("track"));
        ASSERT_GE(track, 1u);
        ASSERT_LE(track, chains.size());
        byTrack[track - 1].push_back(row);
    }
    for (size_t t = 0; t < chains.size(); ++t) {
        SCOPED_TRACE("track " + std::to_string(t + 1));
        ASSERT_EQ(byTrack[t].size(), chains[t].size());
        for (size_t p = 0; p < chains[t].size(); ++p) {
            const auto [s, i] = chains[t][p];
            const ParticleRecord& r = table.slots[s].records[i];
            const auto& row = byTrack[t][p];
            EXPECT_EQ(row.at("frame"), std::to_string(frameOfSlot[s]));
            EXPECT_EQ(row.at("x"), std::to_string(r.x));
            EXPECT_EQ(row.at("y"), std::to_string(479 - int(r.y)));
            EXPECT_EQ(row.at("area"), std::to_string(r.area));
            EXPECT_EQ(row.at("missed"), std::to_string(r.missed));
            EXPECT_EQ(row.at("colour"), r.colour < kPaletteSize ? std::to_string(r.colour) : "");
        }
    }

    // Select Track leaves out the first tracked frame's points (missed 0)
    // and the chain's latest record, which the batch block keeps: the
    // window's block is the batch block without them.
    const auto batchBlocks = logBlocks(readFile(dir + "/batch.txt"));
    ASSERT_EQ(batchBlocks.size(), chains.size());
    std::set<std::vector<std::string>> expected;
    for (size_t t = 0; t < chains.size(); ++t) {
        std::vector<std::string> lines;
        size_t line = 0;
        for (size_t p = 0; p < byTrack[t].size(); ++p) {
            const int missed = std::stoi(byTrack[t][p].at("missed"));
            if (missed > 1) continue;
            ASSERT_LT(line, batchBlocks[t].size());
            if (missed == 1 && p + 1 < byTrack[t].size()) lines.push_back(batchBlocks[t][line]);
            ++line;
        }
        EXPECT_EQ(line, batchBlocks[t].size()) << "track " << t + 1;
        expected.insert(lines);
    }
    int selected = 0;
    for (uint32_t i = 0; i < table.slots[last].count; ++i) {
        const ParticleRecord& r = table.slots[last].records[i];
        if (r.length < 5 || r.colour >= kPaletteSize) continue;  // not drawn
        selected += window.selectTrack(int32_t(r.x), 482 - int32_t(r.y)) ? 1 : 0;
    }
    const auto windowBlocks = logBlocks(readFile(dir + "/window.txt"));
    ASSERT_EQ(int(windowBlocks.size()), selected);
    ASSERT_GE(selected, 5);
    for (const auto& block : windowBlocks) EXPECT_TRUE(expected.count(block)) << block.size() << " lines";
}

}  // namespace halvex::test
