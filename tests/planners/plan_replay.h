// An independent check of time-triggered plans for the planner tests and
// benchmarks: replays a plan through its problem and reports the first thing
// that goes wrong. It knows nothing of the planner's events or networks.
//
// A problem whose user types own fluents or actions is flattened first, and
// the plan's actions are ground by the grounder (no pruning) when the problem
// has parameters. Every step becomes happenings at absolute times: effects at
// their instants, point conditions, conditions over intervals, and its
// duration constraints read at its start; each lies within the step's run.
// At one instant, point conditions
// and closed interval ends are read in the state before the instant's
// effects; all effects of the instant are computed in that state and written
// together (two writes of one reference fail, even of one value; an increase
// or decrease counts as the assignment it stands for); conditions in force
// over an interval are read after every instant inside it. A contains
// condition must hold in one of those states (or, for one of the problem's
// whose interval reaches its end, in the final state; a step's interval
// that ends with the plan leaves its end effects after it). The problem's
// initial values (each reading the initial values of what it reads),
// timed effects (timed literals) and timed conditions take part the same way; its goals at the end are read in the final state, and
// "end" of the problem lies one time unit after the end of the last step
// and the problem's last timed effect, where `validate` places it. A simulated effect
// computes its values in the state before its instant, as the instant's
// assignments do, and may read every fluent of that state.
//
// It also applies the rule of PDDL 2.1 that the library's own validator does
// not: no two happenings of different steps (or of a step and a timed effect
// of the problem after 0) closer than "plan-epsilon" where one writes a
// fluent that the other reads or writes. A timed effect at or before 0 comes
// before every step, however close to 0. A step's happenings are its
// instants: effects,
// point conditions, the ends its conditions over intervals hold (an open end
// reads nothing at its instant, so a write there may meet it) and, at its
// start, its duration constraints. A simulated effect reads the whole state
// there.
//
// A step of an action of uncertain duration (`duration :in [l, u]`, l raised
// to 0 when below it; l read from a fluent that nothing writes after the
// start is its initial value, from a fluent that something writes the least
// value its type allows; u the step's duration when read from the state)
// must work for every duration of the interval, whatever it
// states within it (or within 10^-5 of either end): the plan is replayed with each such step at each duration
// that matters, every combination of them. Those are l and u, each duration
// at which one of its statements timed from the end meets a happening of the
// plan (another step's at its stated, shortest or longest duration, or one of
// the problem's), and a duration between each two of them, where the order
// of the happenings is that of every duration strictly between. A
// simulated effect may read any fluent, so it must read the same state at
// every duration tried. The PDDL 2.1
// rule is applied to the plan as it is written; there a contains condition
// of such a step reads at the ends of the instants every run's interval
// shares, where it must hold.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <memory>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compilers/flattener.h"
#include "compilers/grounder.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "core/expression_simplifier.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/closed_world.h"
#include "model/environment.h"
#include "model/expression_evaluator.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "model/search_state.h"
#include "model/time_anchors.h"
#include "model/time_triggered_plan.h"

namespace ruvel::testing {

struct ReplayResult {
    // Empty when the plan is valid.
    std::string error;
    // The end of the last step.
    rational makespan;
    // The state the plan ends in, where every duration tried of its steps
    // of uncertain duration ends in that one state.
    std::optional<ExpressionEvaluatorFromMap::ValueMap> end_state;

