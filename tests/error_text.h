// The what() text of the exception a call raises, for tests that compare
// messages.
#pragma once

#include <exception>
#include <string>

namespace ruvel::testing {

// Runs `f` and returns the what() text of the exception it raises, or
// "no error".
template <typename F>
std::string error_text(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace ruvel::testing
