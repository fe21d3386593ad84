// The ANML scanner: tokens, values, line counting and character errors.
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/errors.h"
#include "parsers/anml_scanner.h"
#include "parsers/anmlbisonparser.h"
#include "parsers/flex_input.h"

namespace ruvel {
namespace {

// Equality compares the code and the text and leaves the line out, so an expected list can write 0
// for the line whatever line the token stood on. Tests about lines read the field directly, as
// CountsLineFeedsOnly does.
struct Token {
    int code;
    std::string text;
    int line;
    bool operator==(const Token& o) const { return code == o.code && text == o.text; }
};

// Lets a failed comparison print a token as code and text, for example 259:x for the identifier x.
std::ostream& operator<<(std::ostream& out, const Token& t) { return out << t.code << ":" << t.text; }

// Lists the codes for which Scanner::next may read value.text. For other codes next() leaves that
// field unread, since value is declared without an initialiser. A new token that carries text has
// to be added here, or its text stays empty in these tests.
bool carries_text(int code) {
    return code == TK_IDENTIFIER || code == TK_NATURAL || code == TK_RATIONAL ||
           code == TK_STRING;
}

// Owns a scanner over a stream for the length of a test.
class Scanner {
public:
    // The scanner is given the address of the stream, so the stream must outlive this object;
    // scan() declares its stream first for that reason. The init call has to come first because it
    // fills in the handle that set_extra works on.
    explicit Scanner(std::istream& in) {
        ruvel_anml_parser_lex_init(&handle);
        ruvel_anml_parser_set_extra(&in, handle);
    }
    ~Scanner() { ruvel_anml_parser_lex_destroy(handle); }

    // The next token; code 0 at the end of the input.
    Token next() {
        RUVEL_ANML_PARSER_STYPE value;
        RUVEL_ANML_PARSER_LTYPE location;
        Token t{ruvel_anml_parser_lex(&value, &location, handle), "", 0};
        // Asked after the lex call, so the number takes in the line feeds the scanner passed on
        // the way to this token.
        t.line = ruvel_anml_parser_get_lineno(handle);
        if (carries_text(t.code)) {
            // Copies the characters out, so the Token does not depend on value once next()
            // returns.
            t.text = *value.text;
        }
        return t;
    }

