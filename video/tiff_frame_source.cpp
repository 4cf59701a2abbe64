/*
 * Reads the pages of a TIFF or BigTIFF file as the frames of one recording and turns each into a
 * single-channel picture. Opening settles what later reads rely on: which directories are frames,
 * the layout they must share, the map for floating-point samples, the stretch for wide ones and
 * the frame count. A read then goes one of three ways: through libtiff to a page, straight from
 * the file for pictures stored after a lone ImageJ page, or on to another file of a split OME-TIFF
 * recording. The ways meet in convertRow, so a sample becomes the same level by either route. The
 * libtiff handle, its current directory and the row buffers are shared state that a read changes.
 */
#include "video/tiff_frame_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <tiffio.h>

#include "video/ome_files.h"
#include "video/source_particulars.h"

namespace halvex {
namespace {

// Larger pages than this are refused before any buffer is sized for them.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// A side limit goes with the area limit: 65536 x 4096 is exactly 2^28 pixels and passes both,
// while 65536 x 4097 fails on area and 65537 x 1 on its side.
constexpr uint32_t kMaxSide = 1u << 16;
// Samples a pixel may have (grey or RGB and a few extra ones): the rows are
// read whole, so a page that claimed thousands would size gigabytes for one.
constexpr uint16_t kMaxSamples = 16;
// No single allocation libtiff makes for a page may exceed this.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;

// stat follows symbolic links, so a link to a regular file passes; a folder, a pipe or a device
// does not, and is refused before libtiff opens it.
bool regularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Keeps only the latest message, cut to 511 characters. Methods that quote lastError_ clear it
// before the libtiff call, so that an older message is not blamed for a new failure.
int TiffFrameSource::onError(TIFF*, void* self, const char*, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<TiffFrameSource*>(self)->lastError_ = text;
    return 1;  // handled: libtiff prints nothing
}

// Warnings leave lastError_ alone, so the reason quoted in a failure is an error and not some
// harmless remark about a tag.
int TiffFrameSource::onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Null comes back exactly when `status` is a failure. A source that got only part of the way is
// destroyed here, and its destructor closes whatever it had opened.
std::unique_ptr<TiffFrameSource> TiffFrameSource::open(const std::string& path, Status& status,
                                                       bool levelsOnly) {
    std::unique_ptr<TiffFrameSource> source(new TiffFrameSource());
    status = source->openFile(path, levelsOnly);
    if (!status) return nullptr;
    return source;
}

// The two handles are independent: storedFile_ is a second one on the same path, opened by
// readStored the first time it is needed.
TiffFrameSource::~TiffFrameSource() {
    if (tif_) TIFFClose(tif_);
    if (storedFile_) std::fclose(storedFile_);
}

// The stride from one pixel to the next, extra samples included: a grey pixel with one extra
// sample advances by two, though convertRow reads only the first.
size_t TiffFrameSource::Layout::rowSamples() const {
    return photometric == PHOTOMETRIC_RGB ? samples : (samples ? samples : 1);
}

// Reads the tags of whichever directory libtiff stands on, so the caller must have moved there
// first. The defaulted calls fill in the TIFF standard's value where a tag is absent.
TiffFrameSource::Layout TiffFrameSource::currentLayout() {
    Layout l;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &l.format);
    // Without a photometric tag the sample count decides: three or more are taken for RGB, fewer
    // for grey with 0 as black.
    if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    l.tiled = TIFFIsTiled(tif_) != 0;
    return l;
}

// Why a page of this layout cannot be shown; empty when it can.
std::string TiffFrameSource::unsupported(const Layout& l) {
    // Later arithmetic leans on these first checks: rows and pictures are sized from the width and
    // height, and readRows divides by the width.
    if (l.width == 0 || l.height == 0) return "it has no pixels";
    if (l.width > kMaxSide || l.height > kMaxSide || uint64_t(l.width) * l.height > kMaxPixels)
        return "its pictures are too large (" + std::to_string(l.width) + " x " + std::to_string(l.height) +
               ")";
    const bool whole =
        (l.format == SAMPLEFORMAT_UINT || l.format == SAMPLEFORMAT_INT) && (l.bits == 8 || l.bits == 16);
    const bool real = l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 32 || l.bits == 64);
    if (!whole && !real)
        return std::to_string(l.bits) + "-bit " +
               (l.format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                : l.format == SAMPLEFORMAT_INT  ? "signed"
                : l.format == SAMPLEFORMAT_UINT ? "whole-number"
                                                : "complex or unknown") +
               " samples cannot be read (8- or 16-bit whole numbers or 32- or 64-bit floating point can)";
    if (l.samples > kMaxSamples)
        return std::to_string(l.samples) + " samples a pixel cannot be read (up to " +
               std::to_string(kMaxSamples) + " can)";
    // readRows asks libtiff for sample plane 0 of each tile only, so channels kept in planes of
    // their own would not be reached.
    if (l.tiled && l.planar == PLANARCONFIG_SEPARATE && l.samples > 1)
        return "tiled pages with each channel apart cannot be read";
    // These three cases mirror convertRow: grey takes a pixel's first sample, a palette needs an
    // 8-bit index into its 256 entries, and RGB needs its three channels side by side.
    const bool grey = (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE);
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE && l.bits == 8 &&
                         l.format == SAMPLEFORMAT_UINT && l.samples == 1;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && l.samples >= 3 && l.planar == PLANARCONFIG_CONTIG;
    if (!(grey && l.samples >= 1) && !palette && !rgb)
        return "only grey, palette or interleaved RGB pages can be read";
    return {};
}

