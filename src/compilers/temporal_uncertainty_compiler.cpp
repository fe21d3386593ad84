#include "compilers/temporal_uncertainty_compiler.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compilers/plan_mapping.h"
#include "compilers/problem_parts.h"
#include "compilers/uncertain_windows.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/log.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/partial_order_temporal_plan.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

using Origin = TemporalUncertaintyCompiler::Origin;
using Role = Origin::Role;
using FluentMap = TemporalUncertaintyCompiler::FluentMap;
using Fluents = std::unordered_set<const FluentImpl*>;

// The expression with every combination of the map's fluents replaced by
// their mapped fluents (the expression itself included).
std::unordered_set<Node*> expand_condition(Environment& env, Node* expression,
                                           std::unordered_map<Node*, Node*>& map) {
    std::unordered_set<Node*> result{expression};
    for (const auto& entry : map) {
        ExpressionSubstituter substituter(env, {}, {entry}, false);
        std::vector<Node*> added;
        for (Node* e : result) added.push_back(substituter(e));
        result.insert(added.begin(), added.end());
    }
    return result;
}

// The in-assignment an expression that holds one is, or holds as the body
// of a temporal expression; one nested anywhere else cannot be read.
Node* duration_in_assignment(ExpressionFactory& ef, Node* e) {
    if (ef.is_in_assign(e)) return e;
    if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) return e->child(1);
    throw InternalError("Found a duration in-assignment nested inside another expression: ") << print_expression(e);
}

// The assignment, increase or decrease an expression is or holds as the
// body of a temporal expression, when its target is a fluent reference; null
// for any other expression (a duration assignment included).
Node* fluent_effect(ExpressionFactory& ef, Node* e) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return nullptr;
    return ef.is_fluent_reference(body->child(0)) ? body : nullptr;
}

// `effect` (in `statement`, which it is or is the body of) with its target's
// fluent replaced by `fluent`; the arguments and the value stay.
Node* with_target(ExpressionFactory& ef, Node* statement, Node* effect, const std::shared_ptr<FluentImpl>& fluent) {
    Node* target = effect->child(0);
    std::vector<Node*> arguments(target->begin(), target->end());
    Node* moved = ef.make_like(effect, {ef.make_fluent_reference(fluent, arguments), effect->child(1)});
    return statement == effect ? moved : ef.make_temporal_expression(statement->child(0), moved);
}

std::string text(Node* e) {
    std::ostringstream out;
    out << print_expression(e);
    return out.str();
}

// A time start + c, c, end or end - c (also start - c and end + c), c a
// number, as a time of the run; none for a time of another form.
std::optional<RunTime> read_time(ExpressionFactory& ef, ExpressionSimplifier& simplify, Node* time) {
    for (Node* form : {time, simplify(time)}) {
        if (ef.is_start_anchor(form)) return RunTime{false, rational(0)};
        if (ef.is_end_anchor(form)) return RunTime{true, rational(0)};
        if (auto c = numeric_constant(ef, form)) return RunTime{false, *c};
        if ((!ef.is_plus(form) && !ef.is_minus(form)) || form->arity != 2) continue;
        const bool from_start = ef.is_start_anchor(form->child(0));
        if (!from_start && !ef.is_end_anchor(form->child(0))) continue;
        auto c = numeric_constant(ef, form->child(1));
        if (!c) continue;
        // start + c and end - c keep c; start - c and end + c negate it.
        const bool keeps = ef.is_plus(form) == from_start;
        return RunTime{!from_start, keeps ? *c : -*c};
    }
    return std::nullopt;
}

