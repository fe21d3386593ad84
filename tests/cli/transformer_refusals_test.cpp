// `transform -t NAME` as a new user meets it: a refusal names the
// transformer, the type, action or statement at fault and what to apply
// first; a constant holding an object is read as that object.
#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class TransformerRefusals : public FilesTest {};

// A type with a fluent member: every transformer that takes flat problems
// only refuses it in its own words, then names itself, the type and its
// member, and asks for the flattener.
TEST_F(TransformerRefusals, TransformersOfFlatProblemsNameTheTypeAndTheFlattener) {
    const std::string members = file("members.anml",
                                     "type R with { fluent boolean ready; };\n"
                                     "instance R r1, r2;\n"
                                     "fluent boolean g := false;\n"
                                     "[start] r1.ready := false;\n"
                                     "[start] r2.ready := false;\n"
                                     "action a() { duration := 1; [start] r2.ready; [end] g := true; };\n"
                                     "goal [end] g;\n");
    struct Case {
        const char* transformer;
        const char* words;
    };
    const Case cases[] = {
        {"action-grounder", "The grounding phase can be only applied to flattened models!"},
        {"full-grounder", "The grounding phase can be only applied to flattened models!"},
        {"bounder", "The bounding phase can be only applied to flattened models!"},
        {"empty-conditions-compiler", "This phase can be only applied to flattened models!"},
        {"partial-order-compiler", "This phase can be only applied to flattened models!"},
        {"temporal-uncertainty-compiler",
         "The compile away uncertainty phase can be only applied to flattened models!"},
        {"intermediate-effects-compiler",
         "The compile away intermediate effects phase can be only applied to flattened models!"},
        {"free-var-params-compiler", "This phase can be only applied to flattened models!"},
        {"forall-compiler", "The forall compiler can be only applied to flattened models!"},
    };
    for (const Case& c : cases) {
        const std::string name = c.transformer;
        const std::string bounding = name == "bounder" ? "-b " + members + " " : "";
        Outcome r = run_ruvel("transform -t " + name + " " + bounding + members);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, "ruvel: InternalError: " + std::string(c.words) + " (" + name +
                             ": the type R owns the fluent ready; flatten first (the flattener transformer))\n");
        EXPECT_EQ(r.out, "") << name;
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

// `c` holds l2: assigned at the start, at a time and in an action, and
// compared, it is read as l2, and the output plans as the input does.
TEST_F(TransformerRefusals, TheUserTypeFluentsCompilerReadsAConstantObjectAsItsObject) {
    const std::string declarations =
        "type L;\ninstance L l1, l2, l3;\nconstant L c := l2;\n"
        "fluent boolean g := false;\n";
    struct Case {
        const char* name;
        std::string statements;
        std::string written;
    };
    const Case cases[] = {
        {"start value",
         "fluent L pos;\n[start] pos := c;\n"
         "action a() { duration := 1; [start] pos == l2; [end] g := true; };\n",
         "[start] (pos(l2) := true);"},
        {"timed value",
         "fluent L pos := l1;\n[2] pos := c;\n"
         "action a() { duration := 1; [start] pos == l2; [end] g := true; };\n",
         "[2] (pos(l2) := true);"},
        {"in actions",
         "fluent L pos := l1;\n"
         "action m() { duration := 1; [end] pos := c; };\n"
         "action a() { duration := 1; [start] pos == c; [end] g := true; };\n",
         "[start] ((pos(l1) == false) and (pos(l2) == true) and (pos(l3) == false));"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = file("input.anml", declarations + c.statements + "goal [end] g;\n");
        const std::string output = path("output.anml");
        Outcome r = run_ruvel("transform -t usertype-fluents-compiler --output " + output + " " + input);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(cli_test::slurp(output).find(c.written), std::string::npos) << cli_test::slurp(output);
        Outcome solved = run_ruvel("solve " + output);
        EXPECT_EQ(solved.status, 0) << solved.err;
        EXPECT_EQ(solved.out, run_ruvel("solve " + input).out);
    }
}

// A constant read through an object fluent (`seats(cur)`, the member
// `cur.seats`) in a condition: every chain that grounds the actions first
// compiles it, and the output plans as the input does.
TEST_F(TransformerRefusals, TheUserTypeFluentsCompilerReadsAConstantThroughAnObjectFluent) {
    const std::string go =
        "fluent V cur := v1;\nfluent boolean ok := false;\n"
        "action pick(V v) { duration := 1; [end] cur := v; };\n"
        "action go() { duration := 1; [start] %s > 2; [end] ok := true; };\ngoal [end] ok;\n";
    struct Case {
        const char* name;
        std::string declarations;
        const char* read;
    };
    const Case cases[] = {
        {"a constant with an argument",
         "type V;\ninstance V v1, v2;\nconstant integer seats(V v);\nseats(v1) := 1;\nseats(v2) := 4;\n",
         "seats(cur)"},
        {"a member constant",
         "type V with { constant integer seats; };\ninstance V v1, v2;\nv1.seats := 1;\nv2.seats := 4;\n",
         "cur.seats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = go;
        text.replace(text.find("%s"), 2, c.read);
        const std::string input = file("input.anml", c.declarations + text);
        const Outcome planned = run_ruvel("solve " + input);
        ASSERT_EQ(planned.status, 0) << planned.err;
        for (const std::string chain : {"-t action-grounder", "-t free-var-params-compiler -t action-grounder",
                                        "-t flattener -t free-var-params-compiler -t action-grounder"}) {
            SCOPED_TRACE(chain);
            const std::string output = path("output.anml");
            Outcome r = run_ruvel("transform " + chain + " -t usertype-fluents-compiler --output " + output + " " +
                                  input);
            ASSERT_EQ(r.status, 0) << r.err;
            Outcome solved = run_ruvel("solve " + output);
            EXPECT_EQ(solved.status, 0) << solved.err << cli_test::slurp(output);
            EXPECT_EQ(solved.out, "0: pick_1() [1]\n1.01: go() [1]\n");
        }
    }
}

}  // namespace
