// The error family of the library. An error's text is its class name, ": ",
// the message and every value appended with << at the throw site.
#pragma once

#include <exception>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace ruvel {

class RuvelError : public std::exception {
public:
    RuvelError(const RuvelError& other);
    ~RuvelError() override = default;

    const char* what() const noexcept override;
    const std::string& message() const;
    // The text after the class name and ": ", for an error that re-words
    // another one of its class (naming a file or an action the other lacks).
    std::string detail() const;

    // Appends a value to the text, with no separator.
    template <typename T>
    void append(const T& value) { message_ << value; }

    // Appends " (" + `place` + ")" when a place is given: where, why or what
    // to run first, after the fixed words that callers and users match on.
    void add_place(const std::string& place);

    // Puts `prefix` before the text after the class name and ": ", as a
    // reader names the file an error of its text is in ("problem.anml: ").
    void prefix_detail(const std::string& prefix);

protected:
    RuvelError(const std::string& class_name, const std::string& message);

private:
    std::ostringstream message_;
    std::string class_name_;
    mutable std::string what_cache_;
};

// `err << a << b` appends to the error and yields the same error object, so
// that `throw InternalError("x: ") << y;` throws the whole text.
template <typename E, typename T,
          typename = std::enable_if_t<std::is_base_of_v<RuvelError, std::remove_reference_t<E>>>>
E&& operator<<(E&& err, const T& value) {
    err.append(value);
    return std::forward<E>(err);
}

#define RUVEL_DECLARE_ERROR(Name)                                              \
    class Name : public RuvelError {                                           \
    public:                                                                    \
        explicit Name(const std::string& message) : RuvelError(#Name, message) {} \
    };

RUVEL_DECLARE_ERROR(InvalidParameterError)
RUVEL_DECLARE_ERROR(InternalError)
RUVEL_DECLARE_ERROR(RedefinitionError)
RUVEL_DECLARE_ERROR(TypeCheckingError)
RUVEL_DECLARE_ERROR(OutOfBoundsValue)
RUVEL_DECLARE_ERROR(TemporalNetworkIsUnsat)
RUVEL_DECLARE_ERROR(ParserError)
RUVEL_DECLARE_ERROR(UnresolvedSymbolError)
RUVEL_DECLARE_ERROR(GroundingFailedError)
RUVEL_DECLARE_ERROR(UndefinedConstantError)
RUVEL_DECLARE_ERROR(SmtSolverError)
RUVEL_DECLARE_ERROR(LtlEncoderError)
// A long call stopped because the host's interruption check asked it to
// (core/interruption.h).
RUVEL_DECLARE_ERROR(CallInterrupted)

#undef RUVEL_DECLARE_ERROR

// An error of class E whose text is `words`, then the place as add_place
// writes it. Fixed words that callers and users match on stay first and
// whole; where, why and what to run first follow them, never replace them.
template <typename E>
E error_with_place(const std::string& words, const std::string& place) {
    E error(words);
    error.add_place(place);
    return error;
}

}  // namespace ruvel
