// The drawing primitives: shapes inside their boxes, outlines, clipping and
// the whole-layer combinations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "display/layer.h"

namespace halvex {
namespace {

constexpr Pixel kBackground = 0x123456;
constexpr Pixel kFill = 0x00AA00;
constexpr Pixel kPen = 0x0000BB;

bool onLayer(long x, long y) { return x >= 0 && x < kImageWidth && y >= 0 && y < kImageHeight; }

std::unique_ptr<Layer> blankLayer() {
    auto layer = std::make_unique<Layer>();
    layer->fill(kBackground);
    return layer;
}

struct ShapeCase {
    Box box;
    int penWidth;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << "box (" << c.box.left << ", " << c.box.top << ") - (" << c.box.right << ", " << c.box.bottom
        << ") pen " << c.penWidth;
}

class EllipseTest : public ::testing::TestWithParam<ShapeCase> {};

// Properties every ellipse must have, whatever its box.
TEST_P(EllipseTest, StaysInsideItsBoxSymmetricAndClosedByItsOutline) {
    const ShapeCase c = GetParam();
    const Box b = c.box;
    auto layer = blankLayer();
    layer->drawEllipse(b, kFill, kPen, c.penWidth);
    const auto at = [&](long x, long y) { return layer->px[y][x]; };
    const auto inShape = [&](long x, long y) { return onLayer(x, y) && at(x, y) != kBackground; };

    long painted = 0;
    for (long y = 0; y < kImageHeight; ++y) {
        for (long x = 0; x < kImageWidth; ++x) {
            const Pixel p = at(x, y);
            if (p == kBackground) continue;
            ++painted;
            ASSERT_TRUE(p == kFill || p == kPen) << x << "," << y;  // nothing blended
            ASSERT_TRUE(x >= b.left && x < b.right && y >= b.top && y < b.bottom) << x << "," << y;
            // Mirror images about the box centre hold the same colour.
            const long mx = long(b.left) + b.right - 1 - x, my = long(b.top) + b.bottom - 1 - y;
            if (onLayer(mx, y)) {
                ASSERT_EQ(at(mx, y), p) << x << "," << y;
            }
            if (onLayer(x, my)) {
                ASSERT_EQ(at(x, my), p) << x << "," << y;
            }
            if (p == kFill) {
                // The outline closes the fill: no fill pixel touches the outside.
                ASSERT_TRUE(inShape(x - 1, y) || !onLayer(x - 1, y)) << x << "," << y;
                ASSERT_TRUE(inShape(x + 1, y) || !onLayer(x + 1, y)) << x << "," << y;
                ASSERT_TRUE(inShape(x, y - 1) || !onLayer(x, y - 1)) << x << "," << y;
                ASSERT_TRUE(inShape(x, y + 1) || !onLayer(x, y + 1)) << x << "," << y;
            }
        }
    }
    const bool wholeBoxVisible =
        b.left >= 0 && b.top >= 0 && b.right <= kImageWidth && b.bottom <= kImageHeight;
    if (b.right <= b.left || b.bottom <= b.top || !wholeBoxVisible) return;
    EXPECT_GT(painted, 0);

    // Inscribed: the middle row runs from edge to edge and the middle column
    // from top to bottom.
    const long midY = (long(b.top) + b.bottom) / 2, midX = (long(b.left) + b.right) / 2;
    EXPECT_NE(at(b.left, midY), kBackground);
    EXPECT_NE(at(b.right - 1, midY), kBackground);
    EXPECT_NE(at(midX, b.top), kBackground);
    EXPECT_NE(at(midX, b.bottom - 1), kBackground);

    // Each row is one run: pen, then fill (if any), then pen.
    for (long y = b.top; y < b.bottom; ++y) {
        int changes = 0;
        for (long x = b.left + 1; x < b.right; ++x) changes += at(x, y) != at(x - 1, y);
        const bool hasFill = at(midX, y) == kFill;
        EXPECT_LE(changes, hasFill ? 4 : 2) << "row " << y;
    }

    // The outline is penWidth wide where it crosses the middle row, when the
    // box leaves room for a fill.
    const long w = long(b.right) - b.left, h = long(b.bottom) - b.top;
    if (w > 2 * c.penWidth + 2 && h > 2 * c.penWidth + 2) {
        for (int i = 0; i < c.penWidth; ++i) {
            EXPECT_EQ(at(b.left + i, midY), kPen) << i;
            EXPECT_EQ(at(b.right - 1 - i, midY), kPen) << i;
            EXPECT_EQ(at(midX, b.top + i), kPen) << i;
        }
        EXPECT_EQ(at(b.left + c.penWidth, midY), kFill);
        EXPECT_EQ(at(b.right - 1 - c.penWidth, midY), kFill);
        EXPECT_EQ(at(midX, b.bottom - 1 - c.penWidth), kFill);
    }
}

INSTANTIATE_TEST_SUITE_P(Boxes, EllipseTest,
                         ::testing::Values(ShapeCase{{100, 100, 104, 104}, 2},  // a track dot
                                           ShapeCase{{300, 200, 310, 210}, 1},  // a free-hand disc
                                           ShapeCase{{120, 40, 520, 440}, 1},   // radius 200
                                           ShapeCase{{162, 121, 482, 441}, 2},  // radius 160
                                           ShapeCase{{10, 10, 11, 11}, 1},      // one pixel
                                           ShapeCase{{10, 10, 13, 17}, 1},      // odd sizes
                                           ShapeCase{{50, 300, 250, 304}, 1},   // flat and thin
                                           ShapeCase{{500, 20, 503, 420}, 2},   // tall and thin
                                           ShapeCase{{60, 60, 61, 90}, 1},      // one column
                                           ShapeCase{{-7, -3, 13, 9}, 1},       // over the top-left corner
                                           ShapeCase{{630, 470, 650, 490},
                                                     2},  // over the bottom-right corner
                                           ShapeCase{{-100, -100, 300, 300}, 1},
                                           ShapeCase{{-2000000000, -5, 2000000000, 5}, 1},  // enormous
                                           ShapeCase{{20, 20, 20, 40}, 1},                  // no width
                                           ShapeCase{{20, 40, 30, 39}, 1},                  // negative height
                                           ShapeCase{{-50, -50, -10, -10}, 1},              // off the layer
                                           ShapeCase{{700, 100, 720, 120}, 1}));

// Hand-counted discs: pixel centres within the ideal circle.
TEST(Ellipse, SmallDiscsHaveTheirExpectedRows) {
    struct Disc {
        Box box;
        std::vector<int> rowWidths;
    };
    const Disc discs[] = {
        {{100, 100, 104, 104}, {2, 4, 4, 2}},
        {{300, 200, 310, 210}, {4, 8, 8, 10, 10, 10, 10, 8, 8, 4}},
        {{0, 0, 1, 1}, {1}},
        {{40, 40, 45, 45}, {3, 5, 5, 5, 3}},
    };
    for (const Disc& d : discs) {
        SCOPED_TRACE(d.box.left);
        auto layer = blankLayer();
        layer->drawEllipse(d.box, kPen, kPen, 1);
        for (size_t r = 0; r < d.rowWidths.size(); ++r) {
            int width = 0;
            for (int x = 0; x < kImageWidth; ++x) width += layer->px[d.box.top + r][x] != kBackground;
            EXPECT_EQ(width, d.rowWidths[r]) << "row " << r;
        }
    }
}

TEST(Ellipse, BigCircleHasTheAreaAndOutlineOfACircle) {
    auto layer = blankLayer();
    layer->drawEllipse({120, 40, 520, 440}, kFill, kPen, 2);
    long area = 0, pen = 0;
    for (auto& row : layer->px)
        for (Pixel p : row) {
            area += p != kBackground;
            pen += p == kPen;
        }
    const double r = 200.0;
    EXPECT_NEAR(double(area), 3.14159265 * r * r, 2 * r);
    // The pixels within two 4-neighbour steps of the outside: a ring whose
    // area is 2 times the circle's length measured in the max norm, 4 sqrt(2) r.
    const double ring = 2 * 4 * 1.41421356 * r;
    EXPECT_NEAR(double(pen), ring, 0.05 * ring);
}

// A shape cut by the layer edge shows exactly the part of the whole shape
// that lies on the layer.
TEST(Ellipse, CutShapesMatchTheVisiblePartOfTheWholeShape) {
    struct Cut {
        Box box;
        int dx, dy;  // moves the box wholly onto the layer
    };
    const Cut cuts[] = {{{-7, -3, 13, 9}, 50, 50},
                        {{630, 470, 650, 490}, -100, -100},
                        {{-100, -100, 300, 300}, 120, 120},
                        {{600, -30, 700, 30}, -300, 200}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.box.left);
        auto cut = blankLayer();
        auto whole = blankLayer();
        cut->drawEllipse(c.box, kFill, kPen, 2);
        whole->drawEllipse({c.box.left + c.dx, c.box.top + c.dy, c.box.right + c.dx, c.box.bottom + c.dy},
                           kFill, kPen, 2);
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x)
                if (onLayer(x + c.dx, y + c.dy)) {
                    ASSERT_EQ(cut->px[y][x], whole->px[y + c.dy][x + c.dx]) << x << "," << y;
                }
    }
}

