/*
 * Keeps an error's text in a stream, so that values can be appended after construction, and
 * renders it to a string when asked.
 */
#include "core/errors.h"

namespace ruvel {

RuvelError::RuvelError(const std::string& class_name, const std::string& message)
    : class_name_(class_name) {
    message_ << class_name_ << ": " << message;
}

RuvelError::RuvelError(const RuvelError& other)
    : std::exception(other), class_name_(other.class_name_) {
    // A string stream cannot be copied, so the finished text is written into a new one.
    message_ << other.message();
}

const std::string& RuvelError::message() const {
    what_cache_ = message_.str();
    return what_cache_;
}

// The 2 skips the ": " after the class name.
std::string RuvelError::detail() const { return message().substr(class_name_.size() + 2); }

void RuvelError::add_place(const std::string& place) {
    if (!place.empty()) message_ << " (" << place << ")";
}

void RuvelError::prefix_detail(const std::string& prefix) {
    const std::string rest = detail();
    message_.str("");
    message_ << class_name_ << ": " << prefix << rest;
}

const char* RuvelError::what() const noexcept {
    // Rendering may allocate and throw, which a noexcept function must not let out.
    try {
        return message().c_str();
    } catch (...) {
        return "RuvelError";
    }
}

}  // namespace ruvel
