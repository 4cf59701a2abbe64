#include "video/ome_files.h"

#include <algorithm>
#include <charconv>

#include "video/xml_tags.h"

namespace halvex {
namespace {

constexpr size_t kMostFiles = 10000;

long long wholeNumber(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
}

// A file of the same folder: a name with no folder in it.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Calls `take(data, name)` for each TiffData element of `xml`: its start
// tag, and the file its UUID element names (empty where it names none: the
// planes are in the file at hand).
template <typename Take>
void eachTiffData(std::string_view xml, Take take) {
    size_t from = 0;
    for (std::string_view data; !(data = xmlElement(xml, "TiffData", from)).empty();) {
        std::string_view name;
        if (data.size() < 2 || data[data.size() - 2] != '/') {  // not "<TiffData ... />"
            const size_t end = xml.find("TiffData>", from);
            size_t inner = from;
            const std::string_view uuid = xmlElement(xml, "UUID", inner);
            if (!uuid.empty() && (end == std::string_view::npos || inner <= end))
                name = xmlAttribute(uuid, "FileName");
        }
        if (!take(data, name)) return;
    }
}

// The files one image's TiffData elements name.
std::vector<OmeFile> filesOf(std::string_view xml) {
    std::vector<OmeFile> files;
    eachTiffData(xml, [&](std::string_view data, std::string_view name) {
        if (name.empty()) return true;
        const long long firstT = wholeNumber(xmlAttribute(data, "FirstT", "0"));
        const auto known =
            std::find_if(files.begin(), files.end(), [&](const OmeFile& f) { return f.name == name; });
        if (known != files.end())
            known->firstT = std::min(known->firstT, firstT);
        else
            files.push_back(OmeFile{std::string(name), firstT, plainName(name)});
        return files.size() < kMostFiles;
    });
    std::stable_sort(files.begin(), files.end(),
                     [](const OmeFile& a, const OmeFile& b) { return a.firstT < b.firstT; });
    return files;
}

// Each Image element of `xml`, up to the next; the whole text where there
// is none. Each is a recording of its own: the stage positions of one
// acquisition are stored as several images.
std::vector<std::string_view> imagesOf(std::string_view xml) {
    std::vector<size_t> starts;
    for (size_t from = 0; !xmlElement(xml, "Image", from).empty();) {
        const size_t open = xml.rfind('<', from);
        starts.push_back(open == std::string_view::npos ? 0 : open);
    }
    if (starts.empty()) starts.push_back(0);
    std::vector<std::string_view> images;
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : xml.size();
        images.push_back(xml.substr(starts[i], end - starts[i]));
    }
    return images;
}

}  // namespace

bool isOmeXml(std::string_view description) {
    return description.find("<OME") != std::string_view::npos ||
           description.find(":OME") != std::string_view::npos;
}

std::vector<OmeFile> omeFiles(std::string_view xml, std::string_view own) {
    // Every file of a multi-position acquisition names all positions'
    // files: the recording is the image that names the file at hand.
    for (const std::string_view image : imagesOf(xml)) {
        std::vector<OmeFile> files = filesOf(image);
        if (std::any_of(files.begin(), files.end(), [&](const OmeFile& f) { return f.name == own; }))
            return files;
    }
    return {};
}

size_t omeImagesIn(std::string_view xml, std::string_view own) {
    size_t count = 0;
    for (const std::string_view image : imagesOf(xml)) {
        bool here = false;
        eachTiffData(image, [&](std::string_view, std::string_view name) {
            here = name.empty() || name == own;
            return !here;
        });
        count += here;
    }
    return count;
}

}  // namespace halvex
