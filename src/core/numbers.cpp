/*
 * Implements exact integers and lowest-terms fractions on top of Boost.Multiprecision, including
 * parsing, printing, rounding, hashing and conversion to built-in types. Each object owns one
 * heap-allocated value; results are built as plain big numbers by the helpers below and then
 * handed to a new object by wrap_integer or wrap_rational. Text goes through parse_integer_text,
 * which rational parsing calls once for each side of the slash, and fractions built from two
 * integers go through normalised. A moved-from object holds a null pointer, which assignment,
 * stream extraction and destruction accept, while arithmetic, comparison and printing dereference
 * it and so need a value.
 */
#include "core/numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/rational.hpp>

#include "core/numbers_impl.h"

// The texts of every failure are fixed here rather than taken from Boost, whose
// own messages vary between releases; integer text is parsed here for the same
// reason.

namespace ruvel {

namespace {

namespace mp = boost::multiprecision;

constexpr const char* kBadDecimalDigit = "Unexpected character encountered in input.";
constexpr const char* kBadBaseDigit = "Unexpected content found while parsing character string.";
constexpr const char* kIntegerDivisionByZero = "Integer Division by zero.";
constexpr const char* kRationalDivisionByZero = "Divide by zero.";
constexpr const char* kZeroDenominator = "bad rational: zero denominator";
constexpr const char* kNegativeToUnsigned = "Attempt to assign a negative value to an unsigned type.";
constexpr const char* kNonFinite = "Cannot convert a non-finite number to an integer.";
constexpr const char* kNegativeInBase = "Base 8 or 16 printing of negative numbers is not supported.";

// Quotes the text it is given: the whole input when called from parse_rational_text, but just the
// fraction digits after their leading zeros when called from rational_from_string.
[[noreturn]] void throw_bad_rational_text(std::string_view text) {
    std::string msg = "Could not parse the string \"";
    msg.append(text);
    msg += "\" as a valid rational number.";
    throw std::runtime_error(msg);
}

// Texts end at an embedded NUL, as C strings do.
std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The result 99 for any other character lies above every base in use, so the caller's single test
// d >= base rejects both foreign characters and digits too large for the base, such as 8 in octal.
unsigned digit_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

// Integer text: optional leading "-", then "0x"/"0X" hexadecimal, "0..." octal
// or decimal digits. Digits are gathered in 64-bit chunks to keep long texts
// linear in the number of big multiplications.
big_int parse_integer_text(std::string_view text) {
    // The sign has to come off before the prefix is examined, so that "-0x1f" is seen as
    // hexadecimal. Text with no digits left after sign and prefix gives 0, which is how the empty
    // string is read.
    text = up_to_nul(text);
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (!text.empty() && text[0] == '0') {
        if (text.size() > 1 && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        } else {
            // A lone "0" also lands here: removing it leaves no digits, and the result stays 0.
            // With a longer text the zero selects base 8, so "010" is 8 and "09" is refused.
            base = 8;
            text.remove_prefix(1);
        }
    }
    // Invariant of the loop: the value read so far is result * scale + chunk, where scale is the
    // base raised to the number of digits in chunk, and chunk < scale.
    big_int result;
    std::uint64_t chunk = 0;
    std::uint64_t scale = 1;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        unsigned d = digit_value(c);
        if (d >= base) throw std::runtime_error(base == 10 ? kBadDecimalDigit : kBadBaseDigit);
        // Flushes the chunk before scale * base could exceed 64 bits. In decimal, scale may grow
        // to 10^19, so 19 digits are gathered for each big multiplication; in hexadecimal it stops
        // at 16^15. Because chunk stays below scale, chunk cannot overflow either.
        if (scale > kMax / base) {
            result *= scale;
            result += chunk;
            chunk = 0;
            scale = 1;
        }
        chunk = chunk * base + d;
        scale *= base;
    }
    // Adds the last, usually shorter, chunk. A flush is followed at once by another digit, so
    // scale is 1 here just when the text had no digits at all.
    if (scale > 1) {
        result *= scale;
        result += chunk;
    }
    if (negative) result.backend().negate();
    return result;
}

// n/d in lowest terms with a positive denominator.
big_rational normalised(const big_int& n, const big_int& d) {
    // Tested before the numerator, so that 0/0 fails as well instead of becoming 0.
    if (d.is_zero()) throw boost::bad_rational(kZeroDenominator);
    if (n.is_zero()) return big_rational(0);
    // Dividing both by the greatest common divisor and then moving the sign to the numerator gives
    // equal fractions one representation: 6/-4 has divisor 2, becomes 3/-2 and ends as -3/2. The
    // hashes and the test den != 1 when printing depend on this form.
    big_int g = mp::gcd(n, d);
    big_int num = n / g;
    big_int den = d / g;
    if (den.sign() < 0) {
        num.backend().negate();
        den.backend().negate();
    }
    return big_rational(num, den);
}

// The run of a rational text starting at `pos`: signs, digits, "x"/"X" and,
// once a hexadecimal marker has been seen, the letters a-f and A-F.
std::size_t rational_run_end(std::string_view text, std::size_t pos, bool& have_hex) {
    // This just finds where a number ends; parse_integer_text judges its content. "1-2" is
    // therefore one run and fails there on the second sign. The flag is passed by reference so
    // that a marker in the numerator also admits letters in the denominator's run, though the
    // denominator still needs its own "0x" to be read as hexadecimal.
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == 'x' || c == 'X') {
            have_hex = true;
        } else if (!(c == '+' || c == '-' || (c >= '0' && c <= '9') ||
                     (have_hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) {
            break;
        }
    }
    return pos;
}

// Rational text: a numerator run, optionally "/" and a denominator run.
big_rational parse_rational_text(std::string_view text) {
    // Empty text is accepted: the numerator run is empty, reads as 0, and the denominator keeps
    // its default of 1.
    text = up_to_nul(text);
    bool have_hex = false;
    std::size_t pos = rational_run_end(text, 0, have_hex);
    big_int num = parse_integer_text(text.substr(0, pos));
    big_int den = 1;
    if (pos < text.size() && text[pos] == '/') {
        std::size_t start = pos + 1;
        pos = rational_run_end(text, start, have_hex);
        // A missing denominator, as in "3/", reads as 0 and is then refused by normalised. A
        // negative one is allowed: "1/-2" becomes -1/2.
        den = parse_integer_text(text.substr(start, pos - start));
    }
    // Checked after both runs have been parsed, so a bad digit inside a run is reported by
    // parse_integer_text first, and this message covers text left over behind the runs, such as
    // the "z" in "3z".
    if (pos != text.size()) throw_bad_rational_text(text);
    return normalised(num, den);
}

// The lowest 64 bits of the magnitude.
std::uint64_t low64(const big_int& v) {
    // The sign is not looked at, so callers that care about it must test it themselves. Zero still
    // has one limb, which makes limb 0 readable for every value; a second 32-bit limb has to be
    // checked for.
    const auto& b = v.backend();
    if constexpr (sizeof(mp::limb_type) >= sizeof(std::uint64_t)) {
        return static_cast<std::uint64_t>(b.limbs()[0]);
    } else {
        std::uint64_t r = b.limbs()[0];
        if (b.size() > 1) r |= static_cast<std::uint64_t>(b.limbs()[1]) << 32;
        return r;
    }
}

// Clamps to the range of T. Both comparisons are made on the big number, so the final conversion
// is reached with a value that fits.
template <typename T>
T saturate(const big_int& v) {
    if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    return v.template convert_to<T>();
}

// Unlike saturate, this does not clamp large values: it keeps the low bits, so with a 64-bit
// unsigned long 2^64 + 5 gives 5. Negative values throw.
unsigned long to_unsigned(const big_int& v) {
    if (v.sign() < 0) throw std::range_error(kNegativeToUnsigned);
    return static_cast<unsigned long>(low64(v));
}

// Sums the 64-bit words of the magnitude, lowest first, each scaled by its
// position, then applies the sign.
template <typename R>
R integer_to_float(const big_int& v) {
    const auto& b = v.backend();
    constexpr unsigned kLimbBits = sizeof(mp::limb_type) * CHAR_BIT;
    static_assert(kLimbBits == 64 || kLimbBits == 32);
    constexpr unsigned kPerWord = 64 / kLimbBits;
    // Rounds up, so that with 32-bit limbs an odd count still gets a word for its top limb; the
    // lambda below leaves the absent upper half at 0.
    const unsigned words = (b.size() + kPerWord - 1) / kPerWord;
    auto word = [&](unsigned i) {
        std::uint64_t w = 0;
        for (unsigned j = 0; j < kPerWord; ++j) {
            unsigned limb = i * kPerWord + j;
            if (limb < b.size()) w |= static_cast<std::uint64_t>(b.limbs()[limb]) << (j * kLimbBits % 64);
        }
        return w;
    };
    // Word i stands for word(i) * 2^(64 i). For 2^64 + 3 the sum is 3 + 1 * 2^64.
    R result = static_cast<R>(word(0));
    for (unsigned i = 1; i < words; ++i)
        result += static_cast<R>(std::ldexp(static_cast<long double>(word(i)), static_cast<int>(64 * i)));
    return v.sign() < 0 ? -result : result;
}

// n/d (d > 0) rounded once to the nearest value of R, ties to even.
template <typename R>
R quotient_to_float(const big_int& n_signed, const big_int& d) {
    // Zero has no highest set bit, so it must leave before msb is called below.
    if (n_signed.is_zero()) return R(0);
    const bool negative = n_signed.sign() < 0;
    const big_int n = mp::abs(n_signed);
    constexpr long kDigits = std::numeric_limits<R>::digits;
    constexpr long kMinExp = std::numeric_limits<R>::min_exponent;  // smallest normal is 2^(kMinExp-1)
    constexpr long kMaxExp = std::numeric_limits<R>::max_exponent;
    auto sign = [negative](R r) { return negative ? -r : r; };

    // The difference of the highest bit positions places the quotient within a factor of four
    // without dividing. For 1/3 it is 0 - 1 = -1, and 1/3 lies in [1/4, 1). That is enough to
    // dismiss hopelessly large or small values cheaply and to choose the shift.
    const long bits = static_cast<long>(mp::msb(n)) - static_cast<long>(mp::msb(d));
    // The value lies in [2^(bits-1), 2^(bits+1)).
    if (bits - 1 >= kMaxExp) return sign(std::numeric_limits<R>::infinity());
    if (bits + 1 < kMinExp - kDigits - 1) return sign(R(0));  // below half the smallest subnormal

    // q = floor(n * 2^shift / d) has 62 or 63 bits; a non-zero remainder is
    // folded into the lowest bit so that one conversion rounds correctly.
    const long shift = 62 - bits;
    // Exactly one side is shifted, left in both cases, so no bits of n or d are lost. For 1/3 the
    // shift is 63 and q = floor(2^63 / 3), a 62-bit number.
    big_int q, r;
    if (shift >= 0)
        mp::divide_qr(big_int(n << static_cast<unsigned>(shift)), d, q, r);
    else
        mp::divide_qr(n, big_int(d << static_cast<unsigned>(-shift)), q, r);
    // q has at most 63 bits, so its low 64 bits are the whole of it.
    std::uint64_t qq = low64(q);
    // Without this bit a value slightly above the midpoint of two neighbours would look like an
    // exact tie and could be rounded down to the even one. R keeps far fewer than 62 bits, so the
    // lowest bit affects nothing but that decision.
    if (!r.is_zero()) qq |= 1;
    const long exponent = static_cast<long>(mp::msb(q)) - shift;  // value in [2^exponent, 2^(exponent+1))
    // For normal results the conversion to R is the one rounding step, and ldexp merely moves the
    // exponent. Should the rounding carry past the largest finite value, ldexp yields infinity.
    if (exponent >= kMinExp - 1)
        return sign(std::ldexp(static_cast<R>(qq), static_cast<int>(-shift)));

    // Subnormal: round to a multiple of the smallest subnormal 2^(kMinExp - kDigits).
    const unsigned sub_shift = static_cast<unsigned>(kDigits - kMinExp);
    // Starts again from the exact n and d, because a subnormal has fewer bits than R's full
    // precision: converting qq first and scaling afterwards would round twice. For double
    // sub_shift is 53 + 1021 = 1074, so q counts units of 2^-1074.
    mp::divide_qr(big_int(n << sub_shift), d, q, r);
    // Comparing twice the remainder with d tells whether the discarded part is below, at or above
    // one half; at exactly one half q goes up if it is odd, which makes it even.
    const int cmp = big_int(r * 2).compare(d);
    if (cmp > 0 || (cmp == 0 && mp::bit_test(q, 0))) ++q;
    // Even after the increment q is at most 2^(kDigits-1), which R represents exactly, so nothing
    // is rounded here. Reaching that bound simply gives the smallest normal value.
    return sign(std::ldexp(static_cast<R>(low64(q)), -static_cast<int>(sub_shift)));
}

// The text of one integer under the stream flags: base, showbase, showpos,
// uppercase.
std::string format_integer(const big_int& v, std::ios_base::fmtflags f) {
    // Octal is tested first and so wins if both base flags are set; with neither set the text is
    // decimal.
    unsigned base = 10;
    if ((f & std::ios_base::oct) == std::ios_base::oct)
        base = 8;
    else if ((f & std::ios_base::hex) == std::ios_base::hex)
        base = 16;
    if (base == 10) {
        std::string s = v.str();
        // The plus sign is added in base 10 alone, and zero gets one too.
        if (v.sign() >= 0 && (f & std::ios_base::showpos)) s.insert(s.begin(), '+');
        return s;
    }
    if (v.sign() < 0) throw std::runtime_error(kNegativeInBase);
    // Passes just the base flag to Boost, so that case and prefix are decided by the lines below.
    std::string s = v.str(0, base == 8 ? std::ios_base::oct : std::ios_base::hex);
    const bool upper = (f & std::ios_base::uppercase) != 0;
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (f & std::ios_base::showbase) s.insert(0, base == 8 ? "0" : (upper ? "0X" : "0x"));
    return s;
}

// Pads to the stream's width with its fill (after the text when left-adjusted,
// before it otherwise) and inserts; the width falls back to 0.
std::ostream& insert_padded(std::ostream& out, std::string s) {
    const std::streamsize width = out.width();
    if (width > static_cast<std::streamsize>(s.size())) {
        const std::size_t pad = static_cast<std::size_t>(width) - s.size();
        if ((out.flags() & std::ios_base::left) == std::ios_base::left)
            s.append(pad, out.fill());
        else
            s.insert(std::size_t{0}, pad, out.fill());
    }
    // The text is now at least as long as the width, so the string inserter adds no padding of its
    // own; it does reset the width.
    return out << s;
}

// Reads the longest run of `permitted` characters after the stream's
// whitespace skipping; an empty run sets failbit.
std::string read_run(std::istream& in, std::string_view permitted) {
    // The state bits are gathered and set once at the end, since setstate may throw when the
    // stream has exceptions enabled.
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::string result;
    const std::istream::sentry ok(in);
    if (ok) {
        using traits = std::istream::traits_type;
        // sgetc looks at the current character without taking it, and snextc steps on and looks at
        // the next. The character that ends the run therefore stays in the stream for the next
        // read.
        for (auto c = in.rdbuf()->sgetc();; c = in.rdbuf()->snextc()) {
            if (traits::eq_int_type(c, traits::eof())) {
                state |= std::ios_base::eofbit;
                break;
            }
            const char ch = traits::to_char_type(c);
            if (permitted.find(ch) == std::string_view::npos) break;
            result += ch;
        }
    }
    if (result.empty()) state |= std::ios_base::failbit;
    in.setstate(state);
    return result;
}

// Computes base^e by repeated squaring. The exponent is tested first, so 0^0 is 1; bases 0, 1 and
// -1 return early, which keeps a huge exponent from costing anything for them.
big_int power(const big_int& base, unsigned long e) {
    if (e == 0) return big_int(1);
    if (base.is_zero() || base == 1) return base;
    if (base == -1) return (e % 2) ? base : big_int(1);
    big_int result = 1;
    big_int b = base;
    while (true) {
        // Bit i of the exponent decides whether base^(2^i) is a factor: for e = 10, binary 1010,
        // the result is b^2 * b^8.
        if (e & 1) result *= b;
        e >>= 1;
        // Leaves before squaring again, as that last square would be the largest multiplication of
        // all and go unused.
        if (!e) break;
        b *= b;
    }
    return result;
}

big_int pow10(unsigned long k) { return power(big_int(10), k); }

// The new object takes ownership of the allocation and deletes it in its destructor.
integer wrap_integer(big_int v) { return integer(new integer::integer_impl(std::move(v))); }
rational wrap_rational(big_rational v) { return rational(new rational::rational_impl(std::move(v))); }

}  // namespace

