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

// A type owning constants only, read apart from each file: bounded by a
// problem with one more object and by itself. A type with a fluent member is
// refused unflattened, naming the flattener, and bounded once flattened.
TEST_F(BounderCli, ProblemsWithTypesOwningMembersAreBounded) {
    const std::string go =
        "fluent boolean ok := false;\n"
        "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
        "goal [end] ok;\n";
    const std::string constants = "type Vehicle with { constant integer seats; };\n";
    const std::string input =
        file("p.anml", constants + "instance Vehicle b1, b2;\nb1.seats := 3;\nb2.seats := 1;\n" + go);
    const std::string bounds = file("bounds.anml", constants +
                                                       "instance Vehicle b1, b2, b3;\n"
                                                       "b1.seats := 3;\nb2.seats := 1;\nb3.seats := 5;\n");
    for (const std::string& bounding : {bounds, input}) {
        SCOPED_TRACE(bounding);
        const std::string output = path("bounded.anml");
        Outcome r = run_ruvel("transform -t bounder -b " + bounding + " --output " + output + " " + input);
        ASSERT_EQ(r.status, 0) << r.err;
        const bool padded = bounding == bounds;
        EXPECT_EQ(cli_test::slurp(output).find("_is_active__Vehicle(b3) := false;") != std::string::npos, padded)
            << cli_test::slurp(output);
        r = run_ruvel("solve " + output);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0: go(b1) [1]\n");
    }

    const std::string members = "type Vehicle with { fluent boolean used; constant integer seats; };\n";
    const std::string with_fluent =
        file("f.anml", members + "instance Vehicle b1, b2;\nb1.seats := 3;\nb2.seats := 1;\n" + go);
    const std::string fluent_bounds =
        file("fb.anml", members + "instance Vehicle b1, b2, b3;\nb1.seats := 3;\nb2.seats := 1;\nb3.seats := 5;\n");
    Outcome r = run_ruvel("transform -t bounder -b " + fluent_bounds + " " + with_fluent);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ruvel: InternalError: The bounder applies to flat problems only, and the type Vehicle owns the fluent "
              "used: flatten first (the flattener transformer)\n");
    r = run_ruvel("transform -t flattener -t bounder -b " + fluent_bounds + " " + with_fluent);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("instance _Vehicle b3;"), std::string::npos) << r.out;
}

}  // namespace