// Pages count from 1 and frames from 0, and thumbnails push them further apart: with frames in
// directories 0, 2 and 4, index 1 is named "page 3 (frame 1)". An index outside the list is used
// as the page itself.
std::string TiffFrameSource::pageName(int64_t index) const {
    const int64_t page = frameDirectories_.empty() || index < 0 || size_t(index) >= frameDirectories_.size()
                             ? index
                             : int64_t(frameDirectories_[size_t(index)]);
    return "page " + std::to_string(page + 1) + " (frame " + std::to_string(index) + ") of " + path_;
}

// The order matters. findThumbnails leaves libtiff on the first frame's directory, and the layout,
// palette and description are read there. findPicturesAfterPage may raise the frame count, and
// joinParts comes last because it takes that count as this file's own share.
Status TiffFrameSource::openFile(const std::string& path, bool levelsOnly) {
    path_ = path;
    if (!regularFile(path)) return Status::failure("could not open " + path + ": no such file");
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffFrameSource::onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffFrameSource::onWarning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    tif_ = TIFFOpenExt(path.c_str(), "rm", options);  // "m": read, not map, the file
    TIFFOpenOptionsFree(options);
    if (!tif_) {
        return Status::failure(path + " is not a TIFF file that can be read" +
                               (lastError_.empty() ? std::string() : " (" + lastError_ + ")"));
    }
    bigTiff_ = TIFFIsBigTIFF(tif_) != 0;
    // Frame 0 is current from the start, since findThumbnails also ends on its directory; goTo(0)
    // therefore has nothing to move.
    page_ = 0;
    const tdir_t directories = TIFFNumberOfDirectories(tif_);
    if (!findThumbnails(directories))
        return Status::failure(path + " is not a TIFF file that can be read" +
                               (lastError_.empty() ? std::string() : " (" + lastError_ + ")"));
    layout_ = currentLayout();
    if (const std::string why = unsupported(layout_); !why.empty())
        return Status::failure(path + " cannot be shown: " + why);
    // An empty frameDirectories_ means there are no thumbnails to skip, and frame numbers are then
    // directory numbers.
    const tdir_t pages = frameDirectories_.empty() ? directories : tdir_t(frameDirectories_.size());
    info_.width = int(layout_.width);
    info_.height = int(layout_.height);
    info_.frameCount = std::max<int64_t>(int64_t(pages), 1);
    // A stand-by rate, marked as not known. An interval stated by the file does not replace it
    // here; that takes a call to takeStatedCalibration.
    info_.fps = 1.0;
    info_.fpsKnown = false;
    info_.kind = bigTiff_ ? "BigTIFF" : "TIFF";
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    info_.lossless = compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG;

    if (layout_.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(tif_, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
            return Status::failure(path + " cannot be shown: its palette is missing");
        // The file's colour entries are 16-bit, so the high byte of each is averaged: pure red
        // (65535, 0, 0) gives 255 / 3 = 85. The 256 entries match the 8-bit index that unsupported
        // insists on, so convertRow's lookup stays in range.
        palette_.resize(256);
        for (int v = 0; v < 256; ++v) palette_[v] = uint8_t(((r[v] >> 8) + (g[v] >> 8) + (b[v] >> 8)) / 3);
    }
    // The first page's description: ImageJ's and OME-TIFF's name the stack's
    // dimensions.
    char* text = nullptr;
    // The text belongs to libtiff and lasts only while this directory is current, hence the copy.
    // At most 65536 bytes are taken, and a longer description is cut there.
    const std::string description = TIFFGetField(tif_, TIFFTAG_IMAGEDESCRIPTION, &text) && text != nullptr
                                        ? std::string(text, strnlen(text, 1 << 16))
                                        : std::string();
    float xResolution = 0;
    if (!TIFFGetField(tif_, TIFFTAG_XRESOLUTION, &xResolution)) xResolution = 0;
    calibration_ = stackCalibration(description, double(xResolution));
    info_.micronsPerPixel = calibration_.micronsPerPixel;
    // Only a file with a single frame page is looked at for pictures beyond its pixels; with
    // several pages, the pages are the frames.
    if (pages == 1) findPicturesAfterPage(description);
    // Alternating channels or planes are refused only when levels are wanted for measuring. Opened
    // for display, such a file still shows its pages one by one.
    if (levelsOnly) {
        if (const std::string why = interleavedPages(description); !why.empty())
            return Status::failure(path + ": " + why);
    }
    // Page 1 must decode, and for 16-bit stacks it fixes the stretch.
    if (layout_.format == SAMPLEFORMAT_IEEEFP) {
        // This must come before decodePage, because convertRow sends floating-point samples
        // through floatLevels_. The first page is therefore decoded twice, once to see its range
        // and once to convert it.
        if (Status s = fixFloatLevels(); !s) return s;
    }
    // An 8-bit page is decoded into this picture only to prove that it can be; a wide one goes to
    // wide_, where the stretch is measured.
    cv::Mat first;
    Status s = decodePage(0, layout_.wide() ? wide_ : first);
    if (!s) return s;
    if (layout_.wide()) {
        s = stretch_.fix(wide_);
        // A stretch that cannot be fixed stops only a source opened for display: readLevels hands
        // out levels without using stretch_, so a measuring source can go on.
        if (!s && !levelsOnly) return Status::failure(path + ": " + s.message());
    }
    // Measured, a recording split over several files is read whole; the
    // window shows the file it was given.
    if (levelsOnly && !isPart_) joinParts(description);
    return Status::success();
}

// `why` must be empty on entry, as it doubles as the failure flag: whatever it holds after the
// checks makes the result null. The part is opened for levels, and isPart_ keeps it from gathering
// parts of its own.
std::unique_ptr<TiffFrameSource> TiffFrameSource::openPart(const std::string& path, std::string& why) const {
    std::unique_ptr<TiffFrameSource> part(new TiffFrameSource());
    part->isPart_ = true;
    const Status opened = part->openFile(path, true);
    std::error_code error;
    if (!opened)
        why =
            std::filesystem::exists(path, error) ? "cannot be read (" + opened.message() + ")" : "is missing";
    else if (part->layout_.width != layout_.width || part->layout_.height != layout_.height ||
             part->layout_.bits != layout_.bits || part->layout_.format != layout_.format)
        why = "holds pictures of another size or depth";
    if (!why.empty()) return nullptr;
    // Floating-point levels through the first file's map, as one recording.
    part->floatLevels_ = floatLevels_;
    return part;
}

// Extends the recording with the other files its OME description lists, in the order omeFiles
// gives them. Only the frame count, parts_ and the note change; a file that cannot be joined does
// not fail the opening.
void TiffFrameSource::joinParts(const std::string& description) {
    const std::filesystem::path here(path_);
    const std::string own = here.filename().string();
    const std::vector<OmeFile> files = omeFiles(description, own);
    if (files.size() < 2) return;
    const std::string inFiles = "an OME-TIFF recording in " + std::to_string(files.size()) + " files";
    // Only the file of the first time points leads the recording.
    if (files.front().name != own) {
        partsNote_ =
            "part of " + inFiles + " that begins in " + files.front().name + ": only this file is read";
        return;
    }
    // Fixed before the count grows: readLevels sends frames from this number on to readPart, and
    // readPart subtracts it.
    ownFrames_ = info_.frameCount;
    for (size_t i = 1; i < files.size(); ++i) {
        const OmeFile& f = files[i];
        if (f.name == own) continue;
        std::string why;
        if (!f.valid) {
            why = "is named with a folder, and only files beside this one are read";
        } else {
            const std::string next = (here.parent_path() / f.name).string();
            // Counted now, opened again when its frames are read: a
            // recording may be split into thousands of files, more than a
            // process may hold open.
            if (const std::unique_ptr<TiffFrameSource> part = openPart(next, why)) {
                info_.frameCount += part->info_.frameCount;
                parts_.push_back(Part{next, part->info_.frameCount, nullptr});
                continue;
            }
        }
        // Joining stops at the first file that fails, since going on would give later frames
        // numbers that are too low. With 100 frames here, 100 in the second file and the third
        // missing, 200 are read, and a fourth file is not tried.
        partsNote_ = inFiles + ": it continues in " + f.name + ", which " + why + "; the " +
                     std::to_string(info_.frameCount) + " frames before it are read";
        return;
    }
    if (!parts_.empty()) partsNote_ = inFiles + ", " + own + " to " + files.back().name + ", read as one";
}

// Finds the part by taking off each earlier file's frames. With 100 frames here and parts of 50
// and 50, index 160 starts as local 60, passes the first part and becomes frame 10 of the second.
Status TiffFrameSource::readPart(int64_t index, cv::Mat& picture) {
    int64_t local = index - ownFrames_;
    for (Part& part : parts_) {
        if (local >= part.frames) {
            local -= part.frames;
            continue;
        }
        if (!part.source) {
            for (Part& other : parts_) other.source.reset();  // one part open at a time
            std::string why;
            part.source = openPart(part.path, why);
            // The count was taken when the recording was opened, and the numbering of later files
            // rests on it. A file that has since grown or shrunk is refused rather than read at
            // shifted frames.
            if (part.source && part.source->info_.frameCount != part.frames) {
                part.source.reset();
                why = "has changed since the recording was opened";
            }
            if (!part.source)
                return Status::failure("frame " + std::to_string(index) + " is in " + part.path + ", which " +
                                       why);
        }
        // Levels are asked for, not greys, so a caller such as readGrey can put a part's frame
        // through this source's own stretch.
        return part.source->readLevels(local, picture);
    }
    return Status::failure("frame " + std::to_string(index) + " is beyond the recording's files");
}

// This and takeStatedCalibration both set the rate and the later call wins, so a user's rate has
// to be set after the stated one is taken. The flag itself only affects the wording in
// particulars.
void TiffFrameSource::overrideFps(double fps) {
    overrideRate(info_, fps);
    rateOverridden_ = true;
}

// An interval of 0.05 s becomes 20 frames a second. The flag is set even where no interval is
// stated, so that a pixel size alone still appears in the particulars.
void TiffFrameSource::takeStatedCalibration() {
    calibrationTaken_ = true;
    if (calibration_.secondsPerFrame > 0) overrideRate(info_, 1.0 / calibration_.secondsPerFrame);
}

// Lists the directories that are frames, leaving out reduced-size copies: picture, thumbnail,
// picture, thumbnail gives {0, 2}. With no thumbnail near the start the list stays empty. False
// means that libtiff could not be brought to the first frame's directory.
bool TiffFrameSource::findThumbnails(uint32_t directories) {
    auto reduced = [&] {
        uint32_t type = 0;
        return TIFFGetField(tif_, TIFFTAG_SUBFILETYPE, &type) == 1 && (type & FILETYPE_REDUCEDIMAGE) != 0;
    };
    // Only where one of the first two directories is a thumbnail are all
    // of them looked at: a long stack's directories are read once here.
    bool any = reduced();
    if (!any && directories >= 2) {
        // One that cannot be read is reported when its frame is.
        any = TIFFSetDirectory(tif_, 1) == 1 && reduced();
        // The look at directory 1 moved libtiff, and openFile reads the first page's tags next, so
        // it has to go back.
        if (!any) return TIFFSetDirectory(tif_, 0) == 1;
    }
    if (!any) return true;
    if (TIFFSetDirectory(tif_, 0) != 1) return false;
    for (uint32_t d = 0; d < directories; ++d) {
        if (!reduced()) frameDirectories_.push_back(d);
        // The frames before a directory that cannot be read stand.
        if (d + 1 < directories && TIFFReadDirectory(tif_) != 1) break;
    }
    if (frameDirectories_.empty()) frameDirectories_.push_back(0);  // thumbnails only: shown as they are
    thumbnails_ = directories - uint32_t(frameDirectories_.size());
    // directory_ must agree with libtiff's real position, because goTo counts its steps from it.
    directory_ = frameDirectories_.front();
    return TIFFSetDirectory(tif_, tdir_t(directory_)) == 1;
}

// Makes `index` the current page, doing nothing if it already is. The caller checks the range: the
// index is used on frameDirectories_ unchecked, and -1 would match the mark for an unknown
// position.
Status TiffFrameSource::goTo(int64_t index) {
    if (index == page_) return Status::success();
    lastError_.clear();
    const uint32_t target = frameDirectories_.empty() ? uint32_t(index) : frameDirectories_[size_t(index)];
    // The next directories follow the chain; any other is looked up from
    // the start.
    bool ok = true;
    // Two steps cover a thumbnail between frames: with frames in directories 0, 2 and 4, going
    // from frame 0 to 1 reads directories 1 and 2. A negative page_ follows a failed move, when
    // directory_ cannot be relied on, and forces the lookup.
    if (page_ >= 0 && target > directory_ && target - directory_ <= 2) {
        while (ok && directory_ < target) {
            ok = TIFFReadDirectory(tif_) == 1;
            ++directory_;
        }
    } else {
        ok = TIFFSetDirectory(tif_, tdir_t(target)) == 1;
        directory_ = target;
    }
    if (!ok) {
        // Marks the position as unknown, so that the next call moves again instead of taking the
        // failed page for the current one.
        page_ = -1;
        return Status::failure(pageName(index) + " cannot be read" +
                               (lastError_.empty() ? std::string() : ": " + lastError_));
    }
    page_ = index;
    return Status::success();
}

// Decodes the page libtiff stands on; `index` serves only to name it in messages, so goTo must
// have succeeded first.
Status TiffFrameSource::decodePage(int64_t index, cv::Mat& target) {
    const Layout l = currentLayout();
    // Only the first page went through unsupported, and the row sizes and conversion use layout_.
    // A page that differs from it must stop here, before its bytes are read under the wrong
    // layout.
    if (!(l == layout_)) {
        if (l.width != layout_.width || l.height != layout_.height)
            return Status::failure(pageName(index) + " is " + std::to_string(l.width) + " x " +
                                   std::to_string(l.height) + ", not " + std::to_string(layout_.width) +
                                   " x " + std::to_string(layout_.height) + " as the first page");
        return Status::failure(pageName(index) + " is stored unlike the first page");
    }
    target.create(int(l.height), int(l.width), l.wide() ? CV_16UC1 : CV_8UC1);
    return readRows(index, [&](const uint8_t* row, uint32_t r) { convertRow(row, r, target); });
}

// Hands the current page's rows to `take` from top to bottom, as samples in native byte order. The
// pointer is good only during the call, since the next row or band reuses the buffer. After a
// failure, the rows already handed over have been used, so a target may be partly filled.
template <typename Take>
Status TiffFrameSource::readRows(int64_t index, Take take) {
    const size_t need = layout_.rowBytes();
    auto failed = [&](const std::string& where) {
        return Status::failure(pageName(index) + " cannot be decoded " + where +
                               (lastError_.empty() ? std::string() : ": " + lastError_));
    };
    if (!layout_.tiled) {
        // The buffer takes libtiff's own row size because libtiff fills that much. A row shorter
        // than the layout needs would let convertRow read past its end.
        const tmsize_t have = TIFFScanlineSize(tif_);
        if (have <= 0 || size_t(have) < need)
            return Status::failure(pageName(index) + " has rows too short for its size");
        row_.resize(size_t(have));
        for (uint32_t r = 0; r < layout_.height; ++r) {
            lastError_.clear();
            if (TIFFReadScanline(tif_, row_.data(), r, 0) < 0) return failed("at row " + std::to_string(r));
            take(row_.data(), r);
        }
        return Status::success();
    }
    // Tiles: a band of them at a time, laid out as whole rows, then taken
    // in order. A tile is at most the picture's size, rounded up to the 16
    // pixels tiles come in.
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileHeight);
    const size_t pixelBytes = need / layout_.width;
    const tmsize_t tileBytes = TIFFTileSize(tif_);
    // The copy below steps through a tile by its stated width and height, so a tile buffer smaller
    // than those sides call for would be overrun. The product is taken in 64 bits to keep it from
    // wrapping.
    if (tileWidth == 0 || tileHeight == 0 || tileWidth > layout_.width + 15 ||
        tileHeight > layout_.height + 15 || tileBytes <= 0 ||
        uint64_t(tileBytes) < uint64_t(tileWidth) * tileHeight * pixelBytes)
        return Status::failure(pageName(index) + " has tiles that do not fit its picture");
    tile_.resize(size_t(tileBytes));
    band_.resize(size_t(std::min(tileHeight, layout_.height)) * need);
    for (uint32_t top = 0; top < layout_.height; top += tileHeight) {
        const uint32_t rows = std::min(tileHeight, layout_.height - top);
        for (uint32_t left = 0; left < layout_.width; left += tileWidth) {
            lastError_.clear();
            if (TIFFReadTile(tif_, tile_.data(), left, top, 0, 0) < 0)
                return failed("in the tile at " + std::to_string(left) + "," + std::to_string(top));
            // Tiles at the right and bottom edges carry padding. In a picture 100 x 100 with 64 x
            // 64 tiles, the second column copies 36 pixels a row and the second band has 36 rows.
            const size_t bytes = size_t(std::min(tileWidth, layout_.width - left)) * pixelBytes;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(band_.data() + r * need + left * pixelBytes,
                            tile_.data() + r * tileWidth * pixelBytes, bytes);
        }
        for (uint32_t r = 0; r < rows; ++r) take(band_.data() + r * need, top + r);
    }
    return Status::success();
}