// The interval node of the kind that `from_open` and `to_open` name; a
// point for equal closed ends.
Node* interval_of(ExpressionFactory& ef, Node* from, Node* to, bool from_open, bool to_open) {
    if (from == to && !from_open && !to_open) return ef.make_point_interval(from);
    if (from_open && to_open) return ef.make_open_interval(from, to);
    if (from_open) return ef.make_left_open_interval(from, to);
    if (to_open) return ef.make_right_open_interval(from, to);
    return ef.make_closed_interval(from, to);
}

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
    Rewriter(Environment& env, const FluentMap& sigma, const FluentMap& lock, const FluentMap& hide)
        : env_(env), ef_(env.expression_factory), free_vars_(env), sigma_(sigma), lock_(lock), hide_(hide) {}

    // `reference` on the fluent `map` gives its fluent, with its arguments;
    // null when the map has none.
    Node* copy_of(const FluentMap& map, Node* reference) const {
        auto it = map.find(ef_.get_fluent_from_reference(reference));
        if (it == map.end()) return nullptr;
        return ef_.make_fluent_reference(it->second, std::vector<Node*>(reference->begin(), reference->end()));
    }
    const FluentMap& sigma() const { return sigma_; }
    const FluentMap& lock() const { return lock_; }
    const FluentMap& hide() const { return hide_; }

    // The fluent references `e` reads, in node order.
    std::vector<Node*> reads(Node* e) {
        auto found = free_vars_(e);
        std::vector<Node*> references;
        for (Node* n : found)
            if (ef_.is_fluent_reference(n)) references.push_back(n);
        std::sort(references.begin(), references.end(), [](Node* a, Node* b) { return a->id < b->id; });
        return references;
    }

    // `e` with the fluents of `fluents` replaced by their sigma fluents.
    Node* on_sigma(Node* e, const Fluents& fluents) {
        std::unordered_map<Node*, Node*> heads;
        for (const auto& [fluent, sigma] : sigma_)
            if (fluents.count(fluent.get()) != 0)
                heads[ef_.make_fluent_reference(fluent, {})] = ef_.make_fluent_reference(sigma, {});
        if (heads.empty()) return e;
        return ExpressionSubstituter(env_, {}, heads, false)(e);
    }

    // `e` with every combination of the fluents it reads that have sigma
    // fluents, those of `fixed` left as they are, in node order.
    std::vector<Node*> variants(Node* e, const Fluents& fixed = {}) {
        std::unordered_map<Node*, Node*> map;
        for (Node* reference : reads(e)) {
            auto fluent = ef_.get_fluent_from_reference(reference);
            if (fixed.count(fluent.get()) != 0) continue;
            auto it = sigma_.find(fluent);
            if (it != sigma_.end())
                map[ef_.make_fluent_reference(it->first, {})] = ef_.make_fluent_reference(it->second, {});
        }
        auto found = expand_condition(env_, e, map);
        std::vector<Node*> out(found.begin(), found.end());
        std::sort(out.begin(), out.end(), [](Node* a, Node* b) { return a->id < b->id; });
        return out;
    }

    // The checks that a statement at `interval` (null: untimed) reads no
    // reference of `e` while it may hold a value neither world shows; the
    // references of fluents in `skip` are left out.
    void hidden_reads(Node* original, Node* interval, Node* e, const Fluents& skip, Emitted& out) {
        for (Node* reference : reads(e)) {
            if (skip.count(ef_.get_fluent_from_reference(reference).get()) != 0) continue;
            Node* hidden = copy_of(hide_, reference);
            if (hidden == nullptr) continue;
            Node* check = ef_.make_not(hidden);
            out.add(interval == nullptr ? check : ef_.make_temporal_expression(interval, check),
                    {Role::Hidden, original});
        }
    }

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
    void effect(Node* original, Node* statement, Node* effect, bool happens, Emitted& out) {
        out.add(statement, {Role::Statement, original});
        Node* target = effect->child(0);
        auto target_sigma = sigma_.find(ef_.get_fluent_from_reference(target));
        if (target_sigma != sigma_.end())
            out.add(with_target(ef_, statement, effect, target_sigma->second), {Role::Statement, original});
        if (!happens) return;
        Node* interval = statement == effect ? nullptr : statement->child(0);
        auto at = [&](Node* body) { return interval == nullptr ? body : ef_.make_temporal_expression(interval, body); };
        std::vector<Node*> read = reads(effect->child(1));
        for (Node* argument : *target) {
            auto in_argument = reads(argument);
            read.insert(read.end(), in_argument.begin(), in_argument.end());
        }
        std::sort(read.begin(), read.end(), [](Node* a, Node* b) { return a->id < b->id; });
        read.erase(std::unique(read.begin(), read.end()), read.end());
        for (Node* reference : read) {
            if (Node* sigma = copy_of(sigma_, reference))
                out.add(at(ef_.make_equals(reference, sigma)), {Role::Agreement, original});
        }
        for (Node* reference : read) {
            if (Node* hidden = copy_of(hide_, reference)) out.add(at(ef_.make_not(hidden)), {Role::Hidden, original});
        }
        if (Node* locked = copy_of(lock_, target)) {
            out.add(at(ef_.make_not(locked)), {Role::LockChecked, original, nullptr, true});
            out.add(at(ef_.make_assign(locked, ef_.make_boolean_constant(false))),
                    {Role::LockFreed, original, nullptr, true});
        }
    }

    // A condition `body` over `interval` (null: untimed), standing for
    // `original` in the role `role`: its variants, and the checks that it
    // reads no hidden value. A contains condition stays one statement, over
    // the conjunction of its variants: they must hold at one instant (under
    // its label, which a repeated statement would define twice).
    void condition(Node* original, Node* interval, Node* body, Role role, Emitted& out, const Fluents& fixed = {},
                   const Fluents& skip_hidden = {}) {
        if (interval != nullptr && ef_.is_contains(interval)) {
            auto all = variants(body, fixed);
            Node* joined = all.size() == 1 ? all.front() : ef_.make_and(all);
            out.add(ef_.make_temporal_expression(interval, joined), {role, original});
            return;
        }
        for (Node* v : variants(body, fixed))
            out.add(interval == nullptr ? v : ef_.make_temporal_expression(interval, v), {role, original});
        hidden_reads(original, interval, body, skip_hidden, out);
    }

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
};

// What the compiler reads of a strictly uncertain action before writing it.
struct UncertainAction {
    // l, raised to 0 when below it or read from the state, and u.
    Node* lower = nullptr;
    rational shortest;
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

// The number `x` as a constant node: an integer when it is whole.
Node* number(ExpressionFactory& ef, const rational& x) {
    if (x.denominator() == integer(1)) return ef.make_integer_constant(x.numerator());
    return ef.make_rational_constant(x);
}

}  // namespace

namespace {

// The duration interval of a strictly uncertain action: the interval of its
// last in-assignment.
Node* uncertain_interval(ExpressionFactory& ef, CheckContainsWalker& contains_in_assign, const ActionImpl& action) {
    Node* interval = nullptr;
    for (Node* e : action.expressions)
        if (contains_in_assign(e)) interval = duration_in_assignment(ef, e)->child(1);
    return interval;
}

// Whether the end effect `y` changes, within the window of the end effect
// `x` of the same action, what `x` writes there or what it reads: a write
// of what x reads made before x (in the order of the action's end) but late
// enough in the late world to fall after the start of x's window, or a write
// of x's target made after x but early enough in the early world to fall
// before the end of x's window, overwriting the copy x wrote there. Offsets
// or bounds that are no numbers count as changing it.
bool moves(const UncertainAction& a, const EndEffect& x, const EndEffect& y, ExpressionFactory& ef) {
    bool reads = false;
    for (Node* r : x.reads) reads = reads || ef.get_fluent_from_reference(r).get() == y.fluent;
    const bool target = y.fluent == x.fluent;
    if (!reads && !target) return false;
    if (!x.offset || !y.offset || !a.longest) return true;
    const rational& kx = *x.offset;
    const rational& ky = *y.offset;
    if (reads && ky > kx && *a.longest - ky > a.shortest - kx) return true;
    return target && ky < kx && a.shortest - ky <= *a.longest - kx;
}

class UncertainActions {
public:
    UncertainActions(Environment& env, ExpressionSimplifier& simplify, Rewriter& rewriter)
        : env_(env), ef_(env.expression_factory), simplify_(simplify), rewriter_(rewriter) {}