// ---------------------------------------------------------------- integer

integer::integer() : impl_(new integer_impl()) {}
integer::integer(int v) : impl_(new integer_impl(big_int(v))) {}
integer::integer(long v) : impl_(new integer_impl(big_int(v))) {}
integer::integer(unsigned long v) : impl_(new integer_impl(big_int(v))) {}
integer::integer(const std::string& text) : impl_(new integer_impl(parse_integer_text(text))) {}
integer::integer(integer_impl* impl) : impl_(impl) {}
// Copies are deep: no two objects share a value, which is what lets the compound operators change
// theirs in place. The source must not be a moved-from object.
integer::integer(const integer& other) : impl_(new integer_impl(other.impl_->value)) {}
integer::integer(integer&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}

integer& integer::operator=(const integer& other) {
    if (this == &other) return *this;
    // After a move this object may be empty, in which case it needs a fresh allocation; otherwise
    // the existing one is reused.
    if (impl_)
        impl_->value = other.impl_->value;
    else
        impl_ = new integer_impl(other.impl_->value);
    return *this;
}

// Swapping neither allocates nor frees, so it can be noexcept. The other object ends up with this
// object's former value, or empty if this one was, and releases it in its own destructor.
integer& integer::operator=(integer&& other) noexcept {
    std::swap(impl_, other.impl_);
    return *this;
}

