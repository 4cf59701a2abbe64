// CVCanvas creation and presenting, and the layers' start contents.
#include <gtest/gtest.h>

#include <memory>

#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "display_fixture.h"

namespace halvex::test {
namespace {

TEST(CVCanvas, GreyHeaderDescribesEightBitsWithAGreyPaletteAndIsMadeOnce) {
    auto header = std::make_unique<CVCanvas>();
    EXPECT_EQ(header->bitmapInfo(), nullptr);
    EXPECT_FALSE(header->ready());
    EXPECT_EQ(header->createGreyHeader(640, 480), 0);
    const BitmapInfo* info = header->bitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 480);
    EXPECT_EQ(info->bitCount, 8);
    EXPECT_EQ(info->clrUsed, 256u);
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(info->palette[i], i | i << 8 | i << 16) << i;

    // A second creation, of either form, changes nothing.
    RecordingTarget target;
    EXPECT_EQ(header->createSurface(100, 50, &target), 0);
    EXPECT_EQ(header->createGreyHeader(10, 10), 0);
    EXPECT_EQ(header->bitmapInfo()->bitCount, 8);
    EXPECT_EQ(header->bitmapInfo()->width, 640);
    header->present();
    EXPECT_EQ(target.shows, 0);   // a header has nowhere to show
}

TEST(CVCanvas, SurfaceDescribesThirtyTwoBitsAndPresentsToItsTarget) {
    auto canvas = std::make_unique<CVCanvas>();
    canvas->present();   // not created yet: nothing to show, nothing happens
    RecordingTarget target, other;
    EXPECT_EQ(canvas->createSurface(640, 482, &target), 0);
    ASSERT_NE(canvas->bitmapInfo(), nullptr);
    EXPECT_EQ(canvas->bitmapInfo()->width, 640);
    EXPECT_EQ(canvas->bitmapInfo()->height, 482);
    EXPECT_EQ(canvas->bitmapInfo()->bitCount, 32);
    EXPECT_EQ(canvas->bitmapInfo()->clrUsed, 0u);

    EXPECT_EQ(canvas->createSurface(10, 10, &other), 0);
    EXPECT_EQ(canvas->createGreyHeader(640, 480), 0);
    EXPECT_EQ(canvas->bitmapInfo()->bitCount, 32);
    canvas->surface().px[3][4] = kWhite;
    canvas->present();
    EXPECT_EQ(target.shows, 1);
    EXPECT_EQ(other.shows, 0);
    ASSERT_EQ(target.last, &canvas->surface());
    EXPECT_EQ(target.last->px[3][4], kWhite);
}

TEST(DisplayLayers, StartWithWhiteStencilsAndEverythingElseBlack) {
    auto layers = std::make_unique<DisplayLayers>();
    for (Layer* l : {&layers->framePicture, &layers->trailColours, &layers->selectedTrackPicture,
                     &layers->trailStencil, &layers->maskStencil, &layers->maskOverlay,
                     &layers->freeHandErase, &layers->freeHandMarks})
        l->fill(kGrey);
    layers->startUp();
    struct Start {
        const Layer* layer;
        Pixel colour;
    };
    const Start starts[] = {
        {&layers->framePicture, kBlack},  {&layers->trailColours, kBlack},
        {&layers->selectedTrackPicture, kBlack}, {&layers->trailStencil, kWhite},
        {&layers->maskStencil, kBlack},   {&layers->maskOverlay, kBlack},
        {&layers->freeHandErase, kWhite}, {&layers->freeHandMarks, kBlack},
    };
    for (size_t i = 0; i < std::size(starts); ++i)
        for (auto& row : starts[i].layer->px)
            for (Pixel p : row) ASSERT_EQ(p, starts[i].colour) << "layer " << i;
}

}  // namespace
}  // namespace halvex::test
