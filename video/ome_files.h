#pragma once
// The files an OME-TIFF recording is stored in. Acquisition software splits
// a long recording into files of about 4 GB ("cells_MMStack_Pos0.ome.tif",
// "cells_MMStack_Pos0_1.ome.tif", ...), and the XML in the first names every
// file and the planes each holds (its TiffData elements, each with the UUID
// and the name of its file).
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

struct OmeFile {
    std::string name;      // the file's own name, as the XML gives it
    long long firstT = 0;  // the first time point it holds
    bool valid = true;     // a plain name in the same folder (no path in it)
};

// Whether a TIFF description is OME-XML (its root element with or without
// a namespace prefix).
bool isOmeXml(std::string_view description);

// The files of the recording that the file named `own` belongs to, as
// `xml` names them, each once, in the order of the time points they hold;
// empty when the XML names no file (every plane in the file at hand) or
// names `own` in none of its images.
std::vector<OmeFile> omeFiles(std::string_view xml, std::string_view own);

// How many of the images `xml` describes keep planes in the file named
// `own`: more than one where a file holds several stage positions (or
// series) one after another.
size_t omeImagesIn(std::string_view xml, std::string_view own);

}  // namespace halvex
