// The values a fluent may hold at the plan's end, read off the statements
// once, and the goals at the end that none of them meets.
//
// The goals at the end are read after every happening of the plan, the
// problem's timed effects included. So a fluent holds there the value of its
// last write: the problem's latest timed effect on it (its initial value
// without one), or an effect of an action that runs after it. A fluent only
// timed effects write, as `h` made true at 39 and false at 49, thus ends with
// the value of the latest one in every plan, however the actions run; a goal
// that no such end value meets holds in no plan, and the search would
// otherwise try every schedule of the actions before finding so.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/log.h"
#include "core/undefined_value.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::tp::ftp {

namespace {

// The most combinations of end values tried on one goal.
constexpr std::size_t kMostCombinations = 256;

// What may be written to one ground fluent reference.
struct Writes {
    // The problem's latest timed effect, and when.
    Node* timed = nullptr;
    rational timed_at;
    // The values actions write.
    std::vector<Node*> by_actions;
    // Something writes a value not known before the search.
    bool unknown = false;
};

}  // namespace

void FtpPlanner::find_goals_never_met_at_end() {
    model::ExpressionFactory& f = env_.expression_factory;
    model::ExpressionSimplifier simplifier(env_);
    model::ExpressionFreeVars fv(env_);
    InterruptionPoll poll;
    auto is_value = [&](Node* a) { return f.is_constant(a) || f.is_instance_reference(a); };
    auto ground = [&](Node* r) { return std::all_of(r->begin(), r->end(), is_value); };

    std::unordered_map<Node*, Writes> writes;
    // Fluents written on an argument that is no value: any of their
    // references may be written.
    std::unordered_set<const model::FluentImpl*> written_anywhere;
    // Notes the assignments of an effect event; false for a body that is
    // none, of which nothing is concluded.
    auto note = [&](const Event& e) {
        if (auto se = e.simulated_effect()) {
            for (Node* r : se->fluents) {
                if (ground(r))
                    writes[r].unknown = true;
                else
                    written_anywhere.insert(f.get_fluent_from_reference(r).get());
            }
        }
        if (e.kind() != EventKind::EFFECT) return true;
        Node* body = e.expression()->child(1);
        std::vector<Node*> assignments;
        if (f.is_and(body))
            assignments.assign(body->begin(), body->end());
        else
            assignments.push_back(body);
        const EventTime& t = event_time(&e);
        for (Node* a : assignments) {
            if (!f.is_assign(a) || !f.is_fluent_reference(a->child(0))) return false;
            Node* r = a->child(0);
            if (!ground(r)) {
                written_anywhere.insert(f.get_fluent_from_reference(r).get());
                continue;
            }
            Writes& w = writes[r];
            Node* value = simplifier(a->child(1));
            if (!is_value(value) || (e.action_ptr() == nullptr && !t.start_anchored)) {
                w.unknown = true;
            } else if (e.action_ptr() != nullptr) {
                if (std::find(w.by_actions.begin(), w.by_actions.end(), value) == w.by_actions.end())
                    w.by_actions.push_back(value);
            } else if (w.timed == nullptr || t.offset > w.timed_at) {
                w.timed = value;
                w.timed_at = t.offset;
            } else if (t.offset == w.timed_at && value != w.timed) {
                // Two values at one instant: no plan passes it, but which
                // value would hold is not for this check to say.
                w.unknown = true;
            }
        }
        return true;
    };
    for (const auto& e : owned_events_) {
        poll();
        if (e->is_effect() && !note(*e)) return;
    }
    // Initial values, for the fluents no timed effect writes; null when not
    // known.
    std::unordered_map<Node*, Node*> initial;
    for (Node* x : problem->expressions) {
        poll();
        auto effect = get_effect(f, x, nullptr);
        if (!effect || !(f.is_start_anchor(effect->time) || f.is_zero(simplifier(effect->time)))) continue;
        std::vector<Node*> args;
        if (effect->fluent->arity() > 0) args = effect->arguments;
        Node* r = f.make_fluent_reference(effect->fluent, args);
        // A value that is no constant, or a second one, is not known.
        Node* value = simplifier(effect->value);
        auto [it, fresh] = initial.emplace(r, is_value(value) ? value : nullptr);
        if (!fresh && it->second != value) it->second = nullptr;
    }

    // The values a reference may hold at the end; empty when not known.
    auto end_values = [&](Node* r) {
        std::vector<Node*> values;
        if (!ground(r) || written_anywhere.count(f.get_fluent_from_reference(r).get()) != 0) return values;
        auto w = writes.find(r);
        if (w != writes.end() && w->second.unknown) return values;
        Node* last = w != writes.end() && w->second.timed != nullptr ? w->second.timed : nullptr;
        if (last == nullptr) {
            auto i = initial.find(r);
            if (i == initial.end() || i->second == nullptr) return values;
            last = i->second;
        }
        values.push_back(last);
        if (w != writes.end())
            for (Node* v : w->second.by_actions)
                if (v != last) values.push_back(v);
        return values;
    };

    for (Event* goal : end_global_events) {
        poll();
        const EventTime& t = event_time(goal);
        if (goal->kind() != EventKind::CONDITION || t.start_anchored || t.offset != rational(0) ||
            goal->is_durative_condition(f))
            continue;
        Node* body = goal->expression()->child(1);
        // The references read with known end values, ordered by their text so
        // that the combinations are tried in one order.
        std::map<std::string, std::pair<Node*, std::vector<Node*>>> known;
        std::size_t combinations = 1;
        for (Node* r : fv(body)) {
            if (!f.is_fluent_reference(r)) continue;
            std::vector<Node*> values = end_values(r);
            if (values.empty()) continue;
            combinations *= values.size();
            if (combinations > kMostCombinations) break;
            std::ostringstream text;
            text << print_expression(r);
            known.emplace(text.str(), std::make_pair(r, std::move(values)));
        }
        if (known.empty() || combinations > kMostCombinations) continue;
        // Every combination of end values, counted in mixed radix.
        std::vector<std::size_t> digit(known.size(), 0);
        bool met = false;
        for (std::size_t n = 0; n < combinations && !met; ++n) {
            poll();
            std::unordered_map<Node*, Node*> substitutions;
            std::size_t k = 0;
            for (const auto& [text, entry] : known) substitutions.emplace(entry.first, entry.second[digit[k++]]);
            model::ExpressionSubstituter substitute(env_, substitutions, {}, false);
            // A goal with no value on these values (a divisor they make 0)
            // is not met by them.
            try {
                Node* read = simplifier(substitute(body));
                met = !(f.is_boolean_constant(read) && !f.get_boolean_constant(read));
            } catch (const UndefinedValue&) {
                met = false;
            }
            k = 0;
            for (const auto& [text, entry] : known) {
                if (++digit[k] < entry.second.size()) break;
                digit[k++] = 0;
            }
        }
        if (!met) {
            RUVEL_LOG(INFO) << "No plan: no values the plan's end may hold meet the goal "
                            << print_expression(goal->expression());
            goal_never_met_at_end_ = true;
            return;
        }
    }
}

}  // namespace ruvel::tp::ftp
