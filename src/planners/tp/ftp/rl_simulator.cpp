// The simulator's construction: the indexes every other operation reads.
#include "planners/tp/ftp/rl_simulator.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "compilers/temporally_aware_relaxer.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "heuristics/classical_action.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "planners/tp/rl_heuristic.h"
#include "planners/tp/temporal_heuristics.h"

namespace ruvel::tp::ftp {

namespace {

// The goal and constant indexes use this text as their key, so a name passed to their lookups must
// match the printed form exactly.
std::string printed(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

// The (lower, upper) range the state vector scales a value of `type` by;
// false when the type has none: a numeric type without both bounds, or a
// type that is neither Boolean, numeric nor a user type.
bool type_range(const std::shared_ptr<model::TypeBase>& type, std::size_t instances, std::pair<float, float>& range) {
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN:
            range = {0.0f, 1.0f};
            return true;
        case model::TypeBase::INTEGER: {
            const auto& t = static_cast<const model::IntegerTypeBase&>(*type);
            // Both bounds are needed because scaling divides by their distance; on false the
            // caller's range stays as it was.
            if (!t.has_lower_bound() || !t.has_upper_bound()) return false;
            range = {static_cast<float>(t.lower_bound()), static_cast<float>(t.upper_bound())};
            return true;
        }
        case model::TypeBase::RATIONAL: {
            const auto& t = static_cast<const model::RationalTypeBase&>(*type);
            if (!t.has_lower_bound() || !t.has_upper_bound()) return false;
            range = {static_cast<float>(t.lower_bound()), static_cast<float>(t.upper_bound())};
            return true;
        }
        // Instances of all types share one numbering from 0, so the upper end is the total count
        // and not that of this type. With 4 instances, the last has number 3 and scales to 0.75.
        case model::TypeBase::USER_DEFINED:
            range = {0.0f, static_cast<float>(instances)};
            return true;
        default:
            return false;
    }
}

}  // namespace

// Hashes the address held by the key's first member, not the object behind it, so equal objects at
// different addresses count as different keys. The arithmetic is unsigned and may wrap.
std::size_t StepKeyHash::operator()(const StepKey& key) const noexcept {
    const auto p = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.first.get()));
    return static_cast<std::size_t>(p ^ (key.second + 0x9e3779b9 + (p << 6) + (p >> 2)));
}

float scaled(float x, float lower, float upper) {
    // Equal bounds would divide by zero. Otherwise 5 in the range 0 to 20 gives 0.25; nothing is
    // clamped, so a value outside its bounds lands outside [0, 1].
    if (upper == lower) return 0.0f;
    return (x - lower) / (upper - lower);
}

RLSimulator::RLSimulator(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                         std::size_t max_plan_size, bool use_fluents, bool use_actions, bool use_is_applicable,
                         bool use_was_applied, bool use_will_be_applicable, bool use_constants, bool use_goals,
                         bool use_tn, bool use_heuristic, bool use_makespan, std::size_t cache_size)
    : FtpPlanner(env, problem, nullptr),
      given_problem_(problem),
      max_plan_size_(max_plan_size),
      use_fluents_(use_fluents),
      use_actions_(use_actions),
      use_is_applicable_(use_is_applicable),
      use_was_applied_(use_was_applied),
      use_will_be_applicable_(use_will_be_applicable),
      use_constants_(use_constants),
      use_goals_(use_goals),
      use_tn_(use_tn),
      use_heuristic_(use_heuristic),
      use_makespan_(use_makespan),
      step_cache_(cache_size) {
    model::ExpressionFactory& f = env_.expression_factory;
    // The parameter named problem hides the member, so this-> is needed to reach the planner's own
    // problem. The order of this loop fixes each action's position in the vector's sections.
    for (const auto& [name, action] : this->problem->actions) {
        action_positions_.emplace(action.get(), action_list_.size());
        action_list_.push_back(action);
    }
    // One counter runs over the whole map, in line with the range type_range gives user types. The
    // numbers are stored as constant nodes so that they can stand in for the instances in
    // expressions.
    std::size_t number = 0;
    for (const auto& [name, inst] : this->problem->instance_map) {
        instance_numbers_.emplace(f.make_instance_reference(inst), f.make_rational_constant(rational(number++)));
    }
    for (Node* x : this->problem->expressions) {
        if (!f.is_temporal_expression(x)) continue;
        Node* interval = x->child(0);
        // Only equalities required at the single point of the plan's end are collected; a goal of
        // another form or over an interval does not reach the goal vector.
        if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0)) && f.is_equals(x->child(1))) {
            goal_conjuncts_.push_back(x->child(1));
        }
    }
    // The order matters: the slots need action_list_, the goal vector looks up the fluent ranges,
    // and the goal and constant vectors turn instances into numbers through instance_numbers_,
    // filled above.
    build_network_slots();
    build_fluent_ranges();
    if (use_will_be_applicable_) build_reachability_heuristic();
    if (use_goals_) build_goal_vector();
    if (use_constants_) build_constant_vector();
}

