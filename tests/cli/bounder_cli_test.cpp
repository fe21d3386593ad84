// The bounder through `transform -t bounder -b`: a bounding problem that the
// input cannot be padded to is refused, naming the instance, before anything
// is printed.
#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class BounderCli : public FilesTest {};

// Each refusal must give status 2, exactly the message listed and an empty standard output. The
// last case shows that further instances in the bounding problem are no reason to refuse.
TEST_F(BounderCli, BoundingProblemWithoutAnInstanceOfTheInputIsRefusedBeforePrinting) {
    const std::string input = file("p.anml",
                                   "type T; instance T a;\n"
                                   "fluent boolean p(T x);\n"
                                   "goal [end] p(a);\n");
    struct Case {
        const char* name;
        const char* bounding;
        int status;
        // Compared with the whole error output, so the accepted case, with its empty text, must
        // print no warning either.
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
            // The instance b is found in the bounding problem only, so seeing it in the output
            // shows that the input was padded.
            EXPECT_NE(r.out.find("instance T b;"), std::string::npos) << r.out;
        }
    }
}

// A type owning constants only, read apart from each file: bounded by a
// problem with one more object and by itself. A type with a fluent member is
// refused unflattened, naming the flattener, and bounded once flattened.
TEST_F(BounderCli, ProblemsWithTypesOwningMembersAreBounded) {
    // The action needs more than 2 seats. Of the input's vehicles b1 has 3 and b2 has 1, so b1
    // alone can serve.
    const std::string go =
        "fluent boolean ok := false;\n"
        "action go(Vehicle v) { duration := 1; [start] v.seats > 2; [end] ok := true; };\n"
        "goal [end] ok;\n";
    const std::string constants = "type Vehicle with { constant integer seats; };\n";
    const std::string input =
        file("p.anml", constants + "instance Vehicle b1, b2;\nb1.seats := 3;\nb2.seats := 1;\n" + go);
    // b3 has 5 seats and would meet the condition, but it is not in the input. The plan must still
    // use b1, which tests that padded objects cannot act.
    const std::string bounds = file("bounds.anml", constants +
                                                       "instance Vehicle b1, b2, b3;\n"
                                                       "b1.seats := 3;\nb2.seats := 1;\nb3.seats := 5;\n");
    // Bounded by itself, the input has nothing to pad; the same plan is expected both ways.
    for (const std::string& bounding : {bounds, input}) {
        SCOPED_TRACE(bounding);
        const std::string output = path("bounded.anml");
        Outcome r = run_ruvel("transform -t bounder -b " + bounding + " --output " + output + " " + input);
        // Stops the test on failure, since the lines below read the file that this run writes.
        ASSERT_EQ(r.status, 0) << r.err;
        const bool padded = bounding == bounds;
        // Compares two truths: b3 must be marked inactive when the larger problem bounds the
        // input, and must not appear so when the input bounds itself.
        EXPECT_EQ(cli_test::slurp(output).find("_is_active__Vehicle(b3) := false;") != std::string::npos, padded)
            << cli_test::slurp(output);
        r = run_ruvel("solve " + output);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0: go(b1) [1]\n");
    }

    // The one fluent member is what sets this apart from the type above, which was bounded without
    // a flattener being asked for.
    const std::string members = "type Vehicle with { fluent boolean used; constant integer seats; };\n";
    const std::string with_fluent =
        file("f.anml", members + "instance Vehicle b1, b2;\nb1.seats := 3;\nb2.seats := 1;\n" + go);
    const std::string fluent_bounds =
        file("fb.anml", members + "instance Vehicle b1, b2, b3;\nb1.seats := 3;\nb2.seats := 1;\nb3.seats := 5;\n");
    Outcome r = run_ruvel("transform -t bounder -b " + fluent_bounds + " " + with_fluent);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "ruvel: InternalError: The bounding phase can be only applied to flattened models! (bounder: the type "
              "Vehicle owns the fluent used; flatten first (the flattener transformer))\n");
    // The transformers are given in the order they are needed, the flattener ahead of the bounder.
    // The instances then belong to the flat type, printed as _Vehicle.
    r = run_ruvel("transform -t flattener -t bounder -b " + fluent_bounds + " " + with_fluent);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("instance _Vehicle b3;"), std::string::npos) << r.out;
}

// A subtype of a type with members, read from each file: the problem is
// bounded (by itself and by one with more objects of both types), the
// output derives the flat subtype from the flat base alone and reads back
// with the input's plan.
TEST_F(BounderCli, SubtypesOfTypesWithMembersAreBounded) {
    struct Case {
        const char* name;
        // Declares the base with its member and the subtype Bus; the same text opens both the
        // input and the bounding problem, so their types agree.
        std::string types;
        std::string values;
        // Stands at the start of the action and speaks of v, a Bus, through a member that Bus
        // inherits from Vehicle.
        std::string condition;
        // Placed directly before the bounder's option on the command line, so it is either empty
        // or ends with a space.
        const char* flattener;
        // Expected in both cases, including the one that asks for no flattener.
        const char* flat_subtype;
    };
    const Case cases[] = {
        {"a base owning constants only", "type Vehicle with { constant integer seats; };\ntype Bus < Vehicle;\n",
         "b1.seats := 1;\nu1.seats := 4;\n", "v.seats > 2", "", "type _Bus < _Vehicle;"},
        {"a base owning a fluent", "type Vehicle with { fluent boolean busy; };\ntype Bus < Vehicle;\n",
         "[start] b1.busy := false;\n[start] u1.busy := false;\n", "not v.busy", "-t flattener ",
         "type _Bus < _Vehicle;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameter is a Bus, so b1, a plain Vehicle, can never be chosen. For u1 the
        // condition holds: 4 > 2 in the first case, and busy is false in the second.
        const std::string go = "fluent boolean ok := false;\naction go(Bus v) { duration := 1; [start] " + c.condition +
                               "; [end] ok := true; };\ngoal [end] ok;\n";
        const std::string input = file("p.anml", c.types + "instance Vehicle b1;\ninstance Bus u1;\n" + c.values + go);
        // Adds one object of each type. No values are given for b2 and u2, as c.values covers b1
        // and u1 only.
        const std::string more = file("bounds.anml", c.types + "instance Vehicle b1, b2;\ninstance Bus u1, u2;\n" +
                                                         c.values + go);
        for (const std::string& bounding : {more, input}) {
            SCOPED_TRACE(bounding);
            const std::string output = path("bounded.anml");
            // The conversion to std::string lets the rest be joined with +, which two C strings do
            // not allow.
            Outcome r = run_ruvel(std::string("transform ") + c.flattener + "-t bounder -b " + bounding +
                                  " --output " + output + " " + input);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string written = cli_test::slurp(output);
            EXPECT_NE(written.find(c.flat_subtype), std::string::npos) << written;
            // u2 is marked inactive only when the larger problem does the bounding.
            EXPECT_EQ(written.find("_is_active__Bus(u2) := false;") != std::string::npos, bounding == more)
                << written;
            r = run_ruvel("solve " + output);
            EXPECT_EQ(r.status, 0) << r.err << written;
            // The written file must solve to the one plan the input has, so neither the flat types
            // nor the padding may add another bus.
            EXPECT_EQ(r.out, "0: go(u1) [1]\n");
        }
    }
}

}  // namespace