    bool ok() const { return error.empty(); }
};

class PlanReplay {
public:
    PlanReplay(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
        : env_(env), f_(env.expression_factory), problem_(model::with_closed_world_written_out(problem)) {}

    ReplayResult run(const std::shared_ptr<Plan>& plan) {
        ReplayResult result;
        try {
            auto tt = std::dynamic_pointer_cast<TimeTriggeredPlan>(plan);
            if (!tt) throw Failure("not a time-triggered plan");
            auto ground = problem_;
            if (model::flattens_before_reading(*ground)) {
                auto flattener = model::flattener_before_reading(ground);
                ground = flattener->get_result_problem();
                tt = flattener->map_forward(tt);
            }
            if (!ground->is_ground(true)) {
                // A ground action that divides by zero is left out: it takes
                // no step of a plan that replays.
                model::Grounder grounder(ground, false, false);
                ground = grounder.get_result_problem();
                tt = grounder.map_forward(tt);
            }
            end_state_.reset();
            end_state_varies_ = false;
            result.makespan = replay_every_duration(*ground, *tt);
            if (!end_state_varies_) result.end_state = std::move(end_state_);
        } catch (const Failure& e) {
            result.error = e.text;
        } catch (const std::exception& e) {
            result.error = e.what();
        }
        return result;
    }

private:
    struct Failure {
        explicit Failure(std::string t) : text(std::move(t)) {}
        std::string text;
    };
    // The durations a step of an action of uncertain duration may take.
    struct Uncertain {
        rational shortest, longest;
        // The offsets k of the statements timed end - k (end itself: 0).
        std::vector<rational> from_end;
    };
    struct Interval {
        rational lower, upper;
        bool left_open, right_open;
        Node* condition;
        std::string owner;
    };
    struct Contains {
        Interval span;
        bool met = false;
        // One of the problem's that reaches its end, after the last
        // happening: the final state lies inside it.
        bool to_problem_end = false;
    };
    struct Instant {
        std::vector<std::pair<Node*, std::string>> conditions;
        // (assignment, owner, source: the step's number or 0 for the problem).
        std::vector<std::tuple<Node*, std::string, std::size_t>> effects;
        // (constraint, duration, owner) read at the step's start.
        std::vector<std::tuple<Node*, rational, std::string>> durations;
        // (simulated effect, owner, source).
        std::vector<std::tuple<const model::SimulatedEffectImpl*, std::string, std::size_t>> simulated;
    };

    // What one step (or the problem's timed effects, source 0) reads and
    // writes at one time. A fluent is the reference itself when its arguments
    // are constants, otherwise the fluent as a whole.
    struct Happening {
        std::vector<Node*> reads, writes;
        std::string owner;
        // A simulated effect happens here: every fluent is read.
        bool reads_all = false;
    };
    using HappeningKey = std::pair<rational, std::size_t>;

    std::string text(Node* n) const {
        std::ostringstream out;
        out << print_expression(n);
        return out.str();
    }

    // The absolute time of `time` for something that starts at `start` and
    // ends at `end`.
    rational absolute(Node* time, const rational& start, const rational& end) const {
        auto [anchored, offset] = timing(f_, time);
        return anchored ? start + offset : end - offset;
    }

    // A step's statement happens within the step.
    static void within_run(const rational& time, const rational& start, const rational& end,
                           const std::string& owner) {
        if (start <= time && time <= end) return;
        std::ostringstream out;
        out << owner << ": a statement at " << time << " outside its run from " << start << " to " << end;
        throw Failure(out.str());
    }

    // The fluent a reference stands for in the interference check: its
    // arguments read through the constants they name (h(c) with c := l1 is
    // h(l1)), or the fluent as a whole when one still reads a fluent.
    Node* touched(Node* reference) const {
        if (reference->arity == 0) return reference;
        model::ExpressionSimplifier simplify(env_);
        std::vector<Node*> arguments;
        for (Node* a : *reference) {
            arguments.push_back(simplify(a));
            if (!f_.is_constant(arguments.back()) && !f_.is_instance_reference(arguments.back()))
                return f_.make_fluent_reference(f_.get_fluent_from_reference(reference), {});
        }
        return f_.make_fluent_reference(f_.get_fluent_from_reference(reference), arguments);
    }

    // Every fluent reference read by `n`, walked with an explicit stack.
    void add_reads(Node* n, std::vector<Node*>& reads) const {
        std::vector<Node*> todo{n};
        while (!todo.empty()) {
            Node* x = todo.back();
            todo.pop_back();
            if (f_.is_fluent_reference(x)) reads.push_back(touched(x));
            for (Node* c : *x) todo.push_back(c);
        }
    }

    // Records a condition or an assignment of `source` at `time`.
    void add_happening(const rational& time, std::size_t source, Node* body, const std::string& owner) {
        Happening& h = happenings_[{time, source}];
        h.owner = owner;
        if (!f_.is_assign(body)) {
            add_reads(body, h.reads);
            return;
        }
        Node* target = body->child(0);
        h.writes.push_back(touched(target));
        for (Node* a : *target) add_reads(a, h.reads);
        add_reads(body->child(1), h.reads);
    }

    void add_timed(Node* x, const rational& start, const rational& end, const std::string& owner,
                   std::size_t source) {
        Node* interval = x->child(0);
        Node* body = as_assignment(f_, x->child(1));
        const bool contains = f_.is_contains(interval);
        if (contains) {
            if (interval->arity > 1 && interval->child(1) != nullptr) throw Failure("a contains with a duration");
            interval = interval->child(0);
        }
        if (f_.is_point_interval(interval)) {
            const rational at_time = absolute(interval->child(0), start, end);
            if (source != 0) within_run(at_time, start, end, owner);
            Instant& at = instants_[at_time];
            if (f_.is_assign(body))
                at.effects.emplace_back(body, owner, source);
            else
                at.conditions.emplace_back(body, owner);
            // The problem's own effects at or before 0 come before every
            // step, however close: no step is kept apart from them.
            if (source != 0 || (f_.is_assign(body) && at_time > rational(0)))
                add_happening(at_time, source, body, owner);
            return;
        }
        Interval i{absolute(interval->child(0), start, end), absolute(interval->child(1), start, end),
                   f_.is_left_open_interval(interval) || f_.is_open_interval(interval),
                   f_.is_right_open_interval(interval) || f_.is_open_interval(interval), body, owner};
        if (source != 0) {
            within_run(i.lower, start, end, owner);
            within_run(i.upper, start, end, owner);
        }
        instants_[i.lower];
        instants_[i.upper];
        // An interval that ends before it starts, or where it starts while
        // it leaves its start out, holds no instant: a condition over it
        // reads nothing, a contains one is never met (neither end is read).
        // One of no length that keeps its start holds that instant.
        const bool holds_none = i.lower > i.upper || (i.lower == i.upper && i.left_open);
        if (holds_none) i.left_open = i.right_open = true;
        if (contains)
            contains_.push_back({i, false, source == 0 && f_.is_end_anchor(interval->child(1))});
        else if (!holds_none)
            intervals_.push_back(i);
        if (source != 0) {
            // A contains condition of a step of uncertain duration is met at
            // an instant that every run's interval holds: its reads lie
            // there, from its lower end at the longest duration to its upper
            // end at the shortest.
            Interval read = i;
            if (auto b = written_bounds_.find(source); contains && b != written_bounds_.end()) {
                read.lower = absolute(interval->child(0), start, start + b->second.longest);
                read.upper = absolute(interval->child(1), start, start + b->second.shortest);
            }
            // An open end reads nothing at its instant: the condition holds
            // from just after its start and up to just before its end. So
            // it is for a contains condition, whose window opens after the
            // effects of an instant it leaves out.
            if (!read.left_open) add_happening(read.lower, source, body, owner);
            if (!read.right_open) add_happening(read.upper, source, body, owner);
        }
    }

    static bool same_fluent(Node* a, Node* b) {
        if (a == b) return true;
        // A whole fluent (no arguments) meets every reference of it.
        if (a->arity != 0 && b->arity != 0) return false;
        return a->payload == b->payload;
    }

    static Node* shared(const std::vector<Node*>& xs, const std::vector<Node*>& ys) {
        for (Node* x : xs)
            for (Node* y : ys)
                if (same_fluent(x, y)) return x;
        return nullptr;
    }

    // Refuses two happenings of different sources closer than epsilon where
    // one writes what the other reads or writes.
    void check_interference(const rational& epsilon) {
        std::vector<std::pair<const HappeningKey*, const Happening*>> order;
        for (const auto& [key, h] : happenings_) order.emplace_back(&key, &h);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const auto& [ki, hi] = order[i];
            for (std::size_t j = i + 1; j < order.size() && order[j].first->first - ki->first < epsilon; ++j) {
                const auto& [kj, hj] = order[j];
                if (ki->second == kj->second) continue;
                Node* fluent = shared(hi->writes, hj->writes);
                if (!fluent) fluent = shared(hi->writes, hj->reads);
                if (!fluent) fluent = shared(hj->writes, hi->reads);
                if (!fluent && hi->reads_all && !hj->writes.empty()) fluent = hj->writes.front();
                if (!fluent && hj->reads_all && !hi->writes.empty()) fluent = hi->writes.front();
                if (!fluent) continue;
                std::ostringstream out;
                out << "interfering happenings on " << print_expression(fluent) << ": " << hi->owner << " at "
                    << ki->first << " and " << hj->owner << " at " << kj->first;
                throw Failure(out.str());
            }
        }
    }

