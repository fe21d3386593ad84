// The interruption check is asked while a planner prepares its search
// (grounding, compiling, building its tables), not only while it searches:
// a large problem takes long to ground before the first state is expanded.
#include <functional>
#include <string>
#include <utility>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

const std::string kInterruptedText = "CallInterrupted: The call was interrupted";

// 48 x 48 ground actions, and a timed initial literal that the simple
// planners refuse once the problem is ground and compiled.
std::string many_actions() {
    std::string anml = "type Peg;\ninstance Peg";
    for (int i = 0; i < 48; ++i) anml += (i == 0 ? " p" : ", p") + std::to_string(i);
    return anml +
           ";\nfluent boolean done := false;\nfluent boolean late := false;\n"
           "action jump(Peg a, Peg b) { duration := 1; [start] a != b; [end] done := true; };\n"
           "[5] late := true;\n"
           "goal [end] done;\n";
}

// The handle destroyed; whether it was the error handle.
bool destroyed(ruvel_problem problem) {
    const bool error = ruvel_problem_is_error(problem) != 0;
    ruvel_problem_destroy(problem);
    return error;
}
bool destroyed(ruvel_potplan plan) {
    const bool error = ruvel_potplan_is_error(plan) != 0;
    ruvel_potplan_destroy(plan);
    return error;
}

// Asks to stop at its call `stop_at`, counting its calls.
struct CountingCheck {
    int calls = 0;
    int stop_at = 0;
    static int answer(void* data) {
        auto* check = static_cast<CountingCheck*>(data);
        return ++check->calls == check->stop_at ? 1 : 0;
    }
};

class InterruptionWhilePreparing : public CapiTest {
protected:
    void TearDown() override {
        ruvel_set_interruption_check(nullptr, nullptr);
        CapiTest::TearDown();
    }
    TempDir dir;
};

TEST_F(InterruptionWhilePreparing, GroundingAndCompilingAskTheCheck) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("problem.anml", many_actions()).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    struct Call {
        const char* name;
        std::function<bool()> failed;
        // The failure without interruption: the simple planners refuse the
        // problem only after grounding it.
        std::string refusal;
    };
    const std::string kTils = "InternalError: Search planner does not support TILs!";
    const Call calls[] = {
        {"ground", [&] { return destroyed(ruvel_problem_ground(p, 1, 1)); }, ""},
        {"zavudod", [&] { return destroyed(ruvel_do_zavudod_planning(p)); }, kTils},
        {"iw", [&] { return destroyed(ruvel_do_iw_planning(p)); }, kTils},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        ruvel_set_interruption_check(nullptr, nullptr);
        ruvel_reset_error_message();
        EXPECT_EQ(call.failed(), !call.refusal.empty());
        EXPECT_EQ(last_error(), call.refusal);

        // Stopped at the check's fifth call, long before the refusal.
        CountingCheck check{0, 5};
        ruvel_set_interruption_check(CountingCheck::answer, &check);
        ruvel_reset_error_message();
        EXPECT_TRUE(call.failed());
        EXPECT_EQ(last_error(), kInterruptedText);
        EXPECT_EQ(check.calls, 5);
    }
}

}  // namespace
}  // namespace capi_test
