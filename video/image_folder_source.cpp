/*
 * Serves a folder of pictures, or the files a numbered pattern names, as a sequence of frames.
 * openPath() settles the file list and takes from the first picture what later ones are held to or
 * converted by: the size, the depth, the floating-point map and the 8-bit stretch. Each read then
 * passes through decodeChannel(), which decodes one file, checks it and reduces it to one channel;
 * readGrey() and readLevels() differ in the depth they deliver. The decoded picture is kept in a
 * member, so reads on one source must not overlap.
 */
#include "video/image_folder_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "video/file_extension.h"
#include "video/image_file_reader.h"
#include "video/picture_series.h"
#include "video/source_particulars.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

bool isImageName(const std::string& name) {
    const std::string ext = lowerExtension(name);
    return ext == "png" || ext == "tif" || ext == "tiff" || ext == "jpg" || ext == "jpeg";
}

// stat follows symbolic links, so a link to a regular file counts, while a folder of a matching
// name does not.
bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isReal(const cv::Mat& in) { return in.depth() == CV_32F || in.depth() == CV_64F; }

// A floating-point picture's grey at each pixel (the first three channels'
// mean where it has them), to `take`.
template <typename T, typename Take>
void eachRealGrey(const cv::Mat& in, Take take) {
    // With one or two channels only the first is used. The sum is made in double, so large float
    // samples cannot overflow it.
    const int n = in.channels();
    for (int r = 0; r < in.rows; ++r) {
        const T* p = in.ptr<T>(r);
        for (int c = 0; c < in.cols; ++c, p += n)
            take(r, c, n >= 3 ? (double(p[0]) + p[1] + p[2]) / 3 : double(p[0]));
    }
}

// Any depth other than CV_32F is read as double, so callers check isReal() first.
template <typename Take>
void eachRealGrey(const cv::Mat& in, Take take) {
    if (in.depth() == CV_32F)
        eachRealGrey<float>(in, take);
    else
        eachRealGrey<double>(in, take);
}

// One picture as read to one grey channel of its own depth (8 or 16 bits):
// signed samples offset by half their range, floating-point ones through
// `levels` onto 16 bits.
bool toGreyChannel(const cv::Mat& in, cv::Mat& out, const FloatLevels& levels) {
    if (isReal(in)) {
        out.create(in.rows, in.cols, CV_16UC1);
        eachRealGrey(in, [&](int r, int c, double v) { out.at<uint16_t>(r, c) = levels.level(v); });
        return true;
    }
    if (in.depth() == CV_8S || in.depth() == CV_16S) {
        cv::Mat offset;
        // The offset keeps the order and loses no level: for 8 bits, -128 becomes 0 and 127
        // becomes 255. The result is unsigned, so the call below does not come back here.
        in.convertTo(offset, in.depth() == CV_8S ? CV_8U : CV_16U, 1.0,
                     in.depth() == CV_8S ? 128.0 : 32768.0);
        return toGreyChannel(offset, out, levels);
    }
    // Other depths, such as 32-bit whole numbers, are refused here, and the callers turn that into
    // a message naming the file.
    if (in.depth() != CV_8U && in.depth() != CV_16U) return false;
    if (in.channels() == 1) {
        // This shares the pixels with `in` rather than copying them; readGrey() and readLevels()
        // write the caller's picture separately.
        out = in;
        return true;
    }
    if (in.channels() < 3) {
        cv::extractChannel(in, out, 0);
        return true;
    }
    out.create(in.rows, in.cols, in.depth());
    const int n = in.channels();
    for (int r = 0; r < in.rows; ++r) {
        if (in.depth() == CV_8U) {
            const uint8_t* p = in.ptr<uint8_t>(r);
            uint8_t* o = out.ptr<uint8_t>(r);
            // The plain mean weighs the channels equally, so their order does not matter, and it
            // rounds down: 10, 20 and 31 give 20. Stepping by n skips a fourth channel.
            for (int c = 0; c < in.cols; ++c, p += n) o[c] = uint8_t((p[0] + p[1] + p[2]) / 3);
        } else {
            const uint16_t* p = in.ptr<uint16_t>(r);
            uint16_t* o = out.ptr<uint16_t>(r);
            // Three 16-bit samples can add up to 196605, so the sum is made in 32 bits.
            for (int c = 0; c < in.cols; ++c, p += n) o[c] = uint16_t((uint32_t(p[0]) + p[1] + p[2]) / 3);
        }
    }
    return true;
}

}  // namespace

