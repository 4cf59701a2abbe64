#pragma once
// Where the default track log goes, for the window and batch runs alike: the
// user's documents folder (XDG_DOCUMENTS_DIR from user-dirs.dirs, else
// ~/Documents) when it exists, else the home folder, else the current folder.
#include <string>

namespace halvex {

std::string documentsFolder();

}  // namespace halvex