integer::~integer() { delete impl_; }

integer integer::operator-() const { return wrap_integer(-impl_->value); }
integer integer::operator+(const integer& o) const { return wrap_integer(impl_->value + o.impl_->value); }
integer integer::operator-(const integer& o) const { return wrap_integer(impl_->value - o.impl_->value); }
integer integer::operator*(const integer& o) const { return wrap_integer(impl_->value * o.impl_->value); }

// The zero test comes first so that the exception type and text are the ones fixed above. The
// quotient is truncated toward zero: -7 / 2 is -3.
integer integer::operator/(const integer& o) const {
    if (o.impl_->value.is_zero()) throw std::overflow_error(kIntegerDivisionByZero);
    return wrap_integer(impl_->value / o.impl_->value);
}

integer& integer::operator+=(const integer& o) {
    impl_->value += o.impl_->value;
    return *this;
}

integer& integer::operator-=(const integer& o) {
    impl_->value -= o.impl_->value;
    return *this;
}

integer& integer::operator*=(const integer& o) {
    impl_->value *= o.impl_->value;
    return *this;
}

integer& integer::operator/=(const integer& o) {
    if (o.impl_->value.is_zero()) throw std::overflow_error(kIntegerDivisionByZero);
    impl_->value /= o.impl_->value;
    return *this;
}

