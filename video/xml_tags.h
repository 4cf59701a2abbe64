#pragma once
// The few pieces of XML read from the metadata a microscope file carries
// (OME-TIFF's description): start tags and their attributes, found by name
// in text that may be cut short or damaged, never read past its end.
#include <cstddef>
#include <string_view>

namespace halvex {

// The next element named `name` (with or without a namespace prefix) from
// `from` on, which moves past it: its start tag, "<... >"; empty where there
// is none.
std::string_view xmlElement(std::string_view xml, std::string_view name, size_t& from);

// The value of attribute `name` in a start tag; `missing` where it has none.
std::string_view xmlAttribute(std::string_view tag, std::string_view name, std::string_view missing = {});

}  // namespace halvex
