// Mask commands, mouse handling over the picture and track selection.
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "tracker/track_log.h"

namespace halvex {

// Early points of a chain can still be without a colour; they are drawn in
// this fixed grey so the whole selected track shows.
constexpr Pixel kUncolouredDot = rgbPixel(160, 160, 160);

void Engine::commandSquare() {
    releaseMessage();
    ui_.setMaskShape(kSquare);
    settings_.maskShape = kSquare;
    buildMask();
}

void Engine::commandCircle() {
    releaseMessage();
    ui_.setMaskShape(kCircle);
    settings_.maskShape = kCircle;
    buildMask();
}

void Engine::commandInnerMask() {
    releaseMessage();
    settings_.innerMaskOn = !settings_.innerMaskOn;
    ui_.setInnerMask(settings_.innerMaskOn);
    buildMask();
}

void Engine::commandReset() {
    releaseMessage();
    ui_.setMaskShown(true);
    settings_.showMask = true;
    settings_.mask.inner = 50;
    settings_.mask.outer = 200;
    layers_->freeHandErase.fill(kWhite);
    layers_->freeHandMarks.fill(kBlack);
    buildMask();
}

void Engine::mouseMove(bool onPicture, int32_t px, int32_t py, MouseButtons buttons) {
    if (!onPicture) return;
    if (settings_.showMask) {
        const double dx = double(px) - double(settings_.mask.centreX);
        const double dy = double(py) - double(settings_.mask.centreY);
        const double d = std::sqrt(dx * dx + dy * dy);
        // A drag that works on the mask is an action of the user.
        if (buttons != MouseButtons::kOther) releaseMessage();
        if (buttons == MouseButtons::kExactlyLeft) {
            if (settings_.freeHand) {
                const MaskPoint point{px, py};
                buildMask(&point);
            } else {
                if (settings_.innerMaskOn && std::fabs(d - double(settings_.mask.inner)) < 30)
                    settings_.mask.inner = uint32_t(d);
                else if (std::fabs(d - double(settings_.mask.outer)) < 30)
                    settings_.mask.outer = uint32_t(d);
                buildMask();
            }
        } else if (buttons == MouseButtons::kExactlyRight) {
            settings_.mask.centreX = px;
            settings_.mask.centreY = py;
            buildMask();
        }
    }
    char text[40];
    std::snprintf(text, sizeof text, "<%04d  %04d>", px, py);
    ui_.showPosition(text);
}

void Engine::doubleClick(bool onPicture, int32_t px, int32_t py) {
    if (onPicture && settings_.showMask) {
        settings_.mask.centreX = px;
        settings_.mask.centreY = py;
        buildMask();
    }
    setMessage(onPicture ? "Yes!" : "NO!");
}

bool Engine::selectTrack(int32_t mx, int32_t my) {
    const PickResult pick = findTrackAt(*pickMap_, mx, my);
    // A dot whose slot the ring has refilled since it was drawn hits nothing.
    if (!pick.found || !pickStillDrawn(*table_, pick)) return false;

    const Status appended = appendToLog(settings_.logPath, formatTrackBlock(*table_, pick.slot, pick.record));
    if (!appended) {
        // The track was not saved: say so and change nothing else.
        reportFault(appended.message());
        return false;
    }
    releaseMessage();

    Layer& picture = layers_->selectedTrackPicture;
    picture.fill(kBlack);
    walkChain(*table_, pick.slot, pick.record, [&](uint32_t, const ParticleRecord& record) {
        const Pixel colour =
            record.colour < table_->paletteSize
                ? rgbPixel(table_->palette[record.colour].red, table_->palette[record.colour].green,
                           table_->palette[record.colour].blue)
                : kUncolouredDot;
        drawTrackDot(picture, record.x, record.y, colour);
    });

    ui_.setViewTab(kViewSelectedTrack);
    settings_.viewMode = kViewSelectedTrack;
    return true;
}

}  // namespace halvex