TEST(Rectangle, FillsItsBoxWithAnOutlineOfPenWidth) {
    const ShapeCase cases[] = {
        {{10, 20, 30, 25}, 1}, {{10, 20, 30, 25}, 2},     {{100, 100, 103, 140}, 2},
        {{-5, -5, 5, 5}, 1},   {{630, 400, 700, 500}, 2}, {{0, 0, kImageWidth, kImageHeight}, 1},
        {{50, 50, 50, 60}, 1}, {{50, 60, 70, 59}, 1},     {{-40, 10, -1, 20}, 1},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        auto layer = blankLayer();
        layer->drawRectangle(c.box, kFill, kPen, c.penWidth);
        const Box& b = c.box;
        for (int y = 0; y < kImageHeight; ++y) {
            for (int x = 0; x < kImageWidth; ++x) {
                Pixel expected = kBackground;
                if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
                    const int edge = std::min(std::min(x - b.left, b.right - 1 - x),
                                              std::min(y - b.top, b.bottom - 1 - y));
                    expected = edge < c.penWidth ? kPen : kFill;
                }
                ASSERT_EQ(layer->px[y][x], expected) << x << "," << y;
            }
        }
    }
}

TEST(Combine, CopyAndOrWorkBytewiseOnWholeLayers) {
    auto a = std::make_unique<Layer>();
    auto b = std::make_unique<Layer>();
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            a->px[y][x] = Pixel(x * 2654435761u + y) & 0xFFFFFF;
            b->px[y][x] = Pixel(y * 40503u ^ x * 977u) & 0xFFFFFF;
        }
    auto anded = std::make_unique<Layer>();
    auto ored = std::make_unique<Layer>();
    auto copied = std::make_unique<Layer>();
    anded->copyFrom(*a);
    anded->andWith(*b);
    ored->copyFrom(*a);
    ored->orWith(*b);
    copied->fill(kWhite);
    copied->copyFrom(*b);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            ASSERT_EQ(anded->px[y][x], a->px[y][x] & b->px[y][x]) << x << "," << y;
            ASSERT_EQ(ored->px[y][x], a->px[y][x] | b->px[y][x]) << x << "," << y;
            ASSERT_EQ(copied->px[y][x], b->px[y][x]) << x << "," << y;
        }
    // Combining a layer with itself leaves it as it is.
    auto self = std::make_unique<Layer>();
    self->copyFrom(*a);
    self->andWith(*self);
    self->orWith(*self);
    EXPECT_EQ(0, std::memcmp(self->px, a->px, sizeof(a->px)));
}

TEST(Combine, FillSetsEveryPixel) {
    auto layer = std::make_unique<Layer>();
    layer->fill(kGrey);
    for (auto& row : layer->px)
        for (Pixel p : row) ASSERT_EQ(p, kGrey);
}

}  // namespace
}  // namespace halvex
