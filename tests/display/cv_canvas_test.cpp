// CVCanvas creation and presenting, and the layers' start contents.
#include <gtest/gtest.h>

#include <memory>

#include "display/cv_canvas.h"
#include "display/display_layers.h"
#include "display_fixture.h"

namespace halvex::test {
namespace {

TEST(CVCanvas, SurfaceDescribesThirtyTwoBitsAndPresentsToItsTarget) {
    auto canvas = std::make_unique<CVCanvas>();
    canvas->present();  // not created yet: nothing to show, nothing happens
    // Two targets, so that the shows counts reveal which one the canvas kept after the second
    // createSurface.
    RecordingTarget target, other;
    EXPECT_EQ(canvas->bitmapInfo(), nullptr);
    EXPECT_FALSE(canvas->ready());
    canvas->createSurface(640, 482, &target);
    ASSERT_NE(canvas->bitmapInfo(), nullptr);
    EXPECT_EQ(canvas->bitmapInfo()->width, 640);
    EXPECT_EQ(canvas->bitmapInfo()->height, 482);
    EXPECT_EQ(canvas->bitmapInfo()->bitCount, 32);

    canvas->createSurface(10, 10, &other);  // made once: the second changes nothing
    EXPECT_EQ(canvas->bitmapInfo()->width, 640);
    canvas->surface().px[3][4] = kWhite;
    canvas->present();
    EXPECT_EQ(target.shows, 1);
    EXPECT_EQ(other.shows, 0);
    // Compares addresses: the target is handed the canvas's own surface, so the pixel written
    // after creation is seen through it. The assertion also guards the dereference on the next
    // line.
    ASSERT_EQ(target.last, &canvas->surface());
    EXPECT_EQ(target.last->px[3][4], kWhite);
}

TEST(DisplayLayers, StartWithWhiteStencilsAndEverythingElseBlack) {
    auto layers = std::make_unique<DisplayLayers>();
    // Grey is not a start colour of any layer, so a layer that startUp leaves untouched fails
    // below, even if fresh memory happened to be zero, which reads as black.
    for (Layer* l :
         {&layers->framePicture, &layers->trailColours, &layers->selectedTrackPicture, &layers->trailStencil,
          &layers->maskStencil, &layers->maskOverlay, &layers->freeHandErase, &layers->freeHandMarks})
        l->fill(kGrey);
    layers->startUp();
    struct Start {
        const Layer* layer;
        Pixel colour;
    };
    // White in freeHandErase means nothing is erased yet, as discs are drawn there in black; the
    // black maskStencil admits nothing until a mask is built. The order here gives the number
    // printed on failure, so "layer 6" is freeHandErase.
    const Start starts[] = {
        {&layers->framePicture, kBlack},         {&layers->trailColours, kBlack},
        {&layers->selectedTrackPicture, kBlack}, {&layers->trailStencil, kWhite},
        {&layers->maskStencil, kBlack},          {&layers->maskOverlay, kBlack},
        {&layers->freeHandErase, kWhite},        {&layers->freeHandMarks, kBlack},
    };
    for (size_t i = 0; i < std::size(starts); ++i)
        for (auto& row : starts[i].layer->px)
            for (Pixel p : row) ASSERT_EQ(p, starts[i].colour) << "layer " << i;
}

}  // namespace
}  // namespace halvex::test
