#pragma once
// A decoded file frame as a packed device-independent bitmap: 40-byte
// BITMAPINFOHEADER, colour table (blue, green, red, 0), pixel rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace halvex {

struct FrameDib {
    const uint8_t* data = nullptr;
    size_t size = 0;

    explicit operator bool() const { return data != nullptr && size >= 40; }

    int32_t width() const { return i32(4); }
    int32_t height() const { return i32(8); }
    uint16_t bitCount() const {
        uint16_t v;
        std::memcpy(&v, data + 14, 2);
        return v;
    }
    uint32_t compression() const { return u32(16); }
    uint32_t clrUsed() const { return u32(32); }

private:
    int32_t i32(size_t at) const {
        int32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
    uint32_t u32(size_t at) const {
        uint32_t v;
        std::memcpy(&v, data + at, 4);
        return v;
    }
};

}  // namespace halvex
