// The problem's timed statements stand at the times it gives them, however
// close: the planners neither move them nor keep them apart from each other.
// Plans are read and validated with their times rounded to 5 decimals,
// though, so two of them at different times that round alike fall at one
// instant there, where every read sees the state before the instant's
// writes. Where one writes a fluent and the other, later, reads or writes it
// too, that is another reading than the planner's (the read misses the
// write, or the two writes are a double effect). A planner refuses such a
// problem, naming the two statements, rather than plan what no validation
// reads as planned; a read before a write reads alike either way.
#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/numbers.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"
#include "model/planner.h"
#include "planners/common/close_timed_statements.h"
#include "planners/common/compiler_steps.h"

namespace ruvel::planning {

namespace {

// The decimals to which plans are read and validated.
constexpr unsigned long kReadDigits = 5;

// One instant at which a timed statement of the problem reads or writes.
struct TimedAct {
    rational read_as;
    rational at;
    Node* statement = nullptr;
    Node* written = nullptr;
    std::vector<Node*> read;
};

}  // namespace

void refuse_timed_statements_read_at_one_instant(const Planner& planner) {
    Environment& env = planner.env();
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionFreeVars fv(env);
    InterruptionPoll poll;
    std::vector<TimedAct> acts;
    auto fluents_of = [&](Node* x) {
        std::vector<Node*> read;
        for (Node* n : fv(x))
            if (f.is_fluent_reference(n)) read.push_back(n);
        return read;
    };
    // Only times anchored at the start are fixed; those anchored at the end
    // follow the plan's end, which the search places after everything else.
    auto add = [&](Node* time, Node* statement, Node* written, std::vector<Node*> read) {
        auto [start_anchored, offset] = timing(f, time);
        if (!start_anchored || offset <= rational(0)) return;
        acts.push_back({round(offset, kReadDigits), offset, statement, written, std::move(read)});
    };
    for (Node* x : planner.problem->expressions) {
        poll();
        if (auto effect = get_effect(f, x, nullptr)) {
            if (f.is_start_anchor(effect->time)) continue;
            add(effect->time, x, f.make_fluent_reference(effect->fluent, effect->arguments),
                fluents_of(effect->value));
            continue;
        }
        if (!f.is_temporal_expression(x)) continue;
        Node* interval = x->child(0);
        // A contains condition is met at an instant of its window that the
        // plan chooses, not at a given one.
        if (f.is_contains(interval)) continue;
        std::vector<Node*> read = fluents_of(x->child(1));
        if (f.is_point_interval(interval)) {
            add(interval->child(0), x, nullptr, std::move(read));
            continue;
        }
        // An open end reads nothing at its instant.
        const bool open = f.is_open_interval(interval);
        if (!open && !f.is_closed_interval(interval) && !f.is_left_open_interval(interval) &&
            !f.is_right_open_interval(interval))
            continue;
        if (!open && !f.is_left_open_interval(interval)) add(interval->child(0), x, nullptr, read);
        if (!open && !f.is_right_open_interval(interval)) add(interval->child(1), x, nullptr, std::move(read));
    }
    // Rounding keeps the order of times, so the acts of one rounded instant
    // come together.
    std::sort(acts.begin(), acts.end(), [](const TimedAct& a, const TimedAct& b) { return a.at < b.at; });

    auto refuse = [&](const TimedAct& first, const TimedAct& second, Node* fluent) {
        throw InvalidParameterError("The problem's timed statements ")
            << print_expression(in_caller_terms(planner, first.statement)) << " and "
            << print_expression(in_caller_terms(planner, second.statement)) << " touch "
            << print_expression(in_caller_terms(planner, fluent))
            << " at times that plans, read to 5 decimals, cannot tell apart: both fall at " << first.read_as;
    };
    // Per fluent, in the order the instant's acts first touch them, the acts
    // of one rounded instant that touch it, in the order of their times; the
    // first write among them is read otherwise than planned by every act
    // after it.
    std::unordered_map<Node*, std::vector<const TimedAct*>> touching;
    std::vector<Node*> touched;
    auto touch = [&](Node* fluent, const TimedAct* act) {
        auto [it, fresh] = touching.try_emplace(fluent);
        if (fresh) touched.push_back(fluent);
        it->second.push_back(act);
    };
    for (std::size_t begin = 0; begin < acts.size();) {
        std::size_t end = begin + 1;
        while (end < acts.size() && acts[end].read_as == acts[begin].read_as) ++end;
        if (acts[begin].at != acts[end - 1].at) {
            touching.clear();
            touched.clear();
            for (std::size_t k = begin; k < end; ++k) {
                poll();
                if (acts[k].written != nullptr) touch(acts[k].written, &acts[k]);
                for (Node* r : acts[k].read)
                    if (r != acts[k].written) touch(r, &acts[k]);
            }
            for (Node* fluent : touched) {
                const std::vector<const TimedAct*>& list = touching.at(fluent);
                auto writer = std::find_if(list.begin(), list.end(),
                                           [&](const TimedAct* a) { return a->written == fluent; });
                if (writer == list.end()) continue;
                for (const TimedAct* other : list)
                    if ((*writer)->at < other->at) refuse(**writer, *other, fluent);
            }
        }
        begin = end;
    }
}

}  // namespace ruvel::planning
