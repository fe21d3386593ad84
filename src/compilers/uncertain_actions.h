// The parts of the compiler of uncertain durations (temporal_uncertainty_
// compiler.h) that write statements: the rewriting of any statement over the
// fluents that have sigma, lock or hide fluents, and the reading and writing
// of an action of uncertain duration, whose statements timed from its end
// happen anywhere in their windows. Used by that compiler only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/temporal_uncertainty_compiler.h"
#include "compilers/uncertain_windows.h"
#include "core/free_vars.h"
#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::model {

class ExpressionFactory;
class ExpressionSimplifier;
class ExpressionSubstituter;
class ProblemInstanceImpl;

namespace uncertainty {

using Origin = TemporalUncertaintyCompiler::Origin;
using Role = Origin::Role;
using FluentMap = TemporalUncertaintyCompiler::FluentMap;
using Fluents = std::unordered_set<const FluentImpl*>;

// The in-assignment an expression that holds one is, or holds as the body
// of a temporal expression; one nested anywhere else cannot be read
// (InternalError).
Node* duration_in_assignment(ExpressionFactory& ef, Node* e);
// The assignment, increase or decrease an expression is or holds as the
// body of a temporal expression, when its target is a fluent reference; null
// for any other expression (a duration assignment included).
Node* fluent_effect(ExpressionFactory& ef, Node* e);
std::string text(Node* e);

// The statements made for one action or for the problem, each with what it
// stands for.
struct Emitted {
    std::vector<Node*> statements;
    std::unordered_map<Node*, Origin> origins;

    void add(Node* statement, const Origin& origin) {
        statements.push_back(statement);
        origins.emplace(statement, origin);
    }
};

// Writes statements over the fluents that have sigma, lock or hide fluents.
class Rewriter {
public:
    Rewriter(Environment& env, const FluentMap& sigma, const FluentMap& lock, const FluentMap& hide);

    // `reference` on the fluent `map` gives its fluent, with its arguments;
    // null when the map has none.
    Node* copy_of(const FluentMap& map, Node* reference) const;
    const FluentMap& sigma() const { return sigma_; }
    const FluentMap& lock() const { return lock_; }
    const FluentMap& hide() const { return hide_; }

    // The fluent references `e` reads, in node order.
    std::vector<Node*> reads(Node* e);
    // `e` with the fluents of `fluents` replaced by their sigma fluents.
    Node* on_sigma(Node* e, const Fluents& fluents);
    // `e` with every combination of the fluents it reads that have sigma
    // fluents, those of `fixed` left as they are, in node order.
    std::vector<Node*> variants(Node* e, const Fluents& fixed = {});
    // The checks that a statement at `interval` (null: untimed) reads no
    // reference of `e` while it may hold a value neither world shows; the
    // references of fluents in `skip` are left out.
    void hidden_reads(Node* original, Node* interval, Node* e, const Fluents& skip, Emitted& out);

    // An effect (`effect`, in `statement`, on the new parameters; `original`
    // the input statement). It reads each fluent once, in the state of its
    // instant: its value and the arguments of its target read the fluents
    // themselves, never their sigma fluents (reading both would write the
    // target twice). The target is written on its fluent and, when it has
    // one, on its sigma fluent too. For a happening of the plan (`happens`
    // false only for the problem's initial values, where every sigma fluent
    // equals its fluent and nothing is locked): a fluent read that has a
    // sigma fluent must agree with it there, so that what is written does not
    // depend on which duration an uncertain action takes; a reference read
    // must show a value a world shows; the target's lock must be free, and
    // the write marks it free, so that an uncertain end effect whose window
    // holds this instant, or takes the lock here, breaks it.
    void effect(Node* original, Node* statement, Node* effect, bool happens, Emitted& out);
    // A condition `body` over `interval` (null: untimed), standing for
    // `original` in the role `role`: its variants, and the checks that it
    // reads no hidden value. A contains condition stays one statement, over
    // the conjunction of its variants: they must hold at one instant (under
    // its label, which a repeated statement would define twice).
    void condition(Node* original, Node* interval, Node* body, Role role, Emitted& out, const Fluents& fixed = {},
                   const Fluents& skip_hidden = {});

private:
    Environment& env_;
    ExpressionFactory& ef_;
    ExpressionFreeVars free_vars_;
    const FluentMap& sigma_;
    const FluentMap& lock_;
    const FluentMap& hide_;
};

// An effect of a strictly uncertain action timed from its end.
struct EndEffect {
    Node* statement;
    Node* effect;
    // k of its time end - k; none for a time of another form.
    std::optional<rational> offset;
    const FluentImpl* fluent;
    // The references its value and its target's arguments read.
    std::vector<Node*> reads;
    // What it reads, or its target, may be written by another of the
    // action's end effects over its window: its value is guarded by locks
    // on what it reads instead of by a condition comparing it over the
    // window.
    bool moving = false;
};

// A reference an uncertain action keeps others from writing, from `from` to
// `to` (times of the action on the input parameters), for `statement`, one
// of its end effects there (one that writes the reference when there is
// one).
struct LockSpan {
    Node* reference;
    Node* from;
    Node* to;
    Node* statement;
    bool writes;
    // The span as offsets, when its times are numbers.
    std::optional<Span> offsets;
    // The end effects whose windows open and close it.
    Node* opening = nullptr;
    Node* closing = nullptr;
    // The windows of the end effects it joins, when its times are numbers.
    std::vector<Origin::Window> windows = {};
};

// What the compiler reads of a strictly uncertain action before writing it.
struct UncertainAction {
    // l, raised to 0 when below it or read from the state.
    rational shortest;
    // u, and its value when it is a number (no less than l).
    Node* upper = nullptr;
    std::optional<rational> longest;
    std::vector<EndEffect> end_effects;
    // The fluents its end effects write.
    Fluents written;
    std::vector<LockSpan> locks;
    // Spans where a reference may hold a value neither world shows.
    std::vector<LockSpan> hidden;
    Fluents hides;
};

// The duration interval of a strictly uncertain action: the interval of its
// last in-assignment.
Node* uncertain_interval(ExpressionFactory& ef, CheckContainsWalker& contains_in_assign, const ActionImpl& action);

// Reads strictly uncertain actions, and makes their times.
class UncertainActions {
public:
    UncertainActions(Environment& env, ExpressionSimplifier& simplify, Rewriter& rewriter);

