// The PDDL scanner: tokens, renamed names and variables, line counting and
// character errors.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "parsers/pddl_scanner.h"
#include "parsers/pddlbisonparser.h"

namespace ruvel {
namespace {

// One scanner result in a form that EXPECT_EQ can compare. The text stays empty for codes whose
// value next() does not read, so the tables below write {code, ""} for keywords and punctuation.
struct Token {
    int code;
    std::string text;
    bool operator==(const Token& o) const { return code == o.code && text == o.text; }
};

// GoogleTest picks this up by argument lookup, so a failed comparison of token lists shows 258:a
// in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const Token& t) { return out << t.code << ":" << t.text; }

// Names the codes for which next() may follow value.text. A code left out here would compare with
// empty text even where the scanner gave one.
bool carries_text(int code) {
    return code == TK_IDENTIFIER || code == TK_PARAMETER || code == TK_NATURAL || code == TK_RATIONAL ||
           code == TK_KEYWORD;
}

// Owns a scanner over a stream for the length of a test.
class Scanner {
public:
    // The scanner gets the address of the stream, not a copy, so the stream has to outlive this
    // object. In the tests it is declared before the Scanner and is therefore destroyed after it.
    explicit Scanner(std::istream& in) {
        ruvel_pddl_parser_lex_init(&handle);
        ruvel_pddl_parser_set_extra(&in, handle);
    }
    ~Scanner() { ruvel_pddl_parser_lex_destroy(handle); }

    // One call gives one token, and code 0 marks the end of input. The location is there because
    // the call asks for it; the tests take line numbers from line() instead.
    Token next() {
        RUVEL_PDDL_PARSER_STYPE value;
        RUVEL_PDDL_PARSER_LTYPE location;
        Token t{ruvel_pddl_parser_lex(&value, &location, handle), ""};
        // The value is not initialised, so its text pointer is followed just for the codes that
        // carry text. Reading it after a keyword such as TK_DOMAIN could follow an indeterminate
        // pointer.
        if (carries_text(t.code)) {
            t.text = *value.text;
        }
        return t;
    }

    int line() const { return ruvel_pddl_parser_get_lineno(handle); }

    void* handle = nullptr;
};

// Collects tokens up to code 0, which is left out, so empty input gives an empty list. A
// ParserError passes through to the caller, and the Scanner is destroyed on the way.
std::vector<Token> scan(const std::string& text) {
    std::istringstream in(text);
    Scanner scanner(in);
    std::vector<Token> tokens;
    for (Token t = scanner.next(); t.code != 0; t = scanner.next()) tokens.push_back(t);
    return tokens;
}

// Returns the message of the ParserError that ended the scan; tokens read before it are lost with
// the vector. Another kind of exception is not caught and fails the test.
std::string scan_error(const std::string& text) {
    try {
        scan(text);
    } catch (const ParserError& e) {
        return e.what();
    }
    return "no error";
}

// The codes are written as numbers, so a shift in the token numbering fails here even if the names
// still compile. Each text has to come back as exactly one token, which also covers longest match:
// ":durative-actions" is 277 and not 289 followed by a stray "s".
TEST(PddlScanner, KeywordsHaveTheirCodes) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"(", 262}, {")", 263}, {"-", 264}, {"+", 265}, {"*", 266}, {"/", 267}, {"<=", 268}, {">=", 269},
        {">", 270}, {"<", 271}, {"=", 272}, {":requirements", 273}, {":typing", 274}, {":fluents", 275},
        {":uncontrollable-durative-actions", 276}, {":durative-actions", 277}, {":strips", 278},
        {":equality", 279}, {":negative-preconditions", 280}, {"define", 281}, {"domain", 282},
        {"problem", 283}, {"either", 284}, {":types", 285}, {":predicates", 286}, {":functions", 287},
        {":uncontrollable-durative-action", 288}, {":durative-action", 289}, {":parameters", 290},
        {":duration", 291}, {":condition", 292}, {":effect", 293}, {"?duration", 294}, {":domain", 295},
        {":objects", 296}, {":init", 297}, {":goal", 298}, {":metric", 299}, {"minimize", 300},
        {"total-time", 301}, {"at start", 302}, {"at end", 303}, {"over all", 304}, {"at", 305},
        {"and", 306}, {"or", 307}, {"not", 308}, {"false", 310}, {"true", 311},
        {":timed-initial-literals", 312}, {":duration-inequalities", 313}, {":numeric-fluents", 314},
        {"imply", 309}, {":constants", 315}, {":disjunctive-preconditions", 316},
        {":conditional-effects", 317}, {"when", 318},
    };
    for (const auto& [text, code] : cases) EXPECT_EQ(scan(text), (std::vector<Token>{{code, ""}})) << text;
    // Ties the number used for "imply" in the table to the name TK_IMPLIES.
    EXPECT_EQ(TK_IMPLIES, 309);
}