// Walks both names in step, comparing runs of digits as numbers and everything else character by
// character, so "f2.png" comes before "f10.png". Equal names give false, as std::sort requires of
// its comparison.
bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
        const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
        if (da && db) {
            size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
            // Compare the numbers without leading zeros: by length, then digit by digit.
            size_t si = i, sj = j;
            while (si + 1 < ei && a[si] == '0') ++si;
            while (sj + 1 < ej && b[sj] == '0') ++sj;
            // Without leading zeros the longer run is the larger number. Nothing is converted to
            // an integer, so runs of any length compare without overflow.
            if (ei - si != ej - sj) return ei - si < ej - sj;
            const int c = a.compare(si, ei - si, b, sj, ej - sj);
            if (c != 0) return c < 0;
            // Equal numbers still need a fixed order: "f1" comes before "f01".
            if (ei - i != ej - j) return ei - i < ej - j;  // fewer leading zeros first
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out, and the one with nothing left comes first: "f1" before "f1b". If both
    // have, neither is less.
    return a.size() - i < b.size() - j;
}

// Splits the pattern by hand instead of passing it to printf, so a conversion such as %s is
// refused rather than interpreted. "%%" stands for a plain percent sign.
Status expandPattern(const std::string& pattern, std::vector<std::string>& files) {
    files.clear();
    const std::string badForm = "the pattern " + pattern + " must hold exactly one number such as %d or %05d";
    // Split into the text before and after the one conversion.
    std::string before, after;
    int width = 0;
    bool zero = false, found = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            (found ? after : before) += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            (found ? after : before) += '%';
            ++i;
            continue;
        }
        size_t k = i + 1;
        // The zero is only noted here; the loop below reads it again as a digit, which leaves the
        // width unchanged: "%05d" gives 0, then 5.
        if (k < pattern.size() && pattern[k] == '0') zero = true;
        while (k < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[k]))) {
            // The cap keeps a long run of digits from overflowing the int and limits the padding
            // of each name.
            width = std::min(width * 10 + (pattern[k] - '0'), 32);
            ++k;
        }
        // A second conversion fails here as well, since only one number can vary.
        if (found || k >= pattern.size() || pattern[k] != 'd') return Status::failure(badForm);
        found = true;
        // This leaves i on the 'd', which the loop's own step then passes.
        i = k;
    }
    if (!found) return Status::failure(badForm);
    auto name = [&](long n) {
        std::string digits = std::to_string(n);
        // For frame 7, "%05d" gives "00007", "%3d" pads with two spaces, and "%d" has width 0 and
        // gets no padding.
        if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), zero ? '0' : ' ');
        return before + digits + after;
    };
    // Numbering may start anywhere from 0 to 4, and the first start that finds a file wins. The
    // run ends at the first gap: with files 1, 2 and 4 only 1 and 2 are taken.
    for (long start = 0; start <= 4 && files.empty(); ++start) {
        for (long n = start; isFile(name(n)); ++n) files.push_back(name(n));
    }
    if (files.empty()) return Status::failure("no file matches the pattern " + pattern);
    return Status::success();
}

// `status` is set on both outcomes; on failure the partly filled source is destroyed and nullptr
// returned.
std::unique_ptr<ImageFolderSource> ImageFolderSource::open(const std::string& path, Status& status,
                                                           bool levelsOnly) {
    std::unique_ptr<ImageFolderSource> source(new ImageFolderSource());
    status = source->openPath(path, levelsOnly);
    if (!status) return nullptr;
    return source;
}

Status ImageFolderSource::openPath(const std::string& path, bool levelsOnly) {
    path_ = path;
    std::error_code ec;
    // A path that is no folder, or does not exist, is taken as a pattern below.
    if (fs::is_directory(path, ec)) {
        for (const auto& entry : fs::directory_iterator(path, ec)) {
            const std::string name = entry.path().filename().string();
            if (isImageName(name) && entry.is_regular_file(ec)) files_.push_back(entry.path().string());
        }
        // A folder that cannot be opened gives an iterator already at its end, so the error is
        // checked before the list is called empty.
        if (ec) return Status::failure("could not list the folder " + path + ": " + ec.message());
        if (files_.empty())
            return Status::failure("the folder " + path + " holds no PNG, TIFF or JPEG pictures");
        // The directory iterator promises no order, and frame numbers are positions in this list.
        std::sort(files_.begin(), files_.end(), naturalLess);
        if (levelsOnly) {
            // Measured, the frames must be one series; shown, every
            // picture is, in its order.
            PictureSeries series = pictureSeries(files_, path);
            if (!series.refusal.empty()) return Status::failure(path + ": " + series.refusal);
            files_ = std::move(series.files);
            passedOver_ = std::move(series.passedOver);
        }
    } else {
        if (Status s = expandPattern(path, files_); !s) return s;
    }
    cv::Mat first;
    if (Status s = readImageFile(files_.front(), first); !s) return s;
    if (first.empty()) return Status::failure("frame 0 (" + files_.front() + ") cannot be decoded");
    // The map has to be fixed before toGreyChannel() runs, because that call already converts the
    // samples through it.
    if (isReal(first)) {
        eachRealGrey(first, [&](int, int, double v) { floatLevels_.see(v); });
        floatLevels_.fix();
        firstReal_ = true;
    }
    cv::Mat grey;
    if (!toGreyChannel(first, grey, floatLevels_))
        return Status::failure("frame 0 (" + files_.front() +
                               ") is neither 8- nor 16-bit whole numbers nor floating point");
    firstDepth_ = grey.depth() == CV_16U ? 16 : 8;
    if (firstDepth_ == 16) {
        const Status s = stretch_.fix(grey);
        // A flat first picture is refused only when frames are to be shown. With levelsOnly the
        // stretch stays unfixed, and readGrey() then divides levels by 257.
        if (!s && !levelsOnly) return Status::failure(files_.front() + ": " + s.message());
    }
    info_.width = first.cols;
    info_.height = first.rows;
    info_.frameCount = int64_t(files_.size());
    // The source states no rate, so one frame per second is assumed and marked as not known.
    info_.fps = 1.0;
    info_.fpsKnown = false;
    info_.kind = "images";
    // One JPEG name among the files is enough to clear this for the whole source.
    info_.lossless = std::none_of(files_.begin(), files_.end(), [](const std::string& f) {
        const std::string ext = lowerExtension(f);
        return ext == "jpg" || ext == "jpeg";
    });
    return Status::success();
}

