// `transform -t NAME` as a new user meets it: a refusal names the
// transformer, the type, action or statement at fault and what to apply
// first.
#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class TransformerRefusals : public FilesTest {};

// A type with a fluent member: every transformer that takes flat problems
// only says so, names the type and its member, and asks for the flattener.
TEST_F(TransformerRefusals, TransformersOfFlatProblemsNameTheTypeAndTheFlattener) {
    const std::string members = file("members.anml",
                                     "type R with { fluent boolean ready; };\n"
                                     "instance R r1, r2;\n"
                                     "fluent boolean g := false;\n"
                                     "[start] r1.ready := false;\n"
                                     "[start] r2.ready := false;\n"
                                     "action a() { duration := 1; [start] r2.ready; [end] g := true; };\n"
                                     "goal [end] g;\n");
    for (const std::string name :
         {"action-grounder", "full-grounder", "bounder", "empty-conditions-compiler", "partial-order-compiler",
          "temporal-uncertainty-compiler", "intermediate-effects-compiler", "free-var-params-compiler",
          "forall-compiler"}) {
        const std::string bounding = name == "bounder" ? "-b " + members + " " : "";
        Outcome r = run_ruvel("transform -t " + name + " " + bounding + members);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, "ruvel: InternalError: The " + name +
                             " applies to flat problems only, and the type R owns the fluent ready: flatten first "
                             "(the flattener transformer)\n");
        EXPECT_EQ(r.out, "") << name;
        if (name == "bounder") continue;
        r = run_ruvel("transform -t flattener -t " + name + " " + bounding + members);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    }
}

// The partial order compiler splits an action by its duration: one read
// from a constant of a parameter asks for grounding, one read from the state
// says so; both name the action and the statement.
TEST_F(TransformerRefusals, AnUnreadDurationNamesTheActionAndTheStatement) {
    const std::string declarations =
        "type L;\ninstance L l1, l2;\n"
        "constant integer d(L x);\nd(l1) := 2;\nd(l2) := 3;\n"
        "fluent integer k := 4;\n"
        "fluent boolean g := false;\nfluent boolean p := false;\n"
        "goal [end] g;\n";
    struct Case {
        const char* constraint;
        std::string cause;
    };
    const Case cases[] = {
        {"duration := d(x)", "d(x) reads the parameter x; ground the actions first (the action-grounder transformer)"},
        {"duration <= k", "k is read from the state"},
    };
    for (const Case& c : cases) {
        const std::string input = file("duration.anml", declarations + "action a(L x) { " + c.constraint +
                                                            "; [start + 1] p := true; [end - 1] g := true; };\n");
        Outcome r = run_ruvel("transform -t partial-order-compiler " + input);
        EXPECT_EQ(r.status, 2) << c.constraint;
        const std::string statement = std::string("(") + c.constraint + ")";
        EXPECT_EQ(r.err, "ruvel: InternalError: The partial-order-compiler splits an action by its duration, and the "
                         "statement " +
                             statement + " of the action a gives no number for it: " + c.cause + "\n");
    }
    const std::string grounded = file("duration.anml", declarations +
                                                           "action a(L x) { duration := d(x); [start + 1] p := true; "
                                                           "[end - 1] g := true; };\n");
    Outcome r = run_ruvel("transform -t action-grounder -t partial-order-compiler " + grounded);
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
