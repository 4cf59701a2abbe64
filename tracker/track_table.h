#pragma once
// The tracker's fixed store: a ring of frame slots holding particle records
// that link into chains (tracks), the palette and the pick map.
#include <cstdint>

#include "tracker/geometry.h"

namespace halvex {

constexpr uint32_t kSlotCount = 5000;
constexpr uint32_t kRecordsPerSlot = 40;
constexpr uint8_t UNSET = 41;  // no colour, no link
constexpr uint8_t kPaletteSize = 31;
constexpr uint32_t kComboRows = 40320;
constexpr uint32_t kComboColumns = 8;

struct ParticleRecord {
    uint32_t x = 0;       // centroid column
    uint32_t y = 0;       // centroid image row (0 = bottom)
    uint32_t area = 0;    // pixels the fill cleared
    uint8_t colour = 0;   // palette index or UNSET
    uint32_t missed = 0;  // 1 detected, >1 carried forward, 0 first frame
    uint8_t next = 0;     // successor in the following slot or UNSET
    uint8_t prev = 0;     // predecessor in the preceding slot or UNSET
    uint32_t length = 0;  // records in the chain up to this one
    uint32_t matchX = 0;  // position the next frame is compared with
    uint32_t matchY = 0;
};

struct FrameSlot {
    uint32_t count = 0;
    TickTime time;
    ParticleRecord records[kRecordsPerSlot];
};

struct Rgb {
    uint8_t red, green, blue;
};

extern const Rgb kPalette[kPaletteSize];

struct TrackTable {
    FrameSlot slots[kSlotCount];
    uint32_t currentSlot = 0;
    uint8_t nextColour = 0;
    uint8_t paletteSize = 0;
    Rgb palette[kPaletteSize] = {};
    uint8_t combos[kComboRows][kComboColumns] = {};

    // Start values: palette, palette size, slot 0 empty.
    void initialise();
    // Moves to the next slot of the ring, empties it and returns its index.
    uint32_t advanceSlot();
    // Next free colour 0..30, or UNSET once all are handed out.
    uint8_t allocateColour();
    // Empties the store (the display and frame counter parts of a reset
    // belong to the engine).
    void reset();
};

struct PickCell {
    uint32_t slot = 0;  // 0 = empty
    uint32_t record = 0;
};

// Display pixel -> latest particle drawn there. Indexed [display row][column].
struct PickMap {
    PickCell cells[kImageHeight][kImageWidth];
    void clear();
};

}  // namespace halvex