TEST(PddlScanner, NamesVariablesAndNumbersCarryTheirValues) {
    // In the expected lists 258 is a name, 259 a variable with "_param_" in place of its "?", 260
    // a whole number, 261 a decimal and 319 a colon word without a code of its own. Numbers keep
    // their spelling, sign and leading zeros included: "-007" stays "-007".
    const std::vector<std::pair<std::string, std::vector<Token>>> cases = {
        // Names come as written, "-" and all; the reader tells at-robby from
        // at_robby (PddlDeclaredNames).
        {"at-robby", {{258, "at-robby"}}},
        {"at_robby", {{258, "at_robby"}}},
        {"?from-loc", {{259, "_param_from-loc"}}},
        {"?a_b ?a-b", {{259, "_param_a_b"}, {259, "_param_a-b"}}},
        // Words are read in any case.
        {"DEFINE Define define2", {{281, ""}, {281, ""}, {258, "define2"}}},
        {":INIT ?Duration AT START Over All", {{297, ""}, {294, ""}, {302, ""}, {304, ""}}},
        {"?durations ?duration-2", {{259, "_param_durations"}, {259, "_param_duration-2"}}},
        // A colon word the scanner has no code for comes with its text.
        {":typingx :adl :Open-World", {{319, ":typingx"}, {319, ":adl"}, {319, ":Open-World"}}},
        {"total-timex", {{258, "total-timex"}}},
        {"implying imply-x", {{258, "implying"}, {258, "imply-x"}}},
        {"-a", {{264, ""}, {258, "a"}}},
        {"1.5e3", {{261, "1.5"}, {258, "e3"}}},
        {"007 2.50", {{260, "007"}, {261, "2.50"}}},
        // A "-" directly before a digit belongs to the number; the minus sign
        // and the marker of a typed list stand apart.
        {"-4 -0.25 -007", {{260, "-4"}, {261, "-0.25"}, {260, "-007"}}},
        {"(- 5 -4)", {{262, ""}, {264, ""}, {260, "5"}, {260, "-4"}, {263, ""}}},
        {"- 4", {{264, ""}, {260, "4"}}},
        {"?x -t x-4", {{259, "_param_x"}, {264, ""}, {258, "t"}, {258, "x-4"}}},
        {"--4", {{264, ""}, {260, "-4"}}},
        {"whenever", {{258, "whenever"}}},
        // "at start", "at end" and "over all" are whole words, apart over
        // any spaces and line breaks.
        {"at ends", {{305, ""}, {258, "ends"}}},
        {"over alls", {{258, "over"}, {258, "alls"}}},
        {"at end-x at end_x", {{305, ""}, {258, "end-x"}, {305, ""}, {258, "end_x"}}},
        {"at  start", {{302, ""}}},
        {"at\tend)", {{303, ""}, {263, ""}}},
        {"over\n\r all(", {{304, ""}, {262, ""}}},
        {"==", {{272, ""}, {272, ""}}},
        {"x ; comment ( )\ny", {{258, "x"}, {258, "y"}}},
        {"", {}},
        {"; only a comment", {}},
    };
    for (const auto& [text, tokens] : cases) EXPECT_EQ(scan(text), tokens) << text;
}

TEST(PddlScanner, UnknownCharactersAreReportedWithTheirLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(:requirements : adl)", "ParserError: Unknown character ':' at line1"},
        {":-x", "ParserError: Unknown character ':' at line1"},
        {"?", "ParserError: Unknown character '?' at line1"},
        {"?1", "ParserError: Unknown character '?' at line1"},
        {"?-a", "ParserError: Unknown character '?' at line1"},
        {".5", "ParserError: Unknown character '.' at line1"},
        {"-.5", "ParserError: Unknown character '.' at line1"},
        {"a\n\nb $", "ParserError: Unknown character '$' at line3"},
        {"!=", "ParserError: Unknown character '!' at line1"},
        {std::string("(a\n\n\0)", 6), "ParserError: Unknown character '\\x00' at line3"},
        {"\xff", "ParserError: Unknown character '\\xff' at line1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(scan_error(text), message) << text;
}

// A comment line of 4 MB is one token: the scanner reads it in a few reads
// that fill its growing buffer, and counts its line.
TEST(PddlScanner, LongCommentLinesTakeFewReads) {
    // Counts block reads: istream::read reaches the buffer through sgetn, which calls this xsgetn.
    // The inherited constructors let the buffer start out holding the text.
    struct CountingBuffer : std::stringbuf {
        using std::stringbuf::stringbuf;
        int reads = 0;
        std::streamsize xsgetn(char* s, std::streamsize n) override {
            ++reads;
            return std::stringbuf::xsgetn(s, n);
        }
    } buffer(";" + std::string(4 << 20, 'x') + "\ndomain");
    std::istream in(&buffer);
    Scanner scanner(in);
    // The comment gives no token, so the first one is already the word on the second line.
    EXPECT_EQ(scanner.next(), (Token{TK_DOMAIN, ""}));
    EXPECT_EQ(scanner.line(), 2);
    EXPECT_EQ(scanner.next().code, 0);
    // The text is a little over 4194304 bytes, so fewer than 40 reads means more than 100000 bytes
    // a read on average. Fixed blocks of 8192 bytes would take over 512.
    EXPECT_LT(buffer.reads, 40);
}

TEST(PddlScanner, CountsLineFeedsButNotCarriageReturns) {
    // Two line feeds and three carriage returns: the last line is 3, and the lone "\r" still
    // separates c from d.
    std::istringstream in("a\r\nb\r\nc\rd");
    Scanner scanner(in);
    EXPECT_EQ(scanner.next().text, "a");
    EXPECT_EQ(scanner.line(), 1);
    EXPECT_EQ(scanner.next().text, "b");
    EXPECT_EQ(scanner.line(), 2);
    EXPECT_EQ(scanner.next().text, "c");
    EXPECT_EQ(scanner.next().text, "d");
    // Checked after d, so that a count raised by the lone "\r" would show as 4.
    EXPECT_EQ(scanner.line(), 3);
    EXPECT_EQ(scanner.next().code, 0);
}

}  // namespace
}  // namespace ruvel
