// The frame interval and pixel size read from what ImageJ and OME-TIFF
// write into a stack's description: every way they state them, and
// nothing made up where they do not, or state them in a way that cannot
// be told.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "video/stack_calibration.h"

namespace halvex {
namespace {

// Feeds stackCalibration hand-written ImageJ and OME descriptions, each with a horizontal
// resolution, and compares the seconds per frame and microns per pixel it returns; zero stands for
// a figure that is not stated. One OME description is then cut at every length, to show that a
// partial text gives the right figure or none. The last check fixes the wording that describe()
// makes of the two figures.
TEST(StackCalibration, ReadsWhatImageJAndOmeStateAndNothingElse) {
    const std::string ij = "ImageJ=1.54f\nimages=100\nframes=100\n";
    // Stops inside the Pixels start tag, so a case can append its own attributes before closing
    // it.
    const std::string pixels =
        "<?xml version=\"1.0\"?><OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\">"
        "<Image ID=\"Image:0\"><Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" SizeT=\"3\" ";
    // Closes the tag left open above. The times start at 2.5, so the interval has to come from
    // their differences: (2.7 - 2.5) / 2 = 0.1 s.
    const std::string planes =
        "Type=\"uint16\"><Plane TheC=\"0\" TheT=\"0\" TheZ=\"0\" DeltaT=\"2.5\"/>"
        "<Plane TheC=\"0\" TheT=\"1\" TheZ=\"0\" DeltaT=\"2.6\"/>"
        "<Plane TheC=\"0\" TheT=\"2\" TheZ=\"0\" DeltaT=\"2.7\"/></Pixels></Image></OME>";
    struct Case {
        const char* name;
        std::string description;
        // Pixels per unit for the ImageJ cases: 6.25 per micron gives 1 / 6.25 = 0.16, and 0.01
        // per nanometre gives 100 nm, or 0.1 microns.
        double xResolution;
        double seconds, microns;  // 0: not stated
    };
    const Case cases[] = {
        {"ImageJ: seconds and microns", ij + "unit=micron\nfinterval=0.05\nloop=false\n", 6.25, 0.05, 0.16},
        {"ImageJ: milliseconds, escaped micrometres", ij + "unit=\\u00B5m\nfinterval=40\ntunit=ms\n", 2, 0.04,
         0.5},
        {"ImageJ: minutes, UTF-8 micrometres, last line", ij + "unit=\xC2\xB5m\ntunit=min\nfinterval=1.5", 4,
         90, 0.25},
        {"ImageJ: nanometres", ij + "unit=nm\n", 0.01, 0, 0.1},
        {"ImageJ: no unit but pixels", ij + "unit=pixel\nfinterval=0.1\n", 6.25, 0.1, 0},
        {"ImageJ: no resolution tag", ij + "unit=micron\n", 0, 0, 0},
        {"ImageJ: a time unit that cannot be told", ij + "finterval=3\ntunit=frames\n", 0, 0, 0},
        {"ImageJ: a damaged interval", ij + "finterval=0.05x\n", 0, 0, 0},
        {"ImageJ: no interval at all", ij + "fps=7\n", 0, 0, 0},
        {"ImageJ: a key inside another's value", ij + "label=finterval=9\n", 0, 0, 0},
        {"ImageJ: out of reach", ij + "finterval=1e300\n", 0, 0, 0},
        {"OME: default units",
         pixels + "PhysicalSizeX=\"0.108\" TimeIncrement=\"0.033\"></Pixels></Image></OME>", 0, 0.033, 0.108},
        {"OME: named units, unit attributes first",
         pixels + "PhysicalSizeXUnit=\"nm\" PhysicalSizeX=\"65\" TimeIncrementUnit=\"ms\" "
                  "TimeIncrement=\"20\"></Pixels></Image></OME>",
         0, 0.02, 0.065},
        {"OME: the planes' times", pixels + "PhysicalSizeX=\"0.2\" " + planes, 0, 0.1, 0.2},
        {"OME: a unit that cannot be told",
         pixels + "PhysicalSizeX=\"3\" PhysicalSizeXUnit=\"pixel\"></Pixels></Image></OME>", 0, 0, 0},
        {"OME: no Pixels element", "<OME><Image ID=\"Image:0\" PhysicalSizeX=\"0.2\"/></OME>", 0, 0, 0},
        {"no metadata of a known kind", "finterval=0.05\nunit=micron\n", 6.25, 0, 0},
        {"empty", "", 72, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StackCalibration got = stackCalibration(c.description, c.xResolution);
        EXPECT_NEAR(got.secondsPerFrame, c.seconds, 1e-12);
        EXPECT_NEAR(got.micronsPerPixel, c.microns, 1e-9);
        // The text is empty only when both figures are zero; one alone must still be described.
        EXPECT_EQ(got.describe().empty(), c.seconds == 0 && c.microns == 0) << got.describe();
    }
    // A description cut anywhere gives what its whole part states, or
    // nothing: never a figure made of half a number.
    const std::string whole = pixels + "PhysicalSizeX=\"0.2\" " + planes;
    // The planes are evenly spaced, so a cut that leaves two of them still gives 0.1. The bound is
    // inclusive, to try the whole text too.
    for (size_t n = 0; n <= whole.size(); ++n) {
        const StackCalibration cut = stackCalibration(std::string_view(whole).substr(0, n), 1);
        // A tolerance here, as 2.6 - 2.5 is not exactly 0.1 in binary; the pixel size is compared
        // exactly, being stated in microns already.
        EXPECT_TRUE(cut.secondsPerFrame == 0 || std::abs(cut.secondsPerFrame - 0.1) < 1e-12) << n;
        EXPECT_TRUE(cut.micronsPerPixel == 0 || cut.micronsPerPixel == 0.2) << n;
    }
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ((StackCalibration{0.05, 0.16}.describe()),
              "frame interval 0.05 s, pixel size 0.16 um (as the file states)");
}

}  // namespace
}  // namespace halvex
