// Generated problems (generated_problems.h) run through every planner
// setting, `validate` and the replay, and written as ANML and as PDDL and
// read back. For each problem:
//  - every printed plan passes the validator, the replay and reads back from
//    its text (check_plan of agreement_fixture.h);
//  - a planted plan gets the same verdict from the validator and the replay
//    (the replay may refuse, besides, happenings of different steps closer
//    than "plan-epsilon"), and the verdict the generator meant: a reading
//    fault that every planner, `validate` and the replay share, and that
//    leaves the problem without plans, fails here;
//  - no setting answers "no plan" where a plan is known (printed by a
//    planner, or planted and accepted) that the setting can find: the forward
//    planner one without two runs of one ground action at once, the simple
//    planner and iterated width one whose steps run one after the other, the
//    SMT planner one that fits its bound on steps;
//  - settings of one planner give one answer; a refusal names a known cause:
//    a limit of its planner that the problem holds, or a cause every planner
//    reads (two values of one fluent at the start, timed statements that
//    plans cannot tell apart), which each of them refuses, and `validate`
//    refuses too rather than check the planted plans;
//  - the problem written as ANML and as PDDL, read back, gets the same
//    answers, and its plans the same verdicts.
//
// A few fixed seeds run with the other tests; RUVEL_GENERATED_SEEDS=first:count
// runs more, and RUVEL_GENERATED_PENDING=1 lets the generator use the
// constructs whose faults are being mended (constructs_pending_fixes()).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/interruption.h"
#include "core/numbers.h"
#include "core/numeric_constant.h"
#include "export/pddl21.h"
#include "export/pddl_writer_support.h"
#include "export/tt_validation.h"
#include "model/action.h"
#include "model/effect.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_names.h"
#include "model/time_anchors.h"
#include "model/user_type.h"
#include "planners/agreement_fixture.h"
#include "planners/agreement_option_sets.h"
#include "planners/generated_knobs.h"
#include "planners/generated_module_problems.h"
#include "planners/generated_pddl_problems.h"
#include "planners/generated_problems.h"

