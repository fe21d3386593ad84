// Inputs that once broke the readers, kept under tests/fuzz/regressions: each
// gives a clear error, and nothing of it stays alive afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/model_factory.h"
#include "parsers/anmlparser.h"
#include "parsers/concat_if_stream.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;

// Reads stored inputs with cyclic or self-nested types and checks both the refusal and what is
// left in the environment. The number of files in a case picks the reader: one goes to the ANML
// reader, two are joined for the PDDL reader.
std::string regression(const std::string& name) {
    return std::string(RUVEL_SOURCE_DIR) + "/tests/fuzz/regressions/" + name;
}

TEST(ReaderRegressions, CyclicAndSelfNestedTypesAreRefused) {
    struct Case {
        std::vector<std::string> files;  // one ANML file, or a PDDL domain and problem
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"anml-1.anml"}, "InvalidParameterError: Cyclic inheritance: type 'T' cannot derive from itself"},
        {{"anml-2.anml"}, "InvalidParameterError: User type 'E' cannot be declared inside itself"},
        {{"pddl-1-domain.pddl", "pddl-1-problem.pddl"},
         "InvalidParameterError: Cyclic inheritance: type 'a' cannot derive from itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        Environment env;
        if (c.files.size() == 1) {
            std::ifstream in(regression(c.files.front()));
            // Without this check a missing file would reach the parser as a stream that gives no
            // text.
            ASSERT_TRUE(in);
            AnmlParser parser(env);
            EXPECT_EQ(error_text([&] { parser.parse(in); }), c.error);
        } else {
            ConcatIfStream joined({regression(c.files[0]), regression(c.files[1])});
            // With skipws set, extraction by >> would drop the blanks and line breaks between
            // tokens.
            joined.stream().unsetf(std::ios::skipws);
            PddlParser parser(env);
            EXPECT_EQ(error_text([&] { parser.parse(joined.stream()); }), c.error);
        }
        // The parser is already destroyed here while the environment still lives, so a type
        // counted now would be one that the refused read left behind.
        EXPECT_EQ(env.model_factory->registered_user_types(), 0u);
    }
}

}  // namespace
}  // namespace ruvel
