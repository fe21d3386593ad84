// The sets of pairwise compatible actions the search opens at once when
// "ftp-diamond" is at least 0, and the mutex test behind them.
#include <map>
#include <utility>
#include <vector>

#include "core/expression_printer.h"
#include "core/interruption.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/time_anchors.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::tp::ftp {

namespace {

// A simulated effect carries its time in its own timing node; for the other kinds it is the first
// child of the interval, which is the first child of the expression.
Node* lower_time(const Event* e) {
    if (e->kind() == EventKind::SIMULATED_EFFECT) return e->simulated_effect()->timing->child(0);
    return e->expression()->child(0)->child(0);
}

}  // namespace

// Every set taken off the stack is recorded and then grown by one later candidate at a time. With
// A, B and C, only A and B mutex, and a setting of 0, the sets come out as {C}, {B}, {B, C}, {A},
// {A, C}. A negative setting adds no sets.
void FtpPlanner::build_openable_sets() {
    const long k = env_.configuration.get_integer_value("ftp-diamond");
    if (k < 0) return;
    RUVEL_LOG(INFO) << " -> FTP Diamond is enabled!";

    const std::vector<ActionPtr> candidates(actions.begin(), actions.end());
    const std::size_t n = candidates.size();
    model::ExpressionFreeVars fv(env_);
    std::map<std::pair<model::ActionImpl*, model::ActionImpl*>, bool> memo;
    // The same pair comes up again in many sets, so each answer is kept. Members of a set always
    // come before the candidate in the list, so a pair is asked for in one order only and needs
    // one key.
    auto mutex = [&](const ActionPtr& x, const ActionPtr& y) {
        auto key = std::make_pair(x.get(), y.get());
        auto it = memo.find(key);
        if (it == memo.end()) it = memo.emplace(key, action_mutex_relation(x, y, fv)).first;
        return it->second;
    };

    // Depth first; every extension takes only candidates after the last index
    // used, so each set is made once.
    std::vector<std::pair<ActionSet, std::size_t>> stack;
    for (std::size_t i = 0; i < n; ++i) stack.emplace_back(ActionSet{candidates[i]}, i + 1);
    InterruptionPoll poll;
    while (!stack.empty()) {
        auto [set, next] = std::move(stack.back());
        stack.pop_back();
        openable_sets.push_back(set);
        // The set is already recorded here, so the limit stops only its growth: 2 keeps pairs but
        // makes no triples, and 0 sets no limit.
        if (k != 0 && set.size() >= static_cast<std::size_t>(k)) continue;
        for (std::size_t j = next; j < n; ++j) {
            poll();
            bool compatible = true;
            // The candidate has to be compatible with each member, because compatibility with one
            // says nothing about the others.
            for (const ActionPtr& x : set) {
                if (mutex(x, candidates[j])) {
                    compatible = false;
                    break;
                }
            }
            if (!compatible) continue;
            ActionSet extended = set;
            extended.insert(candidates[j]);
            stack.emplace_back(std::move(extended), j + 1);
        }
    }
    RUVEL_LOG(INFO) << " -> The compressed branching factor for action opening will be " << openable_sets.size()
                    << ".";
}

// Walks both event lists side by side and looks for effects on a common fluent at equal offsets.
// The walk counts on each list being in ascending order of offset. With events at 0 and 5 against
// 2 and 5, it passes 0, then 2, and compares the fluents at 5.
bool FtpPlanner::action_mutex_relation(ActionPtr a, ActionPtr b, model::ExpressionFreeVars& fv) {
    RUVEL_LOG(DEBUG) << "   -> Comparing actions " << a->name() << " and " << b->name();
    const std::vector<Event*>& first = action_events.at(a);
    const std::vector<Event*>& second = action_events.at(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < first.size() && j < second.size()) {
        Event* x = first[i];
        Event* y = second[j];
        // The lower end of the interval (also for a closing condition), or
        // the point of a simulated effect.
        Node* time_x = lower_time(x);
        Node* time_y = lower_time(y);
        auto [sx, offset_x] = timing(env_.expression_factory, time_x);
        auto [sy, offset_y] = timing(env_.expression_factory, time_y);
        // Offsets are comparable only if timing flags both times. If it flags just one, that side
        // waits while the other list moves on.
        if (sx && sy) {
            if (offset_x == offset_y) {
                if (x->is_effect() && y->is_effect()) {
                    const std::set<Node*>& fx = get_fluents(x, fv);
                    const std::set<Node*>& fy = get_fluents(y, fv);
                    for (Node* f : fx) {
                        if (fy.count(f) == 0) continue;
                        RUVEL_LOG(DEBUG) << "     -> They are mutex because of " << print_expression(f)
                                         << " is affected at time [" << print_expression(time_x) << "]";
                        return true;
                    }
                }
                ++i;
                ++j;
            } else if (offset_x < offset_y) {
                ++i;
            } else {
                ++j;
            }
        } else if (sx) {
            ++j;
        } else if (sy) {
            ++i;
        } else {
            ++i;
            ++j;
        }
    }
    RUVEL_LOG(DEBUG) << "   -> They are NOT mutex!";
    return false;
}

}  // namespace ruvel::tp::ftp
