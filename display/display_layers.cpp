#include "display/display_layers.h"

namespace halvex {

void DisplayLayers::startUp() {
    framePicture.fill(kBlack);
    trailColours.fill(kBlack);
    selectedTrackPicture.fill(kBlack);
    // The stencils are ANDed into pictures: white lets everything through.
    trailStencil.fill(kWhite);
    maskStencil.fill(kBlack);
    maskOverlay.fill(kBlack);
    freeHandErase.fill(kWhite);
    freeHandMarks.fill(kBlack);
}

}  // namespace halvex