    // The end effects of `action` and its bounds; `mutable_fluents` are the
    // fluents some effect of the problem writes.
    UncertainAction read(const ActionImpl& action, Node* interval, const Fluents& mutable_fluents);

    // The time at offset `t` from the start, for an action of fixed duration
    // `a.upper`: from the end once past the earliest end.
    Node* time_at(const UncertainAction& a, const rational& t) const {
        if (t == rational(0)) return ef_.make_start_anchor();
        if (a.longest && t == *a.longest) return ef_.make_end_anchor();
        if (a.longest && t > a.shortest) return ef_.make_minus(ef_.make_end_anchor(), number(ef_, *a.longest - t));
        return ef_.make_plus(ef_.make_start_anchor(), number(ef_, t));
    }
    // A time of the action as it falls when the action ends earliest: the
    // end anchor becomes start + l, and end - k becomes start + (l - k) when
    // k is a number.
    Node* at_earliest_end(const UncertainAction& a, Node* time) const {
        if (auto t = read_time(ef_, simplify_, time); t && t->from_end) return time_at_start(t->at(a.shortest));
        Node* earliest = time_at_start(a.shortest);
        return ExpressionSubstituter(env_, {{ef_.make_end_anchor(), earliest}}, {}, false)(time);
    }
    // start + t, or the start itself for 0.
    Node* time_at_start(const rational& t) const {
        return t == rational(0) ? ef_.make_start_anchor() : ef_.make_plus(ef_.make_start_anchor(), number(ef_, t));
    }

private:
    Environment& env_;
    ExpressionFactory& ef_;
    ExpressionSimplifier& simplify_;
    Rewriter& rewriter_;
};

UncertainAction UncertainActions::read(const ActionImpl& action, Node* interval, const Fluents& mutable_fluents) {
    UncertainAction a;
    CheckContainsWalker contains_end(env_, ExpressionKind::End);
    // A duration below zero cannot occur: the earliest end is the start at
    // the soonest. A lower bound read from the state is known only when the
    // action starts, and a time must be a number after the start: the
    // earliest end is taken as the start then, the worst case.
    Node* lower = simplify_(interval->child(0));
    auto low = numeric_constant(ef_, lower);
    if (!low || *low < rational(0)) {
        lower = ef_.make_integer_constant(integer(0));
        low = rational(0);
    }
    a.lower = lower;
    a.shortest = *low;
    a.upper = interval->child(interval->arity > 1 ? 1 : 0);
    a.longest = numeric_constant(ef_, simplify_(a.upper));
    if (a.longest && *a.longest < a.shortest) a.longest.reset();

    for (Node* e : action.expressions) {
        Node* effect = fluent_effect(ef_, e);
        if (effect == nullptr || !ef_.is_temporal_expression(e) || !contains_end(e->child(0))) continue;
        EndEffect x{e, effect, std::nullopt, ef_.get_fluent_from_reference(effect->child(0)).get(), {}};
        if (auto t = read_time(ef_, simplify_, e->child(0)->child(0)); t && t->from_end) x.offset = t->offset;
        x.reads = rewriter_.reads(effect->child(1));
        for (Node* argument : *effect->child(0)) {
            auto in_argument = rewriter_.reads(argument);
            x.reads.insert(x.reads.end(), in_argument.begin(), in_argument.end());
        }
        a.written.insert(x.fluent);
        a.end_effects.push_back(std::move(x));
    }
    for (EndEffect& x : a.end_effects)
        for (const EndEffect& y : a.end_effects) x.moving = x.moving || (&x != &y && moves(a, x, y, ef_));

    // The windows each reference is held for, in the order first held.
    struct Window {
        const EndEffect* effect;
        bool writes;
    };
    std::vector<std::pair<Node*, std::vector<Window>>> held;
    auto hold = [&](Node* reference, const EndEffect& x, bool writes) {
        auto it = std::find_if(held.begin(), held.end(), [&](const auto& h) { return h.first == reference; });
        if (it == held.end()) it = held.insert(held.end(), {reference, {}});
        it->second.push_back({&x, writes});
    };
    for (const EndEffect& x : a.end_effects) {
        if (!x.offset) continue;
        hold(x.effect->child(0), x, true);
        if (!x.moving) continue;
        for (Node* r : x.reads)
            if (mutable_fluents.count(ef_.get_fluent_from_reference(r).get()) != 0) hold(r, x, false);
    }
    for (const auto& [reference, windows] : held) {
        auto statement_of = [&](const std::vector<const Window*>& in) {
            for (const Window* w : in)
                if (w->writes) return std::make_pair(w->effect->statement, true);
            return std::make_pair(in.front()->effect->statement, false);
        };
        if (!a.longest) {
            // The windows' lengths are not known: one span from the
            // earliest start of a window to the latest end.
            rational largest = *windows.front().effect->offset;
            rational smallest = largest;
            std::vector<const Window*> all;
            for (const Window& w : windows) {
                largest = std::max(largest, *w.effect->offset);
                smallest = std::min(smallest, *w.effect->offset);
                all.push_back(&w);
            }
            auto [statement, writes] = statement_of(all);
            Node* to = smallest == rational(0) ? ef_.make_end_anchor()
                                               : ef_.make_minus(ef_.make_end_anchor(), number(ef_, smallest));
            a.locks.push_back({reference, time_at_start(a.shortest - largest), to, statement, writes, std::nullopt});
            continue;
        }
        std::vector<Span> spans;
        for (const Window& w : windows)
            spans.push_back({a.shortest - *w.effect->offset, *a.longest - *w.effect->offset});
        for (const Span& span : joined(spans)) {
            std::vector<const Window*> in;
            Node* opening = nullptr;
            Node* closing = nullptr;
            for (const Window& w : windows) {
                const rational from = a.shortest - *w.effect->offset;
                const rational to = *a.longest - *w.effect->offset;
                if (span.from <= from && from <= span.to) in.push_back(&w);
                if (from == span.from && opening == nullptr) opening = w.effect->statement;
                if (to == span.to && closing == nullptr) closing = w.effect->statement;
            }
            auto [statement, writes] = statement_of(in);
            a.locks.push_back(
                {reference, time_at(a, span.from), time_at(a, span.to), statement, writes, span, opening, closing});
        }
    }

    // References written more than once.
    for (const auto& [reference, windows] : held) {
        std::vector<rational> offsets;
        const EndEffect* first = nullptr;
        for (const Window& w : windows) {
            if (!w.writes) continue;
            offsets.push_back(*w.effect->offset);
            if (first == nullptr) first = w.effect;
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        if (offsets.size() < 2) continue;
        std::vector<Span> spans;
        if (a.longest) {
            spans = hidden_spans(a.shortest, *a.longest, offsets);
        } else {
            // As if every two of the writes' windows met.
            spans.push_back({a.shortest - offsets[offsets.size() - 2], rational(0), true, false});
        }
        for (const Span& span : spans) {
            Node* to = a.longest ? time_at(a, span.to)
                                 : ef_.make_minus(ef_.make_end_anchor(), number(ef_, offsets[1]));
            Node* from = a.longest ? time_at(a, span.from) : time_at_start(span.from);
            a.hidden.push_back({reference, from, to, first->statement, true,
                                a.longest ? std::optional<Span>(span) : std::nullopt});
            a.hides.insert(first->fluent);
        }
    }
    return a;
}

}  // namespace

namespace {

class UncertainWriter {
public:
    UncertainWriter(Environment& env, const ActionImpl& action, const UncertainAction& a, UncertainActions& tools,
                    Rewriter& rewriter, ExpressionSimplifier& simplify, ExpressionSubstituter& params)
        : env_(env), ef_(env.expression_factory), action_(action), a_(a), tools_(tools), rewriter_(rewriter),
          simplify_(simplify), params_(params), contains_end_(env, ExpressionKind::End) {}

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
    const EndEffect* end_effect(Node* e) const {
        for (const EndEffect& x : a_.end_effects)
            if (x.statement == e) return &x;
        return nullptr;
    }
    void write_end_effect(const EndEffect& x, Emitted& out);
    void write_condition(Node* e, Emitted& out);
    Node* all_on_sigma(Node* e) {
        Fluents all;
        for (const auto& [fluent, _] : rewriter_.sigma()) all.insert(fluent.get());
        return rewriter_.on_sigma(e, all);
    }
    Node* span_interval(const Span& span) const {
        return interval_of(ef_, tools_.time_at(a_, span.from), tools_.time_at(a_, span.to), span.from_open,
                           span.to_open);
    }
    // The offset from the start of a time of the input action at the
    // longest duration; none when it cannot be read.
    std::optional<rational> offset_of(Node* time) const {
        auto t = read_time(ef_, simplify_, time);
        if (!t || (t->from_end && !a_.longest)) return std::nullopt;
        return t->from_end ? *a_.longest - t->offset : t->offset;
    }
    static Node* time_of(ExpressionFactory& ef, Node* statement) {
        return ef.is_temporal_expression(statement) ? statement->child(0)->child(0) : ef.make_start_anchor();
    }
    std::string never_runs(Node* first, Node* second) const;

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

void UncertainWriter::write(Node* e, Emitted& out) {
    if (const EndEffect* x = end_effect(e)) return write_end_effect(*x, out);
    Node* rewritten = params_(e);
    if (Node* effect = fluent_effect(ef_, rewritten)) return rewriter_.effect(e, rewritten, effect, true, out);
    write_condition(e, out);
}

void UncertainWriter::write_end_effect(const EndEffect& x, Emitted& out) {
    // The sigma fluent takes the value at the effect's earliest time, read in
    // the early world.
    Node* time = x.statement->child(0)->child(0);
    Node* earliest = tools_.at_earliest_end(a_, time);
    Node* body = x.statement->child(1);
    out.add(params_(all_on_sigma(ef_.make_temporal_expression(ef_.make_point_interval(earliest), body))),
            {Role::Sigma, x.statement, nullptr, true});
    out.add(params_(x.statement), {Role::Statement, x.statement});
    if (x.moving && x.offset) return;
    // What it writes keeps its value over the window (end - k: from
    // start + (l - k) to end - k): the value read in the late world equals
    // the one written in the early world.
    Node* assigned = ruvel::as_assignment(ef_, body);
    Node* kept = ef_.make_equals(all_on_sigma(assigned->child(0)), assigned->child(1));
    out.add(ef_.make_temporal_expression(ef_.make_left_open_interval(params_(earliest), params_(time)), params_(kept)),
            {Role::Kept, x.statement});
}

void UncertainWriter::write_condition(Node* e, Emitted& out) {
    if (!ef_.is_temporal_expression(e)) return rewriter_.condition(e, nullptr, params_(e), Role::Statement, out);
    Node* interval = e->child(0);
    Node* body = e->child(1);
    const bool contains = ef_.is_contains(interval);
    Node* span = contains ? interval->child(0) : interval;
    const bool point = ef_.is_point_interval(span);
    Node* low = span->child(0);
    Node* high = point ? low : span->child(1);
    const bool low_open = ef_.is_open_interval(span) || ef_.is_left_open_interval(span);
    const bool high_open = ef_.is_open_interval(span) || ef_.is_right_open_interval(span);
    auto low_time = read_time(ef_, simplify_, low);
    auto high_time = read_time(ef_, simplify_, high);
    const bool low_from_end = low_time ? low_time->from_end : contains_end_(low);
    const bool from_end = low_from_end || (high_time ? high_time->from_end : contains_end_(high));

    // What the condition reads of what the action writes from its end, and
    // the offsets of those writes.
    Fluents own;
    for (Node* r : rewriter_.reads(body)) {
        const FluentImpl* fluent = ef_.get_fluent_from_reference(r).get();
        if (a_.written.count(fluent) != 0) own.insert(fluent);
    }
    std::vector<rational> writes;
    bool numeric = a_.longest && low_time && high_time;
    std::map<const FluentImpl*, std::vector<Node*>> written_at;
    for (const EndEffect& x : a_.end_effects) {
        if (own.count(x.fluent) == 0) continue;
        if (x.offset)
            writes.push_back(*x.offset);
        else
            numeric = false;
        written_at[x.fluent].push_back(x.statement->child(0)->child(0));
    }
    const Role role = point && from_end ? Role::Window : Role::Statement;

    if (contains) {
        if (!from_end && own.empty()) {
            return rewriter_.condition(e, params_(interval), params_(body), Role::Statement, out);
        }
        // Every duration's interval must hold an instant where it holds: it
        // is looked for where they all overlap, from the lower end at the
        // longest duration to the upper end at the shortest, in every world
        // at once. Two own writes of one fluent it reads may leave a value
        // between them that no world shows.
        for (const auto& [fluent, times] : written_at) {
            std::unordered_set<Node*> distinct(times.begin(), times.end());
            if (distinct.size() > 1)
                throw InternalError("Action ")
                    << action_.name() << " cannot run for every duration it may take: " << text(e) << " reads "
                    << fluent->name() << ", which the action writes more than once from its end";
        }
        Node* to = tools_.at_earliest_end(a_, high);
        if (low_time && high_time && (a_.longest || !low_time->from_end)) {
            const Span shared{low_time->at(a_.longest ? *a_.longest : rational(0)), high_time->at(a_.shortest),
                              low_open, high_open};
            if (shared.empty())
                throw InternalError("Action ")
                    << action_.name() << " cannot run for every duration it may take: its runs share no instant of "
                    << text(e);
        }
        Node* window = ef_.make_contains(interval_of(ef_, params_(low), params_(to), low_open, high_open),
                                         interval->arity > 1 ? interval->child(1) : nullptr,
                                         ef_.get_label_from_contains(interval));
        return rewriter_.condition(e, window, params_(body), Role::Statement, out);
    }

    // The lower end at the shortest duration, the upper end at the longest.
    Node* from = low_from_end ? tools_.at_earliest_end(a_, low) : low;
    Node* reach = interval_of(ef_, params_(from), params_(high), low_open, high_open);
    if (own.empty()) {
        return rewriter_.condition(e, from_end ? reach : params_(interval), params_(body), role, out);
    }
    if (numeric) {
        // Each world where it shows a state of the action's run.
        WorldSpans worlds = world_spans(a_.shortest, *a_.longest, *low_time, low_open, *high_time, high_open, writes);
        if (!worlds.covered) {
            std::ostringstream gap;
            gap << print_expression(tools_.time_at_start(worlds.gap));
            throw InternalError("Action ")
                << action_.name() << " cannot be checked for every duration it may take: at time " << gap.str()
                << ", " << text(e) << " may read a value between two of the action's own writes";
        }
        Node* late = params_(body);
        Node* early = params_(rewriter_.on_sigma(body, own));
        for (const Span& s : worlds.late) rewriter_.condition(e, span_interval(s), late, role, out, own, a_.hides);
        for (const Span& s : worlds.early) rewriter_.condition(e, span_interval(s), early, role, out, own, a_.hides);
        return;
    }
    // Times or bounds that are no numbers: the late world over the whole
    // reach, the early world up to the upper end at the shortest duration,
    // before the action's own writes from its end there.
    rewriter_.condition(e, reach, params_(body), role, out, own, a_.hides);
    Node* to = tools_.at_earliest_end(a_, high);
    auto early_to = read_time(ef_, simplify_, to);
    auto early_from = read_time(ef_, simplify_, from);
    if (early_to && early_from && !early_to->from_end && !early_from->from_end) {
        const Span s{early_from->offset, early_to->offset, low_open, high_open};
        if (s.empty()) return;
    }
    rewriter_.condition(e, interval_of(ef_, params_(from), params_(to), low_open, high_open),
                        params_(rewriter_.on_sigma(body, own)), role, out, own, a_.hides);
}

void UncertainWriter::write_locks(Emitted& out) {
    Node* true_node = ef_.make_boolean_constant(true);
    Node* false_node = ef_.make_boolean_constant(false);
    auto at = [&](Node* time, Node* body) { return ef_.make_temporal_expression(ef_.make_point_interval(time), body); };
    for (const LockSpan& l : a_.locks) {
        Node* locked = rewriter_.copy_of(rewriter_.lock(), params_(l.reference));
        out.add(at(l.from, ef_.make_not(locked)), {Role::LockTaken, l.statement, nullptr, l.writes});
        out.add(at(l.from, ef_.make_assign(locked, true_node)), {Role::LockSet, l.statement, nullptr, l.writes});
        out.add(at(l.to, ef_.make_assign(locked, false_node)), {Role::LockReleased, l.statement, nullptr, l.writes});
        if (l.opening != nullptr) opened_[out.statements[out.statements.size() - 2]] = l.opening;
        if (l.closing != nullptr) opened_[out.statements.back()] = l.closing;
    }
    for (const LockSpan& h : a_.hidden) {
        Node* hidden = rewriter_.copy_of(rewriter_.hide(), params_(h.reference));
        out.add(at(h.from, ef_.make_assign(hidden, true_node)), {Role::HideSet, h.statement, nullptr, true});
        out.add(at(h.to, ef_.make_assign(hidden, false_node)), {Role::HideReleased, h.statement, nullptr, true});
    }
}

std::string UncertainWriter::never_runs(Node* first, Node* second) const {
    // The duration at which the two meet: one is timed from the end.
    auto t1 = read_time(ef_, simplify_, time_of(ef_, first));
    auto t2 = read_time(ef_, simplify_, time_of(ef_, second));
    std::ostringstream out;
    out << "The action " << action_.name() << " can never run: at ";
    if (t1 && t2 && t1->from_end != t2->from_end) {
        const rational d = t1->from_end ? t2->offset + t1->offset : t1->offset + t2->offset;
        if (d != a_.shortest) {
            out << "duration " << d << ", " << text(first) << " and " << text(second) << " happen at the same time";
            return out.str();
        }
    }
    out << "its shortest duration " << text(first) << " and " << text(second) << " happen at the same time";
    return out.str();
}

std::string UncertainWriter::meeting(const Emitted& out) {
    auto added = [&](const std::shared_ptr<FluentImpl>& fluent) {
        for (const FluentMap* map : {&rewriter_.sigma(), &rewriter_.lock(), &rewriter_.hide()})
            for (const auto& [_, copy] : *map)
                if (copy == fluent) return true;
        return false;
    };
    std::map<std::pair<Node*, rational>, Node*> first_write;
    for (Node* s : out.statements) {
        Node* effect = fluent_effect(ef_, s);
        if (effect == nullptr || !added(ef_.get_fluent_from_reference(effect->child(0)))) continue;
        auto at = offset_of(time_of(ef_, s));
        if (!at) continue;
        auto opened = opened_.find(s);
        Node* own = opened != opened_.end() ? opened->second : out.origins.at(s).statement;
        auto [first, inserted] = first_write.emplace(std::make_pair(effect->child(0), *at), own);
        // Statements at one time of the input are the action's own double
        // effect, which stays as it is.
        if (inserted || first->second == own || time_of(ef_, first->second) == time_of(ef_, own)) continue;
        return never_runs(first->second, own);
    }
    // A write of a reference inside the action's own lock of it.
    for (Node* s : out.statements) {
        const Origin& origin = out.origins.at(s);
        if (origin.role != Role::LockChecked) continue;
        auto at = offset_of(time_of(ef_, s));
        if (!at) continue;
        Node* locked = (ef_.is_temporal_expression(s) ? s->child(1) : s)->child(0);
        for (const LockSpan& l : a_.locks) {
            if (!l.offsets || rewriter_.copy_of(rewriter_.lock(), params_(l.reference)) != locked) continue;
            if (!(l.offsets->from < *at && *at <= l.offsets->to)) continue;
            for (const EndEffect& x : a_.end_effects) {
                if (!x.offset || a_.shortest - *x.offset > *at || *a_.longest - *x.offset < *at) continue;
                const bool holds = x.effect->child(0) == l.reference ||
                                   (x.moving && std::find(x.reads.begin(), x.reads.end(), l.reference) != x.reads.end());
                if (holds) return never_runs(x.statement, origin.statement);
            }
            return never_runs(l.statement, origin.statement);
        }
    }
    return "";
}

}  // namespace

namespace {

const char* const kUnknownAction = "Found an action that is unknown to the temporal uncertainty compiler!";
const char* const kPlanKindMessage = "Unknown plan kind to be converted by the temporal uncertainty compiler";

}  // namespace

TemporalUncertaintyCompiler::TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                                         bool guard_windows)
    : BasicTransformer(problem), guard_windows_(guard_windows) {}

TemporalUncertaintyCompiler::~TemporalUncertaintyCompiler() = default;

const std::string& TemporalUncertaintyCompiler::get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent,
                                                                      bool sigma) {
    return fluent_names_.plain_or_numbered(sigma ? fluent->name() + "_sigma" : fluent->name());
}

