/*
 * Builds a fixed table of named clip recipes, each joining motion and picture options to a codec,
 * a quality and a file extension. The table is made on the first request and kept, so look-ups can
 * return pointers into it. Fields a preset leaves alone keep the defaults of the option structs,
 * such as 640 x 480 at 25 fps with seed 1.
 */
#include "tools/realistic_presets.h"

namespace halvex {
namespace {

std::vector<RealisticPreset> makePresets() {
    std::vector<RealisticPreset> presets;
    {
        // Dark beads under uneven bright-field lighting, filmed to MJPEG:
        // most diffuse, some swim, and they come and go.
        RealisticPreset p{"dark150",
                          "150 dark spots, sigma 1.6 px, contrast 18-34, uneven light, noise 4, Brownian "
                          "D=1 px^2/frame + 30% directed at 2 px/frame, births/deaths, MJPEG q4",
                          {},
                          {},
                          ".avi"};
        p.options.particles = 150;
        p.options.sigma = 1.6;
        p.options.contrastLow = 18;
        p.options.contrastHigh = 34;
        p.options.noise = 4;
        p.options.diffusion = 1.0;
        // About 45 of the 150 particles. They diffuse as well, with a step of sqrt(2 x 1.0), about
        // 1.41 px per axis, on top of the 2 px heading.
        p.options.directedFraction = 0.3;
        p.options.speed = 2.0;
        p.options.births = true;
        p.options.lifetime = 100;
        // Without this the writer would go by the .avi name and store uncompressed frames.
        p.output.codecGiven = true;
        p.output.encoder.codec = VideoCodec::Mjpeg;
        p.output.encoder.quality = 4;
        presets.push_back(p);
    }
    {
        // Faint fluorescent-looking spots close to the noise, through H.264.
        RealisticPreset p{"faint250",
                          "250 faint bright spots, sigma 1.3 px, contrast 18-26 (~22), noise 5, Brownian "
                          "D=1 px^2/frame + 20% directed at 1.5 px/frame, births/deaths, H.264 crf 22",
                          {},
                          {},
                          ".mp4"};
        p.options.particles = 250;
        p.options.sigma = 1.3;
        p.options.contrastLow = 18;
        // The mean contrast of 22 is 4.4 times the noise of 5, against 26 / 4 = 6.5 in dark150.
        p.options.contrastHigh = 26;
        p.options.bright = true;
        p.options.noise = 5;
        p.options.diffusion = 1.0;
        p.options.directedFraction = 0.2;
        p.options.speed = 1.5;
        p.options.births = true;
        p.options.lifetime = 100;
        p.output.codecGiven = true;
        p.output.encoder.codec = VideoCodec::H264;
        // The quality scale belongs to the codec: this is an H.264 crf, not comparable with the
        // MJPEG q values, though lower is finer in both.
        p.output.encoder.quality = 22;
        presets.push_back(p);
    }
    {
        // Pure diffusion with a known coefficient, every particle living
        // throughout, for mean squared displacement checks.
        RealisticPreset p{
            "diffusion",
            "200 dark spots, pure Brownian motion D=0.5 px^2/frame (12.5 px^2/s at 25 fps), "
            "no drift, no births or deaths, 400 frames, sigma 1.6, contrast 30-40, noise 3, MJPEG q3",
            {},
            {},
            ".avi"};
        p.options.frames = 400;
        p.options.particles = 200;
        p.options.sigma = 1.6;
        p.options.contrastLow = 30;
        p.options.contrastHigh = 40;
        p.options.noise = 3;
        // Each axis steps with sigma sqrt(2 x 0.5) = 1 px, so the mean squared displacement should
        // grow by 4D = 2 px^2 per frame.
        p.options.diffusion = 0.5;
        p.options.directedFraction = 0;
        p.options.births = false;
        p.output.codecGiven = true;
        p.output.encoder.codec = VideoCodec::Mjpeg;
        p.output.encoder.quality = 3;
        presets.push_back(p);
    }
    return presets;
}

}  // namespace

const std::vector<RealisticPreset>& realisticPresets() {
    // Built once, on the first call, and not changed afterwards, so references and pointers into
    // it stay valid.
    static const std::vector<RealisticPreset> presets = makePresets();
    return presets;
}

// The name must match exactly, including case. The returned pointer refers to the shared table, so
// the caller must not free it.
const RealisticPreset* findRealisticPreset(const std::string& name) {
    for (const RealisticPreset& p : realisticPresets())
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace halvex
