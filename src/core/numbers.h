// Exact numbers: an arbitrary-precision integer and a normalised fraction.
// The digits live in Boost.Multiprecision objects behind a pointer, so that
// this header stays light for the many files that include it (core/numbers_impl.h
// exposes them to the few .cpp files that need the digits).
//
// Failures are standard exceptions: std::overflow_error for a division by zero,
// std::domain_error for a zero denominator, std::runtime_error for malformed
// text, a non-finite double or a negative value written in base 8 or 16, and
// std::range_error for a negative value converted to unsigned long.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace ruvel {

class integer {
public:
    class integer_impl;

    integer();
    integer(int v);
    integer(long v);
    integer(unsigned long v);
    explicit integer(const std::string& text);
    explicit integer(integer_impl* impl);  // adopts impl
    integer(const integer& other);
    // Takes over the value without allocating; `other` is left empty and may
    // only be assigned to or destroyed.
    integer(integer&& other) noexcept;
    integer& operator=(const integer& other);
    integer& operator=(integer&& other) noexcept;
    ~integer();

    integer operator-() const;
    integer operator+(const integer& o) const;
    integer operator-(const integer& o) const;
    integer operator*(const integer& o) const;
    integer operator/(const integer& o) const;
    integer& operator+=(const integer& o);
    integer& operator-=(const integer& o);
    integer& operator*=(const integer& o);
    integer& operator/=(const integer& o);
    integer& operator++();
    integer& operator--();
    integer operator++(int);
    integer operator--(int);

    integer pow(unsigned long e) const;

    bool operator<(const integer& o) const;
    bool operator>(const integer& o) const;
    bool operator<=(const integer& o) const;
    bool operator>=(const integer& o) const;
    bool operator==(const integer& o) const;
    bool operator!=(const integer& o) const;

    explicit operator int() const;
    explicit operator long() const;
    explicit operator unsigned long() const;
    explicit operator double() const;
    explicit operator float() const;

    std::string str() const;

    const integer_impl& impl() const { return *impl_; }

    friend std::ostream& operator<<(std::ostream& out, const integer& v);
    friend std::istream& operator>>(std::istream& in, integer& v);

private:
    integer_impl* impl_;
};

class rational {
public:
    class rational_impl;

    rational();
    rational(int v);
    rational(long v);
    rational(unsigned long v);
    rational(const integer& v);
    rational(const integer& n, const integer& d);
    explicit rational(double v);
    explicit rational(const std::string& text);
    explicit rational(const char* text);
    explicit rational(rational_impl* impl);  // adopts impl
    rational(const rational& other);
    // As for integer: `other` is left empty (assign to it or destroy it).
    rational(rational&& other) noexcept;
    rational& operator=(const rational& other);
    rational& operator=(rational&& other) noexcept;
    ~rational();

    integer numerator() const;
    integer denominator() const;

    rational operator-() const;
    rational operator+(const rational& o) const;
    rational operator-(const rational& o) const;
    rational operator*(const rational& o) const;
    rational operator/(const rational& o) const;
    rational& operator+=(const rational& o);
    rational& operator-=(const rational& o);
    rational& operator*=(const rational& o);
    rational& operator/=(const rational& o);
    rational& operator++();
    rational& operator--();
    rational operator++(int);
    rational operator--(int);

    bool operator<(const rational& o) const;
    bool operator>(const rational& o) const;
    bool operator<=(const rational& o) const;
    bool operator>=(const rational& o) const;
    bool operator==(const rational& o) const;
    bool operator!=(const rational& o) const;

    explicit operator int() const;
    explicit operator long() const;
    explicit operator unsigned long() const;
    explicit operator double() const;
    explicit operator float() const;

    std::string str() const;

    const rational_impl& impl() const { return *impl_; }

    friend std::ostream& operator<<(std::ostream& out, const rational& v);
    friend std::istream& operator>>(std::istream& in, rational& v);

private:
    rational_impl* impl_;
};

// The exact value of a decimal literal such as "0.01"; a leading minus sign
// applies to the whole literal ("-1.5" is -3/2). Text without a point is read
// as rational text ("3/4").
rational rational_from_string(const std::string& text);

// x rounded to k decimal digits; a value exactly halfway goes toward +infinity.
rational round(const rational& x, unsigned long k);

// The decimal text of x when its expansion ends, with at least one digit
// after the point ("0.02", "-2.5", "3.0"): rational_from_string reads it
// back to x. Empty for any other value (1/3).
std::string finite_decimal_text(const rational& x);

// Hashes of the whole value: sign and every digit, of the numerator and the
// denominator. The std::hash specialisations below keep their published
// values (the integer part only, so every fraction in (-1, 1) hashes to 0);
// tables that intern many numbers hash with these instead.
struct IntegerValueHash {
    std::size_t operator()(const integer& v) const noexcept;
};
struct RationalValueHash {
    std::size_t operator()(const rational& v) const noexcept;
};

}  // namespace ruvel

template <>
struct std::hash<ruvel::integer> {
    std::size_t operator()(const ruvel::integer& v) const;
};

template <>
struct std::hash<ruvel::rational> {
    std::size_t operator()(const ruvel::rational& v) const;
};