    // The in-assignment an action's statement is or holds, else null.
    Node* in_assignment(Node* x) const {
        if (f_.is_in_assign(x)) return x;
        if (f_.is_temporal_expression(x) && f_.is_in_assign(x->child(1))) return x->child(1);
        return nullptr;
    }

    // The interval of a strictly uncertain action's duration, with l raised
    // to 0 when below it and read from the state as the header says, and u
    // the step's stated duration when read from the state; none for any
    // other action.
    std::optional<Uncertain> uncertain(const model::ProblemInstanceImpl& ground, const model::ActionImpl& action,
                                       const rational& stated) {
        if (!action.is_temporally_uncertain(true)) return std::nullopt;
        model::ExpressionSimplifier simplify(env_);
        Uncertain u{rational(0), stated, {rational(0)}};
        for (Node* x : action.expressions) {
            Node* in_assign = in_assignment(x);
            if (in_assign == nullptr) continue;
            Node* interval = in_assign->child(1);
            if (auto low = least_in_a_state(ground, simplify(interval->child(0))); low && *low > rational(0))
                u.shortest = *low;
            if (auto high = model::numeric_constant(f_, simplify(interval->child(interval->arity - 1))))
                u.longest = *high;
            else if (auto kept = model::numeric_constant(f_, simplify(initial_values_of_unwritten(ground)(interval->child(interval->arity - 1)))))
                u.longest = *kept;
        }
        for_each_time(action, [&](Node* t) {
            auto [anchored, offset] = timing(f_, t);
            if (!anchored) u.from_end.push_back(offset);
        });
        return u;
    }