const TemporalUncertaintyCompiler::Origin* TemporalUncertaintyCompiler::origin(const ActionImpl* action,
                                                                               Node* statement) const {
    auto in_action = origins_.find(action);
    if (in_action == origins_.end()) return nullptr;
    auto it = in_action->second.find(statement);
    return it == in_action->second.end() ? nullptr : &it->second;
}

void TemporalUncertaintyCompiler::do_computation() {
    const ProblemInstanceImpl& problem = *input_problem;
    Environment& env = problem.env();
    ModelFactory& mf = *env.model_factory;
    ExpressionFactory& ef = env.expression_factory;

    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiler started!";
    for (const auto& [name, _] : problem.fluents) fluent_names_.reserve(name);

    CheckContainsWalker contains_end(env, ExpressionKind::End);
    CheckContainsWalker contains_in_assign(env, ExpressionKind::InAssign);
    ExpressionSimplifier simplify(env);
    // An effect timed from the end: a sigma fluent's writer when its action
    // is strictly uncertain.
    auto is_end_effect = [&](Node* e) {
        if (!ef.is_temporal_expression(e) || !contains_end(e->child(0))) return false;
        Node* body = e->child(1);
        if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return false;
        if (!ef.is_fluent_reference(body->child(0)))
            throw InternalError("Found an an assignemnt with no fluent on the LHS");
        return true;
    };

    std::vector<std::shared_ptr<FluentImpl>> fluents;
    // A boolean or a copy of `fluent` with fresh parameters of the same
    // names and types, named after it.
    auto copy_fluent = [&](const std::shared_ptr<FluentImpl>& fluent, const std::string& name,
                           std::shared_ptr<TypeBase> type) {
        auto copy = mf.make_fluent(name, std::move(type), {}, copy_parameters(fluent->parameters()));
        fluents.push_back(copy);
        return copy;
    };

    RUVEL_LOG(DEBUG) << "--> Create the sigma fluents";
    for (const auto& [_, action] : problem.actions) {
        if (!action->is_temporally_uncertain(true)) continue;
        for (Node* e : action->expressions) {
            if (!is_end_effect(e)) continue;
            auto fluent = ef.get_fluent_from_reference(e->child(1)->child(0));
            if (fluent_to_sigma_.count(fluent) != 0) continue;
            auto sigma = copy_fluent(fluent, get_fluent_fresh_name(fluent, true), fluent->type());
            sigma_fluents_.insert(sigma);
            fluent_to_sigma_[fluent] = sigma;
        }
    }

    RUVEL_LOG(DEBUG) << "--> Re-introduce the top-level instances, fluents and constants";
    for (const auto& [_, f] : problem.fluents) fluents.push_back(f);
    auto constants = problem_constants(problem);
    auto instances = problem_instances(problem);

    require_flat_problem(problem, "The compile away uncertainty phase can be only applied to flattened models!");
    RUVEL_LOG(DEBUG) << "--> Re-introduce the user types";
    auto user_types = problem_user_types(problem);

    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    auto cost_metric = split_action_cost_metric(problem, metrics, "Multiple MINIMIZE_ACTION_COST metrics");
    std::shared_ptr<MinimizeActionCost> new_costs;
    if (cost_metric) new_costs = std::make_shared<MinimizeActionCost>();

    // At the plan's start no uncertain action has reached its earliest end:
    // an initial value or an effect there reads fluents that equal their
    // sigma fluents, and nothing is locked.
    auto at_plan_start = [&](Node* e) {
        if (!ef.is_temporal_expression(e)) return true;
        Node* interval = e->child(0);
        return ef.is_point_interval(interval) &&
               (ef.is_start_anchor(interval->child(0)) || ef.is_zero(interval->child(0)));
    };
    // The fluents some effect writes during a plan: only those can change
    // under an end effect that reads them.
    Fluents mutable_fluents;
    for (const auto& [_, action] : problem.actions)
        for (Node* e : action->expressions)
            if (Node* effect = fluent_effect(ef, e)) mutable_fluents.insert(ef.get_fluent_from_reference(effect->child(0)).get());
    for (Node* e : problem.expressions)
        if (Node* effect = fluent_effect(ef, e); effect != nullptr && !at_plan_start(e))
            mutable_fluents.insert(ef.get_fluent_from_reference(effect->child(0)).get());

    Rewriter rewriter(env, fluent_to_sigma_, fluent_to_lock_, fluent_to_hide_);
    UncertainActions tools(env, simplify, rewriter);
    std::map<const ActionImpl*, UncertainAction> uncertain;
    auto boolean = mf.make_boolean_type();
    // A lock or hide fluent of the fluent of `reference`, made once.
    auto guard_fluent = [&](Node* reference, const char* suffix, FluentMap& map) {
        auto fluent = ef.get_fluent_from_reference(reference);
        if (map.count(fluent) != 0) return;
        map[fluent] = copy_fluent(fluent, fluent_names_.plain_or_numbered(fluent->name() + suffix), boolean);
    };
    for (const auto& [_, action] : problem.actions) {
        if (!action->is_temporally_uncertain(true)) continue;
        UncertainAction& a =
            uncertain
                .emplace(action.get(), tools.read(*action, uncertain_interval(ef, contains_in_assign, *action),
                                                  mutable_fluents))
                .first->second;
        if (!guard_windows_) {
            a.locks.clear();
            a.hidden.clear();
            a.hides.clear();
        }
        for (const LockSpan& l : a.locks) guard_fluent(l.reference, "_lock", fluent_to_lock_);
        for (const LockSpan& h : a.hidden) guard_fluent(h.reference, "_hide", fluent_to_hide_);
    }

    // An action whose duration interval [low, high] holds no duration of
    // zero or more can never run: the start condition low <= high and
    // high >= 0, none when it always holds, false (with a warning naming the
    // action) when it never does.
    auto runnable = [&](const std::string& name, Node* low, Node* high) -> Node* {
        Node* zero = ef.make_integer_constant(integer(0));
        Node* condition = simplify(ef.make_and({ef.make_le(low, high), ef.make_ge(high, zero)}));
        if (ef.is_boolean_constant(condition)) {
            if (ef.get_boolean_constant(condition)) return nullptr;
            env.warnings.warn("The action " + name + " can never run: its duration interval [" + text(low) + ", " +
                              text(high) + "] holds no duration of zero or more");
        }
        return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), condition);
    };
    Node* never = ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                              ef.make_boolean_constant(false));

    RUVEL_LOG(DEBUG) << "--> Re-introduce the actions compiling away the temporal uncertainty";
    std::vector<std::shared_ptr<ActionImpl>> actions;
    Node* duration = ef.make_duration_anchor();
    for (const auto& [_, action] : problem.actions) {
        if (!action->simulated_effects().empty())
            throw InternalError("Temporal uncertainty compiler cannot be applied to problem with simulated effects");
        auto [parameters, parameter_map] = fresh_parameters(ef, action->parameters());
        ExpressionSubstituter params(env, parameter_map, {}, false);
        auto found = uncertain.find(action.get());
        const UncertainAction* a = found == uncertain.end() ? nullptr : &found->second;
        std::optional<UncertainWriter> writer;
        if (a != nullptr) {
            writer.emplace(env, *action, *a, tools, rewriter, simplify, params);
            auto high = numeric_constant(ef, simplify(a->upper));
            auto low = numeric_constant(ef, simplify(uncertain_interval(ef, contains_in_assign, *action)->child(0)));
            if (low && high && *low <= *high) constant_bounds_[action] = {a->shortest, *high};
        }

        Emitted out;
        for (Node* e : action->expressions) {
            if (contains_in_assign(e)) {
                Node* interval = params(duration_in_assignment(ef, e)->child(1));
                Node* low = interval->child(0);
                Node* high = interval->child(interval->arity > 1 ? 1 : 0);
                if (a != nullptr) {
                    out.add(ef.make_assign(duration, params(a->upper)), {Role::Statement, e});
                } else if (low == high) {
                    out.add(ef.make_assign(duration, low), {Role::Statement, e});
                }
                if (Node* guard = runnable(action->name(), low, high)) out.add(guard, {Role::Statement, e});
            } else if (writer) {
                writer->write(e, out);
            } else if (Node* effect = fluent_effect(ef, params(e))) {
                rewriter.effect(e, params(e), effect, true, out);
            } else if (ef.is_temporal_expression(e)) {
                rewriter.condition(e, params(e->child(0)), params(e->child(1)), Role::Statement, out);
            } else {
                rewriter.condition(e, nullptr, params(e), Role::Statement, out);
            }
        }
        if (writer) {
            writer->write_locks(out);
            std::string reason = writer->meeting(out);
            if (!reason.empty()) {
                env.warnings.warn(reason);
                out.add(never, {Role::Statement, never});
            }
        }

        auto made = mf.make_action(action->name(), {}, action->is_process(), parameters, out.statements, {});
        actions.push_back(made);
        old_to_new_action_[action] = made;
        new_to_old_action_[made] = {action, a != nullptr};
        origins_[made.get()] = std::move(out.origins);
        if (cost_metric) {
            new_costs->costs[made] = params(action_cost(*cost_metric, action));
        }
    }
    if (new_costs) metrics.push_back(new_costs);

    RUVEL_LOG(DEBUG) << "--> Re-introduce all the expressions";
    Emitted statements;
    for (Node* e : problem.expressions) {
        if (Node* effect = fluent_effect(ef, e)) {
            rewriter.effect(e, e, effect, !at_plan_start(e), statements);
        } else if (ef.is_temporal_expression(e)) {
            rewriter.condition(e, e->child(0), e->child(1), Role::Statement, statements);
        } else {
            rewriter.condition(e, nullptr, e, Role::Statement, statements);
        }
    }
    // Nothing is locked or hidden at the start: every lock and hide fluent
    // starts false for every tuple of arguments.
    DomainCache domains;
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    for (const FluentMap* map : {&fluent_to_lock_, &fluent_to_hide_}) {
        std::map<std::string, std::shared_ptr<FluentImpl>> by_name;
        for (const auto& [_, guard] : *map) by_name.emplace(guard->name(), guard);
        for (const auto& [name, guard] : by_name) {
            auto types = listable_types(guard->parameters());
            if (!types)
                throw InternalError("The temporal uncertainty compiler cannot guard ")
                    << name << ": the values of its parameters cannot be listed";
            for_each_value_tuple(env, problem.instance_map, domains, *types, [&](const std::vector<Node*>& values) {
                Node* initial = ef.make_temporal_expression(
                    start, ef.make_assign(ef.make_fluent_reference(guard, values), ef.make_boolean_constant(false)));
                statements.add(initial, {Role::Statement, initial});
            });
        }
    }
    origins_[nullptr] = std::move(statements.origins);
    auto label_orderings = problem_label_orderings(problem);

    result_problem = mf.make_problem_instance(actions, fluents, constants, instances, user_types, statements.statements,
                                              label_orderings, metrics);
    RUVEL_LOG(DEBUG) << "Temporal uncertainty compiling completed!";
}