// Works on one row of native-order samples: the sign offset comes first, then the channel mean or
// palette, and the inversion for white-is-zero pages last. `in` must hold a full row, and `target`
// must already have the layout's size and type.
void TiffFrameSource::convertRow(const uint8_t* in, uint32_t r, cv::Mat& target) const {
    const Layout& l = layout_;
    const size_t samples = l.rowSamples();
    const int width = int(l.width);
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool rgb = l.photometric == PHOTOMETRIC_RGB;
    // Signed samples are offset by half their range, which flipping the
    // sign bit does exactly: the least level becomes 0.
    const bool isSigned = l.format == SAMPLEFORMAT_INT;
    // Grey = integer part of the channel sum / 3, as for every colour input.
    if (l.bits == 8) {
        // With the flip, signed -128 (0x80) becomes 0, -1 (0xFF) becomes 127 and 0 becomes 128, so
        // the order of levels is kept. For unsigned samples the flip is 0 and changes nothing.
        const uint8_t flip = isSigned ? 0x80 : 0;
        uint8_t* out = target.ptr<uint8_t>(int(r));
        for (int c = 0; c < width; ++c, in += samples) {
            uint8_t v =
                rgb ? uint8_t(((in[0] ^ flip) + (in[1] ^ flip) + (in[2] ^ flip)) / 3) : uint8_t(in[0] ^ flip);
            if (!palette_.empty()) v = palette_[v];
            out[c] = invert ? uint8_t(255 - v) : v;
        }
    } else if (l.bits == 16) {
        const uint16_t flip = isSigned ? 0x8000 : 0;
        uint16_t* out = target.ptr<uint16_t>(int(r));
        for (int c = 0; c < width; ++c, in += 2 * samples) {
            uint16_t s[3];
            for (size_t k = 0; k < (rgb ? 3u : 1u); ++k) {
                std::memcpy(&s[k], in + 2 * k, 2);  // native order
                s[k] ^= flip;
            }
            // Three samples of 65535 add up to 196605, too much for 16 bits, so the sum is made in
            // 32 and only the mean is narrowed.
            const uint16_t v = rgb ? uint16_t((uint32_t(s[0]) + s[1] + s[2]) / 3) : s[0];
            out[c] = invert ? uint16_t(65535 - v) : v;
        }
    } else {
        uint16_t* out = target.ptr<uint16_t>(int(r));
        for (int c = 0; c < width; ++c, in += (l.bits / 8) * samples) {
            // The inversion is applied after the map to 16-bit levels, so floatLevels_ sees the
            // samples as stored, both here and in fixFloatLevels.
            const uint16_t v = floatLevels_.level(floatGrey(in));
            out[c] = invert ? uint16_t(65535 - v) : v;
        }
    }
}

