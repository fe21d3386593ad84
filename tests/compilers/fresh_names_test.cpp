/*
 * Checks how FreshNames picks names that clash with nothing in a problem, and that the compilers
 * pick theirs the same way. The direct tests build a FreshNames from a parsed problem or from
 * nothing and then mix reserving, asking and taking. A name handed out counts as taken later on,
 * so the expected values depend on the order of the calls. The last test parses small ANML
 * problems, runs one compiler on each and looks for the expected declarations in the output.
 */
#include "compilers/fresh_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compilers/roundtrip_support.h"
#include "model/parameter.h"

namespace ruvel::testing {
namespace {

using model::FreshNames;

// Every kind of name, at every depth: user types, nested types and their
// members, parameters of fluents, constants and actions, instances, labels
// and the variables of quantifiers in actions and in the problem.
const char* const kAllKinds =
    "type Robot with { fluent boolean busy(Robot peer); constant integer size;\n"
    "  type Arm with { action grip(Arm hand) { duration := 1; }; }; };\n"
    "instance Robot r1;\n"
    "r1.size := 2;\n"
    "fluent boolean seen(Robot watched);\n"
    "constant integer cost(Robot payer);\n"
    "cost(r1) := 1;\n"
    "fluent Robot peer_of := r1;\n"
    "action look(Robot looker) { duration := 1; [end] forall(Robot inner) { seen(inner) := true; }; };\n"
    "forall(Robot outer) { [end] seen(outer); };\n"
    "[0, 10] contains mark: seen(r1);\n";

TEST(FreshNames, EveryNameOfTheInputIsTakenWhenFirstAsked) {
    Environment env;
    auto problem = parse_anml(env, kAllKinds);
    FreshNames names(problem.get());
    // The list reaches into inner scopes: "hand" is a parameter of an action of a type nested in
    // Robot, and "inner" is a quantifier variable inside an action body.
    for (const char* taken : {"Robot", "Arm", "busy", "size", "grip", "peer", "hand", "r1", "seen", "watched", "cost",
                              "payer", "peer_of", "look", "looker", "inner", "outer", "mark"}) {
        EXPECT_TRUE(names.is_taken(taken)) << taken;
    }
    // The match is exact and case-sensitive: "robot" is free beside the type Robot, and "seen0" is
    // free beside the fluent seen. A name that a compiler would build, such as _Robot_busy, is
    // free until it is made.
    for (const char* free : {"robot", "_Robot_busy", "seen0", "boolean_free"}) EXPECT_FALSE(names.is_taken(free)) << free;
    // Without a problem nothing is taken until reserved.
    FreshNames empty(nullptr);
    EXPECT_FALSE(empty.is_taken("seen"));
    empty.reserve("seen");
    EXPECT_TRUE(empty.is_taken("seen"));
}

TEST(FreshNames, NumberedNamesRiseFromTheirCounterOnlyWhileTaken) {
    FreshNames names;
    names.reserve("move0");
    names.reserve("f_s");
    unsigned long variants = 0;
    // The counter starts at 0, finds move0 reserved and stops at 1. The next call starts at 1
    // again, finds move1 handed out and stops at 2. "pick" then begins at 2, because the counter
    // is shared between bases and does not go back to 0.
    EXPECT_EQ(names.numbered("move", variants), "move1");
    EXPECT_EQ(names.numbered("move", variants), "move2");
    EXPECT_EQ(names.numbered("pick", variants), "pick2");
    EXPECT_EQ(variants, 2u);
    unsigned long chains = 1;
    // The plain name is tried first and the counter is used if that fails: f_s is reserved, so it
    // becomes f_s1, and the second f_c becomes f_c1. Both numbered names are free at the first
    // try, so the counter is still 1 at the end.
    EXPECT_EQ(names.plain_or_numbered("f_c", chains), "f_c");
    EXPECT_EQ(names.plain_or_numbered("f_s", chains), "f_s1");
    EXPECT_EQ(names.plain_or_numbered("f_c", chains), "f_c1");
    EXPECT_EQ(names.plain_or_numbered("f_e", chains), "f_e");
    EXPECT_EQ(chains, 1u);
    EXPECT_TRUE(names.is_taken("f_c1"));
    EXPECT_EQ(names.take("chosen"), "chosen");
    EXPECT_TRUE(names.is_taken("chosen"));
}

// A parameter hides a symbol of its name inside its scope, and two
// parameters of one scope cannot share a name; a parameter of another scope
// is no clash.
TEST(FreshNames, ParameterNamesAvoidSymbolsAndTheirNeighbours) {
    Environment env;
    auto problem = parse_anml(env, kAllKinds);
    FreshNames names(problem.get());
    auto robot = problem->user_types.at("Robot");
    // These stand for parameters already placed in the scope of the new one.
    std::vector<std::shared_ptr<model::ParameterImpl>> others{std::make_shared<model::ParameterImpl>("ut", robot),
                                                               std::make_shared<model::ParameterImpl>("ut0", robot)};
    // "looker" is in the problem, but as a parameter of look and not as a symbol, so a new
    // parameter may reuse it. "ut" is kept in an empty scope. Beside ut and ut0 it has to go on to
    // ut1. "seen" is a fluent, which the parameter would hide, so it becomes seen0.
    EXPECT_EQ(names.parameter("looker", {}), "looker");
    EXPECT_EQ(names.parameter("ut", {}), "ut");
    EXPECT_EQ(names.parameter("ut", others), "ut1");
    EXPECT_EQ(names.parameter("seen", {}), "seen0");
    unsigned long counter = 0;
    // The neighbours passed in count here as well: with _p0 among them, the next name is _p1.
    EXPECT_EQ(names.numbered_parameter("_p", counter, {}), "_p0");
    EXPECT_EQ(names.numbered_parameter("_p", counter, {std::make_shared<model::ParameterImpl>("_p0", robot)}), "_p1");
    // A symbol made later avoids the parameters handed out.
    unsigned long symbols = 0;
    // The parameter ut1 was handed out above, so the symbol gets the counter 0 appended: "ut1" and
    // "0" give "ut10".
    EXPECT_EQ(names.plain_or_numbered("ut1", symbols), "ut10");
}

// One row of the compiler test. The expected lines are looked up one by one, so further
// declarations in the output do not fail a row.
struct NamingCase {
    const char* name;
    const char* problem;
    std::vector<std::string> transformers;
    // Declarations the output must have (see roundtrip::declarations).
    std::vector<std::string> expected;
    // Text of a second problem for the bounder row, with two instances of T where the problem
    // itself has one. The other rows leave it null.
    const char* bounding = nullptr;
};

// Each compiler keeps its names where they are free and numbers the one the
// input takes.
TEST(FreshNames, CompilersKeepTheirNamesAndNumberTheTakenOnes) {
    // In each row the input already holds a name the compiler wants. In the first, the input type
    // Robot_busy turns into _Robot_busy, so the fluent busy of Robot gets _Robot_busy0 while idle
    // keeps its plain form. In the second, goal 0 is taken, and the goal, active and action names
    // move on together to 1 and 2. The grounder row differs in style: it appends its next name to
    // the taken one, giving go_0go_1.
    const std::vector<NamingCase> cases = {
        {"flattener",
         "type Robot with { fluent boolean busy; fluent boolean idle; };\ntype Robot_busy;\ninstance Robot r1;\n",
         {"flattener"},
         {"type _Robot", "type _Robot_busy", "fluent boolean _Robot_busy0", "fluent boolean _Robot_idle"}},
        {"contains compiler",
         "fluent boolean p := false;\nfluent boolean __contains_goal_0 := false;\n"
         "[0, 10] contains p;\n[0, 20] contains (not p);\n",
         {"contains-compiler"},
         {"fluent boolean __contains_active_1", "fluent boolean __contains_active_2", "fluent boolean __contains_goal_0",
          "fluent boolean __contains_goal_1", "fluent boolean __contains_goal_2", "action __contains_action_1: 3 statements",
          "action __contains_action_2: 3 statements"}},
        {"temporal uncertainty compiler",
         "fluent boolean g := false;\nfluent boolean h := false;\n"
         "action a() { duration :in [2, 3]; [end] g := true; [end] h := true; };\naction g_sigma() {};\n",
         {"temporal-uncertainty-compiler"},
         {"fluent boolean g_sigma1", "fluent boolean h_sigma", "action g_sigma: 0 statements"}},
        {"intermediate effects compiler",
         "fluent boolean q := false;\nconstant integer f_c := 3;\n"
         "action a() { duration := 4; [start + 2] q := true; };\naction a_e() {};\n",
         {"intermediate-effects-compiler"},
         {"fluent boolean f_c1", "fluent boolean f_e", "fluent boolean f_s", "action a_c: 7 statements",
          "action a_e: 0 statements", "action a_e1: 4 statements", "action a_s: 4 statements"}},
        {"bounder",
         "type T; type U; instance T a; instance U u;\nconstant boolean _is_active_T := true;\n",
         {"bounder"},
         {"constant boolean _is_active_T", "constant boolean _is_active_T0", "constant boolean _is_active_U"},
         "type T; type U; instance T a, b; instance U u;\n"},
        {"grounder",
         "type Obj; instance Obj o1, o2;\nfluent boolean go_0 := false;\n"
         "action go(Obj x) { duration := 1; };\n",
         {"action-grounder"},
         {"action go_0go_1: 1 statements", "action go_2: 1 statements"}},
        {"empty conditions compiler",
         "fluent boolean on := true;\nfluent boolean lit := false;\nfluent boolean glow0 := false;\n"
         "action glow() { duration >= 1; duration <= 5; [start + 1, end - 1] on; [end] lit := true; };\n"
         "action stay() { duration := 1; };\n",
         {"empty-conditions-compiler"},
         {"action glow1: 2 statements", "action glow2: 3 statements", "action stay2: 1 statements"}},
        {"partial order compiler",
         "fluent boolean on := true;\nfluent boolean lit := false;\nfluent boolean glow0 := false;\n"
         "action glow() { duration >= 1; duration <= 5; [start + 2] lit := true; [end - 1] on := false; };\n",
         {"partial-order-compiler"},
         {"action glow1: 3 statements", "action glow2: 3 statements", "action glow3: 3 statements"}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new environment for each row keeps the symbols and settings of one row out of the
        // next.
        Environment env;
        RoundTripCase bounding{c.name, c.problem, c.transformers, c.bounding};
        // This must come before the transformers run, since apply_transformers is given the
        // environment and no bounding problem of its own.
        roundtrip::set_bounding_problem(env, bounding, "naming_");
        auto output = model::apply_transformers(env, c.transformers, parse_anml(env, c.problem));
        const auto declared = roundtrip::declarations(*output);
        for (const std::string& line : c.expected)
            EXPECT_NE(std::find(declared.begin(), declared.end(), line), declared.end())
                << line << " in\n" << roundtrip::printed(output);
    }
}

}  // namespace
}  // namespace ruvel::testing