integer& integer::operator++() {
    ++impl_->value;
    return *this;
}

integer& integer::operator--() {
    --impl_->value;
    return *this;
}

// Returns a full copy of the old value, so the postfix forms cost an allocation that the prefix
// forms avoid.
integer integer::operator++(int) {
    integer before(*this);
    ++impl_->value;
    return before;
}

integer integer::operator--(int) {
    integer before(*this);
    --impl_->value;
    return before;
}

integer integer::pow(unsigned long e) const { return wrap_integer(power(impl_->value, e)); }

bool integer::operator<(const integer& o) const { return impl_->value < o.impl_->value; }
bool integer::operator>(const integer& o) const { return impl_->value > o.impl_->value; }
bool integer::operator<=(const integer& o) const { return impl_->value <= o.impl_->value; }
bool integer::operator>=(const integer& o) const { return impl_->value >= o.impl_->value; }
bool integer::operator==(const integer& o) const { return impl_->value == o.impl_->value; }
bool integer::operator!=(const integer& o) const { return impl_->value != o.impl_->value; }

// Values outside the range of int or long become the nearest limit, whereas the unsigned
// conversion throws on negatives and drops high bits.
integer::operator int() const { return saturate<int>(impl_->value); }
integer::operator long() const { return saturate<long>(impl_->value); }
integer::operator unsigned long() const { return to_unsigned(impl_->value); }
integer::operator double() const { return integer_to_float<double>(impl_->value); }
integer::operator float() const { return integer_to_float<float>(impl_->value); }

