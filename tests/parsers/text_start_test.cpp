// Where a text begins: a byte-order mark is read past at the start of an
// ANML text and of each file of a PDDL pair (part of one is not), and an
// ANML text without any statement is read with a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/input_file.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// The three bytes that encode U+FEFF in UTF-8. Being a std::string, it can be joined to the
// literals below with +.
const std::string kTextStartMark = "\xEF\xBB\xBF";

TEST(ByteOrderMark, IsReadPastOnlyWhole) {
    struct Case {
        std::string text;
        std::string left;
    };
    const Case cases[] = {
        {kTextStartMark + "type T;", "type T;"},
        {kTextStartMark, ""},
        {kTextStartMark + kTextStartMark + "x", kTextStartMark + "x"},  // one mark only
        {"\xEF\xBB" "x", "\xEF\xBB" "x"},
        {"\xEF", "\xEF"},
        {"type T;" + kTextStartMark, "type T;" + kTextStartMark},
        {"", ""},
    };
    // The mark is taken whole or not at all: one or two of its bytes stay in the stream, as does a
    // mark that comes later in the text. Of two marks in a row the second is left as content.
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        skip_byte_order_mark(in);
        // These iterators read the stream's buffer directly, so white space is kept and the rest
        // is compared byte for byte. They do not look at the stream's state flags.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.left)
            << c.text;
    }
}

TEST(ByteOrderMark, EachFileOfAJoinedTextIsReadPastItsMark) {
    const fs::path dir = fs::temp_directory_path() /
                         ("ruvel_text_start_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    const std::string first = (dir / "domain.pddl").string();
    const std::string second = (dir / "problem.pddl").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is read below. Binary mode keeps the line feed a single byte on every
    // platform.
    std::ofstream(first, std::ios::binary) << kTextStartMark << "(a\n";
    std::ofstream(second, std::ios::binary) << kTextStartMark << "b)\n";
    {
        // The inner block ends the joined stream's life before the directory is removed, since
        // some platforms refuse to delete a file that is still open.
        ConcatIfStream joined({first, second});
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(joined.stream()), std::istreambuf_iterator<char>()),
                  "(a\nb)\n");
        EXPECT_EQ(input_place(joined.stream(), 2).file, second);
        EXPECT_EQ(input_place(joined.stream(), 2).line, 1);
    }
    fs::remove_all(dir);
}

TEST(AnmlTextStart, AMarkIsReadPastAndATextWithoutStatementsWarns) {
    Environment env;
    auto problem = testing::parse_anml(env, kTextStartMark + "type T;\ninstance T a;\n");
    EXPECT_EQ(problem->instance_map.size(), 1u);
    EXPECT_EQ(env.warnings.size(), 0u);
    for (const std::string& text : {std::string(), kTextStartMark, std::string("// a comment\n\n// another")}) {
        // A new environment for each text, because warnings gather in the environment and the
        // comparison expects exactly one.
        Environment empty;
        testing::parse_anml(empty, text);
        EXPECT_EQ(empty.warnings.warnings(),
                  std::vector<std::string>{
                      "The ANML text holds no statement: it is read as an empty problem, whose plan has no step"})
            << text;
    }
    // Named by its file; a later text of no file is not.
    Environment named;
    // One parser reads both texts, so the second warning shows that the name given to the first
    // call is not kept for the next. Both warnings stay in the environment, in the order of the
    // calls.
    AnmlParser parser(named);
    std::istringstream in("");
    parser.parse(in, "empty.anml");
    std::istringstream again(" ");
    parser.parse(again);
    EXPECT_EQ(named.warnings.warnings(),
              (std::vector<std::string>{
                  "empty.anml holds no statement: it is read as an empty problem, whose plan has no step",
                  "The ANML text holds no statement: it is read as an empty problem, whose plan has no step"}));
}

}  // namespace
}  // namespace ruvel