// One pixel's value before any scaling: its first sample, or the mean of three channels without
// rounding to a whole number. The bytes are copied out because a row buffer promises no alignment
// for float or double.
double TiffFrameSource::floatGrey(const uint8_t* pixel) const {
    double s[3];
    const bool rgb = layout_.photometric == PHOTOMETRIC_RGB;
    for (size_t k = 0; k < (rgb ? 3u : 1u); ++k) {  // native order
        if (layout_.bits == 64) {
            std::memcpy(&s[k], pixel + 8 * k, 8);
        } else {
            float f;
            std::memcpy(&f, pixel + 4 * k, 4);
            s[k] = f;
        }
    }
    return rgb ? (double(s[0]) + s[1] + s[2]) / 3 : double(s[0]);
}

// Shows floatLevels_ the first page's pixels through the same floatGrey that convertRow uses, then
// fixes the map. Later pages do not alter it, so equal samples in different frames get equal
// levels.
Status TiffFrameSource::fixFloatLevels() {
    const size_t step = (layout_.bits / 8) * layout_.rowSamples();
    const Status s = readRows(0, [&](const uint8_t* row, uint32_t) {
        for (uint32_t c = 0; c < layout_.width; ++c) floatLevels_.see(floatGrey(row + c * step));
    });
    floatLevels_.fix();
    return s;
}

