#pragma once
// Local date and time with milliseconds, replaceable in tests.
#include "tracker/geometry.h"

namespace halvex {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TickTime now() = 0;
};

class SystemClock : public Clock {
public:
    TickTime now() override;
};

}  // namespace halvex
