// Encoding a horizon reads each reference of a fluent with parameters
// through the list of all its ground tuples: tens of thousands for a fluent
// of two parameters over a few hundred objects, for every reference of every
// action. The listing asks the interruption check as it goes.
#include <string>

#include "core/interruption.h"
#include "counting_interruption_check.h"
#include "planners/smt/smt_planner_fixture.h"

namespace ruvel::smt::testing {
namespace {

using ruvel::testing::CountingCheck;

// 6400 ground tuples of link, read through the parameters of move.
std::string linked_pegs() {
    std::string anml = "type Peg;\ninstance Peg";
    for (int i = 0; i < 80; ++i) anml += (i == 0 ? " p" : ", p") + std::to_string(i);
    return anml +
           ";\nfluent boolean link(Peg a, Peg b);\nfluent boolean done := false;\n"
           "action move(Peg a, Peg b) { duration := 1; [start] link(a, b); [end] done := true; };\n"
           "goal [end] done;\n";
}

class SmtEncodingInterruption : public SmtPlannerTest {
protected:
    void TearDown() override { set_interruption_check(nullptr, nullptr); }
};

TEST_F(SmtEncodingInterruption, ListingTheTuplesOfAReferenceAsksTheCheck) {
    env.configuration.set_value("smt-max-horizon", 2L);
    auto problem = parse(linked_pegs());
    CountingCheck counting;
    set_interruption_check(CountingCheck::answer, &counting);
    SmtPlanner(env, problem).solve();
    EXPECT_GE(counting.calls, 6400 / 256);
    CountingCheck stopping{0, 6400 / 256};
    set_interruption_check(CountingCheck::answer, &stopping);
    EXPECT_THROW(SmtPlanner(env, problem).solve(), CallInterrupted);
    EXPECT_EQ(stopping.calls, 6400 / 256);
}

}  // namespace
}  // namespace ruvel::smt::testing
