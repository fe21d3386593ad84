// Ordering with "ftp-deordering": only events that share a fluent are ordered,
// so the network, not the order of the path, fixes the times. A condition of
// an action opened after the effect it relies on must still be scheduled
// after that effect, also when other conditions were applied in between.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/free_vars.h"
#include "planners/tp/ftp_fixture.h"

namespace ruvel::testing {
namespace {

using tp::ftp::FtpPlanner;
template <typename T>
using FtpState = tp::ftp::SearchState<T>;

// `use` needs x from half a unit after its start to its end; only `make`
// gives x, at its end. `look` only reads y.
const char* const kMakeLookUse =
    "fluent boolean x := false;\n"
    "fluent boolean y := false;\n"
    "fluent boolean done := false;\n"
    "action make() { duration := 5; [end] x := true; };\n"
    "action look() { duration := 1; [start + 0.5] not y; };\n"
    "action use() { duration := 2; [start + 0.5, end] x; [end] done := true; };\n"
    "goal [end] done;\n";

class FtpDeordering : public FtpTest {
protected:
    FtpDeordering() { env.configuration.set_value("ftp-deordering", true); }

    // Opens `name` in s and applies every event of its chain; null when a
    // step is refused.
    std::unique_ptr<FtpState<double>> run(FtpPlanner& p, std::unique_ptr<FtpState<double>> s,
                                             const std::string& name, model::ExpressionFreeVars& fv) {
        std::unique_ptr<FtpState<double>> n(p.get_new_state(s.get(), p.problem->actions.at(name), fv, false));
        while (n) {
            const tp::ftp::EventGroup* chain = nullptr;
            for (const auto& group : n->todo_groups)
                if (group.front().first->action_ptr() != nullptr &&
                    group.front().first->action_ptr()->name() == name)
                    chain = &group;
            if (chain == nullptr) break;
            n.reset(p.get_new_state(n.get(), chain->front(), fv, false));
        }
        return n;
    }
};

TEST_F(FtpDeordering, ConditionOfALaterActionFollowsTheEffectItSaw) {
    auto problem = read(kMakeLookUse);
    FtpPlanner p(env, problem, nullptr);
    model::ExpressionFreeVars fv(env);
    std::unique_ptr<FtpState<double>> s(p.initial_state<double>());
    ASSERT_TRUE(s);
    // make ends (x true), then look's condition on y is the newest event of
    // the path when use opens.
    for (const char* name : {"make", "look", "use"}) {
        s = run(p, std::move(s), name, fv);
        ASSERT_TRUE(s) << name;
    }
    while (!s->todo_groups.empty()) {
        s.reset(p.get_new_state(s.get(), s->todo_groups.front().front(), fv, false));
        ASSERT_TRUE(s);
    }
    auto plan = p.build_plan(s.get());
    ASSERT_TRUE(plan);
    std::string reason;
    EXPECT_TRUE(TTValidator(env, p.problem).check_validity(std::static_pointer_cast<TimeTriggeredPlan>(plan),
                                                           &reason))
        << reason << "\n"
        << text(plan);
    const ReplayResult replay = replay_plan(env, problem, plan);
    EXPECT_TRUE(replay.ok()) << replay.error << "\n" << text(plan);
    for (const auto& [start, steps] : std::static_pointer_cast<TimeTriggeredPlan>(plan)->steps()) {
        for (const auto& step : steps) {
            if (step->action()->name() != "use") continue;
            EXPECT_GE(start + rational(1, 2), rational(5)) << text(plan);
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