RLSimulator::~RLSimulator() = default;

void RLSimulator::build_network_slots() {
    model::ExpressionFactory& f = env_.expression_factory;
    // Each action owns a run of consecutive slots, stored as first slot and length. Actions with 4
    // and 3 slots get (0, 4) and (4, 3), for a total of 7.
    std::size_t counter = 0;
    for (const ActionPtr& action : action_list_) {
        model::CheckContainsWalker has_duration(env_, model::ExpressionKind::Duration);
        // Sets keyed by the interval node, so several effects or conditions over one interval
        // count once.
        std::unordered_set<Node*> effects;
        std::unordered_set<Node*> conditions;
        std::vector<Node*> bodies;
        for (Node* x : action->expressions) {
            // Expressions outside the temporal form, or whose body mentions the duration, stand
            // for no event and get no slot.
            if (!f.is_temporal_expression(x) || has_duration(x->child(1))) continue;
            if (f.is_assign(x->child(1))) {
                effects.insert(x->child(0));
            } else {
                conditions.insert(x->child(0));
                bodies.push_back(x->child(1));
            }
        }
        // Joins the bodies of all conditions kept above, without regard to when each has to hold.
        action_conditions_.emplace(action.get(), f.make_and(bodies));
        // One slot per event: the start, each effect instant, each condition
        // instant (a condition at the start is part of the start event) and
        // the opening and closing of each condition over an interval.
        std::size_t slots = 1 + effects.size();
        // An action with effects at its start and its end, a condition at the start and one over
        // an interval needs 1 + 2 + 0 + 2 = 5 slots.
        for (Node* interval : conditions) {
            if (!f.is_point_interval(interval)) {
                slots += 2;
            } else if (!f.is_start_anchor(interval->child(0))) {
                slots += 1;
            }
        }
        tn_slots_.emplace(action.get(), std::make_pair(counter, slots));
        counter += slots;
    }
    tn_slot_count_ = counter;
}

void RLSimulator::build_fluent_ranges() {
    model::ExpressionFactory& f = env_.expression_factory;
    const std::size_t instances = problem->instance_map.size();
    for (const auto& [reference, position] : fluent_index) {
        auto fluent = f.get_fluent_from_reference(reference);
        Range range;
        // Ranges are stored by position in the state. When neither fluents nor goals are part of
        // the vector, a fluent without a range is passed over, so a lookup has to allow for a
        // missing entry in that case.
        if (type_range(fluent->type(), instances, range)) {
            fluent_ranges_.emplace(position, range);
        } else if (use_fluents_ || use_goals_) {
            // Without a range the value has no place in [0, 1]: refused here
            // rather than giving every state a meaningless entry.
            throw InvalidParameterError("The state vector cannot scale the fluent ")
                << printed(reference) << ": its type " << fluent->type()->reference_name()
                << " needs a lower and an upper bound";
        }
    }
}

void RLSimulator::build_reachability_heuristic() {
    model::ExpressionFactory& f = env_.expression_factory;
    model::TemporallyAwareRelaxer relaxer(problem);
    auto relaxed = relaxer.get_result_problem();
    std::vector<Node*> goals;
    for (Node* x : relaxed->expressions) {
        // Expressions that give a value are not goals; of the rest, the temporal ones contribute
        // their body, and the interval is dropped.
        if (gives_a_value(f, x)) continue;
        if (f.is_temporal_expression(x)) goals.push_back(x->child(1));
    }
    const StageMap& stages = relaxer.get_new_fluent();
    // In the order of the action names, as the planner's goals.
    for (const auto& [_, action] : problem->actions) {
        auto stage = stages.find(action);
        if (stage == stages.end()) continue;
        // The reference numbered 1 has to be true in the goal and the others false: references 1,
        // 2 and 3 give r1, not r2 and not r3.
        for (const auto& [k, reference] : stage->second) goals.push_back(k == 1 ? reference : f.make_not(reference));
    }
    std::vector<ClassicalAction> classical;
    classical.reserve(relaxed->actions.size());
    for (const auto& [name, action] : relaxed->actions) classical.emplace_back(relaxed, action);
    // The goals and actions come from the relaxed problem, while the fluent positions are those of
    // this planner's states.
    reachability_ = std::make_shared<tp::HMax>(env_, stages, fluent_index, goals, classical);
}