Node* TemporalUncertaintyCompiler::filter_post_condition(Node* post_condition) const {
    Environment& env = input_problem->env();
    ExpressionFactory& ef = env.expression_factory;
    // A conjunct leaves when it reads a fluent the compiler made anywhere,
    // whatever its shape (planners state conditions as well as values there).
    ExpressionFreeVars free_vars(env);
    auto made = [&](const std::shared_ptr<FluentImpl>& fluent) {
        if (sigma_fluents_.count(fluent) != 0) return true;
        for (const FluentMap* map : {&fluent_to_lock_, &fluent_to_hide_})
            for (const auto& [_, guard] : *map)
                if (guard == fluent) return true;
        return false;
    };
    return keep_post_condition_conjuncts(ef, post_condition, [&](Node* conjunct) {
        for (Node* reference : free_vars(conjunct)) {
            if (made(ef.get_fluent_from_reference(reference))) return false;
        }
        return true;
    });
}

std::shared_ptr<Plan> TemporalUncertaintyCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = new_to_old_action_.find(step.content.action);
            if (it == new_to_old_action_.end()) throw InternalError(kUnknownAction);
            const auto& [action, uncertain] = it->second;
            PlanStepContent image{action, step.content.parameters, filter_post_condition(step.content.post_condition),
                                  nullptr};
            // A step of a strictly uncertain action keeps the duration the
            // plan gives it, the longest of the interval, which the plan was
            // made for: the plan then reads back and validates as it is.
            if (uncertain) return StepOutcome::image(std::move(image), step.duration);
            return StepOutcome::image(std::move(image), step.duration.value_or(rational(0)));
        },
        kPlanKindMessage);
}