    void* handle = nullptr;
};

// Collects tokens until code 0, which is not stored, so an empty input gives an empty list. A
// ParserError passes through to the caller, and the Scanner's destructor still frees the handle on
// the way out.
std::vector<Token> scan(const std::string& text) {
    std::istringstream in(text);
    Scanner scanner(in);
    std::vector<Token> tokens;
    for (Token t = scanner.next(); t.code != 0; t = scanner.next()) tokens.push_back(t);
    return tokens;
}

// Returns the message of the ParserError, or "no error" when the text scans to its end, so that a
// case which should fail but does not shows up as a plain text mismatch.
std::string scan_error(const std::string& text) {
    try {
        scan(text);
    } catch (const ParserError& e) {
        return e.what();
    }
    return "no error";
}

TEST(AnmlScanner, EveryKeywordAndOperatorHasItsToken) {
    const std::vector<std::pair<std::string, int>> cases = {
        {",", TK_COMMA}, {";", TK_SEMI}, {":", TK_COLON},
        {":=", TK_ASSIGN}, {":+=", TK_INCREASE}, {":-=", TK_DECREASE},
        {":in", TK_IN_ASSIGN}, {"::", TK_ANNOTATION}, {"{", TK_L_BRACE},
        {"}", TK_R_BRACE}, {"[", TK_L_BRACKET}, {"]", TK_R_BRACKET},
        {"(", TK_L_PARENTHESIS}, {")", TK_R_PARENTHESIS}, {"-", TK_MINUS},
        {"sqrt", TK_SQRT}, {"+", TK_PLUS}, {"*", TK_TIMES}, {"/", TK_DIV},
        {"<=", TK_LE}, {">=", TK_GE}, {">", TK_GT}, {"<", TK_LT},
        {"==", TK_EQUALS}, {"!=", TK_NOT_EQUALS}, {".", TK_DOT}, {"in", TK_IN},
        {"union", TK_UNION}, {"\\", TK_DIFFERENCE}, {"action", TK_ACTION},
        {"process", TK_PROCESS}, {"type", TK_TYPE}, {"instance", TK_INSTANCE},
        {"fluent", TK_FLUENT}, {"constant", TK_CONSTANT}, {"with", TK_WITH},
        {"goal", TK_GOAL}, {"contains", TK_CONTAINS}, {"boolean", TK_BOOLEAN},
        {"integer", TK_INTEGER}, {"float", TK_FLOAT}, {"set", TK_SET},
        {"all", TK_ALL}, {"start", TK_START}, {"end", TK_END},
        {"duration", TK_DURATION}, {"#t", TK_TIME}, {"and", TK_AND},
        {"or", TK_OR}, {"xor", TK_XOR}, {"implies", TK_IMPLIES}, {"not", TK_NOT},
        {"true", TK_TRUE}, {"false", TK_FALSE}, {"forall", TK_FORALL},
        {"subset", TK_SUBSET}, {"intersection", TK_INTERSECTION},
    };
    // Each text is scanned alone and must give exactly one token. That also holds the longest
    // match: ":+=" read as ":" and more would give a longer list and fail.
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(scan(text), std::vector<Token>({{code, "", 0}})) << text;
    }
}

// Pins sample codes along the numbering. If the codes run on in sequence, a token put in between
// 262 and 269, say, moves TK_ACTION to 270 and fails here.
TEST(AnmlScanner, TokenCodesAreStable) {
    EXPECT_EQ(TK_EOF, 258);
    EXPECT_EQ(TK_IDENTIFIER, 259);
    EXPECT_EQ(TK_STRING, 262);
    EXPECT_EQ(TK_ACTION, 269);
    EXPECT_EQ(TK_COMMA, 279);
    EXPECT_EQ(TK_ANNOTATION, 284);
    EXPECT_EQ(TK_MINUS, 293);
    EXPECT_EQ(TK_ALL, 302);
    EXPECT_EQ(TK_LE, 314);
    EXPECT_EQ(TK_NOT_EQUALS, 319);
}

// Some cases worth knowing: "1.5e3" is a rational and then the identifier e3, as there is no
// exponent form. "2." is a natural and a dot, because a rational needs a digit after its dot.
// ":inx" splits after ":in", while "in_" stays one identifier.
TEST(AnmlScanner, LongestMatchAndRuleOrderDecide) {
    const int ID = TK_IDENTIFIER, NAT = TK_NATURAL, RAT = TK_RATIONAL;
    const std::vector<std::pair<std::string, std::vector<Token>>> cases = {
        {"actionx", {{ID, "actionx", 0}}},
        {"action1", {{ID, "action1", 0}}},
        {"Action", {{ID, "Action", 0}}},
        {"in_", {{ID, "in_", 0}}},
        {"_x9", {{ID, "_x9", 0}}},
        {":inx", {{TK_IN_ASSIGN, "", 0}, {ID, "x", 0}}},
        {":i", {{TK_COLON, "", 0}, {ID, "i", 0}}},
        {":+", {{TK_COLON, "", 0}, {TK_PLUS, "", 0}}},
        {"1.2.3", {{RAT, "1.2", 0}, {TK_DOT, "", 0}, {NAT, "3", 0}}},
        {"-2", {{TK_MINUS, "", 0}, {NAT, "2", 0}}},
        {"1.5e3", {{RAT, "1.5", 0}, {ID, "e3", 0}}},
        {"2.", {{NAT, "2", 0}, {TK_DOT, "", 0}}},
        {".5", {{TK_DOT, "", 0}, {NAT, "5", 0}}},
        {"007", {{NAT, "007", 0}}},
        {"a<=b", {{ID, "a", 0}, {TK_LE, "", 0}, {ID, "b", 0}}},
        {"x // comment ; y\nz", {{ID, "x", 0}, {ID, "z", 0}}},
        {"x // comment at the end", {{ID, "x", 0}}},
        {" \t\r\n", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(scan(text), expected) << text;
}

TEST(AnmlScanner, StringsKeepTheirBackslashesAndSpanLines) {
    const auto tokens = scan("\"a\\\"b\" \"two\nlines\" x");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], (Token{TK_STRING, "a\\\"b", 0}));
    EXPECT_EQ(tokens[1], (Token{TK_STRING, "two\nlines", 0}));
    EXPECT_EQ(tokens[2].line, 2);
    EXPECT_EQ(scan("\"\""), std::vector<Token>({{TK_STRING, "", 0}}));
}

TEST(AnmlScanner, CountsLineFeedsOnly) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"x", 1}, {"\nx", 2}, {"\r\n\r\nx", 3}, {"\r\rx", 1}, {"// a\n// b\nx", 3}, {"\"a\n\nb\" x", 3},
    };
    // The last token is the one whose line is expected. "\r\n\r\nx" holds two line feeds and gives
    // 3, while "\r\rx" holds none and gives 1. Line feeds inside comments and strings count as
    // well.
    for (const auto& [text, line] : cases) {
        const auto tokens = scan(text);
        // An assertion that ends the test, because back() on an empty vector is undefined.
        ASSERT_FALSE(tokens.empty()) << text;
        EXPECT_EQ(tokens.back().line, line) << text;
    }
}

