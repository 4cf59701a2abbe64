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
    ui_.setChecked(control::kCircle, false);
    ui_.setChecked(control::kSquare, true);
    settings.maskShape = kSquare;
    buildMask();
}

void Engine::commandCircle() {
    releaseMessage();
    ui_.setChecked(control::kCircle, true);
    ui_.setChecked(control::kSquare, false);
    settings.maskShape = kCircle;
    buildMask();
}

void Engine::commandInnerMask() {
    releaseMessage();
    settings.innerMaskOn = !settings.innerMaskOn;
    ui_.setChecked(control::kInnerMask, settings.innerMaskOn);
    buildMask();
}

void Engine::commandReset() {
    releaseMessage();
    ui_.setChecked(control::kShowMask, true);
    settings.showMask = true;
    settings.mask.inner = 50;
    settings.mask.outer = 200;
    layers->freeHandErase.fill(kWhite);
    layers->freeHandMarks.fill(kBlack);
    buildMask();
}

void Engine::mouseMove(bool onPicture, int32_t px, int32_t py, MouseButtons buttons) {
    if (!onPicture) return;
    if (settings.showMask) {
        const double dx = double(px) - double(settings.mask.centreX);
        const double dy = double(py) - double(settings.mask.centreY);
        const double d = std::sqrt(dx * dx + dy * dy);
        // A drag that works on the mask is an action of the user.
        if (buttons != MouseButtons::kOther) releaseMessage();
        if (buttons == MouseButtons::kExactlyLeft) {
            if (settings.freeHand) {
                const MaskPoint point{px, py};
                buildMask(&point);
            } else {
                if (settings.innerMaskOn && std::fabs(d - double(settings.mask.inner)) < 30)
                    settings.mask.inner = uint32_t(d);
                else if (std::fabs(d - double(settings.mask.outer)) < 30)
                    settings.mask.outer = uint32_t(d);
                buildMask();
            }
        } else if (buttons == MouseButtons::kExactlyRight) {
            settings.mask.centreX = px;
            settings.mask.centreY = py;
            buildMask();
        }
    }
    char text[40];
    std::snprintf(text, sizeof text, "<%04d  %04d>", px, py);
    ui_.setText(control::kPosition, text);
}

void Engine::doubleClick(bool onPicture, int32_t px, int32_t py) {
    if (onPicture && settings.showMask) {
        settings.mask.centreX = px;
        settings.mask.centreY = py;
        buildMask();
    }
    setMessage(onPicture ? "Yes!" : "NO!");
}

bool Engine::selectTrack(int32_t mx, int32_t my) {
    const PickResult pick = findTrackAt(*pickMap, mx, my);
    // A dot whose slot the ring has refilled since it was drawn hits nothing.
    if (!pick.found || !pickStillDrawn(*table, pick)) return false;

    const std::string error =
        appendToLog(settings.logPath, formatTrackBlock(*table, pick.slot, pick.record));
    if (!error.empty()) {
        // The track was not saved: say so and change nothing else.
        reportFault(error);
        return false;
    }
    releaseMessage();

    Layer& picture = layers->selectedTrackPicture;
    picture.fill(kBlack);
    walkChain(*table, pick.slot, pick.record, [&](uint32_t, const ParticleRecord& record) {
        const Pixel colour =
            record.colour < table->paletteSize
                ? rgbPixel(table->palette[record.colour].red, table->palette[record.colour].green,
                           table->palette[record.colour].blue)
                : kUncolouredDot;
        drawTrackDot(picture, record.x, record.y, colour);
    });

    ui_.setViewTab(kViewSelectedTrack);
    settings.viewMode = kViewSelectedTrack;
    return true;
}

}  // namespace halvex