namespace {

// The whole number after `key` in `text` (ImageJ's "channels=2" lines,
// OME's SizeC="2" attributes), or 0 where there is none.
int64_t numberAfter(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    // The bound is tested before each digit is added, so n ends below about 1.1e13 and cannot
    // overflow however many digits follow. A key followed by no digit gives 0, the same as a
    // missing key.
    int64_t n = 0;
    for (at += key.size(); at < text.size() && text[at] >= '0' && text[at] <= '9' && n < (int64_t(1) << 40);
         ++at)
        n = n * 10 + (text[at] - '0');
    return n;
}

}  // namespace

// Returns the reason the pages are no plain series of frames, or an empty string when nothing in
// the description speaks against it. Dimensions that are not stated stay 0 and pass the tests.
std::string TiffFrameSource::interleavedPages(const std::string& text) const {
    // A hyperstack's pages run through its channels (and focal planes)
    // within each time point: taken for frames, they would be a series that
    // changes channel from frame to frame. ImageJ names its dimensions in its
    // description ("channels=2", "slices=5", "frames=100"; a plain stack
    // says only "slices"), OME-TIFF in its XML (SizeC="2", SizeZ, SizeT).
    int64_t channels = 0, planes = 0, times = 0;
    // The ImageJ keys begin with a line break so that they match only at the start of a line; the
    // line "ImageJ=" itself comes first, so the others do follow one.
    if (text.rfind("ImageJ=", 0) == 0) {
        channels = numberAfter(text, "\nchannels=");
        planes = numberAfter(text, "\nslices=");
        times = numberAfter(text, "\nframes=");
    } else if (isOmeXml(text)) {
        channels = numberAfter(text, "SizeC=\"");
        planes = numberAfter(text, "SizeZ=\"");
        times = numberAfter(text, "SizeT=\"");
    }
    // Channels held as the samples of each pixel (an RGB page) are no pages
    // of their own.
    const int64_t perPage = layout_.photometric == PHOTOMETRIC_RGB ? int64_t(layout_.samples) : 1;
    // An RGB page of three samples with SizeC="3" passes, as 3 is not more than 3; a grey page
    // with "channels=2" is refused, as 2 is more than 1.
    if (channels > perPage)
        return "a stack of " + std::to_string(channels) +
               " channels, whose pages alternate between them, is no series of frames: save the channel "
               "to track as a stack of its own";
    // Both must exceed 1. A stack that says only "slices=100" leaves the times at 0 and is
    // accepted, its slices being taken for frames.
    if (planes > 1 && times > 1)
        return "a stack of " + std::to_string(planes) + " focal planes at each of " + std::to_string(times) +
               " times is no series of frames: save one plane, or their projection, as a stack of its own";
    // Several images in one OME-TIFF follow each other: stage positions,
    // each a recording of its own.
    if (isOmeXml(text))
        if (const size_t images = omeImagesIn(text, std::filesystem::path(path_).filename().string());
            images > 1)
            return "the file holds " + std::to_string(images) +
                   " images one after another (stage positions, say), not one series of frames: save the "
                   "one to track as a stack of its own";
    return {};
}

