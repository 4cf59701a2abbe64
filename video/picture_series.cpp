#include "video/picture_series.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

namespace halvex {
namespace {

// A file name cut into its runs of digits (the fields) and the text
// between them (the name's shape, a field standing as '\x01').
struct NumberedName {
    std::string shape;
    std::vector<std::string> fields;
};

NumberedName splitName(const std::string& name) {
    NumberedName n;
    for (size_t i = 0; i < name.size();) {
        if (std::isdigit(static_cast<unsigned char>(name[i]))) {
            size_t end = i;
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
            n.fields.push_back(name.substr(i, end - i));
            n.shape += '\x01';
            i = end;
        } else {
            n.shape += name[i++];
        }
    }
    return n;
}

// The name without its extension: a series may mix picture formats.
std::string stemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// A field's value without its leading zeros: the same number however
// padded.
std::string numberOf(const std::string& field) {
    const size_t first = field.find_first_not_of('0');
    return first == std::string::npos ? "0" : field.substr(first);
}

// The shape written back with `fields`, field `vary` as a printf number.
std::string patternOf(const NumberedName& name, size_t vary) {
    std::string out;
    size_t k = 0;
    for (const char c : name.shape) {
        if (c != '\x01') {
            out += c == '%' ? std::string("%%") : std::string(1, c);
            continue;
        }
        const std::string& field = name.fields[k];
        if (k++ != vary)
            out += field;
        else
            out += field.size() > 1 && field[0] == '0' ? "%0" + std::to_string(field.size()) + "d" : "%d";
    }
    return out;
}

std::string shownShape(const std::string& shape) {
    std::string out = shape;
    std::replace(out.begin(), out.end(), '\x01', '#');
    return out;
}

}  // namespace

PictureSeries pictureSeries(const std::vector<std::string>& files, const std::string& folder) {
    PictureSeries series;
    std::vector<NumberedName> names;
    names.reserve(files.size());
    std::map<std::string, size_t> count;  // pictures by shape
    for (const std::string& f : files) {
        names.push_back(splitName(stemOf(f)));
        ++count[names.back().shape];
    }
    size_t most = 0;
    for (const auto& [shape, n] : count) most = std::max(most, n);
    // No two names alike but in their numbers: nothing tells a series.
    if (most < 2) {
        series.files = files;
        return series;
    }
    std::vector<std::string> largest;
    for (const auto& [shape, n] : count)
        if (n == most) largest.push_back(shape);
    // The first in the folder's order among the largest.
    std::string main;
    for (const NumberedName& n : names)
        if (std::find(largest.begin(), largest.end(), n.shape) != largest.end()) {
            main = n.shape;
            break;
        }
    size_t first = 0;
    while (names[first].shape != main) ++first;

    // Each field's values over the series.
    const size_t fields = names[first].fields.size();
    std::vector<std::set<std::string>> values(fields);
    for (const NumberedName& n : names)
        if (n.shape == main)
            for (size_t k = 0; k < fields; ++k) values[k].insert(numberOf(n.fields[k]));
    size_t widest = 0, varying = 0;
    for (size_t k = 0; k < fields; ++k) {
        if (values[k].size() > 1) ++varying;
        if (values[k].size() > values[widest].size()) widest = k;
    }
    // A field whose values split the series into groups that each hold
    // the same values of the other fields is a count of its own: a
    // channel, position or focal plane beside the time. Fields that only
    // vary together (the hour, second and millisecond of a time stamp)
    // split it into groups of other times.
    bool counts = false;
    for (size_t k = 0; k < fields && varying > 1 && !counts; ++k) {
        if (values[k].size() < 2 || values[k].size() >= most) continue;
        std::map<std::string, std::set<std::string>> rest;  // value -> the other fields' values
        for (const NumberedName& n : names) {
            if (n.shape != main) continue;
            std::string key;
            for (size_t j = 0; j < fields; ++j)
                if (j != k && values[j].size() > 1) key += numberOf(n.fields[j]) + '/';
            rest[numberOf(n.fields[k])].insert(std::move(key));
        }
        counts = std::all_of(rest.begin(), rest.end(),
                             [&](const auto& group) { return group.second == rest.begin()->second; });
    }
    const std::string pattern =
        (std::filesystem::path(folder) /
         (patternOf(names[first], widest) + std::filesystem::path(files[first]).extension().string()))
            .string();
    if (largest.size() > 1) {
        series.refusal = "the folder holds " + std::to_string(largest.size()) + " series of " +
                         std::to_string(most) + " pictures each (" + shownShape(largest[0]) + ", " +
                         shownShape(largest[1]) + (largest.size() > 2 ? ", ..." : "") +
                         "): open the one to track by a pattern such as '" + pattern + "'";
        return series;
    }
    if (counts) {
        series.refusal =
            "the pictures of the folder are numbered in more than one count at once (several "
            "channels, positions or focal planes beside the time, say), not as one series of "
            "frames: open one series by a pattern such as '" +
            pattern + "'";
        return series;
    }
    for (size_t i = 0; i < files.size(); ++i)
        (names[i].shape == main ? series.files : series.passedOver).push_back(files[i]);
    return series;
}

}  // namespace halvex