    // `bound` with each fluent that nothing writes after the start (no
    // action, no timed effect of the problem after 0) put in as its initial
    // value.
    model::ExpressionSubstituter initial_values_of_unwritten(const model::ProblemInstanceImpl& ground) {
        std::set<const model::FluentImpl*> written;
        auto note = [&](Node* x) {
            std::vector<Node*> todo{x};
            while (!todo.empty()) {
                Node* n = todo.back();
                todo.pop_back();
                if (n == nullptr) continue;
                if ((f_.is_assign(n) || f_.is_increase(n) || f_.is_decrease(n)) && f_.is_fluent_reference(n->child(0)))
                    written.insert(f_.get_fluent_from_reference(n->child(0)).get());
                for (Node* c : *n) todo.push_back(c);
            }
        };
        for (const auto& [name, action] : ground.actions) {
            for (Node* x : action->expressions) note(x);
            for (const auto& s : action->simulated_effects())
                for (Node* r : s->fluents) written.insert(f_.get_fluent_from_reference(r).get());
        }
        std::unordered_map<Node*, Node*> values;
        for (Node* x : ground.expressions) {
            auto effect = get_effect(f_, x, nullptr);
            if (!effect || !(f_.is_start_anchor(effect->time) || f_.is_zero(effect->time))) {
                note(x);
                continue;
            }
            if (model::is_numeric_constant(f_, effect->value))
                values.emplace(f_.make_fluent_reference(effect->fluent, effect->arguments), effect->value);
        }
        for (auto it = values.begin(); it != values.end();)
            it = written.count(f_.get_fluent_from_reference(it->first).get()) != 0 ? values.erase(it) : std::next(it);
        return model::ExpressionSubstituter(env_, values, {}, false);
    }

    // The least value a lower bound takes in any state: a number; with the
    // fluents nothing writes at their initial values; else the least value
    // its type allows.
    std::optional<rational> least_in_a_state(const model::ProblemInstanceImpl& ground, Node* bound) {
        if (auto value = model::numeric_constant(f_, bound)) return value;
        model::ExpressionSimplifier simplify(env_);
        if (auto value = model::numeric_constant(f_, simplify(initial_values_of_unwritten(ground)(bound)))) return value;
        auto type = env_.type_checker(bound);
        if (const auto* i = dynamic_cast<const model::IntegerTypeBase*>(type.get()); i != nullptr && i->has_lower_bound())
            return rational(i->lower_bound());
        return std::nullopt;
    }

    // Calls `visit` with each time of a timed statement of `action`, the
    // ends of an interval each; a time that is no start + c or end - c is
    // left out.
    template <typename Visit>
    void for_each_time(const model::ActionImpl& action, Visit visit) const {
        for (Node* x : action.expressions) {
            if (!f_.is_temporal_expression(x)) continue;
            Node* interval = f_.is_contains(x->child(0)) ? x->child(0)->child(0) : x->child(0);
            for (Node* t : *interval) {
                if (t == nullptr) continue;
                try {
                    visit(t);
                } catch (const InternalError&) {
                }
            }
        }
    }

