// buildMask: the admitted region in maskStencil and the MaskImage, the
// overlay of the "Tracker" view, and free-hand erasing.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "display_fixture.h"

namespace halvex::test {
namespace {

// Copies the bits instead of casting the pointer, which would break the aliasing rules. The bits
// matter because a mask cell is compared with a 32-bit stencil pixel as well as by its float
// value.
uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

struct RegionCase {
    const char* name;
    MaskGeometry geometry;
    int32_t shape;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name with a
// failure. The names hold spaces and commas, so they could not serve as test names; the suite uses
// its default numbering.
void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

// Whether display pixel (x, d) must, may or must not be admitted. Circles
// are checked away from their outlines, squares exactly.
enum class Expect { kIn, kOut, kEither };

Expect expectedAt(const RegionCase& c, int x, int d) {
    const MaskGeometry& g = c.geometry;
    // Widened to 64 bits because the cases reach the ends of the 32-bit ranges: a centre of
    // -2147483648 or a radius of 4294967295 would wrap in the sums below.
    const int64_t cx = g.centreX, cy = g.centreY, s = g.outer, h = g.inner;
    const bool holeOn = g.innerOn == 1;
    if (c.shape == kSquare) {
        // The outer box spans cx - s to cx + s - 1, and its one-pixel outline is not admitted.
        // With centre 322 and size 160 the box is 162..481 and the admitted columns are 163..480.
        // The hole takes its whole box, 282..361 for size 40.
        const bool inOuter = x >= cx - s + 1 && x <= cx + s - 2 && d >= cy - s + 1 && d <= cy + s - 2;
        const bool inHole = holeOn && x >= cx - h && x < cx + h && d >= cy - h && d < cy + h;
        return inOuter && !inHole ? Expect::kIn : Expect::kOut;
    }
    // Measured from the pixel's middle. For radius 160, a distance above 160.5 must be out and one
    // below 158.5 may be in; for a hole of 40, below 39.5 must be out and above 40.5 may be in.
    // The bands between are left open, since the exact outline pixels depend on how the circle is
    // drawn.
    const double dist = std::hypot(x + 0.5 - double(cx), d + 0.5 - double(cy));
    if (dist > double(s) + 0.5 || (holeOn && dist < double(h) - 0.5)) return Expect::kOut;
    if (dist < double(s) - 1.5 && (!holeOn || dist > double(h) + 0.5)) return Expect::kIn;
    return Expect::kEither;
}

using BuildMask = DisplayFixture;

class MaskRegion : public DisplayFixture, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(MaskRegion, AdmitsInsideTheShapeAndOutsideTheHole) {
    const RegionCase& c = GetParam();
    makeMask(c.geometry, c.shape);
    for (int d = 0; d < kImageHeight; ++d) {
        for (int x = 0; x < kImageWidth; ++x) {
            const float cell = maskAt(x, d);
            const Pixel stencil = layers->maskStencil.px[d][x];
            // The MaskImage holds the stencil's raw bits: 0x00FFFFFF or 0.
            ASSERT_EQ(bitsOf(cell), stencil) << x << "," << d;
            // Together with the bit comparison above, this limits each mask cell to two values, so
            // no partly admitted cell can pass.
            ASSERT_TRUE(stencil == kWhite || stencil == kBlack) << x << "," << d;
            const Expect e = expectedAt(c, x, d);
            if (e == Expect::kIn) {
                // Bits 0x00FFFFFF read as a float give about 2.35e-38, tiny but above zero.
                // Compare with exactly 0; a tolerance would take an admitted cell for an empty
                // one.
                ASSERT_GT(cell, 0.0f) << x << "," << d;
            }
            if (e == Expect::kOut) {
                ASSERT_EQ(cell, 0.0f) << x << "," << d;
            }
            // The overlay is black where the region admits.
            if (cell > 0.0f) {
                // Checked in this direction only: outlines and the picture's border are black in
                // the overlay too, without being admitted.
                ASSERT_EQ(layers->maskOverlay.px[d][x], kBlack) << x << "," << d;
            }
        }
    }
}

constexpr uint32_t kHuge = std::numeric_limits<uint32_t>::max();
constexpr int32_t kFarLeft = std::numeric_limits<int32_t>::min();

// The extreme cases have simple answers: an enormous circle or square without a hole admits every
// pixel, while an enormous hole, a hole larger than its shape or a far-off centre admits none.
INSTANTIATE_TEST_SUITE_P(
    Shapes, MaskRegion,
    ::testing::Values(RegionCase{"start-up circle", {322, 281, 160, 40, 1}, kCircle},
                      RegionCase{"after Reset", {322, 281, 200, 50, 1}, kCircle},
                      RegionCase{"hole off", {322, 281, 160, 40, 0}, kCircle},
                      RegionCase{"cut at a corner", {10, 10, 100, 40, 0}, kCircle},
                      RegionCase{"cut, bigger than the picture", {600, 450, 700, 20, 1}, kCircle},
                      RegionCase{"square", {322, 281, 160, 40, 1}, kSquare},
                      RegionCase{"square cut", {630, 5, 50, 10, 1}, kSquare},
                      RegionCase{"hole larger than the circle", {322, 281, 100, 101, 1}, kCircle},
                      RegionCase{"hole larger than the square", {322, 281, 100, 150, 1}, kSquare},
                      RegionCase{"enormous circle", {322, 281, kHuge, 40, 0}, kCircle},
                      RegionCase{"enormous square", {322, 281, kHuge, 40, 0}, kSquare},
                      RegionCase{"enormous hole", {322, 281, kHuge, kHuge, 1}, kCircle},
                      RegionCase{"centre far away", {kFarLeft, 281, 1000, 0, 0}, kCircle}));

TEST_F(BuildMask, StartUpMaskAlongItsMiddleRowAndOverlayColours) {
    makeMask(MaskGeometry{});
    // Display row 281 crosses both outlines where they are one pixel wide:
    // outer box columns 162..481, hole box columns 282..361.
    for (int x = 0; x < kImageWidth; ++x) {
        // Exact columns, including those beside the outlines that the circle check in expectedAt
        // leaves open: 322 - 160 + 1 = 163 and 322 + 160 - 2 = 480 outside, 281 and 362 on either
        // side of the hole.
        const bool admitted = (x >= 163 && x <= 281) || (x >= 362 && x <= 480);
        ASSERT_EQ(maskAt(x, 281) > 0.0f, admitted) << x;
    }
    struct Sample {
        int x, d;
        Pixel overlay;
    };
    const Sample samples[] = {
        {0, 0, kBlack},     {639, 481, kBlack}, {0, 240, kBlack},   {5, 5, kGrey},
        {402, 281, kBlack}, {322, 281, kGrey},  {322, 241, kBlack},  // hole: inside, outline
        {322, 121, kBlack}, {322, 120, kGrey},                       // outer outline, outside
    };
    for (const Sample& s : samples)
        EXPECT_EQ(layers->maskOverlay.px[s.d][s.x], s.overlay) << s.x << "," << s.d;
    // Row 281 - 160 = 121 is the outline and row 122 the first admitted one. The overlay is black
    // on both, so only the stencil tells them apart.
    EXPECT_EQ(layers->maskStencil.px[121][322], kBlack);
    EXPECT_EQ(layers->maskStencil.px[122][322], kWhite);
    EXPECT_EQ(bitsOf(maskAt(402, 281)), 0x00FFFFFFu);
}

TEST_F(BuildMask, MaskImageRowZeroIsTheBottomDisplayRow) {
    makeMask(MaskGeometry{100, 60, 30, 0, 0});
    // Display row 60 is MaskImage row 481 - 60 = 421. The centre is well off the middle row and
    // the hole is off, so an unflipped image would fail both checks: row 60 there is display row
    // 421, far outside the radius of 30.
    EXPECT_GT(maskPixels[size_t(481 - 60) * kImageWidth + 100], 0.0f);
    EXPECT_EQ(maskPixels[size_t(60) * kImageWidth + 100], 0.0f);
    for (int k = 0; k < kImageHeight; ++k)
        ASSERT_EQ(0, std::memcmp(&maskPixels[size_t(k) * kImageWidth], layers->maskStencil.px[481 - k],
                                 kImageWidth * sizeof(float)))
            << k;
}

TEST_F(BuildMask, FreeHandDiscInsideTheRegionRemovesItAndShowsGrey) {
    const MaskGeometry g{};
    makeMask(g);
    const MaskPoint point{422, 281};  // 100 from the centre
    makeMask(g, kCircle, &point);
    // The disc's box is (417, 276) - (427, 286).
    EXPECT_EQ(maskAt(422, 281), 0.0f);
    EXPECT_EQ(maskAt(418, 281), 0.0f);
    EXPECT_EQ(maskAt(425, 283), 0.0f);
    // Columns 416 and 427 bound the disc: the box reaches from 422 - 5 = 417 up to, but not
    // including, 427.
    EXPECT_GT(maskAt(416, 281), 0.0f);
    EXPECT_GT(maskAt(427, 281), 0.0f);
    EXPECT_EQ(layers->maskOverlay.px[281][422], kGrey);
    EXPECT_EQ(layers->freeHandErase.px[281][422], kBlack);
    EXPECT_EQ(layers->freeHandMarks.px[281][422], kGrey);
    EXPECT_EQ(layers->freeHandMarks.px[281][427], kBlack);

    // Discs stay when the shape is rebuilt or moved.
    makeMask(MaskGeometry{350, 281, 160, 40, 1});
    // The point is now 72 from the centre, between the hole's 40 and the outer 160, so the new
    // shape alone would admit it. Only the kept disc can make it 0.
    EXPECT_EQ(maskAt(422, 281), 0.0f);
    EXPECT_EQ(layers->maskOverlay.px[281][422], kGrey);
}

TEST_F(BuildMask, FreeHandDiscOutsideTheRegionChangesNothingShown) {
    const MaskGeometry g{};
    makeMask(g);
    const std::vector<float> before = maskPixels;
    auto overlayBefore = std::make_unique<Layer>();
    // Taken before any disc is added. Every case is compared with this same copy, so the effects
    // of earlier discs would show up in later cases too.
    overlayBefore->copyFrom(layers->maskOverlay);
    // A disc over the picture's edge greys the overlay's black border there,
    // which is all it changes.
    struct Case {
        MaskPoint point;
        bool overlayUnchanged;
    };
    // The point (20, 20) is about 399 from the centre, where the overlay is already grey. The two
    // extreme points sit at the limits of int32_t, where adding the disc's reach could overflow.
    // The disc at (-3, 478) is centred off the picture but still reaches the corner pixel (0,
    // 481).
    const Case cases[] = {{{20, 20}, true},
                          {{kFarLeft, kFarLeft}, true},
                          {{std::numeric_limits<int32_t>::max(), 5}, true},
                          {{-3, 478}, false}};  // last: its marks stay
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        makeMask(g, kCircle, &c.point);
        EXPECT_EQ(0, std::memcmp(before.data(), maskPixels.data(), before.size() * sizeof(float)));
        EXPECT_EQ(c.overlayUnchanged,
                  0 == std::memcmp(overlayBefore->px, layers->maskOverlay.px, sizeof(overlayBefore->px)));
    }
    EXPECT_EQ(layers->maskOverlay.px[481][0], kGrey);
    EXPECT_EQ(layers->freeHandErase.px[20][20], kBlack);  // the disc itself is kept
}

}  // namespace
}  // namespace halvex::test
