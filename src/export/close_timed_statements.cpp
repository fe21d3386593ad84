// The problem's timed statements stand at the times it gives them, however
// close: the planners neither move them nor keep them apart from each other.
// Plans are read and validated with their times rounded to 5 decimals,
// though, so two of them at different times after 0 that round alike fall at
// one instant there, where every read sees the state before the instant's
// writes. Where one writes a fluent and the other, later, reads or writes it
// too, that is another reading than the exact one (the read misses the
// write, or the two writes are a double effect). The planners and the
// validator refuse such a problem, naming the two statements, rather than
// plan or check what the two readings answer differently; a read before a
// write reads alike either way. Two writes of one state variable at exactly
// one time after 0 are refused alike: no plan passes that double effect, and
// 10^-6 apart the pair gets the same answer. A write whose target's
// arguments read fluents (`z(sel)`) names its state variable only in the
// state a plan gives that instant, where the plan is checked.
#include "export/close_timed_statements.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/interruption.h"
#include "core/numbers.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expression_scope.h"
#include "model/fluent.h"
#include "model/initial_values.h"
#include "model/named_reference.h"
#include "model/problem_instance.h"
#include "model/time_anchors.h"

namespace ruvel {

namespace {

// The decimals to which plans are read and validated.
constexpr unsigned long kReadDigits = 5;

using Reference = model::NamedReference;

// One instant at which a timed statement of the problem reads or writes.
struct TimedAct {
    rational read_as;
    rational at;
    Node* statement = nullptr;
    // What it touches, its references read through the fluents that keep
    // their start values: the reading plans give the instant.
    std::vector<Reference> written;  // none or one
    std::vector<Reference> read;
    // What it writes named as the problem names it: a reference whose
    // arguments read fluents stays open (z(pos)).
    std::vector<Reference> written_as_named;
};

// A reference one act touches, with whether the act writes it.
struct Touch {
    const TimedAct* act;
    Reference reference;
    bool writes;
};

}  // namespace

void refuse_timed_statements_read_at_one_instant(const model::ProblemInstanceImpl& problem,
                                                 const std::function<Node*(Node*)>& as_written) {
    Environment& env = problem.env();
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    InterruptionPoll poll;
    // A reference whose arguments read fluents that nothing writes after the
    // start names what they keep (`z(pos)` with pos never written is z(l2)),
    // as a plan's state gives it at every instant.
    const std::unordered_map<Node*, Node*> kept = model::unchanging_values(problem);
    model::ExpressionSubstituter keep(env, kept, {}, false);
    auto in_kept_values = [&](Node* reference) {
        if (reference->arity == 0 || kept.empty()) return reference;
        std::vector<Node*> arguments;
        for (Node* a : *reference) arguments.push_back(keep(a));
        return f.make_fluent_reference(f.get_fluent_from_reference(reference), arguments);
    };
    std::vector<TimedAct> acts;
    // Only times anchored at the start are fixed; those anchored at the end
    // follow the plan's end, which the search places after everything else.
    // What the statement touches, as every planner and validate read it.
    auto add = [&](Node* time, Node* statement, Node* body) {
        auto [start_anchored, offset] = timing(f, time);
        if (!start_anchored || offset <= rational(0)) return;
        TimedAct act;
        act.read_as = round(offset, kReadDigits);
        act.at = offset;
        act.statement = statement;
        for (const model::StatementTouch& t : model::statement_touches(f, simplify, body, in_kept_values))
            (t.writes ? act.written : act.read).push_back(t.named);
        for (const model::StatementTouch& t : model::statement_touches(f, simplify, body))
            if (t.writes) act.written_as_named.push_back(t.named);
        acts.push_back(std::move(act));
    };
    for (Node* x : problem.expressions) {
        poll();
        // An increase or a decrease (`[1] n :+= 1`) writes its fluent as the
        // assignment it stands for does; messages name it as written.
        Node* assignment = as_assignment(f, x);
        if (auto effect = get_effect(f, assignment, nullptr)) {
            if (f.is_start_anchor(effect->time)) continue;
            add(effect->time, x, assignment);
            continue;
        }
        if (!f.is_temporal_expression(x)) continue;
        Node* interval = x->child(0);
        // A contains condition is met at an instant of its window that the
        // plan chooses, not at a given one.
        if (f.is_contains(interval)) continue;
        if (f.is_point_interval(interval)) {
            add(interval->child(0), x, x->child(1));
            continue;
        }
        // An open end reads nothing at its instant.
        const bool open = f.is_open_interval(interval);
        if (!open && !f.is_closed_interval(interval) && !f.is_left_open_interval(interval) &&
            !f.is_right_open_interval(interval))
            continue;
        if (!open && !f.is_left_open_interval(interval)) add(interval->child(0), x, x->child(1));
        if (!open && !f.is_right_open_interval(interval)) add(interval->child(1), x, x->child(1));
    }
    // Rounding keeps the order of times, so the acts of one rounded instant
    // come together.
    std::stable_sort(acts.begin(), acts.end(), [](const TimedAct& a, const TimedAct& b) { return a.at < b.at; });

    // `writer` writes what `other`, later, touches: the message names the
    // reference that is one whichever state the arguments are read in, and
    // the reference that may name it.
    auto refuse = [&](const Touch& writer, const Touch& other) {
        const bool writer_named = !writer.reference.open || other.reference.open;
        const Reference& one = writer_named ? writer.reference : other.reference;
        const Reference& may = writer_named ? other.reference : writer.reference;
        InvalidParameterError error("The problem's timed statements ");
        error << print_expression(as_written(writer.act->statement)) << " and "
              << print_expression(as_written(other.act->statement)) << " touch " << print_expression(as_written(one.node));
        if (may.open && !one.open) error << " (" << print_expression(as_written(may.node)) << " may name it)";
        throw error << " at times that plans, read to 5 decimals, cannot tell apart: both fall at "
                    << writer.act->read_as;
    };
    // Per fluent, in the order the instant's acts first touch them, what the
    // acts of one rounded instant touch of it, in the order of their times.
    std::unordered_map<const model::FluentImpl*, std::vector<Touch>> touching;
    std::vector<const model::FluentImpl*> touched;
    std::unordered_map<Node*, const Touch*> first_writer;
    // Two writes of one state variable at one instant: a double effect that
    // no plan passes, refused as the pair plans cannot tell apart is. A
    // reference whose arguments read fluents names its state variable only
    // in the state a plan gives that instant, where a plan may meet that
    // double effect or not: it is checked there, not here.
    struct Write {
        const TimedAct* act;
        Node* node;
    };
    std::unordered_map<Node*, Write> closed_write;
    auto refuse_double_write = [&](const Write& first, const Write& second, Node* reference) {
        // In the order the caller's problem keeps its statements, whatever
        // copies a planner read them as.
        Node* one = as_written(first.act->statement);
        Node* other = as_written(second.act->statement);
        if (model::ExpressionLt()(other, one)) std::swap(one, other);
        throw InvalidParameterError("The problem's timed statements ")
            << print_expression(one) << " and " << print_expression(other) << " both write "
            << print_expression(as_written(reference)) << " at time " << first.act->at
            << ": no plan can pass that instant";
    };
    for (std::size_t begin = 0; begin < acts.size();) {
        poll();
        std::size_t end = begin + 1;
        while (end < acts.size() && acts[end].at == acts[begin].at) ++end;
        closed_write.clear();
        for (std::size_t k = begin; k < end; ++k) {
            for (const Reference& w : acts[k].written_as_named) {
                if (w.open) continue;
                const Write here{&acts[k], w.node};
                if (auto it = closed_write.find(w.node); it != closed_write.end())
                    refuse_double_write(it->second, here, w.node);
                closed_write.try_emplace(w.node, here);
            }
        }
        begin = end;
    }
    for (std::size_t begin = 0; begin < acts.size();) {
        std::size_t end = begin + 1;
        while (end < acts.size() && acts[end].read_as == acts[begin].read_as) ++end;
        if (acts[begin].at == acts[end - 1].at) {
            begin = end;
            continue;
        }
        touching.clear();
        touched.clear();
        for (std::size_t k = begin; k < end; ++k) {
            poll();
            auto touch = [&](const Reference& reference, bool writes) {
                auto [it, fresh] = touching.try_emplace(f.get_fluent_from_reference(reference.node).get());
                if (fresh) touched.push_back(it->first);
                it->second.push_back({&acts[k], reference, writes});
            };
            for (const Reference& w : acts[k].written) touch(w, true);
            for (const Reference& r : acts[k].read) touch(r, false);
        }
        for (const model::FluentImpl* fluent : touched) {
            const std::vector<Touch>& list = touching.at(fluent);
            auto earliest = std::find_if(list.begin(), list.end(), [](const Touch& t) { return t.writes; });
            if (earliest == list.end()) continue;
            // A reference that may be any of the fluent meets every other:
            // it follows the earliest write, or, written, precedes the
            // latest touch.
            for (const Touch& t : list) {
                if (!t.reference.open) continue;
                if (earliest->act->at < t.act->at) refuse(*earliest, t);
                if (t.writes && t.act->at < list.back().act->at) refuse(t, list.back());
            }
            // Two references that name one state variable: the first write
            // and a later touch.
            first_writer.clear();
            for (const Touch& t : list) {
                if (t.reference.open) continue;
                auto [it, fresh] = first_writer.try_emplace(t.reference.node, t.writes ? &t : nullptr);
                if (fresh) continue;
                if (it->second != nullptr && it->second->act->at < t.act->at) refuse(*it->second, t);
                if (it->second == nullptr && t.writes) it->second = &t;
            }
        }
        begin = end;
    }
}

}  // namespace ruvel