namespace ruvel::testing::generated {
namespace {

// Who answers: a planner (its settings share an answer), `validate`, the
// PDDL writer.
enum class Family { Ftp, Smt, Search, Validate, PddlWriter };

// What the planners' own limits refuse, as the problem holds it. Read from
// the problem as written, apart from the planners' compilers, so that a
// planner refusing what the problem does not hold fails.
struct Holdings {
    // A value given after 0.
    bool timed_values = false;
    // A condition of the problem at a time besides its start and its end,
    // or over part of the plan; an action's contains condition whose window
    // is longer than an instant.
    bool timed_conditions = false;
    // A condition of the problem timed back from the plan's end (end - 1).
    bool conditions_before_end = false;
    // An integer quotient that reads a fluent or a parameter.
    bool variable_integer_quotients = false;
    // A quotient whose dividend reads a fluent and whose divisor reads a
    // fluent or a parameter.
    bool nonlinear_quotients = false;
    bool increase_effects = false;
    // An effect that reads its action's duration.
    bool effects_reading_durations = false;
    // An action whose duration is not one value given with :=.
    bool durations_not_given = false;
    // What the PDDL writer refuses (README, Writing PDDL and SMV):
    // a name that is a word of PDDL, in any case, or no identifier, or two
    // names of one kind that differ only in case;
    bool names_pddl_cannot_read = false;
    // an integer or object-valued fluent;
    bool fluents_neither_boolean_nor_numbers = false;
    // an increase or decrease, a square root, or a constant read without
    // arguments;
    bool increases_or_bare_constants = false;
    // an uncertain duration, a contains condition, a member of a user type,
    // a constant with arguments;
    bool kinds_pddl_lacks = false;
    // a condition without a time, or a duration that is not one number;
    bool untimed_conditions_or_durations_not_numbers = false;
    // an initial value read from fluents;
    bool initial_values_reading_fluents = false;
    // a parameter of a built-in type with no finite set of values;
    bool unbounded_parameters = false;
    // a condition of the problem at another time than its end;
    bool conditions_not_at_end = false;
    // a value given at another time than the start (before it too);
    bool values_not_at_start = false;
    // a statement of an action timed inside its run or a contains condition,
    // and one beside a metric;
    bool inner_statements = false;
    bool inner_statements_under_metrics = false;
    // an action without a duration constraint;
    bool actions_without_durations = false;
    // a fluent whose argument reads a fluent;
    bool fluent_arguments_reading_fluents = false;
};

// A refusal whose cause is known: its text, who may give it, and whether
// every planner among those must give it too (a cause of the problem, not
// a limit of one planner). A planner's own limit names what the problem
// must hold for the planner to refuse it.
struct KnownRefusal {
    const char* text;
    std::set<Family> given_by;
    bool shared;
    bool Holdings::*held = nullptr;
    // `validate` checks plans instead, naming a step that meets the cause.
    bool validate_names_the_step = false;
};

const char* kCloseStatements = "at times that plans, read to 5 decimals, cannot tell apart";

const std::vector<KnownRefusal>& known_refusals() {
    const std::set<Family> planners_and_validate = {Family::Ftp, Family::Smt, Family::Search, Family::Validate};
    static const std::vector<KnownRefusal> known = {
        {"Found a double-initialization of fluent",
         {Family::Ftp, Family::Smt, Family::Search, Family::Validate, Family::PddlWriter}, true},
        {kCloseStatements, {Family::Ftp, Family::Smt, Family::Validate}, true},
        {"no plan can pass that instant", {Family::Ftp, Family::Smt, Family::Validate}, true},
        // `validate` names the step that runs such an action, and the PDDL
        // writer refuses with the planners' message.
        {"cannot run for every duration it may take",
         {Family::Ftp, Family::Smt, Family::Search, Family::PddlWriter}, true, nullptr, true},
        {"cannot be checked for every duration it may take", planners_and_validate, true},
        {"Unsupported timing for expression", planners_and_validate, true},
        {"Search planner does not support TILs", {Family::Search}, false, &Holdings::timed_values},
        {"Search planner does not support the timed condition", {Family::Search}, false, &Holdings::timed_conditions},
        {"Forward planner does not support the timed condition", {Family::Ftp}, false,
         &Holdings::conditions_before_end},
        {"SMT planner does not support the timed condition", {Family::Smt}, false, &Holdings::conditions_before_end},
        {"SMT planner does not support the integer division", {Family::Smt}, false,
         &Holdings::variable_integer_quotients},
        {"Increase operator is not supported by the SMT planner", {Family::Smt}, false, &Holdings::increase_effects},
        {"Decrease operator is not supported by the SMT planner", {Family::Smt}, false, &Holdings::increase_effects},
        {"Non-Linear division found!", {Family::Smt}, false, &Holdings::nonlinear_quotients},
        {"An effect reads the duration of an action whose duration is not fixed", {Family::Ftp}, false,
         &Holdings::effects_reading_durations},
        // A duration given by anything but a constant or an assignment.
        {"Actions duration not specified! (in action", {Family::Search}, false, &Holdings::durations_not_given},
        // The PDDL writer's refusals of what PDDL 2.1 cannot state, each
        // with what the problem must hold.
        {"cannot be written in PDDL: a name is", {Family::PddlWriter}, false, &Holdings::names_pddl_cannot_read},
        {"cannot both be written in PDDL", {Family::PddlWriter}, false, &Holdings::names_pddl_cannot_read},
        {"cannot be written in PDDL: PDDL gives an initial value", {Family::PddlWriter}, false,
         &Holdings::initial_values_reading_fluents},
        {"which has no finite set of values", {Family::PddlWriter}, false, &Holdings::unbounded_parameters},
        {"holds the quotient of integers", {Family::PddlWriter}, false, &Holdings::variable_integer_quotients},
        {"The type of a fluent has to be boolean or rational only", {Family::PddlWriter}, false,
         &Holdings::fluents_neither_boolean_nor_numbers},
        {"Not-start assigns are forbidden", {Family::PddlWriter}, false, &Holdings::values_not_at_start},
        {"Not-end goals are forbidden", {Family::PddlWriter}, false, &Holdings::conditions_not_at_end},
        {"Unknown Node type Encountered in Pddl Expression Printing", {Family::PddlWriter}, false,
         &Holdings::increases_or_bare_constants},
        {"The problem contains an expression operator kind that is forbidden!", {Family::PddlWriter}, false,
         &Holdings::kinds_pddl_lacks},
        {"Found a forbidden expression", {Family::PddlWriter}, false,
         &Holdings::untimed_conditions_or_durations_not_numbers},
        {"has no duration constraint, and a PDDL durative action needs one", {Family::PddlWriter}, false,
         &Holdings::actions_without_durations},
        {"The intermediate effects compiler cannot cut action", {Family::PddlWriter}, false,
         &Holdings::inner_statements},
        {"The intermediate effects compiler does not support metrics", {Family::PddlWriter}, false,
         &Holdings::inner_statements_under_metrics},
        {"must be a constant! (in the statement", {Family::PddlWriter}, false, &Holdings::inner_statements},
        // The writer grounds actions and fluents with parameters of built-in
        // types, which stops at a fluent read through a fluent argument.
        {"To ground a functional apply its parameters must be constant", {Family::PddlWriter}, false,
         &Holdings::fluent_arguments_reading_fluents},
    };
    return known;
}

const KnownRefusal* known_refusal(const std::string& error, Family family) {
    for (const auto& k : known_refusals())
        if (error.find(k.text) != std::string::npos && k.given_by.count(family) != 0) return &k;
    return nullptr;
}

// One way of running a planner.
struct Setting {
    std::string name;
    Family family;
    std::function<void(Configuration&)> configure;
    std::function<std::shared_ptr<Plan>(Environment&, const std::shared_ptr<model::ProblemInstanceImpl>&)> solve;
};

const std::vector<Setting>& settings() {
    static const std::vector<Setting> all = [] {
        std::vector<Setting> made;
        for (const auto& v : planner_variants()) {
            const std::string name = v.name;
            const Family family = name.rfind("ftp", 0) == 0 ? Family::Ftp
                                  : name.rfind("smt", 0) == 0 ? Family::Smt
                                                              : Family::Search;
            made.push_back({name, family, v.configure, v.solve});
        }
        for (const auto& options : ftp_option_sets()) {
            made.push_back({std::string("ftp ") + options.name, Family::Ftp,
                            [options](Configuration& c) {
                                for (const char* flag : options.flags) c.set_value(flag, true);
                                if (!options.heuristics.empty()) c.set_value("ftp-heuristic", options.heuristics);
                                if (options.weight >= 0) c.set_value("weight", options.weight);
                            },
                            [](Environment& env, const auto& p) { return tp::ftp::FtpPlanner(env, p, nullptr).solve(); }});
        }
        return made;
    }();
    return all;
}

const Setting& setting_named(const std::string& name) {
    for (const auto& s : settings())
        if (s.name == name) return s;
    throw std::runtime_error("no setting " + name);
}

using ProblemSource = std::function<std::shared_ptr<model::ProblemInstanceImpl>(Environment&)>;

// A plan's values under the metrics `smt -O` ranks plans by, in order, each
// the smaller the better.
using Quality = std::vector<rational>;

struct Run {
    std::string setting;
    Family family;
    Answer answer;
    std::string error;
    std::string plan;
    // Stopped at the deadline: no answer.
    bool stopped = false;
    // The plan's values under the problem's metrics, and the SMT planner's
    // steps it takes.
    std::optional<Quality> quality = std::nullopt;
    long steps = 0;
};

// "name(arguments)" of a step, with "object." in front of a member's.
std::string call_text(const TimeTriggeredStep& step) {
    std::ostringstream out;
    if (step.instance()) out << step.instance()->name() << ".";
    out << step.action()->name() << "(";
    for (std::size_t i = 0; i < step.parameters().size(); ++i)
        out << (i ? ", " : "") << print_expression(step.parameters()[i]);
    out << ")";
    return out.str();
}

// A plan known to be valid, and which planners it shows to have a plan.
struct Witness {
    std::string source;
    std::string text;
    bool for_ftp = true;
    bool for_search = true;
    long smt_steps = 0;
    // Its values under the problem's metrics, where the check reads them.
    std::optional<Quality> quality = std::nullopt;
    // The plan of `smt -O` with two steps added after its end, each at an
    // instant of its own: it takes two steps more than that plan, wherever
    // the plan's own count stands.
    bool after_the_optimum = false;
};

// An instant inside an action's run that one of its statements names: from
// its start (start + 0.25) or from its end (end - 1).
struct InnerInstant {
    bool from_start;
    rational offset;
};

// What the SMT planner needs steps for: an instant of its own for each time
// at which something is written (the problem's timed statements after 0,
// each step's start and its effects) and each uncertain step's shortest end,
// where its run is checked; conditions read the state between them. A time
// the check cannot read as a number takes a step of its own.
struct Instants {
    std::set<rational> timed;
    long unread_timed = 0;
    // Per action, the instants of its effects.
    std::map<std::string, std::vector<InnerInstant>> effects;
    std::map<std::string, long> unread_inner;
    // Per action, whether a statement is timed inside its run.
    std::map<std::string, bool> inner;
    // A contains condition anywhere: the SMT planner's -o then looks no
    // further than the fewest steps.
    bool contains = false;
    std::map<std::string, rational> shortest;
    // The ground actions: those of the problem for every value of their
    // parameters, those of user types for every object of their type.
    long ground_actions = 0;
};

Instants instants_of(Environment& env, model::ProblemInstanceImpl& problem) {
    auto& f = env.expression_factory;
    auto times = [&f](Node* x) {
        std::vector<Node*> out;
        if (!f.is_temporal_expression(x)) return out;
        Node* interval = x->child(0);
        if (f.is_contains(interval)) interval = interval->child(0);
        if (f.is_point_interval(interval)) {
            out.push_back(interval->child(0));
        } else if (interval->arity >= 2) {
            out.push_back(interval->child(0));
            out.push_back(interval->child(1));
        }
        return out;
    };
    model::ExpressionSimplifier simplify(env);
    auto timing_of = [&](Node* t) -> std::optional<std::pair<bool, rational>> {
        try {
            return timing(f, simplify(t));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    Instants instants;
    auto note_contains = [&](Node* x) {
        instants.contains = instants.contains || (f.is_temporal_expression(x) && f.is_contains(x->child(0)));
    };
    for (Node* x : problem.expressions) {
        note_contains(x);
        if (!gives_a_value(f, x)) continue;
        for (Node* t : times(x)) {
            if (f.is_start_anchor(t) || f.is_end_anchor(t)) continue;
            const auto at = timing_of(t);
            if (!at || !at->first)
                ++instants.unread_timed;
            else if (at->second > rational(0))
                instants.timed.insert(at->second);
        }
    }
    std::vector<const model::TypeScope*> scopes = {&problem};
    while (!scopes.empty()) {
        const model::TypeScope* scope = scopes.back();
        scopes.pop_back();
        for (const auto& [name, type] : scope->user_types)
            if (auto user = std::dynamic_pointer_cast<model::UserTypeImpl>(type)) scopes.push_back(user.get());
        long objects = 1;
        if (scope != &problem)
            for (const auto& [name, type] : problem.user_types)
                if (type.get() == scope) objects = static_cast<long>(problem.instances(type).size());
        for (const auto& [name, action] : scope->actions) {
            long ground = objects;
            for (const auto& parameter : action->parameters())
                ground *= static_cast<long>(problem.instances(parameter->type()).size());
            instants.ground_actions += ground;
            auto& effects = instants.effects[name];
            bool& inner = instants.inner[name];
            for (Node* x : action->expressions) {
                note_contains(x);
                const bool effect = gives_a_value(f, x) && f.is_temporal_expression(x);
                for (Node* t : times(x)) {
                    const auto at = timing_of(t);
                    const bool anchor = f.is_start_anchor(t) || f.is_end_anchor(t) || (at && at->second == rational(0));
                    inner = inner || !anchor;
                    if (!effect) continue;
                    if (at)
                        effects.push_back({at->first, at->second});
                    else
                        ++instants.unread_inner[name];
                }
                // A step of uncertain duration has a step at its shortest
                // end as well, where its run is checked.
                Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
                if (!f.is_in_assign(body) || !action->is_temporally_uncertain(true)) continue;
                const auto shortest = duration_bound_value(f, body->child(1)->child(0));
                if (shortest)
                    instants.shortest[name] = *shortest;
                else
                    ++instants.unread_inner[name];
            }
        }
    }
    return instants;
}

// Each node of `root` once, without recursion.
void for_each_node(Node* root, const std::function<void(Node*)>& visit) {
    std::vector<Node*> todo = {root};
    std::set<Node*> seen;
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (n == nullptr || !seen.insert(n).second) continue;
        visit(n);
        todo.insert(todo.end(), n->begin(), n->end());
    }
}

// A text in upper case, or in lower case: a plan of a problem read from
// PDDL names actions and objects in any case, and so do PDDL's words.
std::string in_case(const std::string& plan, bool upper) {
    std::string text = plan;
    for (char& c : text)
        c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                    : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words PDDL 2.1 writes without a colon, and those other PDDL readers
// keep (README, Writing PDDL and SMV): no name the PDDL writer writes.
bool is_pddl_word(const std::string& name) {
    static const std::set<std::string> words = {
        "all",    "and",      "assign", "at",       "decrease", "define",     "domain", "either",   "end",
        "exists", "false",    "forall", "imply",    "increase", "maximize",   "minimize", "not",    "number",
        "object", "or",       "over",   "problem",  "start",    "true",       "when",   "duration", "whenever",
        "always", "sometime", "within", "preference", "after",  "name"};
    return words.count(in_case(name, false)) != 0;
}

bool is_identifier(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

Holdings holdings_of(Environment& env, model::ProblemInstanceImpl& problem) {
    auto& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    Holdings held;
    // The start and offset of a time, none where it is no number.
    auto timing_of = [&](Node* t) -> std::optional<std::pair<bool, rational>> {
        try {
            return timing(f, simplify(t));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto at_start = [&](Node* t) {
        auto time = timing_of(t);
        return time && time->first && time->second <= rational(0);
    };
    auto at_end = [&](Node* t) {
        auto time = timing_of(t);
        return time && !time->first && time->second == rational(0);
    };
    auto before_end = [&](Node* t) {
        auto time = timing_of(t);
        return time && !time->first && time->second != rational(0);
    };
    auto reads_variables = [&](Node* x) {
        bool reads = false;
        for_each_node(x, [&](Node* n) { reads = reads || f.is_fluent_reference(n) || f.is_parameter_reference(n); });
        return reads;
    };
    auto reads_fluents = [&](Node* x) {
        bool reads = false;
        for_each_node(x, [&](Node* n) { reads = reads || f.is_fluent_reference(n); });
        return reads;
    };
    auto reads_duration = [&](Node* x) {
        bool reads = false;
        for_each_node(x, [&](Node* n) { reads = reads || f.is_duration_anchor(n); });
        return reads;
    };
    // Whatever any statement holds.
    auto anywhere = [&](Node* x) {
        for_each_node(x, [&](Node* n) {
            if (f.is_increase(n) || f.is_decrease(n)) held.increase_effects = true;
            if (f.is_div(n) && env.type_checker(n)->is_integer() && reads_variables(n))
                held.variable_integer_quotients = true;
            if (f.is_div(n) && reads_fluents(n->child(0)) && reads_variables(n->child(1)))
                held.nonlinear_quotients = true;
            if (f.is_assign(n) && !f.is_duration_anchor(n->child(0)))
                for_each_node(n->child(1), [&](Node* m) { held.effects_reading_durations |= f.is_duration_anchor(m); });
            if (f.is_increase(n) || f.is_decrease(n) || f.is_sqrt(n) || (f.is_constant_reference(n) && n->arity == 0))
                held.increases_or_bare_constants = true;
            if (f.is_in_assign(n) || f.is_contains(n) || (f.is_constant_reference(n) && n->arity != 0))
                held.kinds_pddl_lacks = true;
            if (f.is_fluent_reference(n))
                for (Node* argument : *n) held.fluent_arguments_reading_fluents |= reads_fluents(argument);
        });
    };
    for (Node* x : problem.expressions) {
        anywhere(x);
        if (!f.is_temporal_expression(x)) {
            if (!f.is_assign(x)) held.untimed_conditions_or_durations_not_numbers = held.conditions_not_at_end = true;
            continue;
        }
        Node* interval = x->child(0);
        if (gives_a_value(f, x)) {
            if (f.is_point_interval(interval) && !at_start(interval->child(0)) && !at_end(interval->child(0)))
                held.timed_values = true;
            const auto time = timing_of(interval->child(0));
            if (!f.is_point_interval(interval) || !time || !time->first || time->second != rational(0))
                held.values_not_at_start = true;
            if (f.is_assign(x->child(1)) && reads_fluents(x->child(1)->child(1))) held.initial_values_reading_fluents = true;
            continue;
        }
        const bool contains = f.is_contains(interval);
        Node* window = contains ? interval->child(0) : interval;
        std::vector<Node*> times(window->begin(), window->end());
        for (Node* t : times) held.conditions_before_end = held.conditions_before_end || before_end(t);
        const bool whole_plan = times.size() == 2 && at_start(times[0]) && at_end(times[1]) &&
                                (contains || f.is_closed_interval(window));
        const bool one_end = !contains && times.size() == 1 && (at_start(times[0]) || at_end(times[0]));
        if (!whole_plan && !one_end) held.timed_conditions = true;
        if (contains || times.size() != 1 || !at_end(times[0])) held.conditions_not_at_end = true;
    }
    // Names of one kind that differ only in case, by kind and folded name.
    std::map<std::string, std::map<std::string, std::string>> folded;
    model::for_each_problem_name(problem, [&](const char* what, const std::string& name) {
        const std::string kind = what;
        if (!is_identifier(name) || (kind == "parameter" ? in_case(name, false) == "duration" : is_pddl_word(name)))
            held.names_pddl_cannot_read = true;
        if (kind != "user type" && kind != "fluent" && kind != "action" && kind != "instance") return;
        const auto [it, fresh] = folded[kind].emplace(in_case(name, false), name);
        if (!fresh && it->second != name) held.names_pddl_cannot_read = true;
    });
    std::vector<const model::TypeScope*> scopes = {&problem};
    while (!scopes.empty()) {
        const model::TypeScope* scope = scopes.back();
        scopes.pop_back();
        for (const auto& [name, type] : scope->user_types)
            if (auto user = std::dynamic_pointer_cast<model::UserTypeImpl>(type)) scopes.push_back(user.get());
        if (scope != &problem && (!scope->fluents.empty() || !scope->constants.empty() || !scope->actions.empty()))
            held.kinds_pddl_lacks = true;
        for (const auto& [name, fluent] : scope->fluents)
            if (fluent->type()->is_integer() || fluent->type()->is_user_defined())
                held.fluents_neither_boolean_nor_numbers = true;
        for (const auto& [name, action] : scope->actions) {
            bool given = false;
            bool constrained = false;
            for (const auto& parameter : action->parameters())
                if (!parameter->type()->is_user_defined() && !parameter->type()->is_finite_domain())
                    held.unbounded_parameters = true;
            for (Node* x : action->expressions) {
                anywhere(x);
                Node* body = f.is_temporal_expression(x) ? x->child(1) : x;
                if (reads_duration(body) && !(f.is_assign(body) && !f.is_duration_anchor(body->child(0))))
                    constrained = true;
                if (f.is_assign(body) && f.is_duration_anchor(body->child(0))) {
                    given = true;
                    try {
                        if (!model::numeric_constant(f, simplify(body->child(1))))
                            held.untimed_conditions_or_durations_not_numbers = true;
                    } catch (const std::exception&) {
                        // A duration that divides by zero: the action never runs.
                    }
                }
                if (!f.is_temporal_expression(x) && !reads_duration(x) && !gives_a_value(f, x))
                    held.untimed_conditions_or_durations_not_numbers = true;
                for_each_node(x, [&](Node* n) {
                    if (f.is_in_assign(n) && f.is_duration_anchor(n->child(0))) held.durations_not_given = true;
                    if ((f.is_le(n) || f.is_lt(n) || f.is_ge(n) || f.is_gt(n)) &&
                        (f.is_duration_anchor(n->child(0)) || f.is_duration_anchor(n->child(1))))
                        held.durations_not_given = true;
                });
                if (!f.is_temporal_expression(x)) continue;
                Node* interval = f.is_contains(x->child(0)) ? x->child(0)->child(0) : x->child(0);
                for (Node* t : *interval)
                    if (t != nullptr && !f.is_start_anchor(t) && !f.is_end_anchor(t)) held.inner_statements = true;
                if (f.is_contains(x->child(0))) held.inner_statements = true;
                if (!f.is_contains(x->child(0))) continue;
                Node* window = x->child(0)->child(0);
                if (window->arity >= 2 && window->child(0) != window->child(1)) held.timed_conditions = true;
            }
            if (!given) held.durations_not_given = true;
            if (!constrained) held.actions_without_durations = true;
        }
    }
    if (held.durations_not_given) held.untimed_conditions_or_durations_not_numbers = true;
    held.inner_statements_under_metrics = held.inner_statements && !problem.metrics.empty();
    return held;
}

Witness witness_of(const Instants& instants, const std::string& source, const TimeTriggeredPlan& plan,
                   const std::string& text) {
    struct Span {
        rational start, end;
        std::string call;
        std::string action;
    };
    std::vector<Span> spans;
    for (const auto& [time, steps] : plan.steps())
        for (const auto& step : steps) spans.push_back({time, time + step->duration(), call_text(*step), step->action()->name()});
    Witness w{source, text};
    const rational epsilon(1, 100);
    // The SMT planner's steps are instants: every happening at one time
    // shares one, as do the problem's timed instants.
    std::set<rational> at = instants.timed;
    long unread = instants.unread_timed;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        at.insert(spans[i].start);
        if (auto it = instants.effects.find(spans[i].action); it != instants.effects.end())
            for (const auto& effect : it->second)
                at.insert((effect.from_start ? spans[i].start : spans[i].end) + effect.offset);
        if (auto it = instants.shortest.find(spans[i].action); it != instants.shortest.end())
            at.insert(spans[i].start + it->second);
        if (auto it = instants.unread_inner.find(spans[i].action); it != instants.unread_inner.end())
            unread += it->second;
        for (std::size_t j = 0; j < spans.size(); ++j) {
            if (i == j) continue;
            const Span& a = spans[i];
            const Span& b = spans[j];
            // The forward planner opens a copy of a ground action only once
            // the one before has ended.
            if (a.call == b.call && a.start <= b.start && b.start < a.end + epsilon) w.for_ftp = false;
            // The simple planners run each step alone.
            if (a.start <= b.start && b.start <= a.end) w.for_search = false;
        }
    }
    // Besides, the initial state and the step after the last instant.
    w.smt_steps = static_cast<long>(at.size()) + unread + 2;
    return w;
}

// What `smt -O` ranks plans by, in order: the minimize and maximize metrics
// written before the first makespan or action-cost metric, then that one,
// the action-cost metric counting as written after all others.
std::vector<const model::PlanQualityMetric*> ranking(const model::ProblemInstanceImpl& problem) {
    std::vector<const model::PlanQualityMetric*> ranked;
    const model::PlanQualityMetric* cost = nullptr;
    for (const auto& m : problem.metrics) {
        if (m->kind == model::MINIMIZE_ACTION_COST) {
            if (!cost) cost = m.get();
            continue;
        }
        ranked.push_back(m.get());
        if (m->kind == model::MINIMIZE_MAKESPAN) return ranked;
    }
    if (cost) ranked.push_back(cost);
    return ranked;
}

// A plan's values under the ranking, each the smaller the better (a
// maximised value negated): the makespan (the latest end of a step), the
// action cost (costs that are numbers), a minimised or maximised expression
// read in the state the plan ends in. None where the problem has no metric
// or one of them cannot be read.
std::optional<Quality> plan_quality(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                    const std::shared_ptr<TimeTriggeredPlan>& plan) {
    const auto ranked = ranking(*problem);
    if (ranked.empty()) return std::nullopt;
    auto& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    std::optional<ReplayResult> replay;
    Quality values;
    for (const model::PlanQualityMetric* metric : ranked) {
        rational value(0);
        if (metric->kind == model::MINIMIZE_MAKESPAN) {
            for (const auto& [time, steps] : plan->steps())
                for (const auto& step : steps) value = std::max(value, time + step->duration());
        } else if (metric->kind == model::MINIMIZE_ACTION_COST) {
            const auto& costs = static_cast<const model::MinimizeActionCost&>(*metric).costs;
            for (const auto& [time, steps] : plan->steps()) {
                for (const auto& step : steps) {
                    auto it = costs.find(step->action());
                    if (it == costs.end()) return std::nullopt;
                    const auto cost = model::numeric_constant(f, simplify(it->second));
                    if (!cost) return std::nullopt;
                    value += *cost;
                }
            }
        } else {
            const bool maximise = metric->kind == model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE;
            Node* e = maximise ? static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression
                               : static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression;
            if (!replay) replay = replay_plan(env, problem, plan);
            if (!replay->ok() || !replay->end_state) return std::nullopt;
            try {
                const auto read = model::numeric_constant(f, ExpressionEvaluatorFromMap(env, *replay->end_state)(e));
                if (!read) return std::nullopt;
                value = maximise ? -*read : *read;
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        values.push_back(value);
    }
    return values;
}

// Whether `a` ranks before `b`: at the first metric where they differ by more
// than `slack`, `a` is the better.
bool better(const Quality& a, const Quality& b, const rational& slack) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] + slack < b[i]) return true;
        if (b[i] + slack < a[i]) return false;
    }
    return false;
}

std::string quality_text(const Quality& q) {
    std::ostringstream out;
    out << "(";
    for (std::size_t i = 0; i < q.size(); ++i) out << (i ? ", " : "") << q[i];
    out << ")";
    return out.str();
}

bool shows_a_plan_to(const Witness& w, Family family, long horizon) {
    switch (family) {
        case Family::Ftp: return w.for_ftp;
        case Family::Search: return w.for_search;
        case Family::Smt: return w.smt_steps < horizon;
        default: return false;
    }
}

std::string runs_text(const std::vector<Run>& runs) {
    std::ostringstream out;
    for (const auto& r : runs) {
        out << "  " << r.setting << ": " << answer_name(r.answer);
        if (!r.error.empty()) out << " (" << r.error << ")";
        out << "\n";
        if (!r.plan.empty()) {
            std::istringstream lines(r.plan);
            for (std::string line; std::getline(lines, line);) out << "      " << line << "\n";
        }
    }
    return out.str();
}

// RUVEL_GENERATED_VERBOSE set: how long each planner took, for choosing
// seeds and sizes.
bool verbose() { return std::getenv("RUVEL_GENERATED_VERBOSE") != nullptr; }

int failures_so_far() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

constexpr long kBlindGroundActions = 3;

// RUVEL_GENERATED_DEADLINE=seconds stops a planner that has not answered by
// then (for long runs, where a large problem should not hold up the rest);
// its answer is left out of every comparison and the summary names it. The
// fixed seeds have a deadline even without it, and there a stopped planner
// fails the seed: each answers within a few seconds (a busy machine makes
// that ten times as long), so a fault that sends a planner searching for
// minutes fails rather than hangs.
constexpr double kFixedSeedDeadline = 60;
// And a whole fixed seed, whatever stops it (a validation, a writer):
// past this the test program ends, naming the seed.
constexpr double kFixedSeedLimit = 600;

struct Deadline {
    std::chrono::steady_clock::time_point at;
    static int passed(void* data) {
        return std::chrono::steady_clock::now() > static_cast<Deadline*>(data)->at ? 1 : 0;
    }
};

// Checks one generated problem; `summary` collects what each form answered.
class GeneratedCheck {
public:
    // `deadline`: seconds each planner has, 0 for no limit; `stops_fail`:
    // a planner stopped at the deadline fails the problem.
    GeneratedCheck(GeneratedProblem generated, double deadline, bool stops_fail = false)
        : generated_(std::move(generated)), deadline_(deadline), stops_fail_(stops_fail) {}

    void run() {
        const int failures_before = failures_so_far();
        SCOPED_TRACE(name() + " (" + made_of() + "), SMT horizon " + std::to_string(generated_.horizon) + ":\n" +
                     text());
        const ProblemSource original = [this](Environment& env) { return original_problem(env); };
        {
            Environment env;
            try {
                instants_ = instants_of(env, *original_problem(env));
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the generated problem does not read: " << e.what();
                return;
            }
        }
        // Blind search grows with the orders in which the ground actions
        // can run: it runs on problems of a few ground actions only.
        std::vector<std::string> names;
        for (const auto& s : settings())
            if (s.name.find("blind") == std::string::npos || instants_.ground_actions <= kBlindGroundActions)
                names.push_back(s.name);
        // What escapes the checks (an error printing or writing the
        // problem) fails this problem only: a run of many seeds goes on.
        try {
            runs_ = run_settings(original, names, "");
            // A deadline that stops every setting leaves nothing to compare:
            // the problem is not checked, which must not pass for a check.
            if (runs_.empty()) ADD_FAILURE() << "every setting was stopped at the deadline: nothing was compared";
            check_planted(original);
            check_families(runs_, "");
            check_refusal_causes(runs_, original, "");
            check_witnesses(runs_, "");
            check_tightest_bound(original);
            check_quality(original);
            check_written_anml();
            check_written_pddl();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "checking the problem failed: " << e.what();
        }
        failures_ = failures_so_far() - failures_before;
        if (failures_ != 0) ADD_FAILURE() << "what each setting answered:\n" << runs_text(runs_);
    }

    std::string summary() const {
        std::ostringstream out;
        out << name() << " (" << made_of() << "):";
        for (const auto& r : runs_) out << " [" << r.setting << "] " << answer_name(r.answer);
        out << "; planted";
        for (const auto& verdict : planted_verdicts_) out << " " << verdict;
        if (planted_verdicts_.empty()) out << " none";
        out << "; witnesses " << witnesses_.size() << "; pddl " << pddl_status_ << "; failures " << failures_;
        for (const auto& name : stopped_) out << "; stopped: " << name;
        return out.str();
    }

    // The plans of the problem written as PDDL and read back named the
    // way its reader names them, and whether any was: for a run of many
    // seeds, which fails where the writer wrote none.
    bool written_as_pddl() const { return pddl_status_ == "written"; }

private:
    bool from_pddl() const { return !generated_.pddl_domain.empty(); }

    std::string name() const {
        if (!generated_.file.empty()) return "file " + generated_.file;
        return (generated_.family.empty() ? "" : generated_.family + " ") + "seed " + std::to_string(generated_.seed);
    }

    std::string made_of() const {
        if (generated_.family.empty()) return used_names(generated_.used);
        std::string text;
        for (const auto& f : generated_.features) text += (text.empty() ? "" : ", ") + f;
        return text;
    }

    std::string text() const { return from_pddl() ? generated_.pddl_domain + generated_.pddl_problem : generated_.anml; }

    std::shared_ptr<model::ProblemInstanceImpl> original_problem(Environment& env) const {
        return from_pddl() ? read_pddl_texts(env, generated_.pddl_domain, generated_.pddl_problem)
                           : parse_anml(env, generated_.anml);
    }

    // `horizon`: the SMT planner's bound, the problem's where 0;
    // `configure`: set after the setting's own options.
    std::vector<Run> run_settings(const ProblemSource& source, const std::vector<std::string>& names,
                                  const std::string& form, long horizon = 0,
                                  const std::function<void(Configuration&)>& configure = nullptr) {
        std::vector<Run> runs;
        for (const auto& name : names) {
            const Setting& setting = setting_named(name);
            SCOPED_TRACE(form + "planner: " + name);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            env.configuration.set_value("smt-max-horizon", horizon != 0 ? horizon : generated_.horizon);
            setting.configure(env.configuration);
            if (configure) configure(env.configuration);
            auto problem = source(env);
            Run run{name, setting.family, Answer::NoPlan, "", "", false, std::nullopt, 0};
            std::shared_ptr<Plan> plan;
            const auto started = std::chrono::steady_clock::now();
            Deadline deadline{started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(deadline_))};
            if (deadline_ > 0) set_interruption_check(Deadline::passed, &deadline);
            try {
                plan = setting.solve(env, problem);
            } catch (const CallInterrupted&) {
                run.stopped = true;
            } catch (const std::exception& e) {
                run.error = e.what();
                run.answer = Answer::Refused;
            }
            set_interruption_check(nullptr, nullptr);
            if (run.stopped) {
                stopped_.push_back(form + name);
                if (stops_fail_)
                    ADD_FAILURE() << form << name << " has not answered within " << deadline_
                                  << " s, where it answers within a second or two";
                continue;
            }
            if (verbose())
                std::cout << "[generated] seed " << generated_.seed << ", " << form << name << ": "
                          << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
                          << " s" << std::endl;
            if (plan) {
                run.answer = Answer::Plan;
                auto tt = as_time_triggered(plan);
                std::ostringstream text;
                tt->print(text);
                run.plan = text.str();
                try {
                    check_plan(env, problem, tt, true);
                    if (from_pddl() && form.empty()) expect_verdict_in_any_case(env, problem, run.plan, true);
                    run.quality = plan_quality(env, problem, tt);
                    run.steps = witness_of(instants_, name, *tt, run.plan).smt_steps;
                    if (form.empty() && TTValidator(env, problem).check_validity(tt) &&
                        replay_compiled(env, problem, tt).ok()) {
                        witnesses_.push_back(witness_of(instants_, name, *tt, run.plan));
                        witnesses_.back().quality = run.quality;
                    }
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "checking the plan failed: " << e.what();
                }
            }
            if (run.answer == Answer::Refused && !known_refusal(run.error, run.family))
                ADD_FAILURE() << "a refusal of no known cause: " << run.error;
            runs.push_back(run);
        }
        return runs;
    }

    // The planted plans: the validator and the replay agree, and one they
    // accept is a witness. A plan meant to be valid is accepted, unless the
    // problem is refused for its close timed statements; one meant to be
    // invalid is not.
    void check_planted(const ProblemSource& source) {
        for (const auto& [text, meant] : generated_.planted_plans) {
            SCOPED_TRACE("planted plan:\n" + text);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            auto problem = source(env);
            std::shared_ptr<TimeTriggeredPlan> plan;
            try {
                plan = read_plan(env, problem, text);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the planted plan does not read: " << e.what();
                continue;
            }
            std::string reason;
            bool valid = false;
            try {
                valid = TTValidator(env, problem).check_validity(plan, &reason);
            } catch (const std::exception& e) {
                validate_refusals_.push_back(e.what());
                planted_verdicts_.push_back("refused");
                const KnownRefusal* k = known_refusal(e.what(), Family::Validate);
                if (!k)
                    ADD_FAILURE() << "validate refuses the problem for no known cause: " << e.what();
                else if (meant == Meant::Valid &&
                         !(std::string(k->text) == kCloseStatements && generated_.may_be_refused_as_close))
                    ADD_FAILURE() << "validate refuses a problem whose planted plan is meant to be valid: " << e.what();
                continue;
            }
            ++validate_verdicts_;
            planted_verdicts_.push_back(valid ? "valid" : "invalid");
            if (from_pddl()) expect_verdict_in_any_case(env, problem, text, valid);
            auto replay = replay_compiled(env, problem, plan);
            const std::string verdicts = "validate: " + (valid ? std::string("valid") : reason) +
                                         "\nreplay: " + (replay.ok() ? std::string("valid") : replay.error);
            if (meant == Meant::Valid && !valid && !replay.ok())
                ADD_FAILURE() << "a planted plan meant to be valid is invalid:\n" << verdicts;
            if (!valid) invalid_planted_.push_back(text);
            if (meant == Meant::Invalid && (valid || replay.ok()))
                ADD_FAILURE() << "a planted plan meant to be invalid is accepted:\n" << verdicts;
            if (valid && !replay.ok() && replay.error.rfind("interfering happenings", 0) == 0) continue;
            // The replay reads the problem's timed statements exactly, not
            // to 5 decimals: two that `validate` puts at one instant are
            // apart for it.
            if (!valid && replay.ok() && reason.find("of the problem both happen") != std::string::npos &&
                reason.find("of the problem and") != std::string::npos)
                continue;
            EXPECT_EQ(valid, replay.ok()) << verdicts;
            if (valid && replay.ok()) {
                witnesses_.push_back(witness_of(instants_, "planted", *plan, text));
                witnesses_.back().quality = plan_quality(env, problem, plan);
            }
        }
    }

    // A plan of a problem read from PDDL gets one verdict whatever the case
    // of its names.
    static void expect_verdict_in_any_case(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                           const std::string& text, bool valid) {
        for (const bool upper : {true, false}) {
            const std::string other = in_case(text, upper);
            SCOPED_TRACE(std::string("read in ") + (upper ? "upper" : "lower") + " case:\n" + other);
            try {
                std::string reason;
                EXPECT_EQ(TTValidator(env, problem).check_validity(read_plan(env, problem, other), &reason), valid)
                    << reason;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // The settings of one planner answer alike; a refusal of a cause of the
    // problem is every planner's, and `validate`'s.
    void check_families(const std::vector<Run>& runs, const std::string& form) {
        std::map<Family, const Run*> first;
        for (const auto& r : runs) {
            auto [it, fresh] = first.emplace(r.family, &r);
            if (fresh) continue;
            const Run& f = *it->second;
            const KnownRefusal* a = f.answer == Answer::Refused ? known_refusal(f.error, f.family) : nullptr;
            const KnownRefusal* b = r.answer == Answer::Refused ? known_refusal(r.error, r.family) : nullptr;
            EXPECT_TRUE(f.answer == r.answer && a == b)
                << form << r.setting << " answers " << answer_name(r.answer) << " " << r.error << ", " << f.setting
                << " " << answer_name(f.answer) << " " << f.error;
        }
        bool told_validate_checks = false;
        for (const auto& r : runs) {
            if (r.answer != Answer::Refused) continue;
            const KnownRefusal* k = known_refusal(r.error, r.family);
            if (!k || !k->shared) continue;
            for (const auto& [family, other] : first) {
                if (k->given_by.count(family) == 0 || other->answer != Answer::Refused) {
                    EXPECT_TRUE(k->given_by.count(family) == 0)
                        << form << r.setting << " refuses (" << r.error << "), " << other->setting << " answers "
                        << answer_name(other->answer);
                    continue;
                }
                const KnownRefusal* o = known_refusal(other->error, family);
                EXPECT_TRUE(o == k || (o && !o->shared))
                    << form << r.setting << " refuses (" << r.error << "), " << other->setting << " refuses ("
                    << other->error << ")";
            }
            if (!form.empty() || k->validate_names_the_step) continue;
            // `validate` refuses what every planner refuses for a cause of
            // the problem, rather than check its plans; where it is no cause
            // of `validate`'s, `validate` finds every plan invalid.
            if (k->given_by.count(Family::Validate) != 0 && validate_verdicts_ != 0 && !told_validate_checks) {
                ADD_FAILURE() << "validate checks the planted plans of a problem " << r.setting << " refuses ("
                              << r.error << ")";
                told_validate_checks = true;
            }
            // A cause of the problem leaves it without plans: `validate`
            // accepts none, whether or not it refuses the problem itself.
            for (const auto& w : witnesses_)
                ADD_FAILURE() << "validate accepts a plan (" << w.source << ") of a problem " << r.setting
                              << " refuses (" << r.error << "):\n" << w.text;
        }
        if (!form.empty()) return;
        for (const auto& refusal : validate_refusals_) {
            const KnownRefusal* k = known_refusal(refusal, Family::Validate);
            for (const auto& [family, r] : first) {
                // A planner may meet first a cause `validate` leaves to the
                // steps that run into it.
                const KnownRefusal* o = r->answer == Answer::Refused ? known_refusal(r->error, family) : nullptr;
                EXPECT_TRUE(o && (o == k || !o->shared || o->validate_names_the_step))
                    << "validate refuses (" << refusal << "), " << r->setting << " answers " << answer_name(r->answer)
                    << " " << r->error;
            }
        }
    }

    // A refusal for a limit of its planner names what the problem holds.
    void check_refusal_causes(const std::vector<Run>& runs, const ProblemSource& source, const std::string& form) {
        std::optional<Holdings> held;
        for (const auto& r : runs) {
            if (r.answer != Answer::Refused) continue;
            const KnownRefusal* k = known_refusal(r.error, r.family);
            if (!k || !k->held) continue;
            if (!held) {
                Environment env;
                held = holdings_of(env, *source(env));
            }
            if ((*held).*(k->held)) continue;
            std::string found;
            for (const auto& w : witnesses_)
                if (shows_a_plan_to(w, r.family, generated_.horizon)) {
                    found = "; " + w.source + " found:\n" + w.text;
                    break;
                }
            ADD_FAILURE() << form << r.setting << " refuses (" << r.error
                          << ") what the problem does not hold" << found;
        }
    }

    // No setting answers "no plan" where a witness shows a plan it can find.
    void check_witnesses(const std::vector<Run>& runs, const std::string& form) {
        for (const auto& r : runs) {
            if (r.answer != Answer::NoPlan) continue;
            for (const auto& w : witnesses_) {
                if (!shows_a_plan_to(w, r.family, generated_.horizon)) continue;
                ADD_FAILURE() << form << r.setting << " answers no plan; " << w.source << " found:\n" << w.text;
                break;
            }
        }
    }

    // The SMT planner bound to one step more than the known plan that needs
    // fewest: the plan fits, so it answers with a plan, as it does with room
    // to spare. A planner that stops a horizon short fails here.
    void check_tightest_bound(const ProblemSource& source) {
        const Witness* fewest = nullptr;
        for (const auto& w : witnesses_)
            if (shows_a_plan_to(w, Family::Smt, generated_.horizon) && (!fewest || w.smt_steps < fewest->smt_steps))
                fewest = &w;
        const Run* plain = original_run("smt");
        if (fewest == nullptr || plain == nullptr || plain->answer == Answer::Refused) return;
        const long bound = fewest->smt_steps + 1;
        const std::string form = "bound " + std::to_string(bound) + ", ";
        for (const auto& r : run_settings(source, {"smt"}, form, bound))
            if (r.answer != Answer::Plan)
                ADD_FAILURE() << form << r.setting << " answers " << answer_name(r.answer) << " " << r.error << "; "
                              << fewest->source << " found, in " << fewest->smt_steps << " steps:\n"
                              << fewest->text;
    }

    // Under metrics, `smt -O` gives the best plan of the first horizon that
    // has one, plans ranked by the metrics in order: no known plan of no
    // more steps ranks before it. `smt -O -o N` looks N horizons further: no
    // known plan of up to N steps more than the fewest any known plan takes
    // ranks before its plan (of no more than the fewest where the problem
    // has a contains condition, as the planner warns), nor does the plan of
    // plain -O. Values within 10^-4 count as equal: the optimiser keeps
    // compared times 10^-5 apart.
    void check_quality(const ProblemSource& source) {
        const rational slack(1, 10000);
        const Run* optimal = original_run("smt -O");
        if (optimal == nullptr || optimal->answer != Answer::Plan || !optimal->quality) return;
        if (!generated_.improving_step.empty()) add_improved_witness(source, optimal->plan);
        long fewest = optimal->steps;
        for (const auto& w : witnesses_) {
            fewest = std::min(fewest, w.smt_steps);
            if (!w.quality || w.after_the_optimum || w.smt_steps > optimal->steps ||
                !better(*w.quality, *optimal->quality, slack))
                continue;
            ADD_FAILURE() << "smt -O gives a plan of value " << quality_text(*optimal->quality) << " in "
                          << optimal->steps << " steps; " << w.source << " found one of value "
                          << quality_text(*w.quality) << " in " << w.smt_steps << ":\n"
                          << w.text << "smt -O printed:\n" << optimal->plan;
        }
        static constexpr long rounds = 2;
        const long further = instants_.contains ? 0 : rounds;
        const std::string form = "-o " + std::to_string(rounds) + ", ";
        for (const auto& r : run_settings(source, {"smt -O"}, form, 0, [](Configuration& c) {
                 c.set_value("smt-optimization-rounds", rounds);
             })) {
            if (r.answer != Answer::Plan || !r.quality) {
                ADD_FAILURE() << form << r.setting << " answers " << answer_name(r.answer) << " " << r.error
                              << ", without -o a plan";
                continue;
            }
            if (better(*optimal->quality, *r.quality, slack))
                ADD_FAILURE() << form << r.setting << " gives a plan of value " << quality_text(*r.quality)
                              << ", without -o one of value " << quality_text(*optimal->quality) << ":\n" << r.plan;
            for (const auto& w : witnesses_) {
                const bool reached = w.after_the_optimum
                                         ? further >= 2 && optimal->steps + 2 < generated_.horizon
                                         : w.smt_steps <= fewest + further && w.smt_steps < generated_.horizon;
                if (!w.quality || !reached || !better(*w.quality, *r.quality, slack)) continue;
                ADD_FAILURE() << form << r.setting << " gives a plan of value " << quality_text(*r.quality) << "; "
                              << w.source << " found one of value " << quality_text(*w.quality) << " in "
                              << w.smt_steps << " steps:\n" << w.text << form << r.setting << " printed:\n" << r.plan;
            }
        }
    }

    // The plan of `smt -O` with the problem's improving step added twice
    // after its end, one after the other: where it is valid, a witness of
    // two steps more that ranks better, which -o 2 must reach.
    void add_improved_witness(const ProblemSource& source, const std::string& plan) {
        const std::string& step = generated_.improving_step;
        SCOPED_TRACE("smt -O's plan with two more " + step + ":\n" + plan);
        Environment env;
        env.configuration.set_value("rational-precision", true);
        try {
            auto problem = source(env);
            const auto base = read_plan(env, problem, plan);
            rational end(0);
            for (const auto& [time, steps] : base->steps())
                for (const auto& s : steps) end = std::max(end, time + s->duration());
            const auto open = step.find('[');
            const rational length = rational_from_string(step.substr(open + 1, step.find(']') - open - 1));
            const rational first = end + rational(1, 100);
            const rational second = first + length + rational(1, 100);
            std::ostringstream text;
            text << plan << first << ": " << step << "\n" << second << ": " << step << "\n";
            auto improved = read_plan(env, problem, text.str());
            if (!TTValidator(env, problem).check_validity(improved) || !replay_compiled(env, problem, improved).ok())
                return;
            Witness w = witness_of(instants_, "smt -O's plan with two more " + step, *improved, text.str());
            w.quality = plan_quality(env, problem, improved);
            // Each step added takes one instant.
            w.after_the_optimum = w.smt_steps <= witness_of(instants_, "", *base, plan).smt_steps + 2;
            witnesses_.push_back(std::move(w));
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    // What the original answered with a setting; null where it was stopped.
    const Run* original_run(const std::string& setting) const {
        for (const auto& r : runs_)
            if (r.setting == setting) return &r;
        return nullptr;
    }

    void expect_same_answers(const std::vector<Run>& runs, const std::string& form) {
        for (const auto& r : runs) {
            const Run* original = original_run(r.setting);
            if (original == nullptr) continue;
            const Run& o = *original;
            const KnownRefusal* a = r.answer == Answer::Refused ? known_refusal(r.error, r.family) : nullptr;
            const KnownRefusal* b = o.answer == Answer::Refused ? known_refusal(o.error, o.family) : nullptr;
            // A planner may read one form and not the other (bounds on a
            // duration written as one fixed duration): a limit of the
            // planner where the other form gets a plan, not another answer.
            if (((a && !a->shared) && o.answer == Answer::Plan) || ((b && !b->shared) && r.answer == Answer::Plan))
                continue;
            EXPECT_TRUE(r.answer == o.answer && a == b)
                << form << r.setting << " answers " << answer_name(r.answer) << " " << r.error
                << ", on the original " << answer_name(o.answer) << " " << o.error;
        }
    }

    // Every witness of the original is a plan of the problem read back.
    void expect_witnesses_valid(const ProblemSource& source, const std::string& form,
                                const std::function<std::string(const std::string&)>& rename) {
        for (const auto& w : witnesses_) {
            SCOPED_TRACE(form + "plan of the original (" + w.source + "):\n" + w.text);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            try {
                auto problem = source(env);
                auto plan = read_plan(env, problem, rename(w.text));
                std::string reason;
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason)) << reason;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // Every planted plan the original finds invalid is invalid on the
    // written form: a writer that leaves a condition out fails here.
    void expect_invalid_planted_invalid(const ProblemSource& source, const std::string& form,
                                        const std::function<std::string(const std::string&)>& rename) {
        for (const auto& text : invalid_planted_) {
            SCOPED_TRACE(form + "planted plan the original finds invalid:\n" + text);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            try {
                auto problem = source(env);
                auto plan = read_plan(env, problem, rename(text));
                EXPECT_FALSE(TTValidator(env, problem).check_validity(plan)) << "valid on the " << form;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // Every plan printed for the written form is a plan of the original: a
    // writer that leaves a condition out fails here.
    void expect_plans_valid_on_original(const std::vector<Run>& runs, const std::string& form,
                                        const std::function<std::string(const std::string&)>& rename) {
        for (const auto& r : runs) {
            if (r.answer != Answer::Plan) continue;
            SCOPED_TRACE(form + r.setting + " printed:\n" + r.plan);
            Environment env;
            env.configuration.set_value("rational-precision", true);
            try {
                auto problem = original_problem(env);
                auto plan = read_plan(env, problem, rename(r.plan));
                std::string reason;
                EXPECT_TRUE(TTValidator(env, problem).check_validity(plan, &reason))
                    << "a plan of the " << form << "is no plan of the original: " << reason;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }

    // Whether the written form reads; a failure where it does not.
    static bool reads(const ProblemSource& written, const std::string& language) {
        try {
            Environment env;
            written(env);
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the written " << language << " does not read: " << e.what();
            return false;
        }
    }

    void check_written_anml() {
        std::string text;
        {
            Environment env;
            std::ostringstream out;
            out << original_problem(env);
            text = out.str();
        }
        SCOPED_TRACE("written as ANML:\n" + text);
        const ProblemSource written = [&text](Environment& env) { return parse_anml(env, text); };
        if (!reads(written, "ANML")) return;
        auto runs = run_settings(written, {"ftp", "smt", "zavudod"}, "written ANML, ");
        expect_same_answers(runs, "written ANML, ");
        check_refusal_causes(runs, written, "written ANML, ");
        const auto same = [](const std::string& s) { return s; };
        expect_witnesses_valid(written, "written ANML, ", same);
        expect_invalid_planted_invalid(written, "written ANML, ", same);
        expect_plans_valid_on_original(runs, "written ANML, ", same);
    }

    void check_written_pddl() {
        PddlTexts texts;
        {
            Environment env;
            auto problem = original_problem(env);
            try {
                PddlPrinter printer(problem, "pddldomain", "pddlproblem");
                std::ostringstream domain, problem_text;
                printer.print_domain(domain);
                printer.print_problem(problem_text);
                texts = {domain.str(), problem_text.str()};
            } catch (const std::exception& e) {
                pddl_status_ = std::string("refused: ") + e.what();
                // A refusal names what PDDL cannot state, which the problem
                // must hold; a problem every planner refuses is refused
                // with their message.
                const KnownRefusal* k = known_refusal(e.what(), Family::PddlWriter);
                if (!k)
                    ADD_FAILURE() << "the PDDL writer refuses for no known cause: " << e.what();
                else if (k->held && !(holdings_of(env, *problem).*(k->held)))
                    ADD_FAILURE() << "the PDDL writer refuses (" << e.what() << ") what the problem does not hold";
                return;
            }
        }
        pddl_status_ = "written";
        SCOPED_TRACE("written as PDDL:\n" + texts.domain + texts.problem);
        PddlFormChecker().check(texts);
        const ProblemSource written = [&texts](Environment& env) {
            return read_pddl_texts(env, texts.domain, texts.problem);
        };
        if (!reads(written, "PDDL")) return;
        // The writer cuts an action at its inner instants into clips that
        // run at once, which the simple planner never does.
        bool cut = false;
        for (const auto& [action, inner] : instants_.inner) cut = cut || inner;
        std::vector<std::string> names = {"ftp"};
        if (!cut) names.push_back("zavudod");
        auto runs = run_settings(written, names, "written PDDL, ");
        expect_same_answers(runs, "written PDDL, ");
        check_refusal_causes(runs, written, "written PDDL, ");
        if (generated_.pddl_names_steps_alike) {
            // The PDDL reader names an action a `action_a`.
            const auto to_pddl = [](const std::string& plan) {
                std::string renamed;
                std::istringstream lines(plan);
                for (std::string line; std::getline(lines, line);) {
                    const auto at = line.find(": ");
                    renamed += line.substr(0, at + 2) + "action_" + line.substr(at + 2) + "\n";
                }
                return renamed;
            };
            expect_witnesses_valid(written, "written PDDL, ", to_pddl);
            expect_invalid_planted_invalid(written, "written PDDL, ", to_pddl);
            // Its names read in any case.
            for (const bool upper : {true, false}) {
                const auto other = [&to_pddl, upper](const std::string& plan) { return in_case(to_pddl(plan), upper); };
                const std::string form = std::string("written PDDL, names in ") + (upper ? "upper" : "lower") + " case, ";
                expect_witnesses_valid(written, form, other);
                expect_invalid_planted_invalid(written, form, other);
            }
            expect_plans_valid_on_original(runs, "written PDDL, ", [](const std::string& plan) {
                std::string renamed;
                std::istringstream lines(plan);
                for (std::string line; std::getline(lines, line);) {
                    const auto at = line.find(": action_");
                    renamed += at == std::string::npos ? line + "\n"
                                                       : line.substr(0, at + 2) + line.substr(at + 9) + "\n";
                }
                return renamed;
            });
        }
    }

    GeneratedProblem generated_;
    double deadline_;
    bool stops_fail_;
    std::vector<Run> runs_;
    std::vector<Witness> witnesses_;
    Instants instants_;
    std::vector<std::string> validate_refusals_;
    // The planted plans `validate` gave a verdict on, and what it answered
    // for each: valid, invalid or refused.
    int validate_verdicts_ = 0;
    std::vector<std::string> planted_verdicts_;
    // The planted plans `validate` finds invalid on the original.
    std::vector<std::string> invalid_planted_;
    std::string pddl_status_ = "not tried";
    std::vector<std::string> stopped_;
    int failures_ = 0;
};

// What every test reads: the deadline, and whether the constructs pending
// fixes are on.
struct Knobs {
    double deadline = 0;
    Constructs constructs;
};

Knobs read_knobs() {
    Knobs knobs;
    if (const std::string deadline = knob("RUVEL_GENERATED_DEADLINE"); !deadline.empty())
        knobs.deadline = parse_deadline(deadline);
    const bool pending = parse_pending(knob("RUVEL_GENERATED_PENDING"));
    if (pending && constructs_pending_fixes().empty())
        std::cout << "[generated] RUVEL_GENERATED_PENDING=1 turns nothing on: no construct is pending a fix"
                  << std::endl;
    knobs.constructs = pending ? all_constructs() : constructs_without_pending_fixes();
    return knobs;
}

// Ends the test program, naming what ran, when it has not finished within
// its limit: a check that hangs fails instead.
class Watchdog {
public:
    Watchdog(double seconds, std::string what) : what_(std::move(what)) {
        if (seconds <= 0) return;
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return done_; })) return;
            std::cerr << "[generated] " << what_ << " has not finished within " << seconds << " s: stopped" << std::endl;
            std::abort();
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// A fixed seed runs with a deadline (RUVEL_GENERATED_DEADLINE, or
// kFixedSeedDeadline) that fails it where a planner is stopped, and a limit
// on the whole seed; other seeds stop a planner only where a deadline is
// given, and report it.
// Returns whether the problem was written as PDDL.
bool check_problem(const GeneratedProblem& problem, const Knobs& knobs, bool fixed) {
    const double deadline = fixed && knobs.deadline == 0 ? kFixedSeedDeadline : knobs.deadline;
    const double limit = fixed ? std::max(kFixedSeedLimit, 10 * deadline) : 60 * deadline;
    Watchdog watchdog(limit, (problem.family.empty() ? "" : problem.family + " ") + "seed " + std::to_string(problem.seed));
    GeneratedCheck check(problem, deadline, fixed);
    check.run();
    if (!fixed) std::cout << "[generated] " << check.summary() << std::endl;
    return check.written_as_pddl();
}

class GeneratedAgreement : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GeneratedAgreement, EverySettingAndWrittenFormAgree) {
    Knobs knobs;
    try {
        knobs = read_knobs();
    } catch (const KnobError& e) {
        FAIL() << e.what();
    }
    check_problem(generate_problem(GetParam(), knobs.constructs), knobs, true);
}

class GeneratedModuleAgreement : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GeneratedModuleAgreement, EverySettingAndWrittenFormAgree) {
    Knobs knobs;
    try {
        knobs = read_knobs();
    } catch (const KnobError& e) {
        FAIL() << e.what();
    }
    check_problem(generate_module_problem(GetParam()), knobs, true);
}

class GeneratedPddlAgreement : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(GeneratedPddlAgreement, EverySettingAndWrittenFormAgree) {
    Knobs knobs;
    try {
        knobs = read_knobs();
    } catch (const KnobError& e) {
        FAIL() << e.what();
    }
    check_problem(generate_pddl_problem(GetParam()), knobs, true);
}

// Seeds whose problems cover most constructs between them (members, timed
// statements before, at, just after 0 and close together, times through
// constants, timed statements and start values named through constants and
// fluent arguments, constant entries through constant objects, set goals,
// metrics, goals at times, bounded and uncertain durations, quotients,
// blocks, contains conditions, a problem with no plan) and that every planner
// answers within seconds. Between them they fail on faults planted in the
// library: a constant that reads a constant read as 0 (2, 8, 21, 23),
// quotients the PDDL writer leaves unfolded (34), goals at a time refused by
// the forward planner (8, 10, 21, 23), a timed statement matched by the
// fluent it names as written, not through its constant (5), validate letting
// interfering happenings closer than "plan-epsilon" pass (2, 5, 21, 34),
// iterated width stopping at width 1 (34) or 2 (29), SMT -O answering "no
// plan" where the plain run plans (23), a start value's target read as
// written, not through its fluent argument (21), the ANML writer printing
// <= as < (21, 69) or an uncertain duration as its longest (21), the PDDL
// writer printing >= as > (124), a forall condition leaving out its last
// object (5, 69), SMT -O ranking plans by their latest start (12), the SMT
// planner stopping a horizon short (5, 21, 23, 34), validate skipping
// duration bounds (2, 23, 69), the double start value check left out (89),
// and the set compiler reading a union as its right side (2, 5, 21, 69,
// planners stopped at the deadline); a quotient by 0 whose dividend reads a
// fluent kept instead of leaving its step out (7), what a statement reads
// inside a fluent's arguments left out (6, 7), the forward planner losing
// the references a fluent argument names (29), a strict lower duration
// bound read as non-strict (20), the simple planners reading `[end - k]` as
// `[start + k]` (25), and the PDDL writer refusing every name (6, 12).
INSTANTIATE_TEST_SUITE_P(FixedSeeds, GeneratedAgreement,
                         ::testing::Values(2, 5, 6, 7, 8, 10, 12, 20, 21, 23, 25, 29, 34, 69, 89, 124));

// They fail on an uncertain lower bound read from a parameter as its
// greatest value (5) and on the rounds of smt -O -o asking for a smaller
// value of a maximize metric (2).
INSTANTIATE_TEST_SUITE_P(FixedSeeds, GeneratedModuleAgreement, ::testing::Values(2, 5, 11, 13));

// It fails where a plan's object names are looked up in the case written.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, GeneratedPddlAgreement, ::testing::Values(1));

// RUVEL_GENERATED_SEEDS=first:count runs `count` seeds from `first`.
TEST(GeneratedAgreementSeeds, SeedsFromTheEnvironment) {
    const std::string given = knob("RUVEL_GENERATED_SEEDS");
    if (given.empty()) GTEST_SKIP() << "RUVEL_GENERATED_SEEDS=first:count is not set";
    SeedRange seeds;
    Knobs knobs;
    try {
        seeds = parse_seeds(given);
        knobs = read_knobs();
    } catch (const KnobError& e) {
        FAIL() << e.what();
    }
    // Each seed gives a problem of each generator: the chain, the modules
    // and PDDL.
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < seeds.count; ++i) {
        written += check_problem(generate_problem(seeds.first + i, knobs.constructs), knobs, false) ? 1 : 0;
        written += check_problem(generate_module_problem(seeds.first + i), knobs, false) ? 1 : 0;
        written += check_problem(generate_pddl_problem(seeds.first + i), knobs, false) ? 1 : 0;
    }
    std::cout << "[generated] " << written << " of " << 3 * seeds.count << " problems written as PDDL" << std::endl;
    // Many problems are written; a writer that refuses every one fails here
    // even where each refusal names something the problem holds.
    if (seeds.count >= 10 && written == 0)
        ADD_FAILURE() << "the PDDL writer wrote none of the " << 3 * seeds.count << " problems";
}

// RUVEL_GENERATED_FILE=path checks the ANML problem in the file as a
// generated one, without planted plans (RUVEL_GENERATED_HORIZON sets the SMT
// planner's bound, 10 by default): for narrowing down what a seed found.
TEST(GeneratedAgreementSeeds, ProblemFromAFile) {
    const std::string path = knob("RUVEL_GENERATED_FILE");
    if (path.empty()) GTEST_SKIP() << "RUVEL_GENERATED_FILE is not set";
    GeneratedProblem problem;
    problem.file = path;
    problem.pddl_names_steps_alike = false;
    Knobs knobs;
    try {
        problem.anml = read_problem_file(path);
        if (const std::string horizon = knob("RUVEL_GENERATED_HORIZON"); !horizon.empty())
            problem.horizon = parse_horizon(horizon);
        knobs = read_knobs();
    } catch (const KnobError& e) {
        FAIL() << e.what();
    }
    GeneratedCheck check(problem, knobs.deadline);
    check.run();
    std::cout << "[generated] " << check.summary() << std::endl;
}

}  // namespace
}  // namespace ruvel::testing::generated