std::string integer::str() const { return impl_->value.str(); }

// The text is complete before the stream is touched, so when a negative value is refused in base 8
// or 16 nothing has been written.
std::ostream& operator<<(std::ostream& out, const integer& v) {
    return insert_padded(out, format_integer(v.impl_->value, out.flags()));
}

std::istream& operator>>(std::istream& in, integer& v) {
    const bool hex = (in.flags() & std::ios_base::hex) == std::ios_base::hex;
    const bool oct = (in.flags() & std::ios_base::oct) == std::ios_base::oct;
    std::string s = read_run(in, oct ? "+-01234567" : hex ? "+-xXabcdefABCDEF0123456789" : "+-0123456789");
    // read_run has already set failbit for an empty run; v keeps its former value.
    if (s.empty()) {
        if (!in.fail()) in.setstate(std::ios_base::failbit);
        return in;
    }
    // A run of signs alone gets its base prefix at the end.
    const std::size_t digits = std::min(s.find_first_not_of("+-"), s.size());
    // parse_integer_text picks the base from the text and knows nothing of the stream's flags, so
    // the prefix is put in behind the signs: "-ff" becomes "-0xff".
    if (hex && (s[0] != '0' || s.size() < 2 || s[1] != 'x')) s.insert(digits, "0x");
    // Likewise for octal: "17" becomes "017", which is 15.
    if (oct && s[0] != '0') s.insert(digits, "0");
    // Parsed into a local first, so that v is unchanged if the text is malformed. Such text throws
    // std::runtime_error instead of setting failbit.
    big_int value = parse_integer_text(s);
    if (v.impl_)
        v.impl_->value = std::move(value);
    else
        v.impl_ = new integer::integer_impl(std::move(value));
    return in;
}

// ---------------------------------------------------------------- rational

rational::rational() : impl_(new rational_impl()) {}
rational::rational(int v) : impl_(new rational_impl(big_rational(v))) {}
rational::rational(long v) : impl_(new rational_impl(big_rational(v))) {}
rational::rational(unsigned long v) : impl_(new rational_impl(big_rational(big_int(v)))) {}
rational::rational(const integer& v) : impl_(new rational_impl(big_rational(v.impl().value))) {}
// Goes through normalised because the arguments may share a factor or have a negative or zero
// denominator.
rational::rational(const integer& n, const integer& d)
    : impl_(new rational_impl(normalised(n.impl().value, d.impl().value))) {}

