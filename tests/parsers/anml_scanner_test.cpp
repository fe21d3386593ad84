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

using token = AnmlBisonParser::token;

struct Token {
    int code;
    std::string text;
    int line;
    bool operator==(const Token& o) const { return code == o.code && text == o.text; }
};

std::ostream& operator<<(std::ostream& out, const Token& t) { return out << t.code << ":" << t.text; }

bool carries_text(int code) {
    return code == token::TK_IDENTIFIER || code == token::TK_NATURAL || code == token::TK_RATIONAL ||
           code == token::TK_STRING;
}

// Owns a scanner over a stream for the length of a test.
class Scanner {
public:
    explicit Scanner(std::istream& in) {
        ruvel_anml_parser_lex_init(&handle);
        ruvel_anml_parser_set_extra(&in, handle);
    }
    ~Scanner() { ruvel_anml_parser_lex_destroy(handle); }

    // The next token; code 0 at the end of the input.
    Token next() {
        AnmlBisonParser::value_type value;
        AnmlBisonParser::location_type location;
        Token t{ruvel_anml_parser_lex(&value, &location, handle), "", 0};
        t.line = ruvel_anml_parser_get_lineno(handle);
        if (carries_text(t.code)) {
            t.text = *value.text;
            delete value.text;
        }
        return t;
    }

    void* handle = nullptr;
};

std::vector<Token> scan(const std::string& text) {
    std::istringstream in(text);
    Scanner scanner(in);
    std::vector<Token> tokens;
    for (Token t = scanner.next(); t.code != 0; t = scanner.next()) tokens.push_back(t);
    return tokens;
}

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
        {",", token::TK_COMMA}, {";", token::TK_SEMI}, {":", token::TK_COLON},
        {":=", token::TK_ASSIGN}, {":+=", token::TK_INCREASE}, {":-=", token::TK_DECREASE},
        {":in", token::TK_IN_ASSIGN}, {"::", token::TK_ANNOTATION}, {"{", token::TK_L_BRACE},
        {"}", token::TK_R_BRACE}, {"[", token::TK_L_BRACKET}, {"]", token::TK_R_BRACKET},
        {"(", token::TK_L_PARENTHESIS}, {")", token::TK_R_PARENTHESIS}, {"-", token::TK_MINUS},
        {"sqrt", token::TK_SQRT}, {"+", token::TK_PLUS}, {"*", token::TK_TIMES}, {"/", token::TK_DIV},
        {"<=", token::TK_LE}, {">=", token::TK_GE}, {">", token::TK_GT}, {"<", token::TK_LT},
        {"==", token::TK_EQUALS}, {"!=", token::TK_NOT_EQUALS}, {".", token::TK_DOT}, {"in", token::TK_IN},
        {"union", token::TK_UNION}, {"\\", token::TK_DIFFERENCE}, {"action", token::TK_ACTION},
        {"process", token::TK_PROCESS}, {"type", token::TK_TYPE}, {"instance", token::TK_INSTANCE},
        {"fluent", token::TK_FLUENT}, {"constant", token::TK_CONSTANT}, {"with", token::TK_WITH},
        {"goal", token::TK_GOAL}, {"contains", token::TK_CONTAINS}, {"boolean", token::TK_BOOLEAN},
        {"integer", token::TK_INTEGER}, {"float", token::TK_FLOAT}, {"set", token::TK_SET},
        {"all", token::TK_ALL}, {"start", token::TK_START}, {"end", token::TK_END},
        {"duration", token::TK_DURATION}, {"#t", token::TK_TIME}, {"and", token::TK_AND},
        {"or", token::TK_OR}, {"xor", token::TK_XOR}, {"implies", token::TK_IMPLIES}, {"not", token::TK_NOT},
        {"true", token::TK_TRUE}, {"false", token::TK_FALSE}, {"forall", token::TK_FORALL},
        {"subset", token::TK_SUBSET}, {"intersection", token::TK_INTERSECTION},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(scan(text), std::vector<Token>({{code, "", 0}})) << text;
    }
}

TEST(AnmlScanner, TokenCodesAreStable) {
    EXPECT_EQ(token::TK_EOF, 258);
    EXPECT_EQ(token::TK_IDENTIFIER, 259);
    EXPECT_EQ(token::TK_STRING, 262);
    EXPECT_EQ(token::TK_ACTION, 269);
    EXPECT_EQ(token::TK_COMMA, 279);
    EXPECT_EQ(token::TK_ANNOTATION, 284);
    EXPECT_EQ(token::TK_MINUS, 293);
    EXPECT_EQ(token::TK_ALL, 302);
    EXPECT_EQ(token::TK_LE, 314);
    EXPECT_EQ(token::TK_NOT_EQUALS, 319);
}

TEST(AnmlScanner, LongestMatchAndRuleOrderDecide) {
    const int ID = token::TK_IDENTIFIER, NAT = token::TK_NATURAL, RAT = token::TK_RATIONAL;
    const std::vector<std::pair<std::string, std::vector<Token>>> cases = {
        {"actionx", {{ID, "actionx", 0}}},
        {"action1", {{ID, "action1", 0}}},
        {"Action", {{ID, "Action", 0}}},
        {"in_", {{ID, "in_", 0}}},
        {"_x9", {{ID, "_x9", 0}}},
        {":inx", {{token::TK_IN_ASSIGN, "", 0}, {ID, "x", 0}}},
        {":i", {{token::TK_COLON, "", 0}, {ID, "i", 0}}},
        {":+", {{token::TK_COLON, "", 0}, {token::TK_PLUS, "", 0}}},
        {"1.2.3", {{RAT, "1.2", 0}, {token::TK_DOT, "", 0}, {NAT, "3", 0}}},
        {"-2", {{token::TK_MINUS, "", 0}, {NAT, "2", 0}}},
        {"1.5e3", {{RAT, "1.5", 0}, {ID, "e3", 0}}},
        {"2.", {{NAT, "2", 0}, {token::TK_DOT, "", 0}}},
        {".5", {{token::TK_DOT, "", 0}, {NAT, "5", 0}}},
        {"007", {{NAT, "007", 0}}},
        {"a<=b", {{ID, "a", 0}, {token::TK_LE, "", 0}, {ID, "b", 0}}},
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
    EXPECT_EQ(tokens[0], (Token{token::TK_STRING, "a\\\"b", 0}));
    EXPECT_EQ(tokens[1], (Token{token::TK_STRING, "two\nlines", 0}));
    EXPECT_EQ(tokens[2].line, 2);
    EXPECT_EQ(scan("\"\""), std::vector<Token>({{token::TK_STRING, "", 0}}));
}

TEST(AnmlScanner, CountsLineFeedsOnly) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"x", 1}, {"\nx", 2}, {"\r\n\r\nx", 3}, {"\r\rx", 1}, {"// a\n// b\nx", 3}, {"\"a\n\nb\" x", 3},
    };
    for (const auto& [text, line] : cases) {
        const auto tokens = scan(text);
        ASSERT_FALSE(tokens.empty()) << text;
        EXPECT_EQ(tokens.back().line, line) << text;
    }
}

TEST(AnmlScanner, UnknownCharactersRaiseTheCharacterError) {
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
    int_type underflow() override {
        if (pos_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min<std::size_t>(3, text_.size() - pos_);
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
    EXPECT_LT(buffer.reads, 40);
}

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
