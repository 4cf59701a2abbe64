// Tracks followed slot by slot from hand-made slots, and their log blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "batch/track_blocks.h"
#include "batch/track_collector.h"
#include "tests/batch/batch_fixture.h"

namespace halvex {

namespace {

struct Rec {
    uint8_t prev;
    uint32_t missed;
    uint32_t x = 300;
};

class Collector : public ::testing::Test {
protected:
    // Fills `slot` with the records and collects it as video frame `frame`;
    // returns the track of each record.
    std::vector<uint32_t> fill(uint32_t slot, uint32_t frame, const std::vector<Rec>& recs) {
        FrameSlot& s = table->slots[slot];
        s.count = uint32_t(recs.size());
        s.time = TickTime{0, 0, 0, 0, 0, 0, uint16_t(frame / 25), uint16_t(frame % 25 * 40)};
        for (size_t i = 0; i < recs.size(); ++i) {
            ParticleRecord& r = s.records[i];
            r = ParticleRecord{};
            r.prev = recs[i].prev;
            r.missed = recs[i].missed;
            r.x = recs[i].x;
            r.y = 100 + uint32_t(frame);
            r.colour = uint8_t(i);
        }
        std::vector<uint32_t> tracks;
        for (const CollectedRecord& c : collector.collect(*table, slot, frame)) {
            EXPECT_EQ(c.frame, frame);
            tracks.push_back(c.track);
            blocks.add(c);
        }
        return tracks;
    }

    std::unique_ptr<TrackTable> table = std::make_unique<TrackTable>();
    TrackCollector collector;
    TrackBlocks blocks;
};

}  // namespace

TEST_F(Collector, LinksContinueTracksAndNumbersFollowFirstAppearance) {
    EXPECT_EQ(fill(1, 1, {{UNSET, 0}, {UNSET, 0}}), (std::vector<uint32_t>{1, 2}));
    // A frame without foreground fills no slot: the next slot links to slot 1.
    EXPECT_EQ(fill(2, 5, {{1, 1}, {UNSET, 1}, {0, 2}}), (std::vector<uint32_t>{2, 3, 1}));
    EXPECT_EQ(fill(3, 7, {{2, 1}, {1, 1}, {0, 1}}), (std::vector<uint32_t>{1, 3, 2}));
    // A link past the previous slot's records starts a track rather than
    // reading a stale entry.
    EXPECT_EQ(fill(4, 9, {{0, 1}, {3, 1}}), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(collector.trackCount(), 4u);
}

// After slot 4999 the ring goes on with slot 0; slots 0 and 1 start over,
// whatever their link fields hold.
TEST_F(Collector, TheRingStartsOverAtSlotZero) {
    EXPECT_EQ(fill(4998, 10, {{UNSET, 1}}), (std::vector<uint32_t>{1}));
    EXPECT_EQ(fill(4999, 12, {{0, 1}}), (std::vector<uint32_t>{1}));
    EXPECT_EQ(fill(0, 14, {{0, 0}}), (std::vector<uint32_t>{2}));
    EXPECT_EQ(fill(1, 16, {{0, 0}}), (std::vector<uint32_t>{3}));
    EXPECT_EQ(fill(2, 18, {{0, 1}}), (std::vector<uint32_t>{3}));
}

// One block per track in order of first appearance, from the first to the
// last record, first-frame points (missed 0) included and carried-forward
// points (missed 2 or more) left out.
TEST_F(Collector, BlocksInOrderOfFirstAppearance) {
    fill(1, 1, {{UNSET, 0, 301}});
    fill(2, 3, {{UNSET, 1, 410}, {0, 2, 302}});
    fill(3, 5, {{0, 1, 411}, {1, 3, 303}});
    fill(4, 7, {{0, 1, 412}, {1, 1, 304}});
    const std::string dir = test::testFolder();
    const std::string path = dir + "/log.txt";
    ASSERT_TRUE(blocks.appendTo(path, collector.trackCount()).ok());
    const std::string head = "\r\n$NEW TRACK\r\nHR\t MIN\t SEC\t MSEC\t X(px)\t Y(px)\r\n";
    const std::string expected = head +
                                 "00\t 00\t 00\t 0040\t0301\t 0381\r\n"
                                 "00\t 00\t 00\t 0280\t0304\t 0375\r\n"
                                 "$$END TRACK" +
                                 head +
                                 "00\t 00\t 00\t 0120\t0410\t 0379\r\n"
                                 "00\t 00\t 00\t 0200\t0411\t 0377\r\n"
                                 "00\t 00\t 00\t 0280\t0412\t 0375\r\n"
                                 "$$END TRACK";
    EXPECT_EQ(test::readFile(path), expected);
    // The log is only ever appended to.
    ASSERT_TRUE(blocks.appendTo(path, collector.trackCount()).ok());
    EXPECT_EQ(test::readFile(path), expected + expected);
    const Status refused = blocks.appendTo(dir + "/no-such-folder/log.txt", 2);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message(), "");
}

}  // namespace halvex