// Sets the stored_ fields and the frame count only once each condition holds; at an early return
// the file remains a recording of one page.
void TiffFrameSource::findPicturesAfterPage(const std::string& text) {
    // ImageJ's description starts "ImageJ=" and names the pictures
    // ("images=N"); past 4 GB only the first has a page, and the others
    // follow its pixels in the same layout. Only a page stored whole in one
    // run of bytes, uncompressed, can be continued that way.
    if (text.rfind("ImageJ=", 0) != 0) return;
    const int64_t claimed = numberAfter(text, "\nimages=");
    if (claimed < 2 || !unsupported(layout_).empty()) return;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE) return;
    if (layout_.photometric != PHOTOMETRIC_RGB && layout_.samples != 1) return;
    const uint64_t bytes = uint64_t(layout_.height) * layout_.rowBytes();
    const uint32_t strips = TIFFNumberOfStrips(tif_);
    uint64_t *offsets = nullptr, *counts = nullptr;
    if (strips == 0 || !TIFFGetField(tif_, TIFFTAG_STRIPOFFSETS, &offsets) ||
        !TIFFGetField(tif_, TIFFTAG_STRIPBYTECOUNTS, &counts) || offsets == nullptr || counts == nullptr)
        return;
    // The strips must join without a gap: three of 1000 bytes must start at 8, 1008 and 2008 if
    // the first is at 8. Their sum must also be exactly one picture, or the next would not begin
    // where readStored looks for it.
    uint64_t total = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        if (offsets[i] != offsets[0] + total) return;
        total += counts[i];
    }
    if (total != bytes) return;
    struct stat st {};
    // A file that ends before its pixels start would make the subtraction below wrap round to a
    // huge count.
    if (::stat(path_.c_str(), &st) != 0 || uint64_t(st.st_size) < offsets[0]) return;
    const int64_t whole = int64_t((uint64_t(st.st_size) - offsets[0]) / bytes);
    // The description may promise more than the file holds: with 1000 claimed and room for 640
    // whole pictures, 640 are frames. A last picture cut short is not counted.
    stored_ = std::min(claimed, whole);
    if (stored_ < 2) {
        stored_ = 0;
        return;
    }
    storedClaimed_ = claimed;
    storedFrom_ = offsets[0];
    storedBytes_ = bytes;
    info_.frameCount = stored_;
}

