#include "video/xml_tags.h"

namespace halvex {

// The XML element named `name` (with or without a namespace prefix) from
// `from` on: its start tag, "<... >"; empty where there is none.
std::string_view xmlElement(std::string_view xml, std::string_view name, size_t& from) {
    while (true) {
        const size_t at = xml.find(name, from);
        if (at == std::string_view::npos || at == 0) return {};
        from = at + name.size();
        const char before = xml[at - 1];
        const char after = from < xml.size() ? xml[from] : '\0';
        if ((before != '<' && before != ':') || !(after == ' ' || after == '\t' || after == '\n' ||
                                                  after == '\r' || after == '>' || after == '/'))
            continue;
        size_t open = at - 1;
        while (open > 0 && xml[open] != '<') --open;
        const size_t close = xml.find('>', from);
        if (xml[open] != '<' || close == std::string_view::npos) return {};
        if (xml[open + 1] == '/') continue;  // an end tag
        return xml.substr(open, close - open + 1);
    }
}

// The value of attribute `name` in a start tag; `missing` where it has
// none.
std::string_view xmlAttribute(std::string_view tag, std::string_view name, std::string_view missing) {
    for (size_t at = 0; (at = tag.find(name, at)) != std::string_view::npos; at += name.size()) {
        const char before = at > 0 ? tag[at - 1] : '\0';
        if (!(before == ' ' || before == '\t' || before == '\n' || before == '\r')) continue;
        size_t p = at + name.size();
        if (p + 1 >= tag.size() || tag[p] != '=') continue;
        const char quote = tag[++p];
        if (quote != '"' && quote != '\'') continue;
        const size_t end = tag.find(quote, p + 1);
        if (end == std::string_view::npos) return missing;
        return tag.substr(p + 1, end - p - 1);
    }
    return missing;
}

}  // namespace halvex
