// How the PDDL reader reads the literals of an action's effect on one fact at
// one instant: a conditional effect's condition read at the effect's time,
// and plain and conditional literals on one fact read together, deletes
// before adds.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/action.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::printed_statements;

// The statements of the action `a` with the effect `effect`, as read before
// name resolution, the duration left out.
std::set<std::string> effect_statements(const std::string& effect) {
    Environment env;
    auto p = testing::read_pddl(env, "(define (domain d) (:requirements :conditional-effects)\n"
                                     "(:durative-action a :parameters () :duration (= ?duration 1)\n"
                                     " :condition (and) :effect " +
                                         effect + "))\n");
    std::set<std::string> statements;
    for (const auto& s : printed_statements(*p->actions.at("action_a")))
        if (s != "(duration == 1.0)") statements.insert(s);
    return statements;
}

std::string effect_error(const std::string& effect) {
    return error_text([&] { effect_statements(effect); });
}

TEST(PddlEffectLiterals, AConditionOfTimedConditionsIsReadAtTheirTime) {
    struct Case {
        const char* effect;
        std::set<std::string> statements;
    };
    const Case cases[] = {
        {"(when (and (at end (p)) (at end (r))) (at end (s)))",
         {"[end] (unresolved<s> := ((unresolved<r> and unresolved<p>) or unresolved<s>))"}},
        {"(when (and (at end (r))) (at end (s)))", {"[end] (unresolved<s> := (unresolved<r> or unresolved<s>))"}},
        // Timed conditions inside a negation or disjunction, and a part
        // without a time, are read at the effect's time too.
        {"(when (or (at start (p)) (not (at start (r)))) (at start (not (s))))",
         {"[start] (unresolved<s> := (unresolved<s> and (not ((not unresolved<r>) or unresolved<p>))))"}},
        {"(when (and (at end (p)) (r)) (at end (s)))",
         {"[end] (unresolved<s> := ((unresolved<r> and unresolved<p>) or unresolved<s>))"}},
        // The effect's time may come from around the conditional effect.
        {"(at end (when (at end (r)) (s)))", {"[end] (unresolved<s> := (unresolved<r> or unresolved<s>))"}},
    };
    for (const Case& c : cases) EXPECT_EQ(effect_statements(c.effect), c.statements) << c.effect;
}

TEST(PddlEffectLiterals, AConditionAtAnotherTimeIsRefused) {
    const char* const effects[] = {
        "(when (and (at start (p)) (at end (r))) (at end (s)))",
        "(when (at start (p)) (at end (s)))",
        "(when (and (at start (p)) (at start (r))) (at end (s)))",
        "(when (over all (p)) (at end (s)))",
        "(when (and (over all (p)) (at end (r))) (at end (s)))",
        "(at start (when (at end (r)) (s)))",
    };
    for (const char* effect : effects) {
        EXPECT_EQ(effect_error(effect),
                  "ParserError: Found a conditional effect whose condition and effect are at different times at line "
                  "3")
            << effect;
    }
}

// A literal beside conditional ones on its fact at its time: the fact is
// true where some literal adds it, false where one deletes it and none adds
// it, and kept elsewhere.
TEST(PddlEffectLiterals, PlainAndConditionalLiteralsOnOneFactAreReadTogether) {
    struct Case {
        const char* effect;
        std::set<std::string> statements;
    };
    const Case cases[] = {
        {"(and (at end (q)) (when (at end (y)) (at end (q))))", {"[end] (unresolved<q> := true)"}},
        {"(and (at end (not (q))) (when (at end (y)) (at end (q))))", {"[end] (unresolved<q> := unresolved<y>)"}},
        {"(and (at end (q)) (when (at end (y)) (at end (not (q)))))", {"[end] (unresolved<q> := true)"}},
        {"(and (at end (not (q))) (when (at end (y)) (at end (not (q)))))", {"[end] (unresolved<q> := false)"}},
        {"(and (at end (not (q))) (when (at end (y)) (at end (q))) (when (at end (z)) (at end (q))))",
         {"[end] (unresolved<q> := (unresolved<y> or unresolved<z>))"}},
        // An add and a delete of one fact at one instant add it.
        {"(and (at end (q)) (at end (not (q))))", {"[end] (unresolved<q> := true)"}},
        {"(and (when (at end (y)) (at end (q))) (when (at end (z)) (at end (not (q)))))",
         {"[end] (unresolved<q> := (unresolved<y> or (unresolved<q> and (not unresolved<z>))))"}},
        // Literals at other times, or on other facts, stay apart.
        {"(and (at start (not (q))) (when (at end (y)) (at end (q))))",
         {"[start] (unresolved<q> := false)", "[end] (unresolved<q> := (unresolved<y> or unresolved<q>))"}},
        {"(and (at end (r)) (when (at end (y)) (at end (q))))",
         {"[end] (unresolved<r> := true)", "[end] (unresolved<q> := (unresolved<y> or unresolved<q>))"}},
        {"(and (at end (q)) (at end (q)))", {"[end] (unresolved<q> := true)"}},
        {"(at end (and (not (q)) (when (y) (q))))", {"[end] (unresolved<q> := unresolved<y>)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(effect_statements(c.effect), c.statements) << c.effect;
}

}  // namespace
}  // namespace ruvel