// Takes over the exact binary value of the double, so 0.1 does not become 1/10;
// rational_from_string gives that for "0.1".
rational::rational(double v) : impl_(nullptr) {
    if (!std::isfinite(v)) throw std::runtime_error(kNonFinite);
    // v = m * 2^e with 0.5 <= |m| < 1; m * 2^digits is an exact integer.
    int e = 0;
    const double m = std::frexp(v, &e);
    constexpr int kDigits = std::numeric_limits<double>::digits;
    // The magnitude is an integer below or at 2^53, so it fits the 64-bit conversion two lines
    // down. The sign is set aside meanwhile because that type is unsigned.
    const double scaled = std::ldexp(m, kDigits);
    const bool negative = scaled < 0;
    big_int num = static_cast<std::uint64_t>(negative ? -scaled : scaled);
    big_int den = 1;
    // v equals scaled * 2^s, so a positive s enlarges the numerator and a negative one the
    // denominator. For 0.75, e is 0 and s is -53: the fraction 0.75 * 2^53 / 2^53 reduces to 3/4.
    const int s = e - kDigits;
    if (s > 0) num <<= static_cast<unsigned>(s);
    if (s < 0) den <<= static_cast<unsigned>(-s);
    if (negative) num.backend().negate();
    impl_ = new rational_impl(normalised(num, den));
}

rational::rational(const std::string& text) : impl_(new rational_impl(parse_rational_text(text))) {}
// A null pointer is treated as empty text and so gives 0.
rational::rational(const char* text)
    : impl_(new rational_impl(parse_rational_text(text ? std::string_view(text) : std::string_view()))) {}
rational::rational(rational_impl* impl) : impl_(impl) {}
rational::rational(const rational& other) : impl_(new rational_impl(other.impl_->value)) {}
rational::rational(rational&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}

// Same rules as for integer: a deep copy that reuses this object's allocation when it has one and
// makes a new one after a move.
rational& rational::operator=(const rational& other) {
    if (this == &other) return *this;
    if (impl_)
        impl_->value = other.impl_->value;
    else
        impl_ = new rational_impl(other.impl_->value);
    return *this;
}

rational& rational::operator=(rational&& other) noexcept {
    std::swap(impl_, other.impl_);
    return *this;
}

rational::~rational() { delete impl_; }

// Returns a new integer, so changing it leaves the fraction alone. The sign is carried by the
// numerator; the denominator is positive.
integer rational::numerator() const { return wrap_integer(mp::numerator(impl_->value)); }
integer rational::denominator() const { return wrap_integer(mp::denominator(impl_->value)); }

rational rational::operator-() const { return wrap_rational(big_rational(-impl_->value)); }
rational rational::operator+(const rational& o) const { return wrap_rational(big_rational(impl_->value + o.impl_->value)); }
rational rational::operator-(const rational& o) const { return wrap_rational(big_rational(impl_->value - o.impl_->value)); }
rational rational::operator*(const rational& o) const { return wrap_rational(big_rational(impl_->value * o.impl_->value)); }

rational rational::operator/(const rational& o) const {
    // Tested here for the same reason as in integer division, with its own message.
    if (o.impl_->value.is_zero()) throw std::overflow_error(kRationalDivisionByZero);
    return wrap_rational(big_rational(impl_->value / o.impl_->value));
}

rational& rational::operator+=(const rational& o) {
    impl_->value += o.impl_->value;
    return *this;
}

rational& rational::operator-=(const rational& o) {
    impl_->value -= o.impl_->value;
    return *this;
}

rational& rational::operator*=(const rational& o) {
    impl_->value *= o.impl_->value;
    return *this;
}

rational& rational::operator/=(const rational& o) {
    if (o.impl_->value.is_zero()) throw std::overflow_error(kRationalDivisionByZero);
    impl_->value /= o.impl_->value;
    return *this;
}

// Steps by a whole 1, not by one unit of the numerator: 1/2 becomes 3/2.
rational& rational::operator++() {
    impl_->value += 1;
    return *this;
}

rational& rational::operator--() {
    impl_->value -= 1;
    return *this;
}

rational rational::operator++(int) {
    rational before(*this);
    impl_->value += 1;
    return before;
}

rational rational::operator--(int) {
    rational before(*this);
    impl_->value -= 1;
    return before;
}

bool rational::operator<(const rational& o) const { return impl_->value < o.impl_->value; }
bool rational::operator>(const rational& o) const { return impl_->value > o.impl_->value; }
bool rational::operator<=(const rational& o) const { return impl_->value <= o.impl_->value; }
bool rational::operator>=(const rational& o) const { return impl_->value >= o.impl_->value; }
bool rational::operator==(const rational& o) const { return impl_->value == o.impl_->value; }
bool rational::operator!=(const rational& o) const { return impl_->value != o.impl_->value; }

namespace {
// The value truncated toward zero.
big_int truncated(const big_rational& v) { return big_int(mp::numerator(v) / mp::denominator(v)); }
}  // namespace

// The fraction is dropped before the range is applied: -7/2 gives -3.
rational::operator int() const { return saturate<int>(truncated(impl_->value)); }
rational::operator long() const { return saturate<long>(truncated(impl_->value)); }
// Truncation comes before the sign test, so -1/2 gives 0 while -3/2 gives -1 and throws.
rational::operator unsigned long() const { return to_unsigned(truncated(impl_->value)); }