    // Every time a statement of `action`, started at `start`, happens at when
    // it runs for `duration`.
    void statement_times(const model::ActionImpl& action, const rational& start, const rational& duration,
                         std::vector<rational>& out) const {
        out.push_back(start);
        out.push_back(start + duration);
        for_each_time(action, [&](Node* t) { out.push_back(absolute(t, start, start + duration)); });
    }

    // The step with the duration `d`.
    static std::shared_ptr<TimeTriggeredStep> lasting(const TimeTriggeredStep& step, const rational& d) {
        return std::make_shared<TimeTriggeredStep>(step.start_time(), step.action(), step.parameters(), d,
                                                   step.post_condition(), step.instance());
    }

    // Replays the plan with its steps of uncertain duration at every
    // duration that matters (see the header); the makespan as planned.
    rational replay_every_duration(model::ProblemInstanceImpl& ground, const TimeTriggeredPlan& plan) {
        std::vector<std::shared_ptr<TimeTriggeredStep>> steps;
        for (const auto& [time, at] : plan.steps())
            for (const auto& step : at) steps.push_back(step);
        std::vector<std::optional<Uncertain>> bounds;
        std::vector<rational> landmarks;
        for (const auto& step : steps) {
            bounds.push_back(uncertain(ground, *step->action(), step->duration()));
            const auto& b = bounds.back();
            // A stated duration within 10^-5 of either end is read as any
            // of the interval, as `validate` reads it.
            const rational tolerance = rational(1) / rational(100000);
            if (b && (step->duration() < b->shortest - tolerance || step->duration() > b->longest + tolerance)) {
                std::ostringstream out;
                out << step->action()->name() << ": duration " << step->duration() << " outside [" << b->shortest
                    << ", " << b->longest << "]";
                throw Failure(out.str());
            }
            statement_times(*step->action(), step->start_time(), step->duration(), landmarks);
            if (!b) continue;
            statement_times(*step->action(), step->start_time(), b->shortest, landmarks);
            statement_times(*step->action(), step->start_time(), b->longest, landmarks);
        }
        for (Node* x : ground.expressions) {
            if (!f_.is_temporal_expression(x)) continue;
            Node* interval = f_.is_contains(x->child(0)) ? x->child(0)->child(0) : x->child(0);
            for (Node* t : *interval)
                if (t != nullptr && model::is_numeric_constant(f_, t)) landmarks.push_back(model::numeric_value(f_, t));
        }
        // Per step, the durations to try: the stated one for a certain step.
        std::vector<std::vector<rational>> tries;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& b = bounds[i];
            if (!b) {
                tries.push_back({steps[i]->duration()});
                continue;
            }
            std::set<rational> meets{b->shortest, b->longest};
            for (const rational& t : landmarks) {
                for (const rational& k : b->from_end) {
                    const rational d = t - steps[i]->start_time() + k;
                    if (b->shortest < d && d < b->longest) meets.insert(d);
                }
            }
            std::vector<rational> durations(meets.begin(), meets.end());
            for (std::size_t j = 0; j + 1 < durations.size(); j += 2)
                durations.insert(durations.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                                 (durations[j] + durations[j + 1]) / rational(2));
            tries.push_back(std::move(durations));
        }
        std::size_t combinations = 1;
        for (const auto& t : tries) {
            combinations *= t.size();
            if (combinations > 200000) throw Failure("too many durations to try");
        }
        // The plan as written, a stated duration just outside the interval
        // read as the end it lies at.
        auto written = std::make_shared<TimeTriggeredPlan>(env_);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& step = steps[i];
            const auto& b = bounds[i];
            const rational d = b ? std::clamp(step->duration(), b->shortest, b->longest) : step->duration();
            written->add_step(lasting(*step, d));
            if (b) written_bounds_.emplace(i + 1, *b);
        }
        rational makespan;
        clear();
        collect(ground, *written, makespan);
        written_bounds_.clear();
        check_interference(plan_epsilon(env_.configuration));
        std::vector<std::size_t> pick(steps.size(), 0);
        simulated_reads_.clear();
        for (std::size_t n = 0; n < combinations; ++n) {
            auto tried = std::make_shared<TimeTriggeredPlan>(env_);
            std::ostringstream which;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                const auto& step = steps[i];
                const rational& d = bounds[i] ? tries[i][pick[i]] : step->duration();
                if (bounds[i]) {
                    which << (which.tellp() == 0 ? "with " : ", ") << step->action()->name() << " at "
                          << step->start_time() << " lasting " << d;
                }
                tried->add_step(lasting(*step, d));
            }
            try {
                clear();
                rational tried_makespan;
                collect(ground, *tried, tried_makespan);
                simulate();
            } catch (const Failure& e) {
                throw Failure(which.tellp() == 0 ? e.text : which.str() + ": " + e.text);
            }
            for (std::size_t i = 0; i < pick.size(); ++i) {
                if (++pick[i] < tries[i].size()) break;
                pick[i] = 0;
            }
        }
        return makespan;
    }

    void clear() {
        initial_.clear();
        instants_.clear();
        intervals_.clear();
        contains_.clear();
        goals_.clear();
        happenings_.clear();
    }

    void collect(model::ProblemInstanceImpl& ground, const TimeTriggeredPlan& plan, rational& makespan) {
        model::CheckContainsWalker has_duration(env_, model::ExpressionKind::Duration);
        makespan = rational(0);
        for (const auto& [time, steps] : plan.steps()) {
            for (const auto& step : steps) {
                const rational end = time + step->duration();
                if (end > makespan) makespan = end;
            }
        }
        std::size_t source = 0;
        for (const auto& [time, steps] : plan.steps()) {
            for (const auto& step : steps) {
                ++source;
                if (!step->parameters().empty()) throw Failure("a step keeps parameters");
                const std::string owner = step->action()->name();
                const rational end = time + step->duration();
                instants_[time];
                instants_[end];
                // An effect may read the step's duration (an increase by it
                // among them): it is a value there, not a duration
                // constraint.
                model::ExpressionSubstituter with_duration(
                    env_, {{f_.make_duration_anchor(), f_.make_rational_constant(step->duration())}}, {}, false);
                const bool uncertain_step = step->action()->is_temporally_uncertain(true);
                for (Node* x : step->action()->expressions) {
                    // The duration of an uncertain step is the one tried, from
                    // its interval; one interval holding one value fixes it.
                    if (Node* in_assign = in_assignment(x)) {
                        if (uncertain_step) continue;
                        Node* interval = in_assign->child(1);
                        x = f_.make_and(f_.make_ge(in_assign->child(0), interval->child(0)),
                                        f_.make_le(in_assign->child(0), interval->child(interval->arity - 1)));
                    }
                    if (has_duration(x) && get_effect(f_, as_assignment(f_, x), nullptr))
                        x = with_duration(as_assignment(f_, x));
                    if (has_duration(x)) {
                        instants_[time].durations.emplace_back(x, step->duration(), owner);
                        Happening& h = happenings_[{time, source}];
                        h.owner = owner;
                        add_reads(x, h.reads);
                    } else if (f_.is_temporal_expression(x)) {
                        add_timed(x, time, end, owner, source);
                    } else {
                        Instant& at = instants_[time];
                        Node* body = as_assignment(f_, x);
                        if (f_.is_assign(body))
                            at.effects.emplace_back(body, owner, source);
                        else
                            at.conditions.emplace_back(body, owner);
                        add_happening(time, source, body, owner);
                    }
                }
                for (const auto& simulated : step->action()->simulated_effects()) {
                    const rational at_time = absolute(simulated->timing->child(0), time, end);
                    within_run(at_time, time, end, owner);
                    instants_[at_time].simulated.emplace_back(simulated.get(), owner, source);
                    Happening& h = happenings_[{at_time, source}];
                    h.owner = owner;
                    h.reads_all = true;
                    for (Node* r : simulated->fluents) h.writes.push_back(touched(r));
                }
            }
        }
        // The problem's end lies one time unit after the plan's last step
        // and the problem's last timed effect, as `validate` places it: a
        // condition of the problem over an interval to its end reads the
        // state those leave.
        rational latest = makespan;
        for (Node* x : ground.expressions) {
            auto effect = get_effect(f_, x, nullptr);
            if (!effect || f_.is_start_anchor(effect->time) || f_.is_zero(effect->time)) continue;
            if (auto t = model::numeric_constant(f_, effect->time); t && *t > latest) latest = *t;
        }
        const rational problem_end = latest + rational(1);
        for (Node* x : ground.expressions) {
            auto effect = get_effect(f_, x, nullptr);
            if (effect && (f_.is_start_anchor(effect->time) || f_.is_zero(effect->time))) {
                std::vector<Node*> args;
                if (!effect->arguments.empty()) args = effect->arguments;
                initial_.emplace_back(f_.make_fluent_reference(effect->fluent, args), effect->value);
                continue;
            }
            if (!f_.is_temporal_expression(x)) {
                // An untimed condition holds at the start.
                instants_[rational(0)].conditions.emplace_back(x, "problem");
                continue;
            }
            Node* interval = x->child(0);
            if (f_.is_point_interval(interval) && is_plan_end(f_, interval->child(0)) && !f_.is_assign(x->child(1))) {
                goals_.push_back(x->child(1));
                continue;
            }
            add_timed(x, rational(0), problem_end, "problem", 0);
        }
    }

    void check(const ExpressionEvaluatorFromMap::ValueMap& state, Node* condition, const rational& time,
               const std::string& owner) {
        ExpressionEvaluatorFromMap evaluator(env_, state);
        Node* v = evaluator(condition);
        if (!f_.is_boolean_constant(v) || !f_.get_boolean_constant(v)) {
            std::ostringstream out;
            out << owner << ": " << print_expression(condition) << " fails at " << time;
            throw Failure(out.str());
        }
    }

    // Whether a contains condition is met: not where it reads a fluent
    // without a value.
    bool truth(const ExpressionEvaluatorFromMap::ValueMap& state, Node* condition) {
        Node* v = nullptr;
        try {
            v = ExpressionEvaluatorFromMap(env_, state)(condition);
        } catch (const InternalError&) {
            return false;
        }
        return f_.is_boolean_constant(v) && f_.get_boolean_constant(v);
    }

    void check_duration(const ExpressionEvaluatorFromMap::ValueMap& state, Node* constraint, const rational& d,
                        const std::string& owner) {
        ExpressionEvaluatorFromMap evaluator(env_, state);
        Bound<rational> lower{rational(0), false};
        // An upper bound above d bounds nothing; one of -1 (`duration :=
        // -1`) is read as the bound it is, not as none.
        Bound<rational> upper{d + rational(1), false};
        update_duration_bound(f_, evaluator(constraint), lower, upper);
        const bool low_ok = lower.strict ? d > lower.value : d >= lower.value;
        const bool up_ok = upper.strict ? d < upper.value : d <= upper.value;
        if (!low_ok || !up_ok) {
            std::ostringstream out;
            out << owner << ": duration " << d << " breaks " << print_expression(constraint);
            throw Failure(out.str());
        }
    }

    // The values a simulated effect computes in `state`.
    std::vector<Node*> apply_simulated(const ExpressionEvaluatorFromMap::ValueMap& state,
                                       const model::SimulatedEffectImpl& simulated) const {
        FluentIndex index;
        for (const auto& [r, v] : state) index.emplace(r, index.size());
        SearchState s(index.size(), 0);
        for (const auto& [r, v] : state) s.set_value(index, r, v);
        return simulated.function(&s, index, {});
    }

    void simulate() {
        // An initial value may read others, wherever written: each is read
        // once what it reads has a value, pass after pass; one that never
        // can has no value.
        ExpressionEvaluatorFromMap::ValueMap state;
        std::vector<std::pair<Node*, Node*>> waiting = initial_;
        for (bool progress = true; progress && !waiting.empty();) {
            progress = false;
            std::vector<std::pair<Node*, Node*>> still;
            for (const auto& [r, v] : waiting) {
                try {
                    ExpressionEvaluatorFromMap read(env_, state);
                    std::vector<Node*> arguments;
                    for (Node* a : *r) arguments.push_back(read(a));
                    Node* value = read(v);
                    state.emplace(f_.make_fluent_reference(f_.get_fluent_from_reference(r), arguments), value);
                    progress = true;
                } catch (const FluentWithoutValue&) {
                    still.emplace_back(r, v);
                }
            }
            waiting = std::move(still);
        }
        if (!waiting.empty()) {
            ExpressionEvaluatorFromMap read(env_, state);
            for (Node* a : *waiting.front().first) read(a);
            read(waiting.front().second);
        }
        for (const auto& [time, at] : instants_) {
            for (const auto& [c, owner] : at.conditions) check(state, c, time, owner);
            for (const auto& [c, d, owner] : at.durations) check_duration(state, c, d, owner);
            for (const Interval& i : intervals_) {
                if (!i.left_open && i.lower == time) check(state, i.condition, time, i.owner);
                if (!i.right_open && i.upper == time) check(state, i.condition, time, i.owner);
            }
            for (Contains& c : contains_) {
                const Interval& i = c.span;
                if (!c.met && ((!i.left_open && i.lower == time) || (!i.right_open && i.upper == time)))
                    c.met = truth(state, i.condition);
            }
            std::unordered_map<Node*, Node*> writes;
            {
                ExpressionEvaluatorFromMap evaluator(env_, state);
                // The steps that wrote each reference at this instant.
                std::set<std::pair<Node*, std::size_t>> step_writes;
                auto write = [&, &time = time](Node* target, Node* value, const std::string& owner, std::size_t source) {
                    if (source != 0 && !step_writes.emplace(target, source).second) {
                        std::ostringstream out;
                        out << owner << ": writes " << print_expression(target) << " twice at " << time;
                        throw Failure(out.str());
                    }
                    // Two writes of one reference at one instant are a double
                    // effect, even of the same value.
                    if (!writes.emplace(target, value).second) {
                        std::ostringstream out;
                        out << owner << ": two writes of " << print_expression(target) << " at " << time;
                        throw Failure(out.str());
                    }
                };
                for (const auto& [e, owner, source] : at.effects) {
                    auto effect = get_effect(f_, e, nullptr);
                    std::vector<Node*> args;
                    for (Node* a : effect->arguments) args.push_back(evaluator(a));
                    write(f_.make_fluent_reference(effect->fluent, args), evaluator(effect->value), owner, source);
                }
                for (const auto& [simulated, owner, source] : at.simulated) {
                    // The state it reads at the first durations tried; what
                    // differs at others is what a duration decides.
                    auto [first, read_first] = simulated_reads_.emplace(std::make_pair(simulated, source), state);
                    if (!read_first && first->second != state) {
                        std::ostringstream out;
                        out << owner << ": the state a simulated effect reads at " << time
                            << " depends on the duration of an uncertain step";
                        throw Failure(out.str());
                    }
                    std::vector<Node*> values = apply_simulated(state, *simulated);
                    if (values.size() != simulated->fluents.size())
                        throw Failure(owner + ": a simulated effect gave the wrong number of values");
                    for (std::size_t i = 0; i < values.size(); ++i)
                        write(simulated->fluents[i], values[i], owner, source);
                }
            }
            for (const auto& [t, v] : writes) state[t] = v;
            for (const Interval& i : intervals_)
                if (i.lower <= time && time < i.upper) check(state, i.condition, time, i.owner);
            for (Contains& c : contains_)
                if (!c.met && c.span.lower <= time && time < c.span.upper) c.met = truth(state, c.span.condition);
        }
        for (Node* goal : goals_) check(state, goal, rational(-1), "goal");
        for (const Contains& c : contains_) {
            const Interval& i = c.span;
            if (c.met || (c.to_problem_end && truth(state, i.condition))) continue;
            std::ostringstream out;
            out << i.owner << ": " << print_expression(i.condition) << " never holds in [" << i.lower << ", "
                << i.upper << "]";
            throw Failure(out.str());
        }
        if (!end_state_)
            end_state_ = std::move(state);
        else if (*end_state_ != state)
            end_state_varies_ = true;
    }

    Environment& env_;
    model::ExpressionFactory& f_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::vector<std::pair<Node*, Node*>> initial_;
    std::map<rational, Instant> instants_;
    std::vector<Interval> intervals_;
    std::vector<Contains> contains_;
    std::vector<Node*> goals_;
    std::map<HappeningKey, Happening> happenings_;
    // While the plan as written is collected for the interference check:
    // the durations each step of uncertain duration may take, by its source
    // number (its place in the plan, from 1).
    std::map<std::size_t, Uncertain> written_bounds_;
    // Per simulated effect and source, the state it read at the first
    // durations tried.
    std::map<std::pair<const model::SimulatedEffectImpl*, std::size_t>, ExpressionEvaluatorFromMap::ValueMap>
        simulated_reads_;
    // The state the first duration tried ends in, and whether another ends
    // in another.
    std::optional<ExpressionEvaluatorFromMap::ValueMap> end_state_;
    bool end_state_varies_ = false;
};

inline ReplayResult replay_plan(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
                                const std::shared_ptr<Plan>& plan) {
    return PlanReplay(env, std::move(problem)).run(plan);
}

}  // namespace ruvel::testing
