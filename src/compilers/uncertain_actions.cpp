#include "compilers/uncertain_actions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/duration_limits.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/time_folding.h"

namespace ruvel::model::uncertainty {

namespace {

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

// `effect` (in `statement`, which it is or is the body of) with its target's
// fluent replaced by `fluent`; the arguments and the value stay.
Node* with_target(ExpressionFactory& ef, Node* statement, Node* effect, const std::shared_ptr<FluentImpl>& fluent) {
    Node* target = effect->child(0);
    std::vector<Node*> arguments(target->begin(), target->end());
    Node* moved = ef.make_like(effect, {ef.make_fluent_reference(fluent, arguments), effect->child(1)});
    return statement == effect ? moved : ef.make_temporal_expression(statement->child(0), moved);
}

// A time of the run as anchored_time reads it; none for a time of another
// form.
std::optional<RunTime> read_time(ExpressionFactory& ef, ExpressionSimplifier& simplify, Node* time) {
    auto t = anchored_time(ef, simplify, time);
    if (!t) return std::nullopt;
    return RunTime{!t->from_start, t->offset};
}

// The interval node of the kind that `from_open` and `to_open` name; a
// point for equal closed ends unless `span` (the interval of a contains
// condition, which stays a span even of one instant).
Node* interval_of(ExpressionFactory& ef, Node* from, Node* to, bool from_open, bool to_open, bool span = false) {
    if (from == to && !from_open && !to_open && !span) return ef.make_point_interval(from);
    if (from_open && to_open) return ef.make_open_interval(from, to);
    if (from_open) return ef.make_left_open_interval(from, to);
    if (to_open) return ef.make_right_open_interval(from, to);
    return ef.make_closed_interval(from, to);
}

// The number `x` as a constant node: an integer when it is whole.
Node* number(ExpressionFactory& ef, const rational& x) {
    if (x.denominator() == integer(1)) return ef.make_integer_constant(x.numerator());
    return ef.make_rational_constant(x);
}

// The time of a statement: its interval's (first) time, the start for an
// untimed one.
Node* time_of(ExpressionFactory& ef, Node* statement) {
    return ef.is_temporal_expression(statement) ? statement->child(0)->child(0) : ef.make_start_anchor();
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

}  // namespace

Node* duration_in_assignment(ExpressionFactory& ef, Node* e) {
    if (ef.is_in_assign(e)) return e;
    if (ef.is_temporal_expression(e) && ef.is_in_assign(e->child(1))) return e->child(1);
    throw InternalError("Found a duration in-assignment nested inside another expression: ") << print_expression(e);
}

Node* fluent_effect(ExpressionFactory& ef, Node* e) {
    Node* body = ef.is_temporal_expression(e) ? e->child(1) : e;
    if (!ef.is_assign(body) && !ef.is_increase(body) && !ef.is_decrease(body)) return nullptr;
    return ef.is_fluent_reference(body->child(0)) ? body : nullptr;
}

std::string text(Node* e) {
    std::ostringstream out;
    out << print_expression(e);
    return out.str();
}

Rewriter::Rewriter(Environment& env, const FluentMap& sigma, const FluentMap& lock, const FluentMap& hide)
: env_(env), ef_(env.expression_factory), free_vars_(env), sigma_(sigma), lock_(lock), hide_(hide) {}

Node* Rewriter::copy_of(const FluentMap& map, Node* reference) const {
    auto it = map.find(ef_.get_fluent_from_reference(reference));
    if (it == map.end()) return nullptr;
    return ef_.make_fluent_reference(it->second, std::vector<Node*>(reference->begin(), reference->end()));
}

std::vector<Node*> Rewriter::reads(Node* e) {
    auto found = free_vars_(e);
    std::vector<Node*> references;
    for (Node* n : found)
        if (ef_.is_fluent_reference(n)) references.push_back(n);
    std::sort(references.begin(), references.end(), [](Node* a, Node* b) { return a->id < b->id; });
    return references;
}

Node* Rewriter::on_sigma(Node* e, const Fluents& fluents) {
    std::unordered_map<Node*, Node*> heads;
    for (const auto& [fluent, sigma] : sigma_)
        if (fluents.count(fluent.get()) != 0)
            heads[ef_.make_fluent_reference(fluent, {})] = ef_.make_fluent_reference(sigma, {});
    if (heads.empty()) return e;
    return ExpressionSubstituter(env_, {}, heads, false)(e);
}

std::vector<Node*> Rewriter::variants(Node* e, const Fluents& fixed) {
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

void Rewriter::hidden_reads(Node* original, Node* interval, Node* e, const Fluents& skip, Emitted& out) {
    for (Node* reference : reads(e)) {
        if (skip.count(ef_.get_fluent_from_reference(reference).get()) != 0) continue;
        Node* hidden = copy_of(hide_, reference);
        if (hidden == nullptr) continue;
        Node* check = ef_.make_not(hidden);
        out.add(interval == nullptr ? check : ef_.make_temporal_expression(interval, check),
                {Role::Hidden, original});
    }
}

void Rewriter::effect(Node* original, Node* statement, Node* effect, bool happens, Emitted& out) {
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

void Rewriter::condition(Node* original, Node* interval, Node* body, Role role, Emitted& out, const Fluents& fixed,
                         const Fluents& skip_hidden) {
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

Node* uncertain_interval(ExpressionFactory& ef, CheckContainsWalker& contains_in_assign, const ActionImpl& action) {
    Node* interval = nullptr;
    for (Node* e : action.expressions)
        if (contains_in_assign(e)) interval = duration_in_assignment(ef, e)->child(1);
    return interval;
}

UncertainActions::UncertainActions(Environment& env, ExpressionSimplifier& simplify, Rewriter& rewriter)
    : env_(env), ef_(env.expression_factory), simplify_(simplify), rewriter_(rewriter) {}

Node* UncertainActions::time_at(const UncertainAction& a, const rational& t) const {
    if (t == rational(0)) return ef_.make_start_anchor();
    if (a.longest && t == *a.longest) return ef_.make_end_anchor();
    if (a.longest && t > a.shortest) return ef_.make_minus(ef_.make_end_anchor(), number(ef_, *a.longest - t));
    return ef_.make_plus(ef_.make_start_anchor(), number(ef_, t));
}

Node* UncertainActions::at_earliest_end(const UncertainAction& a, Node* time) const {
    if (auto t = read_time(ef_, simplify_, time); t && t->from_end) return time_at_start(t->at(a.shortest));
    Node* earliest = time_at_start(a.shortest);
    return ExpressionSubstituter(env_, {{ef_.make_end_anchor(), earliest}}, {}, false)(time);
}

Node* UncertainActions::time_at_start(const rational& t) const {
    return t == rational(0) ? ef_.make_start_anchor() : ef_.make_plus(ef_.make_start_anchor(), number(ef_, t));
}

UncertainAction UncertainActions::read(const ActionImpl& action, Node* interval, const Fluents& mutable_fluents,
                                       const ProblemInstanceImpl& problem) {
    UncertainAction a;
    CheckContainsWalker contains_end(env_, ExpressionKind::End);
    // The earliest end over every step of the action: a lower bound read
    // from parameters is its least value, one read from the state is known
    // only when the action starts, and a time must be a number after the
    // start, so the start is taken then, the worst case.
    a.shortest = shortest_uncertain_duration(env_, interval->child(0), &problem);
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
            std::vector<Origin::Window> parts;
            Node* opening = nullptr;
            Node* closing = nullptr;
            for (const Window& w : windows) {
                const rational from = a.shortest - *w.effect->offset;
                const rational to = *a.longest - *w.effect->offset;
                if (span.from <= from && from <= span.to) {
                    in.push_back(&w);
                    parts.push_back({w.effect->statement, w.writes, from, to});
                }
                if (from == span.from && opening == nullptr) opening = w.effect->statement;
                if (to == span.to && closing == nullptr) closing = w.effect->statement;
            }
            auto [statement, writes] = statement_of(in);
            a.locks.push_back({reference, time_at(a, span.from), time_at(a, span.to), statement, writes, span, opening,
                               closing, std::move(parts)});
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

UncertainWriter::UncertainWriter(Environment& env, const ActionImpl& action, const UncertainAction& a,
                                 UncertainActions& tools, Rewriter& rewriter, ExpressionSimplifier& simplify,
                                 ExpressionSubstituter& params)
    : env_(env), ef_(env.expression_factory), action_(action), a_(a), tools_(tools), rewriter_(rewriter), simplify_(simplify),
      params_(params), contains_end_(env, ExpressionKind::End) {}

const EndEffect* UncertainWriter::end_effect(Node* e) const {
    for (const EndEffect& x : a_.end_effects)
        if (x.statement == e) return &x;
    return nullptr;
}

Node* UncertainWriter::all_on_sigma(Node* e) {
    Fluents all;
    for (const auto& [fluent, _] : rewriter_.sigma()) all.insert(fluent.get());
    return rewriter_.on_sigma(e, all);
}

Node* UncertainWriter::span_interval(const Span& span) const {
    return interval_of(ef_, tools_.time_at(a_, span.from), tools_.time_at(a_, span.to), span.from_open,
                       span.to_open);
}

std::optional<rational> UncertainWriter::offset_of(Node* time) const {
    auto t = read_time(ef_, simplify_, time);
    if (!t || (t->from_end && !a_.longest)) return std::nullopt;
    return t->from_end ? *a_.longest - t->offset : t->offset;
}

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
        Node* window = ef_.make_contains(interval_of(ef_, params_(low), params_(to), low_open, high_open, true),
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
        Node* late = params_(body);
        Node* early = params_(rewriter_.on_sigma(body, own));
        for (const Span& s : worlds.late) rewriter_.condition(e, span_interval(s), late, role, out, own, a_.hides);
        for (const Span& s : worlds.early) rewriter_.condition(e, span_interval(s), early, role, out, own, a_.hides);
        // A state between two of the action's own writes is read with the
        // values its writes there give, when they are constants.
        for (const auto& [n, spans] : worlds.between) {
            Node* state = between_writes(body, own, writes, n);
            if (state == nullptr) {
                throw InternalError("Action ")
                    << action_.name() << " cannot be checked for every duration it may take: over "
                    << text(span_interval(spans.front())) << ", " << text(e)
                    << " may read a value between two of the action's own writes";
            }
            state = simplify_(state);
            if (state == ef_.make_boolean_constant(true)) continue;
            for (const Span& s : spans) rewriter_.condition(e, span_interval(s), params_(state), role, out, own, a_.hides);
        }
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

Node* UncertainWriter::between_writes(Node* body, const Fluents& own, std::vector<rational> offsets,
                                      std::size_t n) {
    std::sort(offsets.begin(), offsets.end(), [](const rational& a, const rational& b) { return b < a; });
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    const rational& earliest = offsets[n - 1];
    std::unordered_map<Node*, Node*> values;
    for (Node* r : rewriter_.reads(body)) {
        if (own.count(ef_.get_fluent_from_reference(r).get()) == 0) continue;
        // The last of the action's writes of r among those made.
        const EndEffect* last = nullptr;
        for (const EndEffect& x : a_.end_effects) {
            if (x.fluent != ef_.get_fluent_from_reference(r).get() || !x.offset || *x.offset < earliest) continue;
            if (x.effect->child(0) != r) return nullptr;
            if (last == nullptr || *x.offset < *last->offset) last = &x;
        }
        if (last == nullptr) continue;
        Node* value = last->effect->child(1);
        if (!ef_.is_assign(last->effect) || (!ef_.is_constant(value) && !ef_.is_instance_reference(value)))
            return nullptr;
        values[r] = value;
    }
    return ExpressionSubstituter(env_, values, {}, false)(body);
}

void UncertainWriter::write_locks(Emitted& out) {
    Node* true_node = ef_.make_boolean_constant(true);
    Node* false_node = ef_.make_boolean_constant(false);
    auto at = [&](Node* time, Node* body) { return ef_.make_temporal_expression(ef_.make_point_interval(time), body); };
    for (const LockSpan& l : a_.locks) {
        Node* locked = rewriter_.copy_of(rewriter_.lock(), params_(l.reference));
        out.add(at(l.from, ef_.make_not(locked)), {Role::LockTaken, l.statement, nullptr, l.writes, l.windows});
        out.add(at(l.from, ef_.make_assign(locked, true_node)),
                {Role::LockSet, l.statement, nullptr, l.writes, l.windows});
        out.add(at(l.to, ef_.make_assign(locked, false_node)),
                {Role::LockReleased, l.statement, nullptr, l.writes, l.windows});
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
    // The duration at which the two meet: the shortest, unless one is timed
    // from the end and the other from the start.
    auto t1 = read_time(ef_, simplify_, time_of(ef_, first));
    auto t2 = read_time(ef_, simplify_, time_of(ef_, second));
    rational d = a_.shortest;
    if (t1 && t2 && t1->from_end != t2->from_end) d = t1->offset + t2->offset;
    // The statements in the order of the action's.
    if (ExpressionLt()(second, first)) std::swap(first, second);
    std::ostringstream out;
    out << "Action " << action_.name() << " never runs: at duration " << d << ", " << text(first) << " and "
        << text(second) << " happen at the same time";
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

}  // namespace ruvel::model::uncertainty