// Rounds the exact quotient once. Converting numerator and denominator separately and dividing
// would round up to three times, and would fail for parts too large for a double even when their
// ratio is moderate.
rational::operator double() const {
    return quotient_to_float<double>(mp::numerator(impl_->value), mp::denominator(impl_->value));
}

rational::operator float() const {
    return quotient_to_float<float>(mp::numerator(impl_->value), mp::denominator(impl_->value));
}

std::string rational::str() const {
    std::string s = mp::numerator(impl_->value).str();
    const big_int den = mp::denominator(impl_->value);
    if (den != 1) {
        s += '/';
        s += den.str();
    }
    return s;
}

// Both parts are formatted under the same flags, so 1/2 prints as "+1/+2" with showpos. The
// finished text is padded as one unit, which keeps the width from applying to the numerator alone.
std::ostream& operator<<(std::ostream& out, const rational& v) {
    const std::ios_base::fmtflags f = out.flags();
    std::string s = format_integer(mp::numerator(v.impl_->value), f);
    const big_int den = mp::denominator(v.impl_->value);
    if (den != 1) {
        s += '/';
        s += format_integer(den, f);
    }
    return insert_padded(out, std::move(s));
}

std::istream& operator>>(std::istream& in, rational& v) {
    std::string word;
    in >> word;
    // Nothing could be read, so v stays as it was and the stream is left in a failed state.
    if (word.empty()) {
        if (!(in.rdstate() & (std::ios_base::failbit | std::ios_base::badbit))) in.setstate(std::ios_base::failbit);
        return in;
    }
    // The whole whitespace-delimited word must be a fraction: "1/2," throws, where reading an
    // integer would stop at the comma and leave it in the stream. Parsing precedes the assignment,
    // so a throw leaves v unchanged.
    big_rational value = parse_rational_text(word);
    if (v.impl_)
        v.impl_->value = std::move(value);
    else
        v.impl_ = new rational::rational_impl(std::move(value));
    return in;
}

// ---------------------------------------------------------------- free functions

rational rational_from_string(const std::string& input) {
    const std::string_view text = up_to_nul(input);
    const std::size_t point = text.find('.');
    // Without a point the prefix rules of parse_integer_text apply, so "0x10" is 16. A point at
    // the very end is sent the same way and refused there, because the run stops at it.
    if (point == std::string_view::npos || point + 1 == text.size()) return wrap_rational(parse_rational_text(text));

    // The integer part is decimal whatever its leading zeros (-010.5 is
    // -21/2): the sign and the zeros are taken off before its digits are read.
    // A leading minus sign belongs to the whole literal: -1.5 is -3/2, -0.5 is -1/2.
    std::string_view whole_text = text.substr(0, point);
    const bool negative = !whole_text.empty() && whole_text[0] == '-';
    if (negative) whole_text.remove_prefix(1);
    // A remaining leading zero would make parse_integer_text read octal. If the part is nothing
    // but zeros, the search finds no other character and min turns that into removing all of it.
    whole_text.remove_prefix(std::min(whole_text.find_first_not_of('0'), whole_text.size()));
    // Refuses a second sign, a slash or a hexadecimal marker before the point: "0x1.5" has been
    // cut to "x1" by now. An empty part passes and counts as 0, so ".5" is 1/2.
    if (whole_text.find_first_not_of("0123456789") != std::string_view::npos)
        throw std::runtime_error(kBadDecimalDigit);
    big_rational value = whole_text.empty() ? big_int(0) : parse_integer_text(whole_text);

    const std::string_view fraction = text.substr(point + 1);
    // Leading zeros are skipped here too, again to avoid an octal reading; if there is nothing
    // else, as in "3.0", the value is just the integer part.
    const std::size_t first_digit = fraction.find_first_not_of('0');
    if (first_digit == std::string_view::npos) return wrap_rational(negative ? big_rational(-value) : std::move(value));
    const std::string_view digits = fraction.substr(first_digit);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) throw_bad_rational_text(digits);

    // The power of ten uses the length of the fraction with its zeros, which restores their
    // weight: "0.05" has digits "5" and length 2, giving 5/100 = 1/20.
    value += normalised(parse_integer_text(digits), pow10(fraction.size()));
    // The sign is applied last, since the fraction was added to the magnitude: "-1.5" is -(1 +
    // 1/2), not -1 + 1/2.
    return wrap_rational(negative ? big_rational(-value) : std::move(value));
}

rational round(const rational& x, unsigned long k) {
    const big_int p = pow10(k);
    const big_rational& v = x.impl().value;
    const big_int d = mp::denominator(v);
    big_int lo, r;
    // Division truncates toward zero, so a negative x leaves a negative remainder that the next
    // step corrects. For x = -5/4 and k = 1 it divides -50 by 4, giving -12 and -2; the floor is
    // -13 with remainder 2, a tie, so lo returns to -12 and the result is -6/5.
    mp::divide_qr(big_int(mp::numerator(v) * p), d, lo, r);
    // Make lo the floor of y = x * p and 0 <= r < d its remainder.
    if (r.sign() < 0) {
        --lo;
        r += d;
    }
    // Keep lo only when it is strictly nearer; a tie goes up.
    if (!r.is_zero() && !(d - r > r)) ++lo;
    return wrap_rational(normalised(lo, p));
}