TEST(AnmlScanner, UnknownCharactersRaiseTheCharacterError) {
    // The scan stops at the first character that fits no rule, so "\xc3\xa9" names its first byte
    // only. A string that is not closed, or that has a backslash before a line feed, is reported
    // by its opening quote. The case with a zero byte gives its length, as a plain literal would
    // end at that byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=", "ParserError: Unknown character '=' at line1"},
        {"&", "ParserError: Unknown character '&' at line1"},
        {"|", "ParserError: Unknown character '|' at line1"},
        {"x\n\n$", "ParserError: Unknown character '$' at line3"},
        {"'", "ParserError: Unknown character ''' at line1"},
        {"?", "ParserError: Unknown character '?' at line1"},
        {"#f", "ParserError: Unknown character '#' at line1"},
        {"=>", "ParserError: Unknown character '=' at line1"},
        // Bytes that do not print are written escaped; the line stays.
        {"\x7f", "ParserError: Unknown character '\\x7f' at line1"},
        {"\xc3\xa9", "ParserError: Unknown character '\\xc3' at line1"},
        {std::string("x\n\0y", 4), "ParserError: Unknown character '\\x00' at line2"},
        {"\x01", "ParserError: Unknown character '\\x01' at line1"},
        {"\x1b[0m", "ParserError: Unknown character '\\x1b' at line1"},
        {"\"open", "ParserError: Unknown character '\"' at line1"},
        {"\"a\\\nb\"", "ParserError: Unknown character '\"' at line1"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(scan_error(text), message) << text;
}

TEST(AnmlScanner, EmptyInputEndsAtOnce) {
    std::istringstream in("");
    Scanner scanner(in);
    EXPECT_EQ(scanner.next().code, 0);
}

// Works on a bare handle instead of a Scanner: no input is set and no token is read, so there is
// no buffer yet. In that state the line number reads 0, and setting a line or a column is refused.
TEST(AnmlScanner, FatalErrorsReachTheCallerAsParserErrors) {
    void* handle = nullptr;
    ASSERT_EQ(ruvel_anml_parser_lex_init(&handle), 0);
    EXPECT_EQ(ruvel_anml_parser_get_lineno(handle), 0);
    try {
        ruvel_anml_parser_set_lineno(4, handle);
        ADD_FAILURE() << "no error";
    } catch (const ParserError& e) {
        EXPECT_STREQ(e.what(), "ParserError: yyset_lineno called with no buffer");
    }
    try {
        ruvel_anml_parser_set_column(4, handle);
        ADD_FAILURE() << "no error";
    } catch (const ParserError& e) {
        EXPECT_STREQ(e.what(), "ParserError: yyset_column called with no buffer");
    }
    ruvel_anml_parser_lex_destroy(handle);
}

TEST(AnmlScanner, TokensLongerThanTheBufferAreRead) {
    const std::string name(40000, 'a');
    // The short names on either side show that nothing is lost or repeated around the long token.
    const auto tokens = scan("x " + name + " y");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text, name);
    EXPECT_EQ(tokens[2].text, "y");
}

