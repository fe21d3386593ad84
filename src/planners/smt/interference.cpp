// Separation of interfering happenings (the rule of PDDL 2.1): two
// happenings of different action occurrences, or of an occurrence and a
// timed effect of the problem, that lie closer than "plan-epsilon" must not
// touch one fluent where one of them writes it. The rest of the encoding
// reads a condition in the state before the effects of its instant, so
// without this rule it would place a condition and an effect that falsifies
// it at one time, or an effect just before a condition that reads it.
//
// A happening is an instant of an action: an effect (writes its fluent, reads
// its value and arguments), a point condition, an end of a condition over an
// interval that the interval holds, and the start for untimed statements and
// duration constraints. An open end reads nothing at its instant (the
// condition holds from just after its start, after that instant's effects,
// up to just before its end), so a write there may meet it. Initial values
// are no happenings.
//
// The problem's conditions at fixed times are no happenings of a step
// either, but `validate` reads every time rounded to 5 decimals: a write just
// before such a condition, within 10^-5 of it, may be read at its instant,
// after it. A write of what one reads therefore happens at its time or after
// it (read at one instant, the condition still comes first), or at least
// 10^-5 before it.
#include <algorithm>
#include <optional>

#include "core/expression_factory.h"
#include "core/expression_simplifier.h"
#include "core/expression_substituter.h"
#include "core/free_vars.h"
#include "core/interruption.h"
#include "core/numeric_constant.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/named_reference.h"
#include "model/parameter.h"
#include "model/plan_epsilon.h"
#include "model/problem_instance.h"
#include "planners/smt/kuvo_solver.h"
#include "planners/smt/smt_planner.h"
#include "planners/common/compiler_steps.h"
#include "planners/smt/smt_solver.h"