namespace {

// The e with 5^e = v, or -1 when v is no power of 5. The exponent is
// estimated from the bit length, so that a long denominator costs a few
// multiplications rather than one division per factor.
long power_of_five_exponent(const big_int& v) {
    // Also keeps zero away from msb, which needs a set bit.
    if (v < 1) return -1;
    // log2(5) is 2.32192...: dividing the bit length by a little more never
    // overshoots the exponent, and falls short of it by a few steps at most.
    unsigned long e = static_cast<unsigned long>(mp::msb(v)) * 1000000UL / 2321929UL;
    // For v = 125 the highest bit is 6, so the estimate is 2 and p starts at 25; one step reaches
    // 125 and e = 3. For v = 1 the estimate is 0 and already exact.
    big_int p = power(big_int(5), e);
    for (; p < v; ++e) p *= 5;
    // The loop stops at the first power not below v, so a mismatch proves that v lies between two
    // powers.
    return p == v ? static_cast<long>(e) : -1;
}

}  // namespace

std::string finite_decimal_text(const rational& x) {
    const big_rational& v = x.impl().value;
    const big_int d = mp::denominator(v);
    // A fraction in lowest terms has a finite decimal expansion exactly when its denominator has
    // no prime factors but 2 and 5. The lowest set bit gives the number of twos, and shifting them
    // out leaves an odd number that must be a power of 5.
    const unsigned long twos = static_cast<unsigned long>(mp::lsb(d));
    const long fives = power_of_five_exponent(big_int(d >> twos));
    if (fives < 0) return {};
    // d = 2^twos 5^fives: the value has max(twos, fives) decimal digits, at least one.
    const unsigned long digits = std::max<unsigned long>({twos, static_cast<unsigned long>(fives), 1});
    // Forms the value times 10^digits without a division, by supplying the factors the denominator
    // lacks. For 1/50, twos is 1, fives is 2 and digits is 2, so scaled is 1 * 2 * 1 = 2.
    const big_int scaled = mp::numerator(v) * power(big_int(2), digits - twos) *
                           power(big_int(5), digits - static_cast<unsigned long>(fives));
    // Works on the magnitude so that a minus sign is not counted in the length; it is put back at
    // the end.
    std::string text = big_int(mp::abs(scaled)).str();
    // Pads until at least one digit stands before the point: the "2" of 1/50 becomes "002" and
    // then "0.02".
    if (text.size() <= digits) text.insert(0, digits + 1 - text.size(), '0');
    text.insert(text.size() - digits, ".");
    if (scaled.sign() < 0) text.insert(0, "-");
    return text;
}

namespace {

// Mixes the sign and every limb of the magnitude.
std::uint64_t digits_hash(const big_int& v, std::uint64_t seed) {
    // Relies on equal values having equal limbs, which the reduced form of a fraction ensures for
    // its two parts.
    const auto& b = v.backend();
    std::uint64_t h = seed ^ (v.sign() < 0 ? 0x5bd1e995ULL : 0);
    for (unsigned i = 0; i < b.size(); ++i) {
        h = (h ^ static_cast<std::uint64_t>(b.limbs()[i])) * 0x9e3779b97f4a7c15ULL;
        // Multiplication carries differences toward the high bits only; this folds them back into
        // the low ones, so the next limb meets a well-mixed state.
        h ^= h >> 29;
    }
    return h;
}

}  // namespace

std::size_t IntegerValueHash::operator()(const integer& v) const noexcept {
    return static_cast<std::size_t>(digits_hash(v.impl().value, 0));
}

std::size_t RationalValueHash::operator()(const rational& v) const noexcept {
    const auto& q = v.impl().value.backend().data();
    // The numerator's hash is the seed for the denominator's, which makes the order count: 2/3 and
    // 3/2 are mixed differently.
    return static_cast<std::size_t>(digits_hash(q.denominator(), digits_hash(q.numerator(), 0)));
}

}  // namespace ruvel

// Uses the low 64 bits of the magnitude, so n and -n collide, as do values of equal sign that
// differ by a multiple of 2^64.
std::size_t std::hash<ruvel::integer>::operator()(const ruvel::integer& v) const {
    return static_cast<std::size_t>(ruvel::low64(v.impl().value));
}

// A whole number hashes to the same value here as it does as an integer.
std::size_t std::hash<ruvel::rational>::operator()(const ruvel::rational& v) const {
    return static_cast<std::size_t>(ruvel::low64(ruvel::truncated(v.impl().value)));
}