    // The end effects of `action` and its bounds, from its duration
    // `interval`; `mutable_fluents` are the fluents some effect of the
    // problem writes; `problem`, the action's, gives what the shortest
    // duration reads (shortest_uncertain_duration).
    UncertainAction read(const ActionImpl& action, Node* interval, const Fluents& mutable_fluents,
                         const ProblemInstanceImpl& problem);

    // The time at offset `t` from the start, for an action of fixed duration
    // `a.upper`: from the end once past the earliest end.
    Node* time_at(const UncertainAction& a, const rational& t) const;
    // A time of the action as it falls when the action ends earliest: the
    // end anchor becomes start + l, and end - k becomes start + (l - k) when
    // k is a number.
    Node* at_earliest_end(const UncertainAction& a, Node* time) const;
    // start + t, or the start itself for 0.
    Node* time_at_start(const rational& t) const;

private:
    Environment& env_;
    ExpressionFactory& ef_;
    ExpressionSimplifier& simplify_;
    Rewriter& rewriter_;
};

// Writes the statements of one strictly uncertain action, on the new
// parameters that `params` puts in.
class UncertainWriter {
public:
    UncertainWriter(Environment& env, const ActionImpl& action, const UncertainAction& a, UncertainActions& tools,
                    Rewriter& rewriter, ExpressionSimplifier& simplify, ExpressionSubstituter& params);

    // The statements standing for `e`, a statement of the action other than
    // its duration.
    void write(Node* e, Emitted& out);
    // The action's locks and hidden spans.
    void write_locks(Emitted& out);
    // Why the action never runs, read from what was written for it: two
    // writes made for statements at different times meet at one instant, or
    // a write of a reference falls in the action's own lock of it. Empty
    // when none.
    std::string meeting(const Emitted& out);

private:
    const EndEffect* end_effect(Node* e) const;
    void write_end_effect(const EndEffect& x, Emitted& out);
    void write_condition(Node* e, Emitted& out);
    Node* all_on_sigma(Node* e);
    Node* span_interval(const Span& span) const;
    // The offset from the start of a time of the input action at the
    // longest duration; none when it cannot be read.
    std::optional<rational> offset_of(Node* time) const;
    std::string never_runs(Node* first, Node* second) const;
    // `body` read where the action has made its writes from the end at the
    // n largest of `offsets` and no other: each reference of a fluent of
    // `own` it reads that those writes write replaced by the value the last
    // of them writes. Null when such a value is no constant, or when they
    // write another reference of its fluent.
    Node* between_writes(Node* body, const Fluents& own, std::vector<rational> offsets, std::size_t n);

    Environment& env_;
    ExpressionFactory& ef_;
    const ActionImpl& action_;
    const UncertainAction& a_;
    UncertainActions& tools_;
    Rewriter& rewriter_;
    ExpressionSimplifier& simplify_;
    ExpressionSubstituter& params_;
    CheckContainsWalker contains_end_;
    // The lock writes made, each with the end effect whose window it opens
    // or closes.
    std::unordered_map<Node*, Node*> opened_;
};

}  // namespace uncertainty
}  // namespace ruvel::model
