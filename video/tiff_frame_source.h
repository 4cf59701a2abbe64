#pragma once
// Multi-page TIFF stacks (classic and BigTIFF) through libtiff: 8- or 16-bit
// grey, palette or RGB pages, each page one frame, read page by page so that
// a stack larger than memory plays as well. 16-bit pages are shown as 8-bit
// through one stretch fixed from the first page (see GreyStretch). Every page
// must have the first page's size and layout; a page that differs or does not
// decode is reported by number. ImageJ writes stacks past 4 GB with one page
// only, its pictures stored one after another from the first page's pixels
// and their number in its description: those are read as frames too.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "video/float_levels.h"
#include "video/frame_source.h"
#include "video/grey_stretch.h"
#include "video/stack_calibration.h"

struct tiff;

namespace halvex {

class TiffFrameSource final : public FrameSource {
public:
    // nullptr with `status` set when the file cannot be used. With
    // `levelsOnly` (see SourceOptions) a flat first 16-bit page is no
    // reason to refuse the stack.
    static std::unique_ptr<TiffFrameSource> open(const std::string& path, Status& status,
                                                 bool levelsOnly = false);
    ~TiffFrameSource() override;

    const SourceInfo& info() const override { return info_; }
    Status readGrey(int64_t index, cv::Mat& grey) override;
    Status readLevels(int64_t index, cv::Mat& picture) override;
    std::string particulars() const override;
    void overrideFps(double fps);
    // Times count at the frame interval the stack's metadata states, if it
    // states one (see stackCalibration), and the particulars name what it
    // states.
    void takeStatedCalibration();

private:
    // What a page must share with the first one to be a frame of the stack.
    struct Layout {
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0;
        bool tiled = false;
        bool operator==(const Layout&) const = default;
        // Samples a row holds a pixel (all of an RGB pixel's; a grey page's
        // extra ones are read past), and the bytes they take.
        size_t rowSamples() const;
        size_t rowBytes() const { return size_t(width) * rowSamples() * (bits / 8); }
        // Read as 16-bit levels: 16-bit samples and floating-point ones.
        bool wide() const { return bits > 8; }
    };

    TiffFrameSource() = default;
    Status openFile(const std::string& path, bool levelsOnly);
    // Opens the other files of an OME-TIFF recording this file begins, as
    // its description names them, whose frames follow its own.
    void joinParts(const std::string& description);
    // Another file of the recording, opened and checked against this one;
    // null, with `why` said of it, where it cannot be.
    std::unique_ptr<TiffFrameSource> openPart(const std::string& path, std::string& why) const;
    // Frame `index`, from the file of the recording that holds it.
    Status readPart(int64_t index, cv::Mat& picture);
    Status goTo(int64_t index);
    Layout currentLayout();
    static std::string unsupported(const Layout& l);
    std::string pageName(int64_t index) const;
    // Decodes the current page at its own depth (8- or 16-bit) into `target`.
    Status decodePage(int64_t index, cv::Mat& target);
    // Gives each row of the page libtiff is on, top first, to take(row, r),
    // its samples in the machine's order: from strips or from tiles.
    template <typename Take>
    Status readRows(int64_t index, Take take);
    // Row r of `target` from one row of samples in the machine's order.
    void convertRow(const uint8_t* in, uint32_t r, cv::Mat& target) const;
    // A floating-point pixel's grey (RGB: the channels' mean).
    double floatGrey(const uint8_t* pixel) const;
    // Fixes the floating-point levels from the first page, which libtiff
    // must be on.
    Status fixFloatLevels();
    // Finds the directories that hold thumbnails rather than frames, and
    // leaves libtiff on the first frame's. False where a directory cannot
    // be read.
    bool findThumbnails(uint32_t directories);
    // Finds an ImageJ stack's pictures stored after its single page.
    void findPicturesAfterPage(const std::string& description);
    // Why the pages are not one series of frames (a hyperstack of several
    // channels, or of focal planes at several times), by the first page's
    // description; empty when they are, or when it does not say.
    std::string interleavedPages(const std::string& description) const;
    // Picture `index` of such a stack, read from the file directly.
    Status readStored(int64_t index, cv::Mat& target);
    static int onError(struct tiff*, void* self, const char* module, const char* format, va_list args);
    static int onWarning(struct tiff*, void*, const char*, const char*, va_list);

    struct tiff* tif_ = nullptr;
    std::string path_;
    SourceInfo info_;
    Layout layout_;
    bool bigTiff_ = false;
    int64_t page_ = -1;  // the frame whose directory libtiff is on
    // The directory of each frame where the file also holds thumbnails
    // (reduced pictures, as Zeiss LSM files keep one after each frame);
    // empty where every directory is a frame.
    std::vector<uint32_t> frameDirectories_;
    uint32_t directory_ = 0;  // the directory libtiff is on
    uint32_t thumbnails_ = 0;
    GreyStretch stretch_;
    FloatLevels floatLevels_;  // floating-point pages' map onto 16-bit levels
    StackCalibration calibration_;
    bool calibrationTaken_ = false;  // takeStatedCalibration was called
    bool rateOverridden_ = false;    // by overrideFps
    std::vector<uint8_t> row_;
    std::vector<uint8_t> tile_, band_;  // a tile, and a band of tiles as rows
    std::vector<uint8_t> palette_;  // grey of each palette entry
    cv::Mat wide_;                  // a 16-bit page before the stretch
    std::string lastError_;         // libtiff's last complaint

    // An ImageJ stack's pictures after its page (`stored_` of them, or 0):
    // the first at byte `storedFrom_`, `storedBytes_` each, samples swapped
    // when the file's byte order is not the machine's.
    int64_t stored_ = 0;
    int64_t storedClaimed_ = 0;  // the number its description gives
    uint64_t storedFrom_ = 0, storedBytes_ = 0;
    std::FILE* storedFile_ = nullptr;
    std::vector<uint8_t> storedPicture_;

    // The other files of an OME-TIFF recording (measured only), in order:
    // frames from `ownFrames_` on are theirs. At most one is open.
    struct Part {
        std::string path;
        int64_t frames = 0;
        std::unique_ptr<TiffFrameSource> source;  // null while closed
    };
    std::vector<Part> parts_;
    int64_t ownFrames_ = 0;
    bool isPart_ = false;    // opened as such a file: it joins no others
    std::string partsNote_;  // what the particulars say of them
};

}  // namespace halvex
