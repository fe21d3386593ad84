// Outputs of `transform` written to a file and given to `solve` and
// `validate`: a contains window of one instant, writes of one set that
// meet, the bounder's inactive objects, and the refusals of the compilers
// that need ground actions.
#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class TransformReadBack : public FilesTest {
protected:
    // `transform` with `transformers` on `problem`, written to a file whose
    // path it returns; a failure to transform fails the test.
    std::string transformed(const std::string& transformers, const std::string& problem) {
        const std::string out = path("out.anml");
        Outcome r = run_ruvel("transform " + transformers + " " + problem + " --output " + out);
        EXPECT_EQ(r.status, 0) << r.err;
        return out;
    }
};

// A window that holds one instant at duration 2, the only one the action
// may take or the least: the input and the output have plans, and the
// output takes the plan that reads the window at that instant.
TEST_F(TransformReadBack, WindowOfOneInstantKeepsItsPlan) {
    struct Case {
        const char* name;
        const char* durations;
        const char* watch;
    };
    const Case cases[] = {
        {"duration 2 only", "duration >= 1; duration <= 2;", "watch"},
        {"duration 2 or more", "duration >= 1; duration <= 5;", "watch0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string problem =
            file("p.anml", std::string("fluent boolean p := false;\nfluent boolean g := false;\n"
                                       "action on() { duration := 1; [end] p := true; };\n"
                                       "action watch() { ") +
                               c.durations + " [start + 1, end - 1] contains p; [end] g := true; };\ngoal [end] g;\n");
        EXPECT_EQ(run_ruvel("solve -R " + problem).status, 0);
        const std::string input_plan = file("plan.txt", "0: on() [1]\n1: watch() [2]\n");
        EXPECT_EQ(run_ruvel("validate --plan " + input_plan + " " + problem).status, 0);
        const std::string compiled = transformed("-t contains-compiler", problem);
        for (const char* algorithm : {"ftp", "smt -H 12"}) {
            Outcome r = run_ruvel(std::string("solve -R -a ") + algorithm + " " + compiled);
            EXPECT_EQ(r.status, 0) << algorithm << ": " << r.err;
        }
        const std::string plan = file("compiled.txt", std::string("0: on() [1]\n1: ") + c.watch + "() [2]\n");
        Outcome r = run_ruvel("validate --plan " + plan + " " + compiled);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// Two writes of one set that meet make the action's run invalid, in the
// input and, written element by element, in the output: each plan is valid
// for both or for neither, and both are planned or neither.
TEST_F(TransformReadBack, WritesOfOneSetThatMeetStillMeetElementByElement) {
    const std::string header = "type Obj; instance Obj o1, o2;\nfluent set(Obj) held := {};\n";
    const std::string goal = "goal [end] o1 in held and o2 in held;\n";
    struct Case {
        const char* name;
        std::string problem;
        const char* transformers;
        bool planned;
        std::vector<std::pair<const char*, bool>> plans;  // with whether it is valid
    };
    const std::string at_one_instant =
        header + "action take() { duration := 1; [end] held := held union {o1}; [end] held := held union {o2}; };\n" +
        goal;
    const std::string at_one_duration =
        header +
        "action take() { duration >= 1; duration <= 3; [start + 1] held := held union {o1}; "
        "[end - 1] held := held union {o2}; };\n" +
        goal;
    const Case cases[] = {
        {"at one instant", at_one_instant, "-t set-compiler", false, {{"0: take() [1]\n", false}}},
        {"by a quantified effect",
         header + "action take() { duration := 1; [end] forall(Obj x) { held := held union {x}; }; };\n" + goal,
         "-t forall-compiler -t set-compiler", false, {{"0: take() [1]\n", false}}},
        {"at one duration", at_one_duration, "-t set-compiler", true,
         {{"0: take() [2]\n", false}, {"0: take() [3]\n", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = file("p.anml", c.problem);
        const std::string output = transformed(c.transformers, input);
        for (const std::string& problem : {input, output}) {
            SCOPED_TRACE(problem);
            EXPECT_EQ(run_ruvel("solve " + problem).status, c.planned ? 0 : 1);
            for (const auto& [plan, valid] : c.plans) {
                Outcome r = run_ruvel("validate --plan " + file("plan.txt", plan) + " " + problem);
                EXPECT_EQ(r.status, valid ? 0 : 1) << plan << r.out << r.err;
            }
        }
    }
}

// A bounding problem with one more object: a quantified goal asks for the
// active objects only, and a fluent declared with a value for every
// argument starts once, so the output is planned and takes the input's plan.
TEST_F(TransformReadBack, BoundedProblemKeepsThePlansOfTheInput) {
    struct Case {
        const char* name;
        const char* problem;
        const char* bounding;
        const char* plan;
    };
    const Case cases[] = {
        {"a quantified goal",
         "type Obj; instance Obj o1, o2;\nfluent boolean p(Obj x) := false;\n"
         "action mark(Obj x) { duration := 1; [end] p(x) := true; };\ngoal [end] forall(Obj v) { p(v); };\n",
         "type Obj; instance Obj o1, o2, o3;\n", "0: mark(o1) [1]\n0: mark(o2) [1]\n"},
        {"a nested quantified goal",
         "type Obj; type Col; instance Obj o1; instance Col c1;\nfluent boolean p(Obj x, Col y) := false;\n"
         "action mark(Obj x, Col y) { duration := 1; [end] p(x, y) := true; };\n"
         "goal [end] forall(Obj v) { forall(Col w) { p(v, w); }; };\n",
         "type Obj; type Col; instance Obj o1, o2; instance Col c1, c2;\n", "0: mark(o1, c1) [1]\n"},
        {"a quantified condition of an action",
         "type Obj; instance Obj o1;\nfluent boolean p(Obj x) := false;\nfluent boolean g := false;\n"
         "action mark(Obj x) { duration := 1; [end] p(x) := true; };\n"
         "action check() { duration := 1; [all] forall(Obj v) { p(v); }; [end] g := true; };\ngoal [end] g;\n",
         "type Obj; instance Obj o1, o2;\n", "0: mark(o1) [1]\n2: check() [1]\n"},
        {"a value for every argument",
         "type Obj; instance Obj o1;\nfluent boolean ready(Obj x) := true;\nfluent boolean done := false;\n"
         "action work(Obj x) { duration := 1; [start] ready(x); [end] done := true; };\ngoal [end] done;\n",
         "type Obj; instance Obj o1, o2;\n", "0: work(o1) [1]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bounded =
            transformed("-t bounder -b " + file("bounding.anml", c.bounding), file("p.anml", c.problem));
        for (const char* algorithm : {"ftp", "smt -H 12"}) {
            Outcome r = run_ruvel(std::string("solve -R -a ") + algorithm + " " + bounded);
            EXPECT_EQ(r.status, 0) << algorithm << ": " << r.err;
        }
        Outcome r = run_ruvel("validate --plan " + file("plan.txt", c.plan) + " " + bounded);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}

// The compilers that need ground actions name the action and what to apply
// first, which then makes them take the problem.
TEST_F(TransformReadBack, RefusalsNameTheActionAndTheTransformerToApplyFirst) {
    const std::string trucks = file("trucks.anml",
                                    "type Truck; type Loc; instance Truck t1; instance Loc l1, l2;\n"
                                    "fluent Loc at(Truck t) := l1;\n"
                                    "action go(Truck t, Loc a, Loc b) { duration := 2; [start] at(t) == a; "
                                    "[end] at(t) := b; };\n"
                                    "goal [end] at(t1) == l2;\n");
    const std::string held = file("held.anml",
                                  "type Obj; instance Obj o1, o2;\n"
                                  "fluent set(Obj) held := {};\n"
                                  "action take(Obj x) { duration := 1; [start] not (x in held); "
                                  "[end] held := held union {x}; };\n"
                                  "goal [end] o1 in held;\n");
    struct Case {
        const char* transformers;
        std::string input;
        std::string err;
    };
    const Case cases[] = {
        {"-t usertype-fluents-compiler", trucks,
         "ruvel: InternalError: UserTypeFluentsCompiler transformer only works with ground actions! The action "
         "go(Truck t, Loc a, Loc b) has parameters: ground the actions first (the action-grounder transformer)\n"},
        {"-t action-grounder -t usertype-fluents-compiler", trucks,
         "ruvel: InternalError: The UserTypeFluentsSubstituter works only with fluents with constant parameters! (in "
         "the statement [start] forall (Truck t ) {(at(t) := l1);}; the argument t is a quantified variable: expand "
         "the quantifiers first (the forall-compiler transformer))\n"},
        {"-t action-grounder -t forall-compiler -t usertype-fluents-compiler", trucks, ""},
        {"-t set-compiler", held,
         "ruvel: InternalError: Set compiler is not able to handle this expression: (x in held) (in the statement "
         "[start] (not (x in held)) of the action take; ground the actions first (the action-grounder "
         "transformer))\n"},
        {"-t action-grounder -t set-compiler", held, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transformers);
        Outcome r = run_ruvel(std::string("transform ") + c.transformers + " " + c.input);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 2);
    }
}

}  // namespace
