// The search scores a successor on its parent's network and makes it only
// when it expands it, and the additive heuristic evaluates successors from
// their parent's costs. Both must answer exactly as making the successor and
// evaluating it from scratch: along walks through real problems under the
// options that change successors, every successor is compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/free_vars.h"
#include "planners/tp/ftp_fixture.h"
#include "planners/tp/temporal_heuristics.h"

namespace ruvel::testing {
namespace {

using tp::ftp::EventInstance;
using tp::ftp::FtpPlanner;
template <typename T>
using FtpState = tp::ftp::SearchState<T>;
using tp::ftp::SearchStep;

// Timed effects and a window, durative conditions, and two effects on one
// fluent that the temporal pruning must tell apart.
const char* const kWindowAndClash =
    "fluent boolean w := false;\n"
    "fluent boolean done := false;\n"
    "fluent boolean lamp := false;\n"
    "fluent integer[0, 5] count := 0;\n"
    "[5] w := true;\n"
    "[12] w := false;\n"
    "action work() { duration := 4; [all] w; [end] done := true; [start] count := count + 1; };\n"
    "action on() { duration := 1; [start] lamp := true; };\n"
    "action off() { duration := 1; [start] lamp := false; [end] count := count + 1; };\n"
    "goal [end] done and count >= 2;\n";

// Conditions with two disjuncts: once `a` is gone, `use` costs what its other
// disjunct costs.
const char* const kDisjunctions =
    "fluent boolean a := true;\n"
    "fluent boolean b := false;\n"
    "fluent boolean c := false;\n"
    "fluent boolean d := false;\n"
    "action use() { duration := 1; [start] a or b; [end] c := true; };\n"
    "action spend() { duration := 1; [start] a := false; [end] d := true; };\n"
    "action make() { duration := 2; [start] d or c; [end] b := true; };\n"
    "action reset() { duration := 3; [start] b; [end] a := true; };\n"
    "goal [end] c and d and a;\n";

std::vector<EventInstance> path_of(const FtpState<double>& s) {
    std::vector<EventInstance> events;
    for (const auto* p = s.path.get(); p != nullptr; p = p->parent_ptr()) events.push_back(p->event_instance());
    return events;
}

class FtpScoring : public FtpTest {
protected:
    FtpScoring() { env.configuration.set_value("ftp-heuristic", std::vector<std::string>{"hadd"}); }

    // The steps the search tries from s, in its order.
    static std::vector<SearchStep> steps(FtpPlanner& p, const FtpState<double>& s, bool sets) {
        std::vector<SearchStep> out;
        for (const auto& group : s.todo_groups) out.push_back({SearchStep::Kind::EVENT, group.front(), nullptr, nullptr});
        if (sets) {
            for (const auto& set : p.openable_sets)
                out.push_back({SearchStep::Kind::ACTION_SET, {nullptr, 0}, nullptr, &set});
        } else {
            for (const auto& a : p.actions) out.push_back({SearchStep::Kind::ACTION, {nullptr, 0}, &a, nullptr});
        }
        return out;
    }

    // Walks from the initial state, several times, each step to a successor
    // picked by a fixed pseudo-random sequence. At every state, each step is
    // scored and made both ways and the results compared; each successor's
    // additive value from the parent's costs is compared with a full one.
    void walk_and_compare(const std::string& anml, int walks, int depth) {
        const bool sets = env.configuration.get_integer_value("ftp-diamond") >= 0;
        FtpPlanner p(env, read(anml), nullptr);
        p.initialize_heuristic();
        auto* hadd = dynamic_cast<tp::HAdd*>(p.heuristics.at(0).get());
        ASSERT_NE(hadd, nullptr);
        model::ExpressionFreeVars fv(env);
        FtpState<double> scratch(p.fluent_index.size(), 1, p.epsilon);
        FtpState<double>::Network::Trial trial;
        std::uint64_t random = 12345;
        std::size_t compared = 0;
        for (int w = 0; w < walks; ++w) {
            std::unique_ptr<FtpState<double>> s(p.initial_state<double>());
            ASSERT_TRUE(s);
            for (int d = 0; d < depth && s; ++d) {
                const auto labels = s->tn->labels;
                const auto lists = s->tn->neighbours;
                p.prepare_heuristics(*s);
                std::vector<std::unique_ptr<FtpState<double>>> made;
                for (const SearchStep& step : steps(p, *s, sets)) {
                    std::unique_ptr<FtpState<double>> eager;
                    if (step.kind == SearchStep::Kind::EVENT)
                        eager.reset(p.get_new_state(s.get(), step.event, fv, true));
                    else if (step.kind == SearchStep::Kind::ACTION)
                        eager.reset(p.get_new_state(s.get(), *step.action, fv, true));
                    else
                        eager.reset(p.get_new_state(s.get(), *step.set, fv, true));
                    const bool scored = p.score_successor(*s, step, scratch, fv, trial);
                    ASSERT_EQ(scored, eager != nullptr) << "walk " << w << " depth " << d;
                    EXPECT_EQ(s->tn->labels, labels);
                    EXPECT_EQ(s->tn->neighbours, lists);
                    EXPECT_FALSE(s->tn->in_trial());
                    if (!scored) continue;
                    EXPECT_EQ(scratch.f(0), eager->f(0));
                    EXPECT_EQ(scratch.g(), eager->g());
                    EXPECT_EQ(scratch.assignments(), eager->assignments());
                    EXPECT_EQ(scratch.todo_groups, eager->todo_groups);
                    EXPECT_EQ(scratch.active_conditions, eager->active_conditions);
                    EXPECT_EQ(path_of(scratch), path_of(*eager));

                    std::unique_ptr<FtpState<double>> again(p.make_successor(s.get(), step, fv, 16));
                    ASSERT_TRUE(again);
                    EXPECT_EQ(again->assignments(), eager->assignments());
                    EXPECT_EQ(again->todo_groups, eager->todo_groups);
                    EXPECT_EQ(again->next_index, eager->next_index);
                    EXPECT_EQ(again->tn->labels, eager->tn->labels);
                    EXPECT_EQ(again->tn->consistent, eager->tn->consistent);
                    made.push_back(std::move(eager));
                }
                for (const auto& c : made) {
                    EXPECT_EQ((*hadd)(*c), hadd->additive(*c, true)) << "walk " << w << " depth " << d;
                    ++compared;
                }
                if (made.empty()) break;
                random = random * 6364136223846793005ULL + 1442695040888963407ULL;
                s = std::move(made[(random >> 33) % made.size()]);
            }
        }
        EXPECT_GT(compared, 0u);
    }
};

TEST_F(FtpScoring, SuccessorsScoredOnTheParentAreThoseMadeInFull) {
    struct Case {
        const char* option;
        long diamond;
    };
    const Case cases[] = {{"", -1}, {"simultaneity", -1}, {"ftp-deordering", -1}, {"", 0}, {"simultaneity", 2}};
    for (const char* problem : {"match_and_fuse.anml", "rover.anml", "window", "disjunctions"}) {
        const std::string name = problem;
        const std::string text = name == "window"         ? kWindowAndClash
                                 : name == "disjunctions" ? kDisjunctions
                                                          : example(problem);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(problem) + " " + c.option + " diamond " + std::to_string(c.diamond));
            if (*c.option) env.configuration.set_value(c.option, true);
            env.configuration.set_value("ftp-diamond", c.diamond);
            walk_and_compare(text, 3, 10);
            if (*c.option) env.configuration.set_value(c.option, false);
            env.configuration.set_value("ftp-diamond", -1L);
        }
    }
}

}  // namespace
}  // namespace ruvel::testing
