// The bounder through `transform -t bounder -b`: a bounding problem that the
// input cannot be padded to is refused, naming the instance, before anything
// is printed.
#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class BounderCli : public FilesTest {};

TEST_F(BounderCli, BoundingProblemWithoutAnInstanceOfTheInputIsRefusedBeforePrinting) {
    const std::string input = file("p.anml",
                                   "type T; instance T a;\n"
                                   "fluent boolean p(T x);\n"
                                   "goal [end] p(a);\n");
    struct Case {
        const char* name;
        const char* bounding;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"the instance missing", "type T; instance T b, c;\n", 2,
         "ruvel: InvalidParameterError: The instance a of the problem to bound is missing from the bounding problem\n"},
        {"the instance with another type", "type T; type U; instance U a;\n", 2,
         "ruvel: InvalidParameterError: The instance a of the problem to bound has the type T, and the instance of "
         "that name in the bounding problem the type U\n"},
        {"the instance and another", "type T; instance T a, b;\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bounding = file("bounds.anml", c.bounding);
        Outcome r = run_ruvel("transform -t bounder -b " + bounding + " " + input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_NE(r.out.find("instance T b;"), std::string::npos) << r.out;
        }
    }
}

}  // namespace