void ImageFolderSource::overrideFps(double fps) { overrideRate(info_, fps); }

// Both readers come through here. The checks run from the cheapest fact to the pixels, and each
// failure names the frame and its file.
Status ImageFolderSource::decodeChannel(int64_t index, cv::Mat& channel) {
    if (index < 0 || index >= info_.frameCount)
        return Status::failure("frame " + std::to_string(index) + " is beyond the " +
                               std::to_string(info_.frameCount) + " pictures of " + path_);
    const std::string& file = files_[size_t(index)];
    const std::string name = "frame " + std::to_string(index) + " (" + file + ")";
    bool cutShort = false;
    if (Status s = readImageFile(file, picture_, &cutShort); !s) return s;
    if (picture_.empty()) return Status::failure(name + " cannot be decoded");
    // A cut JPEG still decodes to a picture, so the emptiness check above lets it pass and only
    // this flag tells.
    if (cutShort) return Status::failure(name + " is cut short: part of its picture is missing");
    if (picture_.cols != info_.width || picture_.rows != info_.height)
        return Status::failure(name + " is " + std::to_string(picture_.cols) + " x " +
                               std::to_string(picture_.rows) + ", not " + std::to_string(info_.width) +
                               " x " + std::to_string(info_.height) + " as the first picture");
    // Floating-point pictures go through the first one's map; among whole
    // numbers, whose levels are their own, one would have none.
    if (isReal(picture_) && !firstReal_)
        return Status::failure(name + " is floating point, and the first picture is not");
    if (!toGreyChannel(picture_, channel, floatLevels_))
        return Status::failure(name + " is neither 8- nor 16-bit whole numbers nor floating point");
    return Status::success();
}

Status ImageFolderSource::readGrey(int64_t index, cv::Mat& grey) {
    cv::Mat channel;
    if (Status s = decodeChannel(index, channel); !s) return s;
    // The choice follows this picture's own depth, not the first one's. A 16-bit picture after an
    // 8-bit first one meets an unfixed stretch, which scales it by 1/257.
    if (channel.depth() == CV_16U)
        stretch_.apply(channel, grey);
    else
        channel.copyTo(grey);
    return Status::success();
}

Status ImageFolderSource::readLevels(int64_t index, cv::Mat& picture) {
    // The first picture's depth decides the type for the whole source, so a caller gets either
    // 8-bit or 16-bit pictures throughout, even from a mixed folder.
    if (firstDepth_ != 16) return readGrey(index, picture);
    cv::Mat channel;
    if (Status s = decodeChannel(index, channel); !s) return s;
    // An 8-bit picture among 16-bit ones: its levels on the 16-bit scale.
    if (channel.depth() == CV_16U)
        channel.copyTo(picture);
    else
        channel.convertTo(picture, CV_16U, 257.0);
    return Status::success();
}

std::string ImageFolderSource::particulars() const {
    std::vector<std::string> notes;
    notes.push_back(std::to_string(files_.size()) + " pictures, " + std::to_string(firstDepth_) +
                    "-bit, from " + files_.front() + " to " + files_.back());
    if (firstReal_) notes.push_back(floatLevels_.describe("picture"));
    // Floating-point pictures get this line as well as the one above, since their grey channel is
    // 16-bit.
    if (firstDepth_ == 16) notes.push_back(stretch_.describe());
    if (!passedOver_.empty()) {
        std::string names;
        // At most three names are listed: five passed over give three names and ", ...", while the
        // count in the note stays five.
        for (size_t i = 0; i < passedOver_.size() && i < 3; ++i)
            names += (i > 0 ? ", " : "") + std::filesystem::path(passedOver_[i]).filename().string();
        if (passedOver_.size() > 3) names += ", ...";
        notes.push_back(std::to_string(passedOver_.size()) +
                        (passedOver_.size() == 1 ? " picture named unlike the frames passed over ("
                                                 : " pictures named unlike the frames passed over (") +
                        names + ")");
    }
    return sourceParticulars(path_, info_, notes);
}

}  // namespace halvex
