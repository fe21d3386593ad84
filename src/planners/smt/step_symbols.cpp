// The step symbols of the SMT planner: names, sorts and range formulas of
// the values a plan of bounded length speaks about. Each symbol is made on
// its first request and kept, so every horizon gets the same nodes; a range
// formula is recorded once, when its symbol is made.
#include <sstream>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/log.h"
#include "model/action.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "planners/smt/smt_planner.h"

namespace ruvel::smt {

namespace {

std::string step_name(const std::string& prefix, const std::string& name, std::size_t i) {
    return prefix + name + "_" + std::to_string(i);
}

// The name followed by "_" and the text of each argument.
std::string with_arguments(const std::string& name, const std::vector<Node*>& arguments) {
    std::ostringstream out;
    out << name;
    for (Node* a : arguments) out << "_" << print_expression(a);
    return out.str();
}

}  // namespace

Node* SmtPlanner::new_symbol(const std::string& name, SmtType* type) {
    // Names are read from the problem's names, which may run together (the
    // fluent p_o1 and p on o1 both give fluent_p_o1_0): a name already taken
    // gets the first free "#k" after it, so that two symbols never merge.
    std::string unique = name;
    for (std::size_t k = 1; smt_.has_variable(unique); ++k) unique = name + "#" + std::to_string(k);
    return smt_.make_variable(unique, type);
}

Node* SmtPlanner::t(std::size_t i) {
    auto& node = times_[i];
    if (node == nullptr) {
        node = i == 0 ? smt_.make_rational_constant(0) : new_symbol("t_" + std::to_string(i), smt_.real_type());
    }
    return node;
}

Node* SmtPlanner::action(const ActionPtr& a, std::size_t i) {
    auto found = actions_.find({a, i});
    if (found != actions_.end()) return found->second;
    Node* node = new_symbol(step_name("action_", a->name(), i), smt_.boolean_type());
    actions_.emplace(std::make_tuple(a, i), node);
    // A step is taken only with values its statements and its cost have a
    // value for.
    if (Node* values = values_with_a_value(a, i)) type_constraints_.push_back(smt_.make_imply(node, values));
    return node;
}

Node* SmtPlanner::fixed_duration(const ActionPtr& a) {
    auto fixed = fixed_durations_.find(a);
    if (fixed != fixed_durations_.end()) return fixed->second;
    // The first statement that assigns or equates the duration decides.
    auto& ef = env_.expression_factory;
    Node* value = nullptr;
    for (Node* e : a->expressions) {
        if ((ef.is_assign(e) || ef.is_equals(e)) && ef.is_duration_anchor(e->child(0))) {
            Node* simplified = model::ExpressionSimplifier(env_)(e->child(1));
            if (ef.is_rational_constant(simplified)) {
                value = smt_.make_rational_constant(ef.get_rational_constant(simplified));
            } else if (ef.is_integer_constant(simplified)) {
                value = smt_.make_rational_constant(rational(ef.get_integer_constant(simplified)));
            }
            break;
        }
    }
    fixed_durations_.emplace(a, value);
    return value;
}

Node* SmtPlanner::dur(const ActionPtr& a, std::size_t i) {
    auto& node = durations_[{a, i}];
    if (node != nullptr) return node;
    Node* fixed = fixed_duration(a);
    node = fixed != nullptr ? fixed : new_symbol(step_name("dur_", a->name(), i), smt_.real_type());
    return node;
}

Node* SmtPlanner::parameter(const std::shared_ptr<model::ParameterImpl>& p, std::size_t i) {
    auto owner = std::dynamic_pointer_cast<model::ActionImpl>(p->owner().lock());
    if (!owner) throw InternalError("Found a parameter that belongs to no action: ") << p->name();
    auto& node = parameters_[{owner, p, i}];
    if (node == nullptr) {
        auto type = p->type();
        node = new_symbol(step_name("param_" + owner->name() + "_", p->name(), i), smt_type(type));
        if (Node* range = smt_type_constraints(node, type)) type_constraints_.push_back(range);
    }
    return node;
}

Node* SmtPlanner::fluent(const FluentPtr& f, std::size_t i) {
    auto& node = fluents_[{f, i}];
    if (node == nullptr) {
        auto type = f->type();
        node = new_symbol(step_name("fluent_", f->name(), i), smt_type(type));
        if (Node* range = smt_type_constraints(node, type)) type_constraints_.push_back(range);
    }
    return node;
}

Node* SmtPlanner::has_value(const FluentPtr& f, const std::vector<Node*>& tuple, std::size_t i) {
    // Nothing gives a value to a fluent that no effect writes.
    if (i == 0 || effects_.count(f) == 0) return smt_.make_boolean_constant(false);
    auto& node = has_values_[{f, tuple, i}];
    if (node == nullptr) node = new_symbol(with_arguments("has_value_" + f->name(), tuple) + "_" + std::to_string(i),
                                           smt_.boolean_type());
    return node;
}

Node* SmtPlanner::fluent_function(const FluentPtr& f, const std::vector<Node*>& arguments, std::size_t i) {
    auto& node = fluent_functions_[{f, arguments, i}];
    if (node == nullptr) {
        auto type = f->type();
        std::string name = with_arguments("fluent_" + f->name(), arguments) + "_" + std::to_string(i);
        node = new_symbol(name, smt_type(type));
        RUVEL_LOG(DEBUG) << "Created: " << name;
        if (Node* range = smt_type_constraints(node, type)) type_constraints_.push_back(range);
    }
    return node;
}

Node* SmtPlanner::mod_fluent(const FluentPtr& f) {
    auto& node = mod_fluents_[f];
    if (node == nullptr) {
        std::string name = "mod_fluent_" + f->name();
        node = new_symbol(name, smt_.boolean_type());
        RUVEL_LOG(DEBUG) << "Created: " << name;
    }
    return node;
}

Node* SmtPlanner::mod_fluent_function(const FluentPtr& f, const std::vector<Node*>& arguments) {
    auto& node = mod_fluent_functions_[{f, arguments}];
    if (node == nullptr) {
        std::string name = with_arguments("mod_fluent_" + f->name(), arguments);
        node = new_symbol(name, smt_.boolean_type());
        RUVEL_LOG(DEBUG) << "Created: " << name;
    }
    return node;
}

Node* SmtPlanner::instance(const std::shared_ptr<model::InstanceImpl>& o) const {
    auto it = instances_.find(o);
    if (it == instances_.end()) {
        throw InternalError("Found an instance '") << o->name() << "' that has not been translated";
    }
    return it->second;
}

SmtType* SmtPlanner::smt_type(const std::shared_ptr<model::TypeBase>& type) {
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN: return smt_.boolean_type();
        case model::TypeBase::INTEGER: return smt_.integer_type();
        case model::TypeBase::RATIONAL:
        case model::TypeBase::USER_DEFINED: return smt_.real_type();
        default: throw InternalError("Unsupported Type: ") << type;
    }
}