// A stream that shows nothing as available until a read is attempted and then
// fills its buffer a few characters at a time, as a joined input does.
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(std::string text) : text_(std::move(text)) {}

protected:
    std::streamsize showmanyc() override { return 0; }
    // Hands out up to three characters per call and the end of file once the text is used up. The
    // 35 characters of the test below take twelve fills: eleven of three and one of two.
    int_type underflow() override {
        if (pos_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(3, text_.size() - pos_);
        // The chunk is a member because setg keeps pointers into it; they must stay valid until
        // the next fill replaces both.
        chunk_ = text_.substr(pos_, n);
        pos_ += n;
        setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string text_;
    std::string chunk_;
    std::size_t pos_ = 0;
};

TEST(FlexInput, ReadsStreamsThatFillInChunks) {
    TrickleBuffer buffer("fluent boolean f;\nfluent integer g;");
    std::istream in(&buffer);
    Scanner scanner(in);
    std::vector<Token> tokens;
    for (Token t = scanner.next(); t.code != 0; t = scanner.next()) tokens.push_back(t);
    // Each declaration gives four tokens, the last being ";", so the names are at positions 2 and
    // 6.
    ASSERT_EQ(tokens.size(), 8u);
    EXPECT_EQ(tokens[2].text, "f");
    EXPECT_EQ(tokens[6].text, "g");
    EXPECT_EQ(tokens[6].line, 2);
}

// A string buffer that counts the reads asked of it.
class CountingBuffer : public std::stringbuf {
public:
    explicit CountingBuffer(const std::string& text) : std::stringbuf(text) {}
    int reads = 0;

protected:
    // istream::read ends up here for a string buffer, so the count is the number of block reads
    // the scanner's input function makes.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        ++reads;
        return std::stringbuf::xsgetn(s, n);
    }
};

// Each refill asks for all the room in the buffer, which doubles as a long
// token grows: a 4 MB name takes a few dozen reads, not one per 8 KB (each
// of which moved and scanned the whole token again).
TEST(FlexInput, LongTokensTakeFewReads) {
    const std::string name(4 << 20, 'a');
    CountingBuffer buffer("x " + name + " y");
    std::istream in(&buffer);
    Scanner scanner(in);
    std::vector<Token> tokens;
    for (Token t = scanner.next(); t.code != 0; t = scanner.next()) tokens.push_back(t);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text.size(), name.size());
    // The name has 4,194,304 characters, which at 8 KB a read would take 512 reads. The limit of
    // 40 tells the two ways of filling apart without fixing an exact count.
    EXPECT_LT(buffer.reads, 40);
}

// Six characters read four at a time give 4, then 2, then 0: a short count is no error, and 0
// marks the end. The buffer is compared by the count returned, not as a terminated string.
TEST(FlexInput, StopsAtMaxAndAtTheEnd) {
    std::istringstream in("abcdef");
    char buffer[8] = {};
    EXPECT_EQ(flex_get_input(&in, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(flex_get_input(&in, buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(flex_get_input(&in, buffer, 4), 0);
}

}  // namespace
}  // namespace ruvel
