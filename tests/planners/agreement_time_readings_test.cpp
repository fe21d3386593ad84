// Times as every planner, `validate` and the writers read them: a time is a
// number from an anchor, fixed by the plan's times alone, so one that reads
// a fluent is refused alike, naming it and its statement; and interfering
// happenings keep "plan-epsilon" apart as `validate` reads them, rounded to
// 5 decimals, for every value the option takes.
#include <string>
#include <vector>

#include "core/errors.h"
#include "export/tt_validation.h"
#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

const char* const kTimeRefused = "A time must be start, end, a constant, start + c or end - c, found: ";

TEST(TimeReadingsAgreement, ATimeThatReadsAFluentIsRefusedAlike) {
    const std::string frame =
        "type L;\ninstance L l1, l2;\nfluent integer k := 1;\nfluent float kf := 0.5;\nfluent L pos := l1;\n"
        "constant integer lo(L x);\nlo(l1) := 1;\nlo(l2) := 2;\nfluent boolean h(L x) := false;\n"
        "fluent float f := 0;\nfluent boolean g := false;\n"
        "action b() { duration := 1; [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        const char* position;
        const char* statement;
        const char* refused;
    };
    const Case cases[] = {
        {"an effect of an action", "action a() { duration := 2; [start + k] f := 3; };",
         "(start + k), which reads the fluent k, known only in a state (in the statement [(start + k)] (f := 3) of "
         "the action a)"},
        {"a float fluent", "action a() { duration := 2; [start + kf] f := 3; };",
         "(start + kf), which reads the fluent kf"},
        {"a condition of an action", "action a() { duration := 2; [start + k] f == 0; };",
         "(start + k), which reads the fluent k"},
        {"the end of an interval", "action a() { duration := 2; [start, end - k] f == 0; };",
         "(end - k), which reads the fluent k"},
        {"a constant with a fluent argument", "action a() { duration := 2; [start + lo(pos)] f := 3; };",
         "(start + lo(pos)), which reads the fluent pos"},
        {"a quantified effect", "action a() { duration := 2; forall(L x) { [start + k] h(x) := true; }; };",
         "(start + k), which reads the fluent k"},
        {"a timed effect of the problem", "[k] f := 3;",
         "k, which reads the fluent k, known only in a state (in the statement [k] (f := 3))"},
        {"a timed condition of the problem", "[k + 1] f == 0;", "(k + 1), which reads the fluent k"},
        {"an action of a user type", "type R with { action go() { duration := 2; [start + k] f := 3; }; };\n"
                                     "instance R r1;",
         "(start + k), which reads the fluent k, known only in a state (in the statement [(start + k)] (f := 3) of "
         "the action go of type R)"},
    };
    for (const Case& c : cases) {
        const std::string problem = frame + c.statement + "\n";
        const std::string refused = std::string(kTimeRefused) + c.refused;
        expect_agreement({c.position, problem.c_str(), {Answer::Refused, refused}});
        SCOPED_TRACE(c.position);
        Environment env;
        auto read = parse_anml(env, problem);
        try {
            TTValidator validator(env, read);
            ADD_FAILURE() << "validate reads a time the planners refuse";
        } catch (const InvalidParameterError& e) {
            EXPECT_NE(std::string(e.what()).find(refused), std::string::npos) << e.what();
        }
    }
}

// Happenings that interfere lie "plan-epsilon" apart as validate reads them:
// a value that is no multiple of 10^-5 puts them that far apart rounded up,
// so that the plan of every planner, printed exactly, validates with the
// same epsilon.
TEST(TimeReadingsAgreement, EveryPlanEpsilonKeepsInterferingHappeningsApartAsRead) {
    const char* const problems[] = {
        R"(
fluent boolean p := false;
fluent boolean g := false;
action give() { duration := 1; [end] p := true; };
action use() { duration := 1; [start] p; [end] g := true; };
goal [end] g;
)",
        R"(
fluent boolean t1 := false;
fluent boolean t2 := false;
fluent boolean t3 := false;
fluent boolean t4 := false;
action give() { duration := 1; [end] t1 := true; };
action u1() { duration := 1; [start] t1; [start] t2 := true; };
action u2() { duration := 1; [start] t2; [start] t3 := true; };
action u3() { duration := 1; [start] t3; [start] t4 := true; };
goal [end] t4;
)",
    };
    for (const char* epsilon : {"1/300", "0.000015", "0.000001", "0.00001", "0.01"}) {
        for (const char* text : problems) {
            for (const auto& variant : planner_variants()) {
                SCOPED_TRACE(std::string("epsilon ") + epsilon + ", " + variant.name + ":" + text);
                Environment env;
                env.configuration.set_value("rational-precision", true);
                env.configuration.set_value("smt-max-horizon", 10L);
                env.configuration.set_value("plan-epsilon", std::string(epsilon));
                variant.configure(env.configuration);
                auto problem = parse_anml(env, text);
                auto plan = variant.solve(env, problem);
                ASSERT_TRUE(plan);
                check_plan(env, problem, as_time_triggered(plan), true);
            }
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
