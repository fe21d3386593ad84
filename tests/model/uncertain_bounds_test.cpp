// The shortest run of an uncertain duration, read from its lower bound in
// every form a number can take, and the time the planners keep between
// interfering happenings for a given "plan-epsilon".
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/numbers.h"
#include "export/validation_event.h"
#include "model/action.h"
#include "model/duration_limits.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;

rational fraction(long n, long d) { return rational(integer(n), integer(d)); }

const char* const kFrame =
    "type L;\ninstance L l1, l2;\nconstant integer lo(L x);\nlo(l1) := 2;\nlo(l2) := 3;\n"
    "type R with { constant integer w; };\ninstance R r1, r2;\nr1.w := 2;\nr2.w := 3;\nconstant R rr := r1;\n"
    "constant integer k := 2;\nfluent integer kept := 2;\nfluent integer moved := 2;\n"
    "fluent integer[1, 5] bounded := 2;\nfluent boolean p := false;\n"
    "action push() { duration := 1; [end] moved := 3; [end] bounded := 4; };\n";

// The lower bound of `watch`'s interval, with its problem.
struct Bound {
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    Node* low;
};

Bound bound_of(Environment& env, const std::string& parameters, const std::string& low) {
    auto problem = parse_anml(env, std::string(kFrame) + "action watch(" + parameters + ") { duration :in [" + low +
                                       ", 9]; [end] p := true; };\n");
    model::ExpressionFactory& f = env.expression_factory;
    for (Node* e : problem->actions.at("watch")->expressions) {
        Node* x = f.is_temporal_expression(e) ? e->child(1) : e;
        if (f.is_in_assign(x)) return {problem, x->child(1)->child(0)};
    }
    ADD_FAILURE() << "no uncertain duration";
    return {problem, nullptr};
}

TEST(UncertainBounds, TheShortestRunReadsEveryForm) {
    struct Case {
        const char* parameters;
        const char* low;
        rational with_problem;
        rational alone;  // without the problem: the type's least value
    };
    const Case cases[] = {
        {"", "2", rational(2), rational(2)},
        {"", "k", rational(2), rational(2)},
        {"", "rr.w", rational(2), rational(2)},
        {"", "lo(l2)", rational(3), rational(3)},
        // Over the values of the parameters.
        {"L x", "lo(x)", rational(2), rational(0)},
        {"L x", "lo(x) + 1", rational(3), rational(0)},
        {"L x", "5 - lo(x)", rational(2), rational(0)},
        {"integer[2, 3] n", "n", rational(2), rational(2)},
        {"integer[2, 3] n, L x", "n + lo(x)", rational(4), rational(0)},
        // A fluent nothing writes keeps its value; one a step writes is
        // known only in a state, at least what its type allows.
        {"", "kept", rational(2), rational(0)},
        {"", "kept + k", rational(4), rational(0)},
        {"", "moved", rational(0), rational(0)},
        {"", "bounded", rational(1), rational(1)},
        // Below 0, 0.
        {"L x", "lo(x) - 5", rational(0), rational(0)},
    };
    for (const Case& c : cases) {
        Environment env;
        const Bound b = bound_of(env, c.parameters, c.low);
        EXPECT_EQ(model::shortest_uncertain_duration(env, b.low, b.problem.get()), c.with_problem) << c.low;
        EXPECT_EQ(model::shortest_uncertain_duration(env, b.low), c.alone) << c.low;
    }
}

TEST(UncertainBounds, ABoundIsANumberWhereNoStateDecidesIt) {
    struct Case {
        const char* low;
        std::optional<rational> value;
    };
    const Case cases[] = {
        {"rr.w", rational(2)},
        {"lo(l1) + k", rational(4)},
        {"kept", rational(2)},
        {"moved", std::nullopt},
        {"bounded", std::nullopt},
    };
    for (const Case& c : cases) {
        Environment env;
        const Bound b = bound_of(env, "", c.low);
        EXPECT_EQ(model::uncertain_bound_value(env, b.low, b.problem.get()), c.value) << c.low;
    }
}

// Times this far apart, rounded to 5 decimals as validate reads them, stay
// at least "plan-epsilon" apart.
TEST(UncertainBounds, TheGapBetweenInterferingHappeningsIsPlanEpsilonAsRead) {
    struct Case {
        const char* epsilon;
        rational gap;
    };
    const Case cases[] = {
        {"0.01", fraction(1, 100)},         {"1/300", fraction(334, 100000)}, {"0.000015", fraction(2, 100000)},
        {"0.000001", fraction(1, 100000)},  {"0.00001", fraction(1, 100000)}, {"3", rational(3)},
        {"1/100000", fraction(1, 100000)},
    };
    for (const Case& c : cases) {
        Environment env;
        env.configuration.set_value("plan-epsilon", std::string(c.epsilon));
        const rational gap = interference_gap(env.configuration);
        EXPECT_EQ(gap, c.gap) << c.epsilon;
        // From any start, the two rounded times lie at least epsilon apart.
        const rational epsilon = plan_epsilon(env.configuration);
        for (const rational& t : {rational(1), fraction(1, 3), fraction(100003, 100000), fraction(7, 2000000)})
            EXPECT_GE(round_to_digits(t + gap, 5) - round_to_digits(t, 5), epsilon) << c.epsilon << " from " << t;
    }
}

}  // namespace
}  // namespace ruvel
