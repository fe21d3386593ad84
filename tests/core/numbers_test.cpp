/*
 * Checks the exact behaviour of the integer and rational types: reading text, arithmetic,
 * conversions to and from built-in types, rounding, hashing and stream input and output. Many
 * tests run a table of cases through one loop and stream the input into the failure message, so a
 * failing row names itself. Expected errors go through THROWN, which turns an exception into one
 * string of class and message to compare with the constants at the top. Values are built by small
 * helpers, from two longs or from a power of two, the latter reaching past the machine word. The
 * tests share nothing that changes, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/numbers.h"

namespace {

using ruvel::integer;
using ruvel::rational;
using ruvel::IntegerValueHash;
using ruvel::RationalValueHash;

// The expected messages are compared character by character, so a change of wording or punctuation
// in the library must be repeated here.
const std::string kDecimal = "Unexpected character encountered in input.";
const std::string kBaseDigit = "Unexpected content found while parsing character string.";
const std::string kZeroDen = "bad rational: zero denominator";
const std::string kNegUnsigned = "Attempt to assign a negative value to an unsigned type.";
const std::string kNegInBase = "Base 8 or 16 printing of negative numbers is not supported.";

// The quoted part need not be the whole input: for "1.5e3" the decimal reader quotes just "5e3",
// so the caller passes the fragment it expects.
std::string bad_parse(const std::string& quoted) {
    return "Could not parse the string \"" + quoted + "\" as a valid rational number.";
}

// Runs f and describes what it threw: "E: text" when it threw an E, something
// else otherwise, so that a table can compare class and text in one go.
template <typename E>
std::string thrown(const std::function<void()>& f, const char* tag) {
    // Handlers are tried in order, so the one for E has to stand before the one for
    // std::exception, which would otherwise catch E as well. A class derived from E also lands in
    // the first handler and is reported under the tag of E, not under its own name.
    try {
        f();
    } catch (const E& e) {
        return std::string(tag) + ": " + e.what();
    } catch (const std::exception& e) {
        // This prefix can't equal an expected text, and RationalText.ErrorsNameTheirCause looks
        // for it to decide on a second try.
        return std::string("other exception: ") + e.what();
    }
    return "no exception";
}

// #E gives the tag its spelling, so the tables must write the class the same way, as in
// "std::domain_error". The lambda captures by reference: an expression such as x /= integer(0)
// acts on the test's own x, which can be inspected afterwards.
#define THROWN(E, expr) thrown<E>([&] { (void)(expr); }, #E)

// Goes through the two-integer constructor, so the pair is reduced and its sign moved to the
// numerator: q(6, -4) holds -3/2. A zero d throws.
rational q(long n, long d) { return rational(integer(n), integer(d)); }
integer two_pow(unsigned long e) { return integer(2).pow(e); }

// ------------------------------------------------------------ integer text

TEST(IntegerText, ReadsDecimalOctalAndHexadecimal) {
    struct Case { std::string text; std::string value; };
    // The prefix picks the base: "017" is 1*8 + 7 = 15, and "0x1F" is 16 + 15 = 31. A sign or
    // prefix with no digits after it reads as zero, and "-0" loses its sign. The long hexadecimal
    // and octal rows are 2^96 - 1 and 2^81 - 1, past one machine word. The last row gives its
    // length so that the zero byte is part of the string; reading stops there.
    const std::vector<Case> cases = {
        {"", "0"},
        {"-", "0"},
        {"0", "0"},
        {"-0", "0"},
        {"00", "0"},
        {"17", "17"},
        {"-17", "-17"},
        {"017", "15"},
        {"-017", "-15"},
        {"0x1F", "31"},
        {"0X1f", "31"},
        {"-0x10", "-16"},
        {"0x", "0"},
        {"0x000ff", "255"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-98765432109876543210987654321098765432", "-98765432109876543210987654321098765432"},
        {"0xffffffffffffffffffffffff", "79228162514264337593543950335"},
        {"0777777777777777777777777777", "2417851639229258349412351"},
        {std::string("12\0ab", 5), "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(integer(c.text).str(), c.value) << "text: " << c.text;
}

TEST(IntegerText, BadDigitsRaiseTheMessageOfTheirBase) {
    struct Case { std::string text; std::string message; };
    // The message follows the base chosen by the prefix, not the bad character: "08" is octal
    // because of its leading 0, so the 8 is a bad base digit, while "12a" is decimal. A plus sign,
    // blanks and a second sign are refused, and so is a sign after the prefix, as in "0x-1".
    const std::vector<Case> cases = {
        {"08", kBaseDigit},    {"0789", kBaseDigit}, {"0x1g", kBaseDigit}, {"0x-1", kBaseDigit},
        {"+5", kDecimal},      {" 5", kDecimal},     {"5 ", kDecimal},     {"1.5", kDecimal},
        {"12a", kDecimal},     {"--5", kDecimal},    {"1-", kDecimal},     {"x1", kDecimal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THROWN(std::runtime_error, integer(c.text)), "std::runtime_error: " + c.message)
            << "text: " << c.text;
}

// ------------------------------------------------------------ rational text

TEST(RationalText, ReadsNormalisedFractions) {
    struct Case { std::string text; std::string value; };
    // Numerator and denominator are read separately by the integer rules, prefix included: "010/2"
    // is 8/2 = 4 and "0x1/0xa" is 1/10. An empty numerator counts as zero, and zero over -5 comes
    // out as plain "0".
    const std::vector<Case> cases = {
        {"6/4", "3/2"},   {"-6/4", "-3/2"},   {"6/-4", "-3/2"},   {"-6/-4", "3/2"},
        {"", "0"},        {"/4", "0"},        {"0/-5", "0"},      {"7", "7"},
        {"010/2", "4"},   {"0x10/0x4", "4"},  {"0x1/0xa", "1/10"}, {"-3/4", "-3/4"},
        {"123456789012345678901234567890/10", "12345678901234567890123456789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rational(c.text).str(), c.value) << "text: " << c.text;
        // The same text through the const char* constructor has to give the same value.
        EXPECT_EQ(rational(c.text.c_str()).str(), c.value) << "text: " << c.text;
    }
}

TEST(RationalText, ErrorsNameTheirCause) {
    struct Case { std::string text; std::string error; };
    // An empty denominator reads as zero, so "3/" fails like "1/0". Some malformed texts are
    // refused as a whole and quoted in full; others, such as "+1" or "1/08", fail while one of the
    // two integers is read and carry the integer message. In "0x1/a" the prefix of the numerator
    // does not extend to the denominator, which is read as decimal.
    const std::vector<Case> cases = {
        {"3/", "std::domain_error: " + kZeroDen},
        {"1/0", "std::domain_error: " + kZeroDen},
        {"3.5", "std::runtime_error: " + bad_parse("3.5")},
        {"1/2/3", "std::runtime_error: " + bad_parse("1/2/3")},
        {"abc", "std::runtime_error: " + bad_parse("abc")},
        {"1 /2", "std::runtime_error: " + bad_parse("1 /2")},
        {"+1", "std::runtime_error: " + kDecimal},
        {"1/08", "std::runtime_error: " + kBaseDigit},
        {"1-2", "std::runtime_error: " + kDecimal},
        {"0x1/a", "std::runtime_error: " + kDecimal},
    };
    for (const auto& c : cases) {
        std::string got = THROWN(std::domain_error, rational(c.text));
        // A std::domain_error is a logic_error, not a runtime_error, so one class can't stand in
        // for both. The parse is repeated under the other class when the first try met a different
        // exception; "no exception" is left as it is and fails the comparison.
        if (got.rfind("other exception", 0) == 0) got = THROWN(std::runtime_error, rational(c.text));
        EXPECT_EQ(got, c.error) << "text: " << c.text;
    }
}

TEST(RationalText, ZeroDenominatorIsADomainError) {
    EXPECT_THROW(rational(integer(1), integer(0)), std::domain_error);
    EXPECT_EQ(THROWN(std::domain_error, rational(integer(1), integer(0))), "std::domain_error: " + kZeroDen);
    EXPECT_THROW(rational("3/"), std::domain_error);
}

// ------------------------------------------------------------ rational_from_string

TEST(RationalFromString, ReadsDecimalLiteralsExactly) {
    struct Case { std::string text; rational value; };
    // A point changes how leading zeros are read: "010" is octal 8, but "010.5" is decimal 10 +
    // 1/2 = 21/2, and "08.5" is valid. Zeros right after the point keep their weight, so "0.05" is
    // 5/100 = 1/20, while trailing zeros vanish in the reduction.
    const std::vector<Case> cases = {
        {"3", 3},           {"3/4", q(3, 4)},      {"010", 8},          {"010.5", q(21, 2)},
        {"0.1", q(1, 10)},  {"2.000", 2},          {".25", q(1, 4)},    {"0.01", q(1, 100)},
        {"0.05", q(1, 20)}, {"12.500", q(25, 2)},  {".5", q(1, 2)},     {"0.08", q(2, 25)},
        {"007.5", q(15, 2)}, {"08.5", q(17, 2)},   {"", 0},             {"0.000", 0},
        {"123456789.000000001", q(123456789000000001L, 1000000000L)},
    };
    for (const auto& c : cases) EXPECT_EQ(ruvel::rational_from_string(c.text), c.value) << "text: " << c.text;
}

TEST(RationalFromString, AppliesSignToFraction) {
    struct Case { std::string text; rational value; };
    // The fraction must take the sign too: "-1.5" is -(1 + 1/2) = -3/2, not -1 + 1/2. For "-0.5"
    // and "-.5" the integer part is zero and can't carry a sign, so the minus has to come from the
    // text.
    const std::vector<Case> cases = {
        {"-1.5", q(-3, 2)}, {"-0.5", q(-1, 2)}, {"-.5", q(-1, 2)},  {"-12.25", q(-49, 4)},
        {"-2.0", -2},       {"-0.0", 0},        {"-1", -1},         {"-3/4", q(-3, 4)},
        {"-007.5", q(-15, 2)}, {"-010.5", q(-21, 2)}, {"-08.5", q(-17, 2)}, {"-09.0", -9},
        {"-00.25", q(-1, 4)},
    };
    for (const auto& c : cases) EXPECT_EQ(ruvel::rational_from_string(c.text), c.value) << "text: " << c.text;
}

TEST(RationalFromString, RejectsMalformedLiterals) {
    struct Case { std::string text; std::string message; };
    // When the digits after the point are bad, the message quotes that part without its leading
    // zeros: "1.005e3" reports "5e3" and "1.0x1" reports "x1". "5." and "." are quoted whole. A
    // bad part before the point gives the decimal integer message, even for "-0x1.5", since a
    // prefix has no meaning in front of a point.
    const std::vector<Case> cases = {
        {"5.", bad_parse("5.")},        {".", bad_parse(".")},          {"1.5e3", bad_parse("5e3")},
        {"1.005e3", bad_parse("5e3")},  {"1.2.3", bad_parse("2.3")},    {"1.-5", bad_parse("-5")},
        {"1.5/2", bad_parse("5/2")},    {"1.0x1", bad_parse("x1")},     {"1.5 ", bad_parse("5 ")},
        {"1a.5", kDecimal},             {"+1.5", kDecimal},             {"--1.5", kDecimal},
        {"abc", bad_parse("abc")},      {"-0x1.5", kDecimal},           {"0-1.5", kDecimal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(THROWN(std::runtime_error, ruvel::rational_from_string(c.text)), "std::runtime_error: " + c.message)
            << "text: " << c.text;
}

TEST(RationalFromString, DiffersFromTheExactDouble) {
    EXPECT_EQ(ruvel::rational_from_string("0.1").str(), "1/10");
    // The nearest double to 0.1 is a fraction over 2^55 = 36028797018963968, and the double
    // constructor keeps that binary value instead of guessing the tenth.
    EXPECT_EQ(rational(0.1).str(), "3602879701896397/36028797018963968");
}

// Decimal texts read back to the value; values without an ending expansion
// have none.
TEST(FiniteDecimalText, WritesValuesWhoseExpansionEnds) {
    struct Case { rational value; std::string text; };
    // The expansion ends when the reduced denominator has no prime factors but 2 and 5: 7/20 is
    // 35/100, hence "0.35". The denominators 3, 7, 30 and 4375 contain another prime, so the
    // result is the empty string. Whole numbers still get a point and one zero.
    const std::vector<Case> cases = {
        {q(1, 50), "0.02"},  {q(5, 2), "2.5"},   {q(-1, 2), "-0.5"}, {3, "3.0"},        {0, "0.0"},
        {-2, "-2.0"},        {q(1, 8), "0.125"}, {q(7, 20), "0.35"}, {q(-49, 4), "-12.25"},
        {q(1, 1000000), "0.000001"},             {q(123456789000000001L, 1000000000L), "123456789.000000001"},
        {q(1, 3), ""},       {q(-2, 7), ""},     {q(1, 30), ""},     {q(3, 625 * 7), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ruvel::finite_decimal_text(c.value), c.text) << c.value;
        // The empty answer can't be read back: rational_from_string takes "" as 0, which is not
        // the value.
        if (!c.text.empty()) {
            EXPECT_EQ(ruvel::rational_from_string(c.text), c.value) << c.text;
        }
    }
    // A long power of five in the denominator is recognised without one
    // division per factor.
    const rational tiny(integer(1), integer(5).pow(3000));
    const std::string text = ruvel::finite_decimal_text(tiny);
    // 1/5^3000 equals 2^3000/10^3000, which needs 3000 decimal places; with "0." in front that
    // makes 3002 characters. 2^3000 has 904 digits, so 2096 zeros must be filled in after the
    // point.
    EXPECT_EQ(text.size(), 3002u);
    EXPECT_EQ(ruvel::rational_from_string(text), tiny);
    // One factor 3 beside the long power of five is enough to make the expansion endless.
    EXPECT_EQ(ruvel::finite_decimal_text(rational(integer(1), integer(5).pow(3000) * integer(3))), "");
}

// ------------------------------------------------------------ integer arithmetic

TEST(IntegerArithmetic, DivisionTruncatesTowardZero) {
    struct Case { long a, b, quotient; };
    // -7/2 is -3.5 and gives -3; rounding down would give -4. The sign of the divisor makes no
    // difference to this, so 7/-2 is -3 too.
    const std::vector<Case> cases = {{-7, 2, -3}, {7, -2, -3}, {-1, 2, 0}, {7, 2, 3}, {-7, -2, 3}, {0, -3, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(integer(c.a) / integer(c.b), integer(c.quotient)) << c.a << " / " << c.b;
        integer x(c.a);
        x /= integer(c.b);
        EXPECT_EQ(x, integer(c.quotient)) << c.a << " /= " << c.b;
    }
    // -1/2 truncates to zero, and negating that zero must not leave a sign behind that str() would
    // print as "-0".
    EXPECT_EQ((-(integer(-1) / integer(2))).str(), "0");
}

TEST(IntegerArithmetic, DivisionByZeroIsAnOverflowError) {
    const std::string expected = "std::overflow_error: Integer Division by zero.";
    EXPECT_EQ(THROWN(std::overflow_error, integer(5) / integer(0)), expected);
    integer x(5);
    EXPECT_EQ(THROWN(std::overflow_error, x /= integer(0)), expected);
    // The failed division must leave its left operand as it was, so the zero check has to come
    // before x is changed.
    EXPECT_EQ(x, integer(5));
}

TEST(IntegerArithmetic, OperatorsAndPowers) {
    const integer a("123456789012345678901234567890");
    const integer b(-987654321L);
    EXPECT_EQ((a + b).str(), "123456789012345678900246913569");
    EXPECT_EQ((a - b).str(), "123456789012345678902222222211");
    EXPECT_EQ((a * b).str(), "-121932631124828532112482853211126352690");
    EXPECT_EQ((-integer(0)).str(), "0");
    EXPECT_EQ((integer(3) - integer(3)).str(), "0");

    struct Case { long base; unsigned long e; std::string value; };
    // Zero to the power zero is 1 here. The huge exponents on -1 and 1 would take about 10^12
    // steps with one multiplication per unit of the exponent, so pow has to do better; the odd
    // exponent must still give -1.
    const std::vector<Case> cases = {
        {0, 0, "1"}, {5, 0, "1"}, {0, 3, "0"}, {2, 10, "1024"}, {-2, 3, "-8"},
        {-1, 1000000000001UL, "-1"}, {1, 1000000000000UL, "1"}, {10, 30, "1000000000000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(integer(c.base).pow(c.e).str(), c.value) << c.base << "^" << c.e;
}

TEST(IntegerArithmetic, CompoundAssignmentsChangeTheLeftOperandOnly) {
    integer x(10);
    const integer y(3);
    // The operator must return x itself, not a copy, so the address is compared.
    EXPECT_EQ(&(x += y), &x);
    EXPECT_EQ(x, integer(13));
    x -= y;
    x *= y;
    EXPECT_EQ(x, integer(30));
    EXPECT_EQ(y, integer(3));
    // Both operands are one object, so the result must not depend on reading the right side after
    // the left has been overwritten: 30 + 30 = 60, then 60 * 60 = 3600.
    x += x;  // aliasing
    EXPECT_EQ(x, integer(60));
    x *= x;
    EXPECT_EQ(x, integer(3600));
    const integer& same_x = x;  // the same object under another name
    x -= same_x;
    EXPECT_EQ(x.str(), "0");
}

TEST(IntegerArithmetic, IncrementsAndDecrements) {
    integer x(5);
    EXPECT_EQ(&(++x), &x);
    EXPECT_EQ(x, integer(6));
    // The postfix form returns the old value, 6, while x moves on to 7, as the next line checks.
    EXPECT_EQ(x++, integer(6));
    EXPECT_EQ(x, integer(7));
    EXPECT_EQ(x--, integer(7));
    EXPECT_EQ(--x, integer(5));
    integer z(0);
    --z;
    EXPECT_EQ(z.str(), "-1");
}

TEST(IntegerArithmetic, ComparisonsAreExact) {
    // The two values differ by 1 at about 10^29, far below what a double can resolve, so a
    // comparison through floating point would call them equal.
    const integer big("100000000000000000000000000001");
    const integer big2("100000000000000000000000000000");
    EXPECT_TRUE(big > big2);
    EXPECT_TRUE(big2 < big);
    EXPECT_TRUE(big >= big);
    EXPECT_TRUE(big <= big);
    EXPECT_TRUE(big != big2);
    EXPECT_FALSE(big == big2);
    EXPECT_TRUE(-big < -big2);
}

TEST(IntegerValue, CopiesAreIndependentAndMovedFromCanBeReassigned) {
    integer a(1);
    integer b(a);
    // Changing the copy must not reach the value it was copied from; this would fail if the two
    // shared storage without separating on write.
    ++b;
    EXPECT_EQ(a, integer(1));
    integer c;
    c = a;
    c += integer(5);
    EXPECT_EQ(a, integer(1));
    const integer& same_a = a;  // the same object under another name
    a = same_a;  // self-assignment changes nothing
    EXPECT_EQ(a, integer(1));
    // What c holds after the move is not checked; the test requires just that c can be assigned to
    // again.
    integer moved(std::move(c));
    EXPECT_EQ(moved, integer(6));
    c = a;  // a moved-from value takes a new value
    EXPECT_EQ(c, integer(1));
    integer d(9);
    d = std::move(moved);
    EXPECT_EQ(d, integer(6));
}

// ------------------------------------------------------------ rational arithmetic

TEST(RationalArithmetic, ResultsAreNormalised) {
    EXPECT_EQ((q(1, 2) + q(1, 3)).str(), "5/6");
    EXPECT_EQ((q(1, 2) - q(1, 3)).str(), "1/6");
    EXPECT_EQ((q(2, 3) * q(3, 4)).str(), "1/2");
    EXPECT_EQ((q(2, 3) / q(-4, 3)).str(), "-1/2");
    EXPECT_EQ((-q(3, 4)).str(), "-3/4");
    // 1/2 + 1/2 must be reduced to 1 over 1. The zero below has denominator 1 as well, so an
    // integral value has a single form.
    EXPECT_EQ((q(1, 2) + q(1, 2)).denominator(), integer(1));
    EXPECT_EQ((q(1, 3) - q(1, 3)).str(), "0");
    EXPECT_EQ((q(1, 3) - q(1, 3)).denominator(), integer(1));

    struct Case { long n, d; std::string num, den, text; };
    // The sign ends up on the numerator and the denominator stays positive: 6/-4 is divided by 2
    // and becomes -3 over 2. A denominator of 1 is left out of the text, so -8/-4 prints as "2".
    const std::vector<Case> cases = {
        {6, -4, "-3", "2", "-3/2"}, {-6, 4, "-3", "2", "-3/2"}, {0, -5, "0", "1", "0"},
        {-8, -4, "2", "1", "2"},   {3, 4, "3", "4", "3/4"},
    };
    for (const auto& c : cases) {
        const rational r = q(c.n, c.d);
        EXPECT_EQ(r.numerator().str(), c.num) << c.n << "/" << c.d;
        EXPECT_EQ(r.denominator().str(), c.den) << c.n << "/" << c.d;
        EXPECT_EQ(r.str(), c.text) << c.n << "/" << c.d;
    }
}

TEST(RationalArithmetic, DivisionByZeroIsAnOverflowError) {
    // Dividing by a zero rational is an overflow_error, while building a rational with a zero
    // denominator is a domain_error. The text also differs from the one for integer division.
    const std::string expected = "std::overflow_error: Divide by zero.";
    EXPECT_EQ(THROWN(std::overflow_error, rational(1) / rational(0)), expected);
    rational x = q(1, 2);
    EXPECT_EQ(THROWN(std::overflow_error, x /= rational(0)), expected);
    EXPECT_EQ(x, q(1, 2));
}

TEST(RationalArithmetic, CompoundAssignmentsAndIncrements) {
    rational x = q(1, 2);
    EXPECT_EQ(&(x += q(1, 3)), &x);
    EXPECT_EQ(x, q(5, 6));
    x -= q(1, 3);
    EXPECT_EQ(x, q(1, 2));
    x *= rational(4);
    EXPECT_EQ(x, rational(2));
    x /= q(4, 3);
    EXPECT_EQ(x, q(3, 2));
    const rational& same_x = x;  // the same object under another name
    // With x = 3/2, a careless version would set the numerator to 3*2 = 6 and then read that 6
    // back as the divisor's numerator, giving 6/12 = 1/2 instead of 1.
    x /= same_x;  // aliasing
    EXPECT_EQ(x, rational(1));
    EXPECT_EQ(x++, rational(1));
    EXPECT_EQ(x, rational(2));
    EXPECT_EQ(--x, rational(1));
    EXPECT_EQ(x--, rational(1));
    EXPECT_EQ(++x, rational(1));
    rational h = q(1, 2);
    // The step is a whole 1, not one unit of the numerator: 1/2 - 1 = -1/2.
    --h;
    EXPECT_EQ(h.str(), "-1/2");
}

TEST(RationalArithmetic, ComparisonsAreExact) {
    EXPECT_TRUE(q(1, 3) < q(1, 2));
    EXPECT_TRUE(q(-1, 2) < q(-1, 3));
    EXPECT_TRUE(q(2, 4) == q(1, 2));
    EXPECT_TRUE(q(2, 4) >= q(1, 2));
    EXPECT_TRUE(q(2, 4) <= q(1, 2));
    EXPECT_TRUE(q(1, 3) != q(1, 2));
    EXPECT_TRUE(q(7, 2) > rational(3));
    // The integer, long, unsigned long and int constructors must agree on the same value.
    EXPECT_TRUE(rational(integer(5)) == rational(5L));
    EXPECT_TRUE(rational(5UL) == rational(5));
}

TEST(RationalValue, CopiesAreIndependent) {
    rational a = q(1, 2);
    rational b(a);
    b += rational(1);
    EXPECT_EQ(a, q(1, 2));
    rational c;
    EXPECT_EQ(c.str(), "0");
    c = a;
    c *= rational(2);
    EXPECT_EQ(a, q(1, 2));
    const rational& same_a = a;  // the same object under another name
    a = same_a;
    EXPECT_EQ(a, q(1, 2));
    rational moved(std::move(c));
    EXPECT_EQ(moved, rational(1));
    c = a;
    EXPECT_EQ(c, q(1, 2));
    integer n = a.numerator();
    // n has to be a separate copy of the numerator; incrementing it must not alter a.
    ++n;
    EXPECT_EQ(a.numerator(), integer(1));
}

// ------------------------------------------------------------ rational(double)

TEST(RationalFromDouble, GivesTheExactValue) {
    struct Case { double x; rational value; };
    // A finite double is a whole number times a power of two, so equality here is exact. The
    // smallest subnormal is 1/2^1074, the smallest normal value 1/2^1022, and DBL_MAX is (2^53 -
    // 1) * 2^971 = 2^1024 - 2^971. Negative zero becomes plain 0, since a rational zero has no
    // sign.
    const std::vector<Case> cases = {
        {0.5, q(1, 2)},
        {0.1, rational(integer(3602879701896397L), integer(36028797018963968L))},
        {0.0, 0},
        {-0.0, 0},
        {3.0, 3},
        {-2.5, q(-5, 2)},
        {1152921504606846976.0, rational(integer(1152921504606846976L))},
        {std::ldexp(1.0, 200), rational(two_pow(200))},
        {std::numeric_limits<double>::denorm_min(), rational(integer(1), two_pow(1074))},
        {-std::numeric_limits<double>::min(), rational(integer(-1), two_pow(1022))},
        {DBL_MAX, rational(two_pow(1024) - two_pow(971))},
    };
    for (const auto& c : cases) EXPECT_EQ(rational(c.x), c.value) << c.x;
}

TEST(RationalFromDouble, NonFiniteValuesAreRefused) {
    const std::string expected = "std::runtime_error: Cannot convert a non-finite number to an integer.";
    EXPECT_EQ(THROWN(std::runtime_error, rational(std::numeric_limits<double>::quiet_NaN())), expected);
    EXPECT_EQ(THROWN(std::runtime_error, rational(std::numeric_limits<double>::infinity())), expected);
    EXPECT_EQ(THROWN(std::runtime_error, rational(-std::numeric_limits<double>::infinity())), expected);
}

// ------------------------------------------------------------ conversions

TEST(IntegerConversion, IntAndLongSaturate) {
    struct Case { std::string text; int as_int; long as_long; };
    // Values outside the target range are clamped to the nearer limit instead of wrapping. The
    // rows step across both ends of each type: LONG_MAX fits, one more still gives LONG_MAX, and
    // likewise below LONG_MIN. The long column takes a 64-bit long for granted.
    const std::vector<Case> cases = {
        {"99999999999", INT_MAX, 99999999999L},
        {"-99999999999", INT_MIN, -99999999999L},
        {"2147483647", INT_MAX, 2147483647L},
        {"-2147483648", INT_MIN, -2147483648L},
        {"9223372036854775807", INT_MAX, LONG_MAX},
        {"9223372036854775808", INT_MAX, LONG_MAX},
        {"-9223372036854775808", INT_MIN, LONG_MIN},
        {"-9223372036854775809", INT_MIN, LONG_MIN},
        {"-42", -42, -42L},
        {"0", 0, 0L},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(integer(c.text)), c.as_int) << c.text;
        EXPECT_EQ(static_cast<long>(integer(c.text)), c.as_long) << c.text;
    }
}

TEST(IntegerConversion, UnsignedKeepsLowestBitsAndRefusesNegatives) {
    // Unlike the signed conversions, this one wraps modulo 2^64: 2^64 gives 0 and 2^64 + 5 gives
    // 5. Negative values throw instead of wrapping to a large number.
    EXPECT_EQ(static_cast<unsigned long>(integer("18446744073709551615")), ULONG_MAX);
    EXPECT_EQ(static_cast<unsigned long>(integer("18446744073709551616")), 0UL);
    EXPECT_EQ(static_cast<unsigned long>(two_pow(64) + integer(5)), 5UL);
    EXPECT_EQ(static_cast<unsigned long>(integer(0)), 0UL);
    EXPECT_EQ(THROWN(std::range_error, static_cast<unsigned long>(integer(-1))), "std::range_error: " + kNegUnsigned);
}

TEST(IntegerConversion, DoubleSumsTheWords) {
    EXPECT_EQ(static_cast<double>(integer(-12345)), -12345.0);
    // Near 2^64 neighbouring doubles lie 4096 apart, so the added 1 is lost. Values too large for
    // a double become infinity, without an exception, as the case 2^2000 shows.
    EXPECT_EQ(static_cast<double>(two_pow(64) + integer(1)), std::ldexp(1.0, 64));
    EXPECT_EQ(static_cast<double>(two_pow(200)), std::ldexp(1.0, 200));
    EXPECT_EQ(static_cast<double>(-two_pow(200)), -std::ldexp(1.0, 200));
    EXPECT_EQ(static_cast<double>(two_pow(2000)), std::numeric_limits<double>::infinity());
    EXPECT_EQ(static_cast<float>(integer(3)), 3.0f);
    EXPECT_EQ(static_cast<float>(two_pow(100)), std::ldexp(1.0f, 100));
    EXPECT_EQ(static_cast<double>(integer("18446744073709551615")), 18446744073709551615.0);
}

TEST(RationalConversion, IntegralConversionsTruncateThenSaturate) {
    EXPECT_EQ(static_cast<int>(q(-7, 2)), -3);
    EXPECT_EQ(static_cast<int>(q(7, 2)), 3);
    EXPECT_EQ(static_cast<long>(q(-7, 2)), -3L);
    EXPECT_EQ(static_cast<int>(rational(integer("99999999999"))), INT_MAX);
    EXPECT_EQ(static_cast<int>(-rational(integer("99999999999"))), INT_MIN);
    EXPECT_EQ(static_cast<long>(rational(two_pow(70), integer(3))), LONG_MAX);
    // Truncation comes before the sign check: -1/2 becomes 0 and passes, while -3/2 becomes -1 and
    // is refused below.
    EXPECT_EQ(static_cast<unsigned long>(q(-1, 2)), 0UL);
    EXPECT_EQ(static_cast<unsigned long>(q(7, 2)), 3UL);
    // (2^65 + 1)/2 truncates to 2^64, whose lowest 64 bits are zero.
    EXPECT_EQ(static_cast<unsigned long>(rational(two_pow(65) + integer(1), integer(2))), 0UL);
    EXPECT_EQ(THROWN(std::range_error, static_cast<unsigned long>(rational(-1))), "std::range_error: " + kNegUnsigned);
    EXPECT_EQ(THROWN(std::range_error, static_cast<unsigned long>(q(-3, 2))), "std::range_error: " + kNegUnsigned);
}

TEST(RationalConversion, DoubleIsRoundedOnceToNearestEven) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case { rational value; double expected; };
    // The quotient must be rounded as a whole. For (2^53 + 1)/2, rounding the numerator first
    // gives 2^53 and then 2^52, losing the half that a double can hold. Between doubles 2 apart,
    // 2^53 + 1 is a tie and goes down to 2^53, while 2^53 + 3 goes up to 2^53 + 4. Rows with
    // 2^5000 have a part that overflows a double on its own, yet still need the right limit.
    const std::vector<Case> cases = {
        {q(1, 3), 1.0 / 3.0},
        {q(-1, 3), -1.0 / 3.0},
        {q(2, 3), 2.0 / 3.0},
        {q(1, 10), 0.1},
        {rational(0.1), 0.1},
        {q(0, 1), 0.0},
        {rational(two_pow(53) + integer(1)), std::ldexp(1.0, 53)},                  // tie goes to even
        {rational(two_pow(53) + integer(3)), std::ldexp(1.0, 53) + 4.0},            // tie goes to even
        {rational(two_pow(53) + integer(1), integer(2)), std::ldexp(1.0, 52) + 0.5},  // exact
        {rational(integer(1), two_pow(1074)), tiny},
        {rational(integer(3), two_pow(1076)), tiny},            // 3/4 of the smallest step
        {rational(integer(1), two_pow(1075)), 0.0},             // half the smallest step: to even
        {rational(integer(3), two_pow(1075)), 2 * tiny},        // one and a half steps: to even
        {rational(integer(1), two_pow(1022)), DBL_MIN},
        {rational(integer(1), two_pow(5000)), 0.0},
        {rational(two_pow(1024)), std::numeric_limits<double>::infinity()},
        {rational(-two_pow(5000), integer(3)), -std::numeric_limits<double>::infinity()},
        {rational(DBL_MAX), DBL_MAX},
        {rational(integer("123456789123456789123456789"), integer("987654321987654321")), 124999998.8609375},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<double>(c.value), c.expected) << c.value.str();
    EXPECT_EQ(static_cast<float>(q(1, 3)), 1.0f / 3.0f);
    EXPECT_EQ(static_cast<float>(q(-1, 10)), -0.1f);
    EXPECT_EQ(static_cast<float>(rational(integer(1), two_pow(149))), std::numeric_limits<float>::denorm_min());
    // The value underflows to zero but keeps its minus sign; == treats -0.0 and 0.0 as equal, so
    // the sign bit is checked directly.
    EXPECT_TRUE(std::signbit(static_cast<double>(rational(integer(-1), two_pow(5000)))));
}

// ------------------------------------------------------------ round

TEST(Round, HalfwayGoesTowardPlusInfinity) {
    struct Case { rational x; unsigned long k; rational expected; };
    // Results match floor(x * 10^k + 1/2) / 10^k. With k = 2, 1/8 scales to 12.5 and goes up to
    // 13/100, while -1/8 scales to -12.5 and goes up to -12/100 = -3/25. For the same reason -5/2
    // gives -2, not -3.
    const std::vector<Case> cases = {
        {q(5, 2), 0, 3},           {q(-5, 2), 0, -2},          {q(-27, 10), 0, -3},
        {q(1, 3), 0, 0},           {q(-7, 2), 0, -3},          {q(1, 3), 2, q(33, 100)},
        {q(2, 3), 2, q(67, 100)},  {q(1, 8), 2, q(13, 100)},   {q(-1, 8), 2, q(-3, 25)},
        {q(7, 4), 2, q(7, 4)},     {rational(3), 5, 3},        {q(-1234, 1000), 3, q(-617, 500)},
        {q(27, 10), 0, 3},         {q(-1, 3), 0, 0},           {q(2, 3), 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ruvel::round(c.x, c.k), c.expected) << "round(" << c.x.str() << ", " << c.k << ")";
}

// ------------------------------------------------------------ hashes

TEST(NumberHash, UsesTheMagnitudeOfTheIntegerPart) {
    const std::hash<rational> hq;
    struct Case { rational x; std::size_t hash; };
    // The fraction is cut off, the sign dropped and the lowest 64 bits kept: -7/2 gives 3 and 2^64
    // + 1 gives 1. Distinct values can therefore share a hash, and the tests pin these exact
    // numbers.
    const std::vector<Case> cases = {
        {q(1, 3), 0}, {q(-1, 2), 0}, {rational(0), 0}, {q(7, 2), 3}, {q(-7, 2), 3},
        {rational(two_pow(64) + integer(1)), 1}, {q(-9, 1), 9},
    };
    for (const auto& c : cases) EXPECT_EQ(hq(c.x), c.hash) << c.x.str();

    const std::hash<integer> hi;
    EXPECT_EQ(hi(integer(-5)), 5u);
    EXPECT_EQ(hi(integer(5)), 5u);
    EXPECT_EQ(hi(integer(0)), 0u);
    EXPECT_EQ(hi(two_pow(64) + integer(5)), 5u);
    EXPECT_EQ(hi(-(two_pow(64) + integer(5))), 5u);
}

// The hashes of the interning tables see the whole value: values the public
// hash lumps together (every fraction in (-1, 1), v and -v, v and v + 2^64)
// spread out, equal values hash alike.
TEST(NumberHash, ValueHashesSeparateWhatThePublicHashLumpsTogether) {
    const RationalValueHash hq;
    const std::vector<rational> fractions = {q(1, 3), q(1, 2), q(-1, 2), q(2, 3), q(-1, 3), q(999, 1000), rational(0)};
    std::set<std::size_t> seen;
    for (const rational& x : fractions) seen.insert(hq(x));
    // The set drops duplicates, so its size matches the list just when no two hashes coincide. A
    // fraction added to the list must differ in value from the others, or the check fails.
    EXPECT_EQ(seen.size(), fractions.size());
    EXPECT_EQ(hq(q(2, 4)), hq(q(1, 2)));
    EXPECT_EQ(hq(rational(integer(6))), hq(q(12, 2)));

    const IntegerValueHash hi;
    EXPECT_NE(hi(integer(5)), hi(integer(-5)));
    EXPECT_NE(hi(integer(5)), hi(two_pow(64) + integer(5)));
    // Equal values reached by different routes must hash alike, or a hash table would miss an
    // entry it already holds.
    EXPECT_EQ(hi(two_pow(70)), hi(two_pow(69) * integer(2)));
}

// ------------------------------------------------------------ stream output

struct OutCase {
    std::string label;
    // setup prepares a fresh stream and write then sends one value to it. Holding both as
    // std::function lets integer and rational rows share one table.
    std::function<void(std::ostream&)> setup;
    std::function<void(std::ostream&)> write;
    std::string expected;
};

TEST(NumberOutput, FollowsTheStreamFlags) {
    auto none = [](std::ostream&) {};
    // The value is captured by copy because the row runs later, after the temporary passed to put
    // is gone.
    auto put = [](auto v) { return [v](std::ostream& o) { o << v; }; };
    // Padding goes around the finished text, so std::internal pads on the left like std::right and
    // does not split sign from digits. Base prefix and plus sign are applied to numerator and
    // denominator alike: 15/16 in hexadecimal is "0xf/0x10", and 3/4 with showpos is "+3/+4". Zero
    // keeps its prefix, giving "0x0" and "00".
    const std::vector<OutCase> cases = {
        {"width right", [](std::ostream& o) { o.width(6); }, put(q(3, 4)), "   3/4"},
        {"width left", [](std::ostream& o) { o.width(6); o << std::left; }, put(q(3, 4)), "3/4   "},
        {"width internal", [](std::ostream& o) { o.width(6); o << std::internal; }, put(q(3, 4)), "   3/4"},
        {"fill", [](std::ostream& o) { o.width(5); o.fill('*'); }, put(integer(-42)), "**-42"},
        {"narrow width", [](std::ostream& o) { o.width(2); }, put(q(-3, 4)), "-3/4"},
        {"plain", none, put(integer("-123456789012345678901234567890")), "-123456789012345678901234567890"},
        {"integral rational", none, put(q(8, 4)), "2"},
        {"hex", [](std::ostream& o) { o << std::hex; }, put(integer(255)), "ff"},
        {"hex showbase", [](std::ostream& o) { o << std::hex << std::showbase; }, put(integer(255)), "0xff"},
        {"hex uppercase", [](std::ostream& o) { o << std::hex << std::showbase << std::uppercase; }, put(integer(255)), "0XFF"},
        {"hex big", [](std::ostream& o) { o << std::hex; }, put(two_pow(64)), "10000000000000000"},
        {"hex zero", [](std::ostream& o) { o << std::hex << std::showbase; }, put(integer(0)), "0x0"},
        {"oct", [](std::ostream& o) { o << std::oct; }, put(integer(255)), "377"},
        {"oct showbase", [](std::ostream& o) { o << std::oct << std::showbase; }, put(integer(255)), "0377"},
        {"oct zero showbase", [](std::ostream& o) { o << std::oct << std::showbase; }, put(integer(0)), "00"},
        {"showbase decimal", [](std::ostream& o) { o << std::showbase; }, put(integer(255)), "255"},
        {"showpos", [](std::ostream& o) { o << std::showpos; }, put(integer(5)), "+5"},
        {"showpos zero", [](std::ostream& o) { o << std::showpos; }, put(integer(0)), "+0"},
        {"showpos negative", [](std::ostream& o) { o << std::showpos; }, put(integer(-5)), "-5"},
        {"showpos rational", [](std::ostream& o) { o << std::showpos; }, put(q(3, 4)), "+3/+4"},
        {"hex rational", [](std::ostream& o) { o << std::hex << std::showbase; }, put(q(15, 16)), "0xf/0x10"},
        {"hex padded", [](std::ostream& o) { o << std::hex; o.width(4); o.fill('0'); }, put(integer(10)), "000a"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        c.setup(out);
        c.write(out);
        EXPECT_EQ(out.str(), c.expected) << c.label;
        // Output must reset the width to 0, as the standard inserters do, or the next value would
        // be padded too.
        EXPECT_EQ(out.width(), 0) << c.label;
    }
}

TEST(NumberOutput, WidthAppliesToTheNextValueOnly) {
    std::ostringstream out;
    out.width(4);
    // The 1 is padded to four characters; the 2 and the bar follow with no padding.
    out << integer(1) << integer(2) << "|";
    EXPECT_EQ(out.str(), "   12|");
}

TEST(NumberOutput, NegativeValuesCannotBeWrittenInOctalOrHexadecimal) {
    const std::string expected = "std::runtime_error: " + kNegInBase;
    {
        std::ostringstream out;
        out << std::hex;
        EXPECT_EQ(THROWN(std::runtime_error, out << integer(-5)), expected);
        // The error must come before a character is written, so no half-finished number is left in
        // the stream.
        EXPECT_EQ(out.str(), "");
    }
    {
        std::ostringstream out;
        out << std::oct;
        EXPECT_EQ(THROWN(std::runtime_error, out << integer(-5)), expected);
    }
    {
        std::ostringstream out;
        out << std::hex;
        EXPECT_EQ(THROWN(std::runtime_error, out << q(-3, 4)), expected);
    }
}

TEST(NumberText, StrIgnoresNoFlagsAndPutsTheSignOnTheNumerator) {
    EXPECT_EQ(q(-3, 4).str(), "-3/4");
    EXPECT_EQ(q(3, -4).str(), "-3/4");
    EXPECT_EQ(integer(0).str(), "0");
    EXPECT_EQ(integer(-7).str(), "-7");
    EXPECT_EQ(rational().str(), "0");
}

// ------------------------------------------------------------ stream extraction

TEST(IntegerInput, ReadsTheLongestRunForTheStreamBase) {
    struct Case {
        std::string input;
        std::ios_base::fmtflags base;
        std::string value;
        // What the extraction must leave unread in the stream.
        std::string rest;
    };
    // In decimal mode the collected run goes by the integer text rules, so "017" is still octal
    // 15. In octal and hexadecimal mode the digits need no prefix. The run ends at the first
    // character that does not belong to it: "178" in octal gives 15 and leaves "8". A lone minus
    // sign counts as zero and does not fail.
    const std::vector<Case> cases = {
        {"  42 rest", std::ios_base::dec, "42", " rest"},
        {"-17", std::ios_base::dec, "-17", ""},
        {"12abc", std::ios_base::dec, "12", "abc"},
        {"017", std::ios_base::dec, "15", ""},
        {"123456789012345678901234567890;", std::ios_base::dec, "123456789012345678901234567890", ";"},
        {"ff", std::ios_base::hex, "255", ""},
        {"0xff g", std::ios_base::hex, "255", " g"},
        {"-ff", std::ios_base::hex, "-255", ""},
        {"17", std::ios_base::oct, "15", ""},
        {"017", std::ios_base::oct, "15", ""},
        {"-17", std::ios_base::oct, "-15", ""},
        {"178", std::ios_base::oct, "15", "8"},
        {"-", std::ios_base::hex, "0", ""},
        {"-", std::ios_base::oct, "0", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        in.setf(c.base, std::ios_base::basefield);
        // No row expects 99, so an extraction that leaves v untouched shows up.
        integer v(99);
        in >> v;
        EXPECT_FALSE(in.fail()) << c.input;
        EXPECT_EQ(v.str(), c.value) << c.input;
        in.clear();
        // The stream buffer iterator does not skip blanks, so the space in " rest" is kept. The
        // extra parentheses around the first argument stop the line from being parsed as a
        // function declaration.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

TEST(IntegerInput, SequenceOfValues) {
    std::istringstream in("1 -2\n3");
    integer a, b, c;
    in >> a >> b >> c;
    EXPECT_EQ(a, integer(1));
    EXPECT_EQ(b, integer(-2));
    EXPECT_EQ(c, integer(3));
    // The last run is ended by the end of the input, not by a separator, so eofbit is set although
    // the value was read.
    EXPECT_TRUE(in.eof());
}

TEST(IntegerInput, EmptyRunSetsFailbitAndKeepsTheValue) {
    // Here not one character belongs to a number, so the stream reports it in the usual way,
    // through failbit and without an exception. ".5" counts as empty because an integer run can't
    // begin with a point.
    for (const std::string input : {"", "   ", "abc", ".5"}) {
        std::istringstream in(input);
        integer v(7);
        in >> v;
        EXPECT_TRUE(in.fail()) << "'" << input << "'";
        EXPECT_EQ(v, integer(7)) << "'" << input << "'";
    }
}

TEST(IntegerInput, BadRunRaisesTheIntegerTextMessage) {
    struct Case { std::string input; std::ios_base::fmtflags base; std::string message; };
    // A sign inside the run does not end it: "5-3" is collected whole and then refused by the
    // integer parser, so the error is an exception, not failbit. In hexadecimal mode the
    // lower-case prefix is accepted without a sign, while "-0x10" and "0X1f" are refused.
    const std::vector<Case> cases = {
        {"5-3", std::ios_base::dec, kDecimal},
        {"+5", std::ios_base::dec, kDecimal},
        {"1+2", std::ios_base::hex, kBaseDigit},
        {"-0x10", std::ios_base::hex, kBaseDigit},  // "0x" goes after the sign
        {"0X1f", std::ios_base::hex, kBaseDigit},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        in.setf(c.base, std::ios_base::basefield);
        integer v(7);
        EXPECT_EQ(THROWN(std::runtime_error, in >> v), "std::runtime_error: " + c.message) << c.input;
        EXPECT_EQ(v, integer(7)) << c.input;
    }
}

TEST(RationalInput, ReadsOneWordAsRationalText) {
    struct Case { std::string input; std::string value; std::string rest; };
    // The word ends at white space, which stays in the stream: after "0x10/0x4" the newline is
    // still there to read. The text then follows the rules of the rational constructor, so
    // prefixes and reduction work as they do there.
    const std::vector<Case> cases = {
        {"3/4 rest", "3/4", " rest"},
        {"  6/-4", "-3/2", ""},
        {"0x10/0x4\n", "4", "\n"},
        {"-5", "-5", ""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.input);
        rational v(99);
        in >> v;
        EXPECT_FALSE(in.fail()) << c.input;
        EXPECT_EQ(v.str(), c.value) << c.input;
        in.clear();
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

TEST(RationalInput, FailuresKeepTheValue) {
    {
        // Only blanks means there is no word to parse, so failbit is set; the empty text is not
        // read as 0, though the constructor would accept it.
        std::istringstream in("   ");
        rational v(7);
        in >> v;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(v, rational(7));
    }
    {
        std::istringstream in("1/2");
        // On a stream that has already failed, the valid "1/2" must be ignored, and the attempt
        // must not add badbit.
        in.setstate(std::ios_base::failbit);
        rational v(7);
        in >> v;
        EXPECT_EQ(v, rational(7));
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(in.bad());
    }
    {
        // Once a word has been read, bad text throws out of >>. v must be assigned after the parse
        // has succeeded, or it would not keep its 7.
        std::istringstream in("abc");
        rational v(7);
        EXPECT_EQ(THROWN(std::runtime_error, in >> v), "std::runtime_error: " + bad_parse("abc"));
        EXPECT_EQ(v, rational(7));
    }
    {
        std::istringstream in("1/0");
        rational v(7);
        EXPECT_EQ(THROWN(std::domain_error, in >> v), "std::domain_error: " + kZeroDen);
        EXPECT_EQ(v, rational(7));
    }
}

}  // namespace
