/*
 * Tests what is done with a track once its records are linked: walking the chain, formatting it as
 * a text block, finding the track under a click and appending the block to a log file. The chain
 * tests link records by hand in a new store and compare the slots visited, or the text produced,
 * with literals. The pick tests mark cells in an empty map and ask which one a click selects. The
 * file tests work in a scratch folder that is created and removed around each test.
 */
#include "tracker/track_log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/tracker/tracker_fixtures.h"

namespace halvex {
namespace {

// The block opens with a line break and has none after "$$END TRACK", so appended blocks still
// start on a line of their own.
const char* const kHead = "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";

class TrackLog : public ::testing::Test {
protected:
    // A chain with one record in each of the slots first..last, record index
    // = slot % 3, linked both ways; slot s stamped 14:05:s.(100 + s).
    void chain(uint32_t first, uint32_t last, uint32_t missed = 1) {
        for (uint32_t s = first; s <= last; ++s) {
            FrameSlot& slot = table->slots[s];
            // Only one of the three records is filled in. The count makes indexes 0 to 2 valid and
            // 3 the first one out of range.
            slot.count = 3;
            slot.time.hour = 14;
            slot.time.minute = 5;
            slot.time.second = static_cast<uint16_t>(s);
            slot.time.millisecond = static_cast<uint16_t>(100 + s);
            ParticleRecord& r = slot.records[s % 3];
            r.x = 300 + s;
            r.y = 100 + s;
            r.missed = missed;
            // A link holds only a record index; the slot is implied, one lower for prev and one
            // higher for next. Record 2 of slot 5 gets prev 1 (in slot 4) and next 0 (in slot 6).
            // As the index changes from slot to slot, a walk that kept its starting index would
            // land on the wrong record.
            r.prev = s == first ? UNSET : static_cast<uint8_t>((s - 1) % 3);
            r.next = s == last ? UNSET : static_cast<uint8_t>((s + 1) % 3);
        }
        table->currentSlot = std::max(table->currentSlot, last);
    }
    // The slots in the order the walk reports them, oldest first. The end of the chain is not
    // reported: an intact chain over slots 2 to 6 gives 2, 3, 4, 5.
    std::vector<uint32_t> visited(uint32_t slot, uint32_t record) {
        std::vector<uint32_t> slots;
        walkChain(*table, slot, record, [&](uint32_t s, const ParticleRecord&) { slots.push_back(s); });
        return slots;
    }