BasicTransformer::ActionTuple TemporalUncertaintyCompiler::map_back(std::shared_ptr<InstanceImpl>,
                                                                    std::shared_ptr<ActionImpl> action,
                                                                    std::vector<Node*> params) const {
    auto it = new_to_old_action_.find(action);
    if (it == new_to_old_action_.end()) throw InternalError(kUnknownAction);
    return {nullptr, it->second.first, params};
}

std::vector<BasicTransformer::ActionImage> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl> action, std::vector<Node*> params) const {
    std::shared_ptr<ActionImpl> image;
    for (const auto& [made, origin] : new_to_old_action_) {
        if (origin.first == action) {
            image = made;
            break;
        }
    }
    return {ActionImage{nullptr, image, params, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> TemporalUncertaintyCompiler::map_forward(
    std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_time_triggered_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = old_to_new_action_.find(step.content.action);
            if (it == old_to_new_action_.end()) throw InternalError("Found an action that is unknown to the compiler!");
            PlanStepContent image{it->second, step.content.parameters, nullptr, nullptr};
            // The new action runs for the longest duration of the interval,
            // and a plan for it works whichever duration occurs: a step that
            // states none, or one in the interval, is checked as that. Any
            // other duration is kept, and breaks the fixed duration.
            auto bounds = constant_bounds_.find(step.content.action);
            if (bounds != constant_bounds_.end()) {
                const auto& [low, high] = bounds->second;
                if (!step.duration || (low <= *step.duration && *step.duration <= high))
                    return StepOutcome::image(std::move(image), high);
            }
            return StepOutcome::image(std::move(image), step.duration);
        },
        kPlanKindMessage);
}

}  // namespace ruvel::model
