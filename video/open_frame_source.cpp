/*
 * Chooses a reader by trying the most specific kind first: a folder or pattern, then a TIFF by
 * extension or leading bytes, and FFmpeg for whatever is left. Each reader's open reports through
 * the caller's status, and a rate given in the options is applied to the reader before it is
 * returned.
 */
#include "video/open_frame_source.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "video/ffmpeg_frame_source.h"
#include "video/file_extension.h"
#include "video/image_folder_source.h"
#include "video/tiff_frame_source.h"

namespace halvex {
namespace {

// A TIFF or BigTIFF by its first four bytes, whatever the file is called.
bool startsLikeTiff(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[4] = {};
    // A file that is missing or shorter than four bytes counts as no TIFF and goes on to FFmpeg.
    if (!in.read(head, 4)) return false;
    // memcmp looks past the zero bytes inside these signatures, where a string comparison would
    // stop.
    return std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0 ||
           std::memcmp(head, "II+\0", 4) == 0 || std::memcmp(head, "MM\0+", 4) == 0;
}

// Null passes straight through, leaving the status of the failed open as it was.
template <typename Source>
std::unique_ptr<FrameSource> withRate(std::unique_ptr<Source> source, const SourceOptions& options) {
    if (source && options.fps) source->overrideFps(*options.fps);
    return source;
}

}  // namespace

std::unique_ptr<FrameSource> openFrameSource(const std::string& path, Status& status,
                                             const SourceOptions& options) {
    // With an error code these queries return false instead of throwing. An existing file named
    // "50%.avi" is opened as a file; "img%05d.png", which does not exist, is taken as a pattern.
    std::error_code ec;
    // A folder of pictures, or a printf-style pattern naming them.
    if (std::filesystem::is_directory(path, ec) ||
        (path.find('%') != std::string::npos && !std::filesystem::exists(path, ec)))
        return withRate(ImageFolderSource::open(path, status, options.levelsOnly), options);
    const std::string ext = lowerExtension(path);
    if (ext == "tif" || ext == "tiff" || startsLikeTiff(path)) {
        std::unique_ptr<TiffFrameSource> tiff = TiffFrameSource::open(path, status, options.levelsOnly);
        // Must come before withRate, so that a rate in the options is set last and wins.
        if (tiff && options.statedCalibration) tiff->takeStatedCalibration();
        return withRate(std::move(tiff), options);
    }
    std::unique_ptr<FrameSource> video = withRate(FfmpegFrameSource::open(path, status), options);
    if (!video) {
        // Microscope makers' own formats: no decoder here reads them, but
        // every one of them exports the recording as a TIFF stack.
        static const std::pair<const char*, const char*> kMicroscopeFormats[] = {
            {"nd2", "Nikon ND2"},   {"czi", "Zeiss CZI"},     {"zvi", "Zeiss ZVI"},   {"lif", "Leica LIF"},
            {"oib", "Olympus OIB"}, {"oif", "Olympus OIF"},   {"oir", "Olympus OIR"}, {"vsi", "Olympus VSI"},
            {"ims", "Imaris IMS"},  {"sld", "SlideBook SLD"},
        };
        // Reached only after FFmpeg has failed: a listed extension replaces the message but keeps
        // the exit code.
        for (const auto& [extension, name] : kMicroscopeFormats)
            if (ext == extension)
                status =
                    Status::failure(path + " is a " + name +
                                        " file, which cannot be read here: export the recording as a TIFF "
                                        "stack (in Fiji: File > Save As > Tiff...) and open that",
                                    status.exitCode());
    }
    return video;
}

}  // namespace halvex
