#pragma once
// The eight pictures the display composes.
#include "display/layer.h"

namespace halvex {

struct DisplayLayers {
    Layer framePicture;          // the grey picture of the tick
    Layer trailColours;          // coloured dots, accumulated
    Layer selectedTrackPicture;  // the selected track
    Layer trailStencil;          // black dots on white, accumulated
    Layer maskStencil;           // white where the mask admits
    Layer maskOverlay;           // grey outside the admitted region
    Layer freeHandErase;         // black discs on white
    Layer freeHandMarks;         // grey discs on black

    // Start contents: trailStencil and freeHandErase white, the rest black.
    void startUp();
};

}  // namespace halvex
