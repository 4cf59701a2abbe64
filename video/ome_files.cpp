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

// The files one image's TiffData elements name.
std::vector<OmeFile> filesOf(std::string_view xml) {
    std::vector<OmeFile> files;
    size_t from = 0;
    for (std::string_view data;
         files.size() < kMostFiles && !(data = xmlElement(xml, "TiffData", from)).empty();) {
        // A TiffData without a UUID element inside is in the file at hand.
        if (data.size() >= 2 && data[data.size() - 2] == '/') continue;
        const size_t end = xml.find("TiffData>", from);
        size_t inner = from;
        const std::string_view uuid = xmlElement(xml, "UUID", inner);
        if (uuid.empty() || (end != std::string_view::npos && inner > end)) continue;
        const std::string_view name = xmlAttribute(uuid, "FileName");
        if (name.empty()) continue;
        const long long firstT = wholeNumber(xmlAttribute(data, "FirstT", "0"));
        const auto known =
            std::find_if(files.begin(), files.end(), [&](const OmeFile& f) { return f.name == name; });
        if (known != files.end()) {
            known->firstT = std::min(known->firstT, firstT);
            continue;
        }
        files.push_back(OmeFile{std::string(name), firstT, plainName(name)});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const OmeFile& a, const OmeFile& b) { return a.firstT < b.firstT; });
    return files;
}

}  // namespace

std::vector<OmeFile> omeFiles(std::string_view xml, std::string_view own) {
    // Each Image element is a recording of its own: the stage positions of
    // one acquisition are stored as several images, each in its own files,
    // and every file's XML names them all. The recording is the image that
    // names the file at hand.
    std::vector<size_t> starts;
    for (size_t from = 0; !xmlElement(xml, "Image", from).empty();) {
        const size_t open = xml.rfind('<', from);
        starts.push_back(open == std::string_view::npos ? 0 : open);
    }
    if (starts.empty()) starts.push_back(0);
    for (size_t i = 0; i < starts.size(); ++i) {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] : xml.size();
        std::vector<OmeFile> files = filesOf(xml.substr(starts[i], end - starts[i]));
        if (std::any_of(files.begin(), files.end(), [&](const OmeFile& f) { return f.name == own; }))
            return files;
    }
    return {};
}

}  // namespace halvex