Node* SmtPlanner::smt_type_constraints(Node* v, const std::shared_ptr<model::TypeBase>& type) {
    // Bounds of a numeric type: v >= lower, v <= upper, both, or none.
    auto bounded = [&](bool has_lower, const rational& lower, bool has_upper, const rational& upper) -> Node* {
        Node* ge = has_lower ? smt_.make_ge(v, smt_.make_rational_constant(lower)) : nullptr;
        Node* le = has_upper ? smt_.make_le(v, smt_.make_rational_constant(upper)) : nullptr;
        if (ge != nullptr && le != nullptr) return smt_.make_and(ge, le);
        return ge != nullptr ? ge : le;
    };
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN: return nullptr;
        case model::TypeBase::RATIONAL: {
            auto r = std::static_pointer_cast<model::RationalTypeBase>(type);
            return bounded(r->has_lower_bound(), r->has_lower_bound() ? r->lower_bound() : rational(),
                           r->has_upper_bound(), r->has_upper_bound() ? r->upper_bound() : rational());
        }
        case model::TypeBase::INTEGER: {
            auto n = std::static_pointer_cast<model::IntegerTypeBase>(type);
            return bounded(n->has_lower_bound(), n->has_lower_bound() ? rational(n->lower_bound()) : rational(),
                           n->has_upper_bound(), n->has_upper_bound() ? rational(n->upper_bound()) : rational());
        }
        case model::TypeBase::USER_DEFINED: {
            // A type without instances has no value to range over: a fluent
            // of it is never given one, and an action with a parameter of it
            // never reaches the encoding. The empty disjunction would be
            // false and make every horizon unsatisfiable.
            const auto& instances = problem->instances(type);
            if (instances.empty()) return nullptr;
            std::vector<Node*> choices;
            for (const auto& [name, o] : instances) choices.push_back(smt_.make_equals(v, instance(o)));
            return smt_.make_or(choices);
        }
        default: throw InternalError("Unsupported Type: ") << type;
    }
}

}  // namespace ruvel::smt