void RLSimulator::build_goal_vector() {
    // -1 marks a fluent that no collected goal fixes. A value within its bounds scales into [0,
    // 1], so the two cannot be confused.
    goal_vector_.assign(fluent_index.size(), -1.0f);
    // All fluents get a name entry, not only those with a goal, so a lookup can lead to a position
    // that holds -1.
    for (const auto& [reference, position] : fluent_index) goal_index_.emplace(printed(reference), position);
    for (Node* conjunct : goal_conjuncts_) {
        // The fluent may stand on either side of the equality; a conjunct
        // over no indexed fluent leaves the vector as it is.
        Node* target = conjunct->child(0);
        Node* value = conjunct->child(1);
        auto it = fluent_index.find(target);
        if (it == fluent_index.end()) {
            // For the goal 5 == x, the constant is not found but x is, and the swap leaves x as
            // target and 5 as value. If neither side is found, the swap has no effect because the
            // conjunct is skipped.
            it = fluent_index.find(value);
            std::swap(target, value);
        }
        if (it == fluent_index.end()) continue;
        const Range& range = fluent_ranges_.at(it->second);
        // The range must exist: build_fluent_ranges has thrown by now if goals are in use and a
        // fluent lacks one. Should two conjuncts name the same fluent, the later one stands.
        goal_vector_[it->second] = scaled(number(value), range.first, range.second);
    }
}

void RLSimulator::build_constant_vector() {
    model::ExpressionFactory& f = env_.expression_factory;
    const auto& instances = problem->instance_map;
    for (const auto& [name, constant] : problem->constants) {
        Range range{0.0f, 0.0f};
        if (!type_range(constant->type(), instances.size(), range)) {
            const auto kind = constant->type()->kind();
            if (kind == model::TypeBase::INTEGER || kind == model::TypeBase::RATIONAL) {
                throw InvalidParameterError("The state vector cannot scale the constant ")
                    << name << ": its type " << constant->type()->reference_name()
                    << " needs a lower and an upper bound";
            }
            // Equal bounds make scaled return 0 for types that have no range and are not numeric;
            // the value itself still has to be one that number accepts.
            range = {0.0f, 0.0f};
        }
        std::vector<std::shared_ptr<model::TypeBase>> types;
        std::vector<std::size_t> sizes;
        // Starting at 1 gives a constant without parameters exactly one entry, with an empty
        // argument list.
        std::size_t count = 1;
        for (const auto& parameter : constant->parameters()) {
            auto type = parameter->type();
            if (!type->is_finite_domain()) {
                throw InternalError("The constant ") << name << " has a parameter of the infinite type "
                                                     << type->reference_name();
            }
            const std::uint64_t size = model::domain_size(instances, type);
            // Tests for overflow before multiplying, as the product itself would wrap unnoticed.
            // An empty domain must skip the division; it makes the count 0, so the constant adds
            // no entries.
            if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) {
                throw InvalidParameterError("The constant ") << name << " has too many ground references";
            }
            count *= static_cast<std::size_t>(size);
            types.push_back(type);
            sizes.push_back(static_cast<std::size_t>(size));
        }
        auto value_table = constant->value();
        for (std::size_t i = 0; i < count; ++i) {
            // Mixed radix, the first parameter least significant.
            std::vector<Node*> arguments;
            std::size_t rest = i;
            for (std::size_t j = 0; j < types.size(); ++j) {
                // With domain sizes 2 and 3, i = 5 picks item 5 % 2 = 1 for the first parameter,
                // leaves 2, and picks item 2 % 3 = 2 for the second.
                arguments.push_back(model::domain_item(env_, instances, types[j], rest % sizes[j]));
                rest /= sizes[j];
            }
            Node* reference = f.make_constant_reference(constant, arguments);
            // A missing table and a missing entry both end as null, so a constant has to have a
            // value for each of its ground references.
            Node* value = value_table ? value_table->assignment(arguments) : nullptr;
            if (value == nullptr) {
                throw InternalError("Found uninitialized constant in the model: ") << printed(reference);
            }
            // The index is read before the push, so it is the position the new value takes.
            constant_index_.emplace(printed(reference), constant_vector_.size());
            constant_vector_.push_back(scaled(number(value), range.first, range.second));
        }
    }
}

