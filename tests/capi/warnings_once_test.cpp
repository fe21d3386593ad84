// An environment keeps each warning text once: a host that plans, simulates
// or transforms many times in one environment finds the warnings of the
// first call, and no more, whichever call gave them.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

// Two actions never run (no duration meets the constraints of a; c writes
// after its end); b reaches the goal.
const char* const kNeverRuns =
    "fluent boolean p := false;\n"
    "action a() { duration := 1; duration := 2; [end] p := true; };\n"
    "action c() { duration := 2; [start + 3] p := true; };\n"
    "action b() { duration := 1; [end] p := true; };\n"
    "goal [end] p;\n";

// An action whose statement falls after its end.
const char* const kOutsideItsRun =
    "fluent boolean p := false;\n"
    "action c() { duration := 2; [start + 3] p := true; };\n"
    "action b() { duration := 1; [end] p := true; };\n"
    "goal [end] p;\n";

// An action whose duration interval holds no duration.
const char* const kEmptyInterval =
    "fluent boolean p := false;\n"
    "action a() { duration :in [5, 2]; [end] p := true; };\n"
    "action b() { duration := 1; [end] p := true; };\n"
    "goal [end] p;\n";

// Gives 0 for every state and reads none of its arguments, so the two calls that take a custom
// heuristic can pass nullptr as the user data.
double zero(ruvel_classical_state, ruvel_interpretation, void*) { return 0; }

// Returns the texts as strings of its own, in the order of their index. The test compares two such
// lists, so a changed order would fail it as well as an added text.
std::vector<std::string> warnings(ruvel_env env) {
    std::vector<std::string> texts;
    for (int i = 0; i < ruvel_env_get_warnings_num(env); ++i)
        texts.push_back(borrowed(ruvel_env_get_warning(env, static_cast<unsigned int>(i))));
    return texts;
}

// A first call must leave at least one warning, none of them twice, and three further calls must
// leave the list as it was. Each case has its own environment, so the warnings of one case cannot
// stand in for those of another.
TEST(WarningsOnce, EveryCallThatWarnsKeepsOneCopyPerEnvironment) {
    TempDir dir;
    const std::string never_runs = dir.write("never.anml", kNeverRuns);
    const std::string outside_its_run = dir.write("outside.anml", kOutsideItsRun);
    const std::string empty_interval = dir.write("interval.anml", kEmptyInterval);
    struct Case {
        const char* name;
        // Refers to one of the path strings above, which outlive the array of cases.
        const std::string& file;
        // Destroys whatever the call under test returns, so that between calls only the
        // environment and the parsed problem carry over. It gets the environment too because
        // making a simulator needs it.
        std::function<void(ruvel_env, ruvel_problem)> call;
    };
    const Case cases[] = {
        {"ftp", never_runs, [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_ftp_planning(p)); }},
        {"ftp with a heuristic", never_runs,
         [](ruvel_env, ruvel_problem p) {
             ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(p, zero, nullptr));
         }},
        {"zavudod", never_runs, [](ruvel_env, ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_zavudod_planning(p)); }},
        {"zavudod with a heuristic", never_runs,
         [](ruvel_env, ruvel_problem p) {
             ruvel_potplan_destroy(ruvel_do_zavudod_planning_with_custom_heuristic(p, zero, nullptr));
         }},
        {"iw", never_runs, [](ruvel_env, ruvel_problem p) { ruvel_potplan_destroy(ruvel_do_iw_planning(p)); }},
        {"smt", never_runs, [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_smt_planning(p, 4)); }},
        {"simulator", never_runs,
         [](ruvel_env env, ruvel_problem p) {
             // The simulator is made and destroyed without a step, so its warnings have to come
             // from making it.
             ruvel_simulator_destroy(ruvel_new_simulator(env, p, -1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 10));
         }},
        {"intermediate effects compiler", outside_its_run,
         [](ruvel_env, ruvel_problem p) { ruvel_problem_destroy(ruvel_problem_intermediate_effects_compiler(p)); }},
        {"temporal uncertainty compiler", empty_interval,
         [](ruvel_env, ruvel_problem p) {
             ruvel_problem_destroy(ruvel_problem_temporal_uncertainty_compiler(p));
         }},
        {"ftp on an uncertain duration", empty_interval,
         [](ruvel_env, ruvel_problem p) { ruvel_ttplan_destroy(ruvel_do_ftp_planning(p)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message belongs to no single environment, as the reset takes none; clearing it here
        // makes the check at the end of the loop speak of this case alone.
        ruvel_reset_error_message();
        ruvel_env env = ruvel_env_new();
        ruvel_problem problem = ruvel_parse_anml(env, c.file.c_str());
        c.call(env, problem);
        const std::vector<std::string> first = warnings(env);
        EXPECT_FALSE(first.empty());
        // A set drops repeated texts, so equal sizes mean that even the first call gave no text
        // twice.
        EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
        for (int call = 0; call < 3; ++call) c.call(env, problem);
        EXPECT_EQ(warnings(env), first);
        EXPECT_EQ(last_error(), "");
        // The problem goes before the environment it was parsed into.
        ruvel_problem_destroy(problem);
        ruvel_env_destroy(env);
    }
}

}  // namespace
}  // namespace capi_test
