// The SMV planning model of small problems: declarations, the formulas of
// the domain, the problem and the frame axioms, and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/ltl_test_support.h"
#include "export/ltl_encoder.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel::ltl {
namespace {

using testing::error_text;
using testing::parse_anml;

// Encodes small ANML problems and checks the SMV text that comes out. A problem is parsed and
// given to an LtlEncoder, whose constructor already refuses unsupported fluent types and names;
// then either the whole model is printed or a single part is encoded and printed with smv(). The
// whole model declares its variables and ends in one LTLSPEC, the negation of the domain, problem
// and frame formulas joined, so a trace that violates the specification satisfies all three.
// Encoders made in one test share the fixture's environment.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // getline drops the line ends, and a newline at the very end adds no empty element. A test
    // that cares about the final newline has to look at the text itself.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

class LtlEncoderTest : public ::testing::Test {
protected:
    // The encoder lives only for this call and the text is returned by value, so a test may call
    // this several times on the one environment.
    std::string model(const std::string& anml) {
        LtlEncoder encoder(env, parse_anml(env, anml));
        std::ostringstream out;
        encoder.print_smv_planning_model(out);
        return out.str();
    }

    Environment env;
};

// One Boolean fluent and one action: the whole model, conjunct by conjunct.
TEST_F(LtlEncoderTest, WritesTheModelOfASmallProblem) {
    std::string text = model(
        "fluent boolean p;\n"
        "action a() { duration := 1; [end] p := true; };\n"
        "[start] p := false;\n"
        "goal [end] p;\n");
    // In order: time starts at zero, its end is fixed and positive, and time grows strictly until
    // then. From the end on, fluents and time stand still and the action's timing variables are
    // zero. Each step that stays before the end must change p or a. The action is off at first,
    // keeps its start and duration while it runs, takes the current time as its start when
    // switched on, and runs until start plus duration. Last come its duration condition and its
    // end effect.
    const std::string domain =
        "((t__ = f'0/1) & (G (end_of_time__ = next(end_of_time__))) & (end_of_time__ > f'0/1) & "
        "(G ((t__ < end_of_time__) -> (t__ < next(t__)))) & "
        "(G ((t__ >= end_of_time__) -> ((p = next(p)) & (start_a__ = f'0/1) & (duration_a__ = f'0/1) & "
        "(t__ = next(t__))))) & "
        "(G ((X (t__ < end_of_time__)) -> (!(p = next(p)) | !(a = next(a))))) & "
        "!a & "
        "(G ((X a) -> ((next(duration_a__) = duration_a__) & (next(start_a__) = start_a__)))) & "
        "(G ((!a & (X a)) -> ((X (start_a__ = t__)) & (X (a U ((X !a) & (t__ = (start_a__ + duration_a__)))))))) & "
        "(G (((X a) & (t__ < next(start_a__)) & (X (t__ >= start_a__))) -> (duration_a__ = 1))) & "
        "(G ((!a & (X a)) -> (X (a U ((t__ = (start_a__ + duration_a__)) & (p = TRUE)))))))";
    // The initial value, then the goal at the end. The goal is read in the state just before time
    // reaches the end, as p stands without X. Such a step does not exist when time zero is already
    // the end, so the last conjunct covers that state.
    const std::string problem =
        "((p = FALSE) & ((end_of_time__ >= end_of_time__) & "
        "(G (((t__ < end_of_time__) & (X (t__ >= end_of_time__))) -> p)) & "
        "(G (((t__ = end_of_time__) & (t__ = f'0/1)) -> p))))";
    // The two things that can change p: the assignment at the start and the end effect of a. Both
    // look at the state after the step, hence the X around them.
    const std::string cause1 = "(X (t__ = f'0/1))";
    const std::string cause2 = "(X (a & (t__ = (start_a__ + duration_a__))))";
    // With two causes the axiom asks for exactly one: either may hold, but not both. If both fell
    // on the same step, p could not change in it.
    const std::string frame =
        "(G (!(p = next(p)) -> ((" + cause1 + " | " + cause2 + ") & !(" + cause1 + " & " + cause2 + "))))";
    // Time and its end are declared first, then each action with its start and duration, then the
    // fluents.
    EXPECT_EQ(lines(text), (std::vector<std::string>{
                               "MODULE main",
                               "VAR",
                               "  t__ : real;",
                               "  end_of_time__ : real;",
                               "  a : boolean;",
                               "  start_a__ : real;",
                               "  duration_a__ : real;",
                               "  p : boolean;",
                               "LTLSPEC",
                               "!(" + domain + " & " + problem + " & " + frame + ");",
                           }));
    // lines() cannot show whether the last line was ended, so this is checked on the text.
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(LtlEncoderTest, ConditionsOverIntervalsAndTimedFacts) {
    LtlEncoder encoder(env, parse_anml(env,
                                       "fluent boolean p;\n"
                                       "fluent integer[0, 10] n;\n"
                                       "type T; instance T o1, o2;\n"
                                       "fluent T where;\n"
                                       "action a() { duration := 5; [all] p; (start, end] n > 1; };\n"
                                       "[start] where := o2;\n"
                                       "[5] n := 4;\n"
                                       "[start] n := 0;\n"));
    // Only fragments of the domain are looked for, as the whole formula is long; the loop prints
    // all of it when a fragment is missing.
    std::string domain = smv(encoder.encode_domain());
    for (const char* part : {
             // Bounds of an integer fluent.
             "(G (n >= 0)) & (G (n <= 10))",
             // A closed interval: from the state where time reaches start,
             // and while the action runs inside it.
             "(G (((X a) & (t__ < next(start_a__)) & (X (t__ >= start_a__))) -> p)) & "
             "(G ((a & (t__ >= start_a__) & (t__ < (start_a__ + duration_a__))) -> p))",
             // A left-open interval.
             "(G (((X a) & (t__ <= next(start_a__)) & (X (t__ > start_a__))) -> (n > 1))) & "
             "(G ((a & (t__ > start_a__) & (t__ < (start_a__ + duration_a__))) -> (n > 1)))",
         }) {
        // The closed and the open start differ only in their comparisons: [all] has t__ < start
        // before the step and t__ >= start after it, (start, end] has t__ <= start and then t__ >
        // start. Both stop at t__ < start + duration.
        EXPECT_NE(domain.find(part), std::string::npos) << part << "\nin " << domain;
    }
    // Objects are numbered in name order; a timed fact is an event before
    // the end of time; assignments at the start are initial values.
    EXPECT_EQ(smv(encoder.encode_tils()),
              "((end_of_time__ > 5) & (F ((t__ = 5) & (n = 4))) & (n = 0) & (where = 1))");
    // Objects and bounded integers are both declared as plain integer. The range 0 to 10 of n is
    // held by the domain formula alone, not by its declaration.
    std::ostringstream out;
    encoder.print_smv_planning_model(out);
    EXPECT_NE(out.str().find("  where : integer;\n"), std::string::npos);
    EXPECT_NE(out.str().find("  n : integer;\n"), std::string::npos);
    // A fluent nothing changes never changes; one with one cause changes only
    // then.
    std::string frame = smv(encoder.encode_frame_condition(false));
    // No action and no fact assigns p, so the place of its causes is taken by FALSE and any change
    // of p is ruled out.
    EXPECT_NE(frame.find("(G (!(p = next(p)) -> FALSE))"), std::string::npos) << frame;
    EXPECT_NE(frame.find("(G (!(where = next(where)) -> (X (t__ = f'0/1))))"), std::string::npos) << frame;
    // With true, the problem's own assignments are left out of the causes, so the fact at time 5
    // must not appear.
    EXPECT_EQ(smv(encoder.encode_frame_condition(true)).find("(X (t__ = 5))"), std::string::npos);
}

// The frame axioms are written without making their formula; the text is
// the formula's, for fluents with no cause, one, two and more, with and
// without the problem's own assignments, and for a problem without fluents.
TEST_F(LtlEncoderTest, WrittenFrameAxiomsAreTheFormulasText) {
    // In the first problem p has no cause and r has one. q has an action effect and an initial
    // value, so two causes, or one without the problem's assignments. n has three action effects
    // and two facts, so five causes, or three without them.
    const char* problems[] = {
        "fluent boolean p;\n"
        "fluent boolean q;\n"
        "fluent integer[0, 5] n;\n"
        "fluent boolean r;\n"
        "action a() { duration := 1; [end] q := true; [start] n := 1; };\n"
        "action b() { duration := 2; [start] n := 2; [end] n := 3; [start] r := true; };\n"
        "[start] n := 0;\n[3] n := 4;\n[start] q := false;\n",
        "fluent boolean p;\n",
        "type T;\n",
    };
    for (const char* anml : problems) {
        LtlEncoder encoder(env, parse_anml(env, anml));
        // Both settings are run on the same encoder, so writing or encoding once must not disturb
        // the next round.
        for (bool without : {false, true}) {
            std::ostringstream written;
            encoder.write_frame_condition(written, without);
            // encode_frame_condition is the reference here: a change to its formula needs the same
            // change in write_frame_condition, down to brackets and spaces.
            EXPECT_EQ(written.str(), smv(encoder.encode_frame_condition(without))) << anml << without;
        }
    }
}

TEST_F(LtlEncoderTest, ProblemLevelConditionsOverIntervals) {
    LtlEncoder encoder(env, parse_anml(env,
                                       "fluent boolean p;\n"
                                       "fluent boolean q;\n"
                                       "[start] p := true;\n"
                                       "[start] q := true;\n"
                                       "[2, 4] p;\n"
                                       "(2, 4) q;\n"));
    // Each condition brings its own demand that the end of time is at least 4, even when repeated.
    // The closed interval has one conjunct more, for a start that falls on the first state; with a
    // start of 2 it asks for t__ = 2 and t__ = 0 together and so demands nothing. The open
    // interval goes without it.
    EXPECT_EQ(smv(encoder.encode_goals()),
              "((end_of_time__ >= 4) & (G (((t__ < 2) & (X (t__ >= 2))) -> p)) & "
              "(G (((t__ >= 2) & (t__ < 4)) -> p)) & (G (((t__ = 2) & (t__ = f'0/1)) -> p)) & "
              "(end_of_time__ >= 4) & (G (((t__ <= 2) & (X (t__ > 2))) -> q)) & "
              "(G (((t__ > 2) & (t__ < 4)) -> q)))");
}

// Fresh names: a name already given out gets "_0", then "_1", ...
TEST_F(LtlEncoderTest, NamesAreMadeUniqueInRequestOrder) {
    // The fluents keep their names, so the encoder's own variables must give way. For the start of
    // a, start_a__ is taken and so is start_a___0, which leaves start_a___1. Time becomes t___0,
    // while end_of_time__ meets no clash and stays as it is.
    std::string text = model(
        "fluent boolean t__;\n"
        "fluent boolean start_a__;\n"
        "fluent boolean start_a___0;\n"
        "action a() { duration := 1; };\n");
    for (const char* declaration : {"  t__ : boolean;", "  start_a__ : boolean;", "  start_a___0 : boolean;",
                                    "  start_a___1 : real;", "  t___0 : real;", "  end_of_time__ : real;"}) {
        // The newline makes the match run to the end of the line, so the type is compared in full.
        EXPECT_NE(text.find(std::string(declaration) + "\n"), std::string::npos) << declaration << "\n" << text;
    }
}

TEST_F(LtlEncoderTest, AProblemWithoutActionsStillHasTimeGoalsAndFrames) {
    std::string text = model("fluent boolean p;\n[start] p := true;\ngoal [end] p;\n");
    auto l = lines(text);
    // MODULE, VAR, three variables, LTLSPEC and the formula make seven. This is an ASSERT because
    // the checks below index up to l[6] and would read past the end of a shorter vector.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[2], "  t__ : real;");
    EXPECT_EQ(l[3], "  end_of_time__ : real;");
    EXPECT_EQ(l[4], "  p : boolean;");
    // With no action to switch, the fluent is the only thing that can change, so each step before
    // the end must change p and no disjunction is written.
    EXPECT_NE(l[6].find("(G ((X (t__ < end_of_time__)) -> !(p = next(p))))"), std::string::npos) << l[6];
    // A single cause stands alone, without the part that forbids two at once.
    EXPECT_NE(l[6].find("(G (!(p = next(p)) -> (X (t__ = f'0/1))))"), std::string::npos) << l[6];
}

TEST_F(LtlEncoderTest, ParameterisedProblemsAreGroundFirst) {
    // Two objects give two copies of the fluent and two of the action, numbered from 0. The timing
    // variables are built from the name of the copy, as in start_go_0__.
    std::string text = model(
        "type T; instance T o1, o2;\n"
        "fluent boolean done(T x);\n"
        "action go(T x) { duration := 1; [end] done(x) := true; };\n"
        "[start] { done(o1) := false; done(o2) := false; };\n"
        "goal [end] done(o1);\n");
    for (const char* declaration : {"  done_0 : boolean;", "  done_1 : boolean;", "  go_0 : boolean;",
                                    "  go_1 : boolean;", "  start_go_0__ : real;"}) {
        EXPECT_NE(text.find(std::string(declaration) + "\n"), std::string::npos) << declaration << "\n" << text;
    }
}

// What has no value on the constants: an action that divides by zero takes
// no step and is left out; a goal that does holds in no plan, and the model
// is written without it.
TEST_F(LtlEncoderTest, WhatHasNoValueOnTheConstantsIsLeftOut) {
    // z is 0, so 6 / z has no value. Both models below share these declarations and differ only in
    // the goal.
    const std::string declarations =
        "constant integer z := 0;\nfluent float f := 0;\nfluent boolean p := false;\n"
        "action a() { duration := 1; [end] f := 6 / z; };\naction b() { duration := 1; [end] p := true; };\n";
    // The goal needs p alone, so b, which sets it, must stay when a is dropped.
    const std::string by_step = model(declarations + "goal [end] p;\n");
    EXPECT_EQ(by_step.find("  a : boolean;\n"), std::string::npos) << by_step;
    EXPECT_NE(by_step.find("  b : boolean;\n"), std::string::npos) << by_step;
    // The division now stands in the goal as well, and the model must still be printed, with b in
    // it.
    const std::string by_goal = model(declarations + "goal [end] p and 6 / z >= 1;\n");
    EXPECT_NE(by_goal.find("  b : boolean;\n"), std::string::npos) << by_goal;
    EXPECT_EQ(by_goal.find("/ z"), std::string::npos) << by_goal;
}

TEST_F(LtlEncoderTest, RefusesWhatSmvCannotCarry) {
    struct Case {
        const char* anml;
        const char* error;
        bool at_construction;
    };
    // The two rows with contains cover both places where it can stand: inside an action and at the
    // level of the problem.
    const Case cases[] = {
        {"fluent integer n := 0;\naction a() { duration := 1; [end] n :+= 1; };\n",
         "InternalError: The SMV model has no form for an increase effect: (n :+= 1)", false},
        {"fluent boolean p := true;\naction a() { duration := 2; [start, end] contains p; };\n",
         "LtlEncoderError: 'contains' is not supported.", false},
        {"fluent boolean p := true;\n[0, 10] contains p;\n", "LtlEncoderError: 'contains' is not supported.", false},
    };
    for (const Case& c : cases) {
        // Construction and printing are both inside the lambda, so a refusal from either one is
        // caught and compared.
        EXPECT_EQ(error_text([&] {
                      LtlEncoder encoder(env, parse_anml(env, c.anml));
                      std::ostringstream out;
                      encoder.print_smv_planning_model(out);
                  }),
                  c.error)
            << c.anml;
    }

    // A formula fails before anything is written.
    LtlEncoder encoder(env, parse_anml(env, cases[0].anml));
    // This encoder was constructed outside the lambda, so the error comes from printing, and the
    // stream must still be empty afterwards.
    std::ostringstream out;
    EXPECT_EQ(error_text([&] { encoder.print_smv_planning_model(out); }), cases[0].error);
    EXPECT_EQ(out.str(), "");

    // A fluent of a type SMV has no variables for.
    auto& mf = *env.model_factory;
    // The problem is put together by hand through the factory, with the string fluent as its only
    // content. The lambda holds nothing but the constructor, so the refusal has to come from
    // there.
    auto text_type = std::make_shared<model::StringTypeBase>();
    auto name = mf.make_fluent("name", text_type, {}, {});
    auto problem = mf.make_problem_instance({}, {name}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(error_text([&] { LtlEncoder refused(env, problem); }), "LtlEncoderError: Fluent type not supported");
}

// Fluents and actions become variables under their own names: a word of SMV
// or of its LTL (checked on the problem as compiled, so the ground copies of
// a fluent with parameters carry their own names) is refused at once.
TEST_F(LtlEncoderTest, RefusesNamesThatAreWordsOfSmv) {
    struct Case {
        const char* anml;
        const char* error;
    };
    // X and U are operators of LTL, next and MODULE are words of SMV. Both groups are refused, for
    // fluents and for actions alike.
    const Case cases[] = {
        {"fluent boolean X := false;\n", "fluent name 'X'"},
        {"fluent integer[0, 3] next := 0;\n", "fluent name 'next'"},
        {"fluent boolean p := false;\naction U() { duration := 1; [end] p := true; };\n", "action name 'U'"},
        {"fluent boolean p := false;\naction MODULE() { duration := 1; [end] p := true; };\n",
         "action name 'MODULE'"},
    };
    for (const Case& c : cases) {
        // Nothing is printed here: the constructor alone must raise the error, before any model
        // text is asked for.
        EXPECT_EQ(error_text([&] { LtlEncoder encoder(env, parse_anml(env, c.anml)); }),
                  std::string("InvalidParameterError: The ") + c.error +
                      " cannot be written in SMV: a name is a letter or '_' followed by letters, digits and '_', "
                      "and not a word of the language")
            << c.anml;
    }
    // G and F are operators of LTL too, but both have a parameter. With the one object o their
    // ground copies carry a number, as in G_0, which is no word of the language, so the
    // constructor accepts the problem.
    LtlEncoder ground(env, parse_anml(env,
                                      "type T;\ninstance T o;\nfluent boolean G(T t);\n[start] G(o) := false;\n"
                                      "action F(T t) { duration := 1; [end] G(t) := true; };\n"));
    std::ostringstream out;
    ground.print_smv_planning_model(out);
    EXPECT_NE(out.str().find("  G_0 : boolean;\n"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace ruvel::ltl
