#pragma once
// Frame-to-frame association of slot f with slot f - 1.
#include <cstdint>

#include "tracker/track_table.h"

namespace halvex {

double pairDistance(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
double pairWeight(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// Steps shared by every matcher.
void commonStart(TrackTable& table, uint32_t f);
void linkRecords(TrackTable& table, uint32_t f, uint32_t current, uint32_t previous);
void carryForward(TrackTable& table, uint32_t f);
void assignNewColours(TrackTable& table, uint32_t f);

void matchNearest(TrackTable& table, uint32_t f);
void matchWeighted(TrackTable& table, uint32_t f);
void matchPermutation(TrackTable& table, uint32_t f);

}  // namespace halvex
