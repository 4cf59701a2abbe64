#include "tools/clip_random.h"

namespace halvex {

const NormalTable& NormalTable::instance() {
    static const NormalTable table;
    return table;
}

// Entry i is the normal quantile of (i + 0.5) / 65536, found by bisection on
// the complementary error function.
NormalTable::NormalTable() {
    for (int i = 0; i < 32768; ++i) {
        const double p = (i + 0.5) / 65536.0;  // lower tail, p < 0.5
        double lo = -10, hi = 0;
        for (int step = 0; step < 60; ++step) {
            const double mid = (lo + hi) / 2;
            if (0.5 * std::erfc(-mid / std::numbers::sqrt2) < p)
                lo = mid;
            else
                hi = mid;
        }
        const float q = float((lo + hi) / 2);
        values_[i] = q;
        values_[65535 - i] = -q;
    }
}

}  // namespace halvex