    std::unique_ptr<TrackTable> table = test::makeTable();
};

// Selected through its latest dot (slot 6): slots 2 to 5 are written.
TEST_F(TrackLog, BlockByteForByte) {
    // The last field is 482 - y: slot 2 has y = 102 and gives 0380.
    chain(2, 6);
    const std::string expected = std::string(kHead) +
                                 "14\t 05\t 02\t 0102\t0302\t 0380\r\n"
                                 "14\t 05\t 03\t 0103\t0303\t 0379\r\n"
                                 "14\t 05\t 04\t 0104\t0304\t 0378\r\n"
                                 "14\t 05\t 05\t 0105\t0305\t 0377\r\n"
                                 "$$END TRACK";
    EXPECT_EQ(formatTrackBlock(*table, 6, 0), expected);
    EXPECT_EQ(formatTrackBlock(*table, 3, 0), expected);  // any record of the chain
}

// y = 282 is display row 200; y = 100 is 382.
TEST_F(TrackLog, LineLayoutAndRowConversion) {
    // The shortest chain that yields a line: slot 3 is the unreported end, slot 2 is written.
    chain(2, 3);
    table->slots[2].time = TickTime{2010, 8, 0, 1, 14, 5, 9, 123};
    table->slots[2].records[2].x = 320;
    table->slots[2].records[2].y = 282;
    EXPECT_EQ(formatTrackBlock(*table, 2, 2),
              std::string(kHead) + "14\t 05\t 09\t 0123\t0320\t 0200\r\n$$END TRACK");
    table->slots[2].records[2].y = 100;
    EXPECT_NE(formatTrackBlock(*table, 2, 2).find("\t 0382\r\n"), std::string::npos);
}

// The only record is also the end of its chain, so the walk reports nothing.
TEST_F(TrackLog, SingleRecordGivesTheHeaderOnly) {
    chain(4, 4);
    EXPECT_EQ(formatTrackBlock(*table, 4, 1), std::string(kHead) + "$$END TRACK");
    EXPECT_TRUE(visited(4, 1).empty());
}

// Carried-forward points (missed 2, 3) and first-frame points (missed 0) are
// visited (drawn) but not written.
TEST_F(TrackLog, OnlyDetectedPointsAreWritten) {
    chain(1, 6);
    table->slots[1].records[1].missed = 0;
    table->slots[3].records[0].missed = 2;
    table->slots[4].records[1].missed = 3;
    EXPECT_EQ(visited(6, 0), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    const std::string block = formatTrackBlock(*table, 6, 0);
    // Tabs on both sides match the X field alone, since the other numbers have a space after their
    // tab.
    for (const char* written : {"\t0302\t", "\t0305\t"})
        EXPECT_NE(block.find(written), std::string::npos) << written;
    for (const char* left : {"\t0301\t", "\t0303\t", "\t0304\t"})
        EXPECT_EQ(block.find(left), std::string::npos) << left;
    // Three line feeds come from the header and one each from slots 2 and 5.
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 2 + 1 + 2);
}

// Stale or broken links end the walk instead of leaving the store.
TEST_F(TrackLog, WalkStaysInsideTheStore) {
    struct Case {
        const char* what;
        uint32_t firstSlot;
        void (*damage)(TrackTable&);
        uint32_t slot, record;
        std::vector<uint32_t> slots;
    };
    // In "next beyond the count" the walk goes back from slot 6 to slot 2, then forward. The next
    // of slot 4 is 3, not below the count of slot 5, so slot 4 becomes the end and goes
    // unreported: 2 and 3 remain. With the prev of slot 4 broken instead, the walk starts at 4 and
    // reports 4 and 5.
    const Case cases[] = {
        {"intact", 2, [](TrackTable&) {}, 6, 0, {2, 3, 4, 5}},
        {"record at or above count", 2, [](TrackTable&) {}, 6, 3, {}},
        {"slot beyond the ring", 2, [](TrackTable&) {}, kSlotCount, 0, {}},
        {"prev runs below slot 1",
         1,
         [](TrackTable& t) {
             t.slots[1].records[1].prev = 0;  // slot 1 claims a predecessor in slot 0
             // With a valid count in slot 0 the link looks usable, so only the slot number can
             // stop the walk at slot 1.
             t.slots[0].count = 3;
         },
         6,
         0,
         {1, 2, 3, 4, 5}},
        {"prev beyond the count", 2, [](TrackTable& t) { t.slots[4].records[1].prev = 39; }, 6, 0, {4, 5}},
        {"next beyond the count", 2, [](TrackTable& t) { t.slots[4].records[1].next = 3; }, 6, 0, {2, 3}},
        {"next out of the latest slot",
         2,
         [](TrackTable& t) {
             // Slots 6 and 7 are linked both ways with valid counts, so only the current slot, 6,
             // keeps the walk out of slot 7.
             t.slots[6].records[0].next = 1;
             t.slots[7].count = 3;
             t.slots[7].records[1].prev = 0;
         },
         2,
         2,
         {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, or the links and counts damaged by one case would leak into
        // the next.
        table = test::makeTable();
        chain(c.firstSlot, 6);
        c.damage(*table);
        EXPECT_EQ(visited(c.slot, c.record), c.slots);
    }
}

TEST(FindTrackAt, NearestMarkedCellInTheWindow) {
    auto map = std::make_unique<PickMap>();
    // Takes the column first, like a click, while the map is indexed by row first.
    auto mark = [&](int column, int row, uint32_t slot, uint32_t record) {
        map->cells[row][column] = PickCell{slot, record};
    };
    // Nothing marked, or only slot 0 (empty by definition).
    EXPECT_FALSE(findTrackAt(*map, 300, 200).found);
    mark(300, 200, 0, 5);
    EXPECT_FALSE(findTrackAt(*map, 300, 200).found);

    // Ties: the smaller column wins, then the smaller row.
    mark(297, 200, 7, 1);
    // Both cells lie 3 px from the click.
    mark(303, 200, 8, 2);
    PickResult r = findTrackAt(*map, 300, 200);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.slot, 7u);
    EXPECT_EQ(r.record, 1u);
    mark(300, 197, 9, 3);
    mark(300, 203, 10, 4);
    r = findTrackAt(*map, 300, 203 - 3);
    EXPECT_EQ(r.slot, 7u);  // column 297 comes before column 300
    map->clear();
    mark(300, 197, 9, 3);
    mark(300, 203, 10, 4);
    EXPECT_EQ(findTrackAt(*map, 300, 200).slot, 9u);

    // A strictly nearer cell replaces an earlier one.
    mark(299, 210, 11, 0);
    // About 2.2 px from the click, against 3 px for the cells in column 300 and about 10 px for
    // (299, 210).
    mark(302, 201, 12, 0);
    EXPECT_EQ(findTrackAt(*map, 300, 200).slot, 12u);
}

// A click at column 630 searches columns 615 to 639; rows clip the same way.
TEST(FindTrackAt, WindowClipsAtTheEdges) {
    struct Case {
        int32_t mx, my;
        int column, row;
        bool found;
    };
    // The window reaches 15 cells each way: 630 - 15 = 615 is found, 614 is not. A click outside
    // the picture can still reach a cell, as 654 - 15 = 639 shows. The cells in column 0 are
    // within reach but do not count as found.
    const Case cases[] = {
        {630, 200, 639, 200, true}, {630, 200, 615, 200, true}, {630, 200, 614, 200, false},
        {300, 475, 300, 481, true}, {300, 5, 300, 0, true},     {300, 200, 300, 216, false},
        {-15, 200, 0, 200, false},  {10, 200, 0, 200, false},   {700, 200, 639, 200, false},
        {654, 200, 639, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mx << "," << c.my << " cell " << c.column << "," << c.row);
        auto map = std::make_unique<PickMap>();
        map->cells[c.row][c.column] = PickCell{5, 6};
        EXPECT_EQ(findTrackAt(*map, c.mx, c.my).found, c.found);
    }
    // Column 0 is "nothing remembered": even a cell there that is nearest.
    auto map = std::make_unique<PickMap>();
    map->cells[200][0] = PickCell{5, 6};
    // From column 2, column 0 is nearer (2 px against 6) and the answer is nothing, with no
    // fallback to column 8. From column 5 the distances are 5 and 3, so column 8 is found.
    map->cells[200][8] = PickCell{7, 8};
    EXPECT_FALSE(findTrackAt(*map, 2, 200).found);
    EXPECT_EQ(findTrackAt(*map, 5, 200).slot, 7u);
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test runs that overlap out of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("halvex-log-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::filesystem::path folder;
};

TEST_F(LogFile, AppendsAndNeverTruncates) {
    const std::string path = (folder / "log.txt").string();
    const std::string block = std::string(kHead) + "$$END TRACK";
    // The first pass has to create the file, the second has to keep what is there.
    for (int k = 0; k < 2; ++k) {
        const Status s = appendToLog(path, block);
        EXPECT_TRUE(s.ok()) << s.message();
    }
    EXPECT_EQ(read(path), block + block);  // the second "$NEW TRACK" on the next line
}

TEST_F(LogFile, FailuresComeBackAsMessages) {
    const std::string cases[] = {
        (folder / "missing" / "log.txt").string(),
        folder.string(),  // a folder, not a file
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const Status s = appendToLog(path, "x");
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(s.fatal());
        const std::string& message = s.message();
        // The message must start with this prefix, and the size check below requires a reason
        // after it.
        EXPECT_EQ(message.rfind("Could not write the track log " + path + ": ", 0), 0u) << message;
        EXPECT_GT(message.size(), ("Could not write the track log " + path + ": ").size());
    }
}

TEST(DefaultLogPath, FolderAndStartTime) {
    // The third value (0) and the milliseconds (300) do not appear in the name. A slash is added
    // only where the folder lacks one, and an empty folder gives the bare file name.
    const TickTime start{2010, 8, 0, 1, 9, 7, 5, 300};
    EXPECT_EQ(defaultLogPath("/home/user1/Documents", start),
              "/home/user1/Documents/halvexs-2010-08-01-09-07-05.txt");
    EXPECT_EQ(defaultLogPath("/tmp/", start), "/tmp/halvexs-2010-08-01-09-07-05.txt");
    EXPECT_EQ(defaultLogPath("", start), "halvexs-2010-08-01-09-07-05.txt");
}

}  // namespace
}  // namespace halvex