// Picture `index` starts at storedFrom_ + index * storedBytes_: with 1000 and 500, index 3 begins
// at byte 2500. The sum is made in 64 bits because these files run past 4 GB. Reading bypasses
// libtiff, so the byte order has to be put right here.
Status TiffFrameSource::readStored(int64_t index, cv::Mat& target) {
    const std::string name =
        "picture " + std::to_string(index + 1) + " (frame " + std::to_string(index) + ") of " + path_;
    if (storedFile_ == nullptr) storedFile_ = std::fopen(path_.c_str(), "rb");
    storedPicture_.resize(storedBytes_);
    if (storedFile_ == nullptr ||
        fseeko(storedFile_, off_t(storedFrom_ + uint64_t(index) * storedBytes_), SEEK_SET) != 0 ||
        std::fread(storedPicture_.data(), 1, storedBytes_, storedFile_) != storedBytes_)
        return Status::failure(name + " cannot be read");
    const size_t rowBytes = layout_.rowBytes();
    // Samples of more than a byte in the file's byte order.
    if (const size_t bytes = layout_.bits / 8; bytes > 1 && TIFFIsByteSwapped(tif_))
        for (size_t i = 0; i + bytes <= storedPicture_.size(); i += bytes)
            std::reverse(storedPicture_.begin() + ptrdiff_t(i),
                         storedPicture_.begin() + ptrdiff_t(i + bytes));
    target.create(int(layout_.height), int(layout_.width), layout_.wide() ? CV_16UC1 : CV_8UC1);
    for (uint32_t r = 0; r < layout_.height; ++r) convertRow(storedPicture_.data() + r * rowBytes, r, target);
    return Status::success();
}

