// Helpers for tests that feed a command line to a configuration.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "model/configuration.h"

namespace ruvel::testing {

// Owns mutable copies of the arguments, with "ruvel" as the program name.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> args) : storage_(std::move(args)) {
        storage_.insert(storage_.begin(), "ruvel");
        for (std::string& s : storage_) {
            pointers_.push_back(s.data());
        }
        pointers_.push_back(nullptr);
    }

    int argc() const { return static_cast<int>(storage_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

struct ParseResult {
    int code;
    std::string out;
    std::string err;
    std::vector<std::string> input_files;
};

// Parses args (after the program name) into c, capturing what it prints.
inline ParseResult parse(Configuration& c, std::vector<std::string> args) {
    CommandLine line(std::move(args));
    ParseResult result;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    result.code = c.parse_from_command_line(line.argc(), line.argv(), result.input_files);
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

// The refusal of an option that was not declared, or not with that type.
inline std::string undefined(const std::string& name) {
    return "InvalidParameterError: Undefined option " + name;
}

// Runs f and returns the text of the InvalidParameterError it raises ("" if none).
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const InvalidParameterError& e) {
        return e.what();
    }
    return "";
}

}  // namespace ruvel::testing
