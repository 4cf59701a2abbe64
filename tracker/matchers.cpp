#include "tracker/matchers.h"

#include "tracker/combos.h"
#include "tracker/tuning.h"

#include <algorithm>
#include <cmath>

namespace halvex {

namespace {

constexpr double kNearestGate = tuning::kSearchRange;           // a pair must be strictly closer
constexpr double kBlocked = 150;                                // marks a used row or column
constexpr double kPermutationGate = tuning::kPermutationRange;  // larger distances drop a permutation
constexpr double kNoPermutation = 40000000;
constexpr double kWeightScale = tuning::kWeightScale;
constexpr double kWeightReach = tuning::kWeightReach;
constexpr double kNegligibleSum = 1e-10;
constexpr int kBalancingRounds = 9;
constexpr uint32_t kCarryLimit = tuning::kMemory;  // records missed this often end the track
constexpr uint32_t kLargestPermutation = tuning::kLargestPermutation;

using Matrix = double[kRecordsPerSlot][kRecordsPerSlot];

// Slot f and its predecessor exist only for 1 <= f < 5000; counts are read
// through this so that a bad count never reaches past a slot's records.
bool validSlot(uint32_t f) { return f >= 1 && f < kSlotCount; }
uint32_t countOf(const FrameSlot& slot) { return std::min(slot.count, kRecordsPerSlot); }

// Distances from every current record to where every previous one was.
void fillDistances(const TrackTable& table, uint32_t f, Matrix& d) {
    const FrameSlot& current = table.slots[f];
    const FrameSlot& previous = table.slots[f - 1];
    const uint32_t n = countOf(current), m = countOf(previous);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < m; ++j)
            d[i][j] = pairDistance(current.records[i].x, current.records[i].y, previous.records[j].matchX,
                                   previous.records[j].matchY);
}

// Carries forward and gives new colours: the end of the nearest and
// the weighted matcher.
void finishAssociation(TrackTable& table, uint32_t f) {
    carryForward(table, f);
    assignNewColours(table, f);
}

}  // namespace

double pairDistance(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // 32-bit unsigned arithmetic: the square of a wrapped difference is the
    // true square modulo 2^32, exact for any two image positions.
    const uint32_t dx = a - c;
    const uint32_t dy = b - d;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

double pairWeight(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const double dx = static_cast<double>(a) - static_cast<double>(c);
    const double dy = static_cast<double>(b) - static_cast<double>(d);
    const double d2 = dx * dx + dy * dy;
    return d2 <= kWeightReach ? std::exp(-d2 / kWeightScale) : 0.0;
}

void commonStart(TrackTable& table, uint32_t f) {
    if (!validSlot(f)) return;
    FrameSlot& current = table.slots[f];
    FrameSlot& previous = table.slots[f - 1];
    for (uint32_t i = 0; i < countOf(current); ++i) {
        ParticleRecord& r = current.records[i];
        r.missed = 1;
        r.length = 1;
        r.colour = UNSET;
        r.next = UNSET;
        r.prev = UNSET;
    }
    // The next frame is compared with where these particles were found; a
    // record carried forward takes its position from here too.
    for (uint32_t j = 0; j < countOf(previous); ++j) {
        previous.records[j].matchX = previous.records[j].x;
        previous.records[j].matchY = previous.records[j].y;
    }
}

void linkRecords(TrackTable& table, uint32_t f, uint32_t current, uint32_t previous) {
    if (!validSlot(f) || current >= kRecordsPerSlot || previous >= kRecordsPerSlot) return;
    ParticleRecord& cur = table.slots[f].records[current];
    ParticleRecord& prev = table.slots[f - 1].records[previous];
    cur.colour = prev.colour;
    prev.next = static_cast<uint8_t>(current);
    cur.prev = static_cast<uint8_t>(previous);
    cur.length = prev.length + 1;
}

void carryForward(TrackTable& table, uint32_t f) {
    if (!validSlot(f)) return;
    FrameSlot& current = table.slots[f];
    FrameSlot& previous = table.slots[f - 1];
    current.count = countOf(current);
    // A particle missed in this frame keeps its track at its last position
    // for up to two more frames (three from a first frame, whose records
    // start at missed 0), so a short dropout does not end the track.
    for (uint32_t j = 0; j < countOf(previous) && current.count < kRecordsPerSlot; ++j) {
        ParticleRecord& p = previous.records[j];
        if (p.next != UNSET || p.missed >= kCarryLimit) continue;
        const uint32_t c = current.count;
        ParticleRecord& r = current.records[c];
        r.x = p.matchX;
        r.y = p.matchY;
        r.area = p.area;
        r.colour = p.colour;
        r.missed = p.missed + 1;
        r.length = p.length + 1;
        r.prev = static_cast<uint8_t>(j);
        r.next = UNSET;
        r.matchX = r.x;
        r.matchY = r.y;
        p.next = static_cast<uint8_t>(c);
        ++current.count;
    }
}

void assignNewColours(TrackTable& table, uint32_t f) {
    if (f >= kSlotCount) return;
    FrameSlot& current = table.slots[f];
    for (uint32_t i = 0; i < countOf(current); ++i)
        if (current.records[i].colour == UNSET) current.records[i].colour = table.allocateColour();
}

void matchNearest(TrackTable& table, uint32_t f) {
    if (!validSlot(f)) return;
    commonStart(table, f);
    const uint32_t n = countOf(table.slots[f]), m = countOf(table.slots[f - 1]);
    Matrix d;
    fillDistances(table, f, d);

    // Greedy: the closest remaining pair below the gate links first; the
    // first pair in row-major order wins among equals.
    for (;;) {
        double best = kNearestGate;
        uint32_t bi = kRecordsPerSlot, bj = kRecordsPerSlot;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < m; ++j)
                if (d[i][j] < best) {
                    best = d[i][j];
                    bi = i;
                    bj = j;
                }
        if (bi == kRecordsPerSlot) break;
        linkRecords(table, f, bi, bj);
        for (uint32_t j = 0; j < m; ++j) d[bi][j] = kBlocked;
        for (uint32_t i = 0; i < n; ++i) d[i][bj] = kBlocked;
    }
    finishAssociation(table, f);
}