namespace ruvel::smt {

namespace {

// The fluent references read by the expressions, each once, in node order so
// that the encoding does not depend on hashing.
std::vector<Node*> references(model::ExpressionFreeVars& free_vars, const std::vector<Node*>& expressions) {
    std::vector<Node*> result;
    for (Node* e : expressions) {
        const auto& set = free_vars(e);
        result.insert(result.end(), set.begin(), set.end());
    }
    std::sort(result.begin(), result.end(), [](Node* a, Node* b) { return a->id < b->id; });
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace

void SmtPlanner::collect_happenings(model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    // What each action (null: the problem) reads and writes at each of its
    // time points, in the order the time points are met.
    struct Instant {
        std::vector<Node*> read, written;
    };
    std::vector<std::pair<std::pair<ActionPtr, Node*>, Instant>> instants;
    auto at = [&](const ActionPtr& a, Node* time) -> Instant& {
        for (auto& [key, instant] : instants) {
            if (key.first == a && key.second == time) return instant;
        }
        instants.push_back({{a, time}, {}});
        return instants.back().second;
    };
    // What a statement touches as written, before anything is folded, as
    // validate reads it: an effect writes its target and reads its value and
    // the target's arguments; a condition reads every fluent it names (`p
    // or true` reads p).
    auto touch = [&](Instant& instant, Node* raw) {
        for (const model::StatementTouch& t : model::statement_touches(ef, simplifier, raw))
            (t.writes ? instant.written : instant.read).push_back(t.reference);
    };
    auto reads = [&](Instant& instant, Node* raw) {
        for (const model::StatementTouch& t : model::statement_touches(ef, simplifier, raw))
            if (!t.writes) instant.read.push_back(t.reference);
    };
    InterruptionPoll poll;
    for (const auto& [name, a] : problem->actions) {
        for (Node* raw : a->expressions) {
            poll();
            Node* e = simplifier(raw);
            if (auto effect = get_effect(ef, e, a)) {
                touch(at(a, effect->time), raw);
            } else if (!ef.is_temporal_expression(e)) {
                reads(at(a, ef.make_start_anchor()), raw);
            } else {
                Node* interval = e->child(0);
                if (ef.is_contains(interval)) interval = interval->child(0);
                if (ef.is_point_interval(interval)) {
                    reads(at(a, interval->child(0)), raw);
                    continue;
                }
                // An open end reads nothing at its instant, also the end of
                // a contains condition's window.
                const bool open_left = ef.is_open_interval(interval) || ef.is_left_open_interval(interval);
                const bool open_right = ef.is_open_interval(interval) || ef.is_right_open_interval(interval);
                if (!open_left) reads(at(a, interval->child(0)), raw);
                if (!open_right) reads(at(a, interval->child(1)), raw);
            }
        }
    }
    // Timed effects of the problem; its conditions, goals and initial values
    // are no happenings.
    for (Node* raw : problem->expressions) {
        poll();
        auto effect = get_effect(ef, simplifier(raw), nullptr);
        if (effect && !ef.is_start_anchor(effect->time) && !ef.is_zero(effect->time))
            touch(at(nullptr, effect->time), raw);
    }
    for (auto& [key, instant] : instants) {
        poll();
        Happening h{key.first, key.second, references(*free_vars_, instant.read), {}};
        for (Node* w : instant.written) {
            if (std::find(h.writes.begin(), h.writes.end(), w) == h.writes.end()) h.writes.push_back(w);
        }
        if (!h.reads.empty() || !h.writes.empty()) happenings_.push_back(std::move(h));
    }

    // Pairs of happenings that touch one fluent where one of them writes it:
    // the writes of the first against what the second reads or writes, then
    // the writes of the second against what the first reads.
    auto same_fluent = [&](Node* x, Node* y) {
        return ef.get_fluent_from_reference(x) == ef.get_fluent_from_reference(y);
    };
    for (std::size_t p = 0; p < happenings_.size(); ++p) {
        for (std::size_t q = p; q < happenings_.size(); ++q) {
            poll();
            const Happening& hp = happenings_[p];
            const Happening& hq = happenings_[q];
            if (!hp.action && !hq.action) continue;  // one source: the problem
            Interference pair{p, q, {}};
            for (Node* w : hp.writes) {
                for (Node* r : hq.reads) {
                    if (same_fluent(w, r)) pair.shared.emplace_back(w, r);
                }
                for (Node* v : hq.writes) {
                    if (same_fluent(w, v)) pair.shared.emplace_back(w, v);
                }
            }
            for (Node* w : hq.writes) {
                for (Node* r : hp.reads) {
                    if (same_fluent(r, w)) pair.shared.emplace_back(r, w);
                }
            }
            if (!pair.shared.empty()) interferences_.push_back(std::move(pair));
        }
    }
}

void SmtPlanner::collect_timed_reads(model::ExpressionSimplifier& simplifier) {
    auto& ef = env_.expression_factory;
    // The problem's start is time 0; a time that reads its end is no number.
    model::ExpressionSubstituter at_start(env_, {{ef.make_start_anchor(), ef.make_rational_constant(rational(0))}},
                                          {}, false);
    auto fixed_time = [&](Node* time) -> std::optional<rational> {
        Node* value = simplifier(at_start(time));
        if (!model::is_numeric_constant(ef, value)) return std::nullopt;
        return model::numeric_value(ef, value);
    };
    auto same_fluent = [&](Node* x, Node* y) {
        return ef.get_fluent_from_reference(x) == ef.get_fluent_from_reference(y);
    };
    InterruptionPoll poll;
    for (Node* raw : problem->expressions) {
        poll();
        Node* e = simplifier(raw);
        if (!ef.is_temporal_expression(e) || get_effect(ef, e, nullptr)) continue;
        // The instant at which the condition reads the state before that
        // instant's effects, where a write just before must stay before: a
        // point, the closed start of an interval, and the end of a contains
        // window, whose states are those before its end. A window's start
        // and the other ends read after the instant's effects, or stop
        // reading there.
        Node* interval = e->child(0);
        Node* time = nullptr;
        if (ef.is_contains(interval)) {
            interval = interval->child(0);
            time = ef.is_point_interval(interval) ? interval->child(0) : interval->child(1);
        } else if (ef.is_point_interval(interval)) {
            time = interval->child(0);
        } else if (ef.is_closed_interval(interval) || ef.is_right_open_interval(interval)) {
            time = interval->child(0);
        }
        if (time == nullptr) continue;
        std::optional<rational> at = fixed_time(time);
        if (!at || *at <= rational(0)) continue;
        std::vector<Node*> read;
        for (const model::StatementTouch& t : model::statement_touches(ef, simplifier, raw))
            read.push_back(t.reference);
        const std::vector<Node*> reads = references(*free_vars_, read);
        for (std::size_t q = 0; q < happenings_.size(); ++q) {
            const Happening& x = happenings_[q];
            if (!x.action) continue;
            TimedRead pair{*at, q, {}};
            for (Node* w : x.writes) {
                for (Node* r : reads) {
                    if (same_fluent(w, r)) pair.shared.emplace_back(w, r);
                }
            }
            if (!pair.shared.empty()) timed_reads_.push_back(std::move(pair));
        }
    }
}

void SmtPlanner::collect_copies_kept_apart() {
    auto& ef = env_.expression_factory;
    // Whether a parameter can take two values.
    auto several_values = [&](const std::shared_ptr<model::ParameterImpl>& p) {
        auto type = p->type();
        if (type->kind() == model::TypeBase::USER_DEFINED) return problem->instances(type).size() > 1;
        if (!type->is_finite_domain()) return true;
        return model::domain_size(problem->instance_map, type) > 1;
    };
    // Whether a reference names one ground fluent whatever the arguments of
    // the action: none of its arguments reads a parameter or the state.
    auto fixed = [&](Node* reference) {
        return std::none_of(reference->begin(), reference->end(), [&](Node* argument) {
            return find_node(argument, [&](Node* n) {
                return ef.is_parameter_reference(n) || ef.is_fluent_reference(n);
            }) != nullptr;
        });
    };
    auto reads_duration = [&](Node* time) {
        return find_node(time, [&](Node* n) { return ef.is_end_anchor(n) || ef.is_duration_anchor(n); }) != nullptr;
    };
    InterruptionPoll poll;
    for (const auto& entry : problem->actions) {
        poll();
        const ActionPtr& a = entry.second;
        if (std::none_of(a->parameters().begin(), a->parameters().end(), several_values)) continue;
        // Two copies started at one instant always touch one ground fluent
        // when, at a time point of the action that they share, the action
        // writes a fixed reference: both copies write it there. Time points
        // that read the duration are shared only when it is fixed.
        const bool fixed_duration = this->fixed_duration(a) != nullptr;
        const bool always_touch = std::any_of(happenings_.begin(), happenings_.end(), [&](const Happening& x) {
            if (x.action != a || (!fixed_duration && reads_duration(x.time))) return false;
            return std::any_of(x.writes.begin(), x.writes.end(), fixed);
        });
        if (!always_touch) copies_apart_.push_back(a);
    }
}

void SmtPlanner::keep_copies_apart(std::size_t h, std::shared_ptr<SmtSolver>& solver) {
    if (copies_apart_.empty()) return;
    Node* gap = smt_.make_rational_constant(strict_gap(env_));
    for (const ActionPtr& a : copies_apart_)
        for (std::size_t i = 1; i + 1 < h; ++i)
            for (std::size_t j = i + 1; j < h; ++j)
                solver->add_assertion(smt_.make_imply(smt_.make_and(action(a, i), action(a, j)),
                                                      smt_.make_le(smt_.make_plus(t(i), gap), t(j))));
}

void SmtPlanner::warn_copies_kept_apart(CopiesAnswer answer) {
    if (copies_apart_.empty() || warned_copies_) return;
    warned_copies_ = true;
    std::string names;
    for (std::size_t i = 0; i < copies_apart_.size(); ++i) {
        if (i > 0) names += i + 1 == copies_apart_.size() ? " or of " : ", of ";
        names += planning::caller_action_text(*this, copies_apart_[i]);
    }
    const char* what = answer == CopiesAnswer::NO_PLAN ? "a plan that needs them is not found"
                       : answer == CopiesAnswer::BEST  ? "the plan is the best of the plans that do not"
                                                       : "better plans that start them apart may exist";
    env_.warnings.warn("The SMT planner never starts two copies of " + names + " at one instant: " + what);
}

Node* SmtPlanner::same_arguments(const ActionPtr& a, Node* x, std::size_t i, const ActionPtr& b, Node* y,
                                 std::size_t j, std::size_t h, bool abstract, bool& never) {
    never = false;
    std::vector<Node*> conditions;
    for (std::size_t k = 0; k < x->arity && k < y->arity; ++k) {
        Node* u = x->child(k);
        Node* v = y->child(k);
        // An argument read from the state may be anything: no condition.
        if (!(*free_vars_)(u).empty() || !(*free_vars_)(v).empty()) continue;
        Node* su = to_smt(a, u, i, i, i, h, abstract);
        Node* sv = to_smt(b, v, j, j, j, h, abstract);
        if (su == sv) continue;
        if (smt_.is_constant(su) && smt_.is_constant(sv)) {
            never = true;
            return nullptr;
        }
        conditions.push_back(smt_.make_equals(su, sv));
    }
    return conditions.empty() ? nullptr : smt_.make_and(conditions);
}

bool SmtPlanner::not_after(const Happening& x, std::size_t i, const Happening& y, std::size_t j) const {
    auto& ef = env_.expression_factory;
    // x is the start of step i, y the start or the end (durations are not
    // negative) of step j >= i.
    return x.action && y.action && ef.is_start_anchor(x.time) &&
           (ef.is_start_anchor(y.time) || ef.is_end_anchor(y.time)) && j >= i;
}

void SmtPlanner::encode_interference(std::size_t h, std::shared_ptr<SmtSolver>& solver, bool abstract) {
    // The problem's conditions at fixed times against the writes of what
    // they read, at the concrete steps.
    Node* resolution = smt_.make_rational_constant(validation_resolution());
    for (const TimedRead& read : timed_reads_) {
        const Happening& x = happenings_[read.happening];
        Node* at = smt_.make_rational_constant(read.time);
        for (std::size_t i = 1; i < h; ++i) {
            std::vector<Node*> matches;
            bool always = false;
            for (const auto& [w, r] : read.shared) {
                bool never = false;
                Node* match = same_arguments(x.action, w, i, nullptr, r, 0, h, abstract, never);
                if (never) continue;
                if (match == nullptr) {
                    always = true;
                    break;
                }
                matches.push_back(match);
            }
            if (!always && matches.empty()) continue;
            std::vector<Node*> premises{action(x.action, i)};
            if (!always) premises.push_back(smt_.make_or(matches));
            Node* written = to_smt(x.action, x.time, i, i, i, h, abstract);
            Node* apart = smt_.make_or(smt_.make_ge(written, at), smt_.make_le(smt_.make_plus(written, resolution), at));
            solver->add_assertion(smt_.make_imply(smt_.make_and(premises), apart));
        }
    }
    if (interferences_.empty()) return;
    Node* epsilon = smt_.make_rational_constant(interference_gap(env_.configuration));
    // Concrete steps only: the abstract step stands for later steps, which
    // the relaxation does not order.
    auto steps_of = [&](const Happening& x) {
        std::vector<std::size_t> steps;
        if (!x.action) {
            steps.push_back(0);
        } else {
            for (std::size_t i = 1; i < h; ++i) steps.push_back(i);
        }
        return steps;
    };
    for (const Interference& pair : interferences_) {
        const Happening& hp = happenings_[pair.first];
        const Happening& hq = happenings_[pair.second];
        for (std::size_t i : steps_of(hp)) {
            for (std::size_t j : steps_of(hq)) {
                if (hp.action == hq.action && i == j) continue;  // one occurrence
                if (pair.first == pair.second && i > j) continue;  // the same pair once
                // The two touch one ground fluent when the arguments of some
                // shared reference agree.
                std::vector<Node*> matches;
                bool always = false;
                bool possible = false;
                for (const auto& [x, y] : pair.shared) {
                    bool never = false;
                    Node* match = same_arguments(hp.action, x, i, hq.action, y, j, h, abstract, never);
                    if (never) continue;
                    possible = true;
                    if (match == nullptr) {
                        always = true;
                        break;
                    }
                    matches.push_back(match);
                }
                if (!possible) continue;
                std::vector<Node*> premises;
                if (hp.action) premises.push_back(action(hp.action, i));
                if (hq.action) premises.push_back(action(hq.action, j));
                if (!always) premises.push_back(smt_.make_or(matches));
                Node* tp = to_smt(hp.action, hp.time, i, i, i, h, abstract);
                Node* tq = to_smt(hq.action, hq.time, j, j, j, h, abstract);
                Node* p_first = smt_.make_le(smt_.make_plus(tp, epsilon), tq);
                Node* q_first = smt_.make_le(smt_.make_plus(tq, epsilon), tp);
                // When one time cannot come after the other, the order is
                // known and the solver is spared the case split.
                Node* apart = not_after(hp, i, hq, j) ? p_first
                              : not_after(hq, j, hp, i) ? q_first
                                                        : smt_.make_or(p_first, q_first);
                solver->add_assertion(smt_.make_imply(smt_.make_and(premises), apart));
            }
        }
    }
}

}  // namespace ruvel::smt