// Turns a constant node into the number the vector holds: true is 1, false is 0, and an instance
// is its number from the constructor. Null and other expressions, a fluent reference among them,
// end in the exception. Large integers are rounded to the nearest float.
float RLSimulator::number(Node* value) const {
    const model::ExpressionFactory& f = env_.expression_factory;
    if (value != nullptr) {
        if (f.is_boolean_constant(value)) return f.get_boolean_constant(value) ? 1.0f : 0.0f;
        if (f.is_integer_constant(value)) return static_cast<float>(f.get_integer_constant(value));
        if (f.is_rational_constant(value)) return static_cast<float>(f.get_rational_constant(value));
        if (f.is_instance_reference(value)) {
            return static_cast<float>(f.get_rational_constant(instance(value)));
        }
    }
    throw InternalError("Found a value that is not a constant: ") << (value ? printed(value) : std::string("none"));
}

// Covers only the instances the problem had at construction, and throws for others rather than
// inventing a number.
Node* RLSimulator::instance(Node* reference) const {
    auto it = instance_numbers_.find(reference);
    if (it == instance_numbers_.end()) {
        throw InternalError("Found an instance '") << printed(reference) << "' that has not been translated";
    }
    return it->second;
}

void RLSimulator::initialize_heuristic() {
    // The base class sets up its heuristics first, so that a learned one pushed afterwards comes
    // behind them.
    TpPlanner::initialize_heuristic();
    const std::string& model = env_.configuration.get_string_value("rlftp-model");
    const auto& names = env_.configuration.get_vector_string_value("ftp-heuristic");
    auto asked = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // At most one learned heuristic, last in the list; "rlvalue" wins.
    if (model.empty()) return;
    // A configured model alone adds nothing; one of the two names must be asked for as well. The
    // last argument tells the heuristic which of them it was.
    if (asked("rlvalue")) {
        heuristics.push_back(std::make_shared<RLHeuristic>(env_, *this, model, true));
    } else if (asked("rldistance")) {
        heuristics.push_back(std::make_shared<RLHeuristic>(env_, *this, model, false));
    }
}

// Each section reports length 0 when its switch is off, even if the data behind it was built, so
// the sizes can be summed without further tests.
std::size_t RLSimulator::fluents_number() const { return use_fluents_ ? fluent_index.size() : 0; }
// The extra entry is for "no known action", the position action_position returns for an action
// outside the list.
std::size_t RLSimulator::actions_number() const { return use_actions_ ? action_list_.size() + 1 : 0; }
std::size_t RLSimulator::is_applicable_number() const { return use_is_applicable_ ? action_list_.size() : 0; }
std::size_t RLSimulator::was_applied_number() const { return use_was_applied_ ? action_list_.size() : 0; }
std::size_t RLSimulator::will_be_applicable_number() const {
    return use_will_be_applicable_ ? action_list_.size() : 0;
}
std::size_t RLSimulator::constants_number() const { return use_constants_ ? constant_vector_.size() : 0; }
std::size_t RLSimulator::goals_number() const { return use_goals_ ? goal_vector_.size() : 0; }
std::size_t RLSimulator::tn_vec_size() const { return use_tn_ ? tn_slot_count_ : 0; }

// The sum must match what is written into a state vector, so a new section has to be added here
// too. With 10 fluents and 3 actions, and only fluents, actions, applicability and the heuristic
// in use, the size is 10 + 4 + 3 + 1 = 18.
std::size_t RLSimulator::get_state_size() const {
    return fluents_number() + actions_number() + is_applicable_number() + was_applied_number() +
           will_be_applicable_number() + constants_number() + goals_number() + tn_vec_size() +
           (use_heuristic_ ? 1 : 0) + (use_makespan_ ? 1 : 0);
}

// The index is filled only when goals are in use; without them every name throws.
std::size_t RLSimulator::get_goal_index(const std::string& name) const {
    auto it = goal_index_.find(name);
    if (it == goal_index_.end()) throw InternalError("Found an unknown fluent: ") << name;
    return it->second;
}

// Expects a ground reference in printed form, arguments included, and finds one only when
// constants are in use.
std::size_t RLSimulator::get_constant_index(const std::string& name) const {
    auto it = constant_index_.find(name);
    if (it == constant_index_.end()) throw InternalError("Found an unknown constant: ") << name;
    return it->second;
}

// An unknown action, null included, gets the position one past the last: 3 when there are 3
// actions. That fits the actions section, which has one entry more, but lies outside the
// applicability sections.
std::size_t RLSimulator::action_position(const model::ActionImpl* a) const {
    auto it = action_positions_.find(a);
    return it == action_positions_.end() ? action_list_.size() : it->second;
}

}  // namespace ruvel::tp::ftp