void matchWeighted(TrackTable& table, uint32_t f) {
    if (!validSlot(f)) return;
    commonStart(table, f);
    const FrameSlot& current = table.slots[f];
    const FrameSlot& previous = table.slots[f - 1];
    const uint32_t n = countOf(current), m = countOf(previous);
    Matrix w;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < m; ++j)
            w[i][j] = pairWeight(current.records[i].x, current.records[i].y, previous.records[j].matchX,
                                 previous.records[j].matchY);

    // Balance the weights so that each particle's claims sum to one in both
    // directions; a row or column with (almost) nothing near becomes all zero.
    for (int round = 0; round < kBalancingRounds; ++round) {
        for (uint32_t i = 0; i < n; ++i) {
            double s = 0;
            for (uint32_t j = 0; j < m; ++j) s += w[i][j];
            for (uint32_t j = 0; j < m; ++j) w[i][j] = s >= kNegligibleSum ? w[i][j] / s : 0.0;
        }
        double sums[kRecordsPerSlot];
        for (uint32_t j = 0; j < m; ++j) {
            sums[j] = 0;
            for (uint32_t i = 0; i < n; ++i) sums[j] += w[i][j];
        }
        for (uint32_t j = 0; j < m; ++j)
            for (uint32_t i = 0; i < n; ++i) w[i][j] = sums[j] >= kNegligibleSum ? w[i][j] / sums[j] : 0.0;
    }

    for (;;) {
        double best = 0;
        uint32_t bi = kRecordsPerSlot, bj = kRecordsPerSlot;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < m; ++j)
                if (w[i][j] > best) {
                    best = w[i][j];
                    bi = i;
                    bj = j;
                }
        if (bi == kRecordsPerSlot) break;
        linkRecords(table, f, bi, bj);
        for (uint32_t i = 0; i < n; ++i) w[i][bj] = 0;
        for (uint32_t j = 0; j < m; ++j) w[bi][j] = 0;
    }
    finishAssociation(table, f);
}

void matchPermutation(TrackTable& table, uint32_t f) {
    if (!validSlot(f)) return;
    const uint32_t n = countOf(table.slots[f]);
    // The table holds permutations of at most 8 entries, and only an equal
    // count can be permuted; anything else is paired by distance.
    if (n < 1 || n > kLargestPermutation || n != countOf(table.slots[f - 1])) {
        matchNearest(table, f);
        return;
    }
    commonStart(table, f);
    Matrix d;
    fillDistances(table, f, d);

    const uint32_t rows = factorial(n);
    double best = kNoPermutation;
    uint32_t chosen = kComboRows;
    for (uint32_t k = 0; k < rows; ++k) {
        const uint8_t* row = table.combos[k];
        // A damaged table row would index outside the matrix: skip it.
        if (!isPermutationRow(row, n)) continue;
        double sum = 0;
        bool dropped = false;
        for (uint32_t i = 0; i < n && !dropped; ++i) {
            const double dij = d[i][row[i] - 1];
            if (dij > kPermutationGate)
                dropped = true;
            else
                sum += dij;
        }
        if (!dropped && sum < best) {
            best = sum;
            chosen = k;
        }
    }
    // Some particle moved farther than 50 px under every assignment: fall
    // back to the greedy matcher with its wider gate.
    if (chosen == kComboRows) {
        matchNearest(table, f);
        return;
    }
    // Every current record links, so nothing is carried forward and no new
    // colour is given.
    for (uint32_t i = 0; i < n; ++i) linkRecords(table, f, i, table.combos[chosen][i] - 1u);
}

}  // namespace halvex