// Gives a frame's levels without the display stretch, 16-bit for wide layouts and 8-bit otherwise.
// The range check comes first because the readers below use the index as it is. Frame 0 of an
// ImageJ file with stored pictures still goes through libtiff, as it has a real page.
Status TiffFrameSource::readLevels(int64_t index, cv::Mat& picture) {
    if (index < 0 || index >= info_.frameCount)
        return Status::failure("frame " + std::to_string(index) + " is beyond the " +
                               std::to_string(info_.frameCount) + " pages of " + path_);
    if (!parts_.empty() && index >= ownFrames_) return readPart(index, picture);
    if (stored_ > 0 && index > 0) return readStored(index, picture);
    Status s = goTo(index);
    if (!s) return s;
    return decodePage(index, picture);
}

// An 8-bit frame needs no stretch and is read straight into `grey`. A wide one passes through
// wide_ and the stretch fixed on the first page, so brightness is comparable between frames; if
// the read fails, `grey` is left as it was.
Status TiffFrameSource::readGrey(int64_t index, cv::Mat& grey) {
    if (!layout_.wide()) return readLevels(index, grey);
    Status s = readLevels(index, wide_);
    if (s) stretch_.apply(wide_, grey);
    return s;
}

// Describes the source as it stands at the call, so the rate and the stated calibration should be
// settled beforehand. Notes appear in the order they are added here.
std::string TiffFrameSource::particulars() const {
    std::vector<std::string> notes;
    notes.push_back(info_.kind + " stack, " + std::to_string(layout_.bits) + "-bit " +
                    (layout_.format == SAMPLEFORMAT_IEEEFP ? "floating-point "
                     : layout_.format == SAMPLEFORMAT_INT  ? "signed "
                                                           : "") +
                    (layout_.photometric == PHOTOMETRIC_RGB       ? "RGB (grey = channel sum / 3)"
                     : layout_.photometric == PHOTOMETRIC_PALETTE ? "palette"
                                                                  : "grey") +
                    " pages");
    if (thumbnails_ > 0)
        notes.push_back(std::to_string(thumbnails_) +
                        (thumbnails_ == 1 ? " thumbnail page passed over" : " thumbnail pages passed over"));
    // Where fewer pictures were found than claimed, both numbers are given, so that a shortened
    // recording shows in the particulars.
    if (stored_ > 0)
        notes.push_back("ImageJ stack of one page: its " + std::to_string(storedClaimed_) +
                        " pictures stored one after another" +
                        (stored_ < storedClaimed_
                             ? "; the file holds " + std::to_string(stored_) + " whole ones"
                             : std::string()));
    if (layout_.format == SAMPLEFORMAT_INT)
        notes.push_back("signed samples offset by half their range (the least level is 0)");
    if (layout_.format == SAMPLEFORMAT_IEEEFP) notes.push_back(floatLevels_.describe("page"));
    if (layout_.wide()) notes.push_back(stretch_.describe());
    if (!partsNote_.empty()) notes.push_back(partsNote_);
    // Only where the caller takes the stated figures: elsewhere the
    // particulars say how the frames are timed, and --fps is the way to
    // set it.
    if (calibrationTaken_ && !calibration_.describe().empty())
        notes.push_back(calibration_.describe() + (rateOverridden_ && calibration_.secondsPerFrame > 0
                                                       ? "; --fps overrides the interval"
                                                       : ""));
    return sourceParticulars(path_, info_, notes);
}

}  // namespace halvex
