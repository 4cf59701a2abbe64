/*
 * Answers questions about paths from the file system's state, using the error-code forms of its
 * calls so that a path that cannot be queried gives an answer, not an exception.
 */
#include "batch/batch_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace halvex {

namespace fs = std::filesystem;

Status checkWritable(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) return Status::failure(path + " is a folder");
    if (fs::exists(p, ec)) {
        if (access(path.c_str(), W_OK) != 0) return Status::failure(path + ": " + std::strerror(errno));
        return Status::success();
    }
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        return Status::failure("no folder " + folder.string() + " for " + path);
    // Creating a file takes search permission on its folder as well as write permission.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return Status::failure("cannot create " + path + ": " + std::strerror(errno));
    return Status::success();
}

bool samePath(const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    // Only the existing part of a path is resolved, the rest tidied, so "out.csv" and "./out.csv"
    // match before either exists.
    const fs::path ca = fs::weakly_canonical(fs::absolute(a, ea), ea);
    const fs::path cb = fs::weakly_canonical(fs::absolute(b, eb), eb);
    return ea || eb ? a == b : ca == cb;
}

}  // namespace halvex
