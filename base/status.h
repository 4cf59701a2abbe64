#pragma once
// The outcome of an operation that can fail: ok, or a message in the user's
// words. A failure that ends the process carries its exit status.
#include <string>
#include <utility>

namespace halvex {

class Status {
public:
    Status() = default;
    static Status success() { return {}; }
    static Status failure(std::string message, int exitCode = 0) {
        Status s;
        s.ok_ = false;
        s.message_ = std::move(message);
        s.exitCode_ = exitCode;
        return s;
    }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& message() const { return message_; }
    // Non-zero for a failure that ends the process with this status.
    int exitCode() const { return exitCode_; }
    bool fatal() const { return exitCode_ != 0; }

private:
    bool ok_ = true;
    std::string message_;
    int exitCode_ = 0;
};

}  // namespace halvex
