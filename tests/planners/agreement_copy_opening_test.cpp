// When the forward planner opens a new copy of an action after the previous
// one: at the instant the previous one ends when that end only reads,
// "plan-epsilon" after the previous one's last write, and after its end when
// that end holds no statement or with -d or -r. Every planner's plan of
// each case is checked as in agreement_fixture.h.
#include <string>
#include <vector>

#include "planners/agreement_fixture.h"

namespace ruvel::testing {
namespace {

struct CopyCase {
    const char* name;
    // The statements of `a` beside its start's write of n.
    const char* statements;
    // The start of the second copy: plain and with -k, and with -d or -r.
    rational second;
    rational second_deordered;
};

TEST(CopyOpeningAgreement, ASecondCopyOpensAtOrAfterThePreviousEnd) {
    const CopyCase cases[] = {
        {"an end that only reads", "[end] q;", rational(1), rational(101, 100)},
        {"an end that writes", "[end] m := true;", rational(101, 100), rational(101, 100)},
        {"no statement at the end", "", rational(101, 100), rational(101, 100)},
        {"a last write just before an end that reads", "[end - 0.001] m := true; [end] q;", rational(1009, 1000),
         rational(101, 100)},
    };
    const std::pair<const char*, const char*> runs[] = {
        {"ftp", nullptr}, {"ftp -k", "weak-equality"}, {"ftp -d", "ftp-deordering"}, {"ftp -r", "ftp-deordering-plan"}};
    for (const CopyCase& c : cases) {
        // z writes q, so that the end's condition is no static fact.
        const std::string problem = std::string(R"(
fluent integer[0, 6] n := 0;
fluent boolean q := true;
fluent boolean m := false;
action z() { duration := 1; [start] m; [end] q := false; };
action a() { duration := 1; [start] n := n + 1; )") + c.statements + R"( };
goal [end] n >= 2;
)";
        expect_agreement({c.name, problem.c_str(), {Answer::Plan}}, planner_variants());
        SCOPED_TRACE(c.name);
        for (const auto& [name, flag] : runs) {
            SCOPED_TRACE(name);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            if (flag != nullptr) env.configuration.set_value(flag, true);
            auto read = parse_anml(env, problem);
            auto plan = tp::ftp::FtpPlanner(env, read, nullptr).solve();
            ASSERT_TRUE(plan);
            std::vector<rational> starts;
            for (const auto& [time, steps] : as_time_triggered(plan)->steps())
                for (std::size_t k = 0; k < steps.size(); ++k) starts.push_back(time);
            const bool deordered = std::string(name) == "ftp -d" || std::string(name) == "ftp -r";
            EXPECT_EQ(starts, (std::vector<rational>{rational(0), deordered ? c.second_deordered : c.second}));
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
