#include "tracker/track_table.h"

#include <algorithm>
#include <iterator>

namespace halvex {

// The 31 track colours, red, green, blue. Index 0 is white so that the first
// track of a run stands out on the grey picture.
const Rgb kPalette[kPaletteSize] = {
    {255, 255, 255}, {0, 255, 0},   {0, 0, 255},    {255, 0, 0},     {51, 153, 255},  {153, 53, 255},
    {255, 255, 0},   {255, 0, 255}, {0, 255, 255},  {128, 128, 128}, {192, 192, 192}, {255, 128, 0},
    {255, 0, 128},   {0, 255, 128}, {0, 128, 255},  {152, 152, 0},   {152, 0, 152},   {0, 152, 152},
    {128, 0, 255},   {64, 64, 64},  {153, 255, 53}, {255, 153, 53},  {255, 53, 153},  {53, 255, 153},
    {128, 255, 0},   {128, 0, 64},  {128, 64, 0},   {64, 128, 0},    {64, 0, 128},    {0, 64, 128},
    {0, 128, 64},
};

void TrackTable::initialise() {
    currentSlot = 0;
    slots[0].count = 0;
    nextColour = 0;
    paletteSize = kPaletteSize;
    std::copy(std::begin(kPalette), std::end(kPalette), std::begin(palette));
}

uint32_t TrackTable::advanceSlot() {
    // currentSlot is always below kSlotCount; the modulo also repairs a value
    // that was set from outside.
    currentSlot = (currentSlot % kSlotCount + 1) % kSlotCount;
    slots[currentSlot].count = 0;
    return currentSlot;
}

uint8_t TrackTable::allocateColour() {
    // Colours are never handed back before a reset: once 31 tracks have been
    // born, new tracks stay without colour and are not drawn.
    if (nextColour >= kPaletteSize) return UNSET;
    return nextColour++;
}

void TrackTable::reset() {
    currentSlot = 0;
    slots[0].count = 0;
    nextColour = 0;
}

void PickMap::clear() {
    for (auto& row : cells) std::fill(std::begin(row), std::end(row), PickCell{});
}

}  // namespace halvex
