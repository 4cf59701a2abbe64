#pragma once
// The one owner of a C stdio file: closes it on every path, and remembers
// the first failure of writing, flushing or closing so that a short write is
// never reported as success.
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

namespace halvex {

class CFile {
public:
    CFile() = default;
    CFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {
        if (!file_) error_ = errno ? errno : EIO;
    }
    ~CFile() {
        if (file_) std::fclose(file_);
    }
    CFile(CFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)), error_(other.error_) {}
    CFile& operator=(CFile&& other) noexcept {
        if (this != &other) {
            if (file_) std::fclose(file_);
            file_ = std::exchange(other.file_, nullptr);
            error_ = other.error_;
        }
        return *this;
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }
    // The first failure (an errno value), 0 while all went well.
    int error() const { return error_; }
    void noteError(int error) {
        if (error_ == 0) error_ = error ? error : EIO;
    }

    // Writes all bytes or notes why not.
    bool write(const void* data, size_t size) {
        if (!file_ || error_ != 0) return false;
        if (std::fwrite(data, 1, size, file_) != size) noteError(errno);
        return error_ == 0;
    }
    // Flushes and closes; returns the first failure of the file's life, or 0.
    int close() {
        if (!file_) return error_;
        if (std::fflush(file_) != 0) noteError(errno);
        if (std::fclose(file_) != 0) noteError(errno);
        file_ = nullptr;
        return error_;
    }

private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

}  // namespace halvex
