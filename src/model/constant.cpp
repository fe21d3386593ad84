/*
 * Implements a named constant whose values are kept per owner: an instance's name, or the empty
 * string for a value that belongs to no instance. Each value is a function value, a default node
 * plus a table from argument tuples to nodes. Equality, hashing and printing work on this state,
 * and the destructor takes a registered constant out of its factory.
 */
#include "model/constant.h"

#include <ostream>

#include "core/expression_printer.h"
#include "core/lock_or_throw.h"
#include "model/builtin_types.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"

namespace ruvel::model {

ConstantImpl::ConstantImpl(ModelFactory& f, const std::string& name, std::shared_ptr<TypeBase> type,
                           std::vector<std::string> path)
    : factory(f.get_shared_ptr()), name_(name), type_(type), path_(std::move(path)) {}

// The factory is held weakly, so it may be gone already and is then skipped. Removal happens in
// the destructor's body, while the name, path and parameters that ConstantHash reads still exist.
ConstantImpl::~ConstantImpl() {
    if (registered) {
        if (auto f = factory.lock()) f->remove_constant(this);
    }
}

std::shared_ptr<TypeBase> ConstantImpl::type() const {
    return lock_or_throw(type_);
}

void ConstantImpl::add_parameter(std::shared_ptr<ParameterImpl> parameter) {
    parameters_.add(std::move(parameter), "constant");
}

// Null means that the owner has no value; callers must test for it.
std::shared_ptr<FunctionValueImpl> ConstantImpl::value(const std::string& owner) const {
    auto it = values_.find(owner);
    return it == values_.end() ? nullptr : it->second;
}

// The key is the instance's name, not the object, so instances of the same name share one value.
std::shared_ptr<FunctionValueImpl> ConstantImpl::value(const std::shared_ptr<InstanceImpl>& instance) const {
    return value(instance->name());
}

void ConstantImpl::set_value(const std::string& owner, std::shared_ptr<FunctionValueImpl> value) {
    values_[owner] = std::move(value);
}

void ConstantImpl::set_value(const std::shared_ptr<InstanceImpl>& instance, std::shared_ptr<FunctionValueImpl> value) {
    set_value(instance->name(), std::move(value));
}

namespace {

// Same default node and the same table (every tuple of `a` maps to the same
// node in `b`). A missing value equals only a missing value.
bool same_function_value(const FunctionValueImpl* a, const FunctionValueImpl* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->default_value() != b->default_value()) return false;
    const auto& ta = a->assignments();
    const auto& tb = b->assignments();
    // With equal sizes, finding each tuple of one table in the other is enough; no second pass is
    // needed.
    if (ta.size() != tb.size()) return false;
    for (const auto& [args, v] : ta) {
        auto it = tb.find(args);
        if (it == tb.end() || it->second != v) return false;
    }
    return true;
}

}  // namespace

bool ConstantImpl::operator==(const ConstantImpl& other) const {
    if (name_ != other.name_ || path_ != other.path_) return false;
    if (!detail::same_parameters(parameters_.items(), other.parameters_.items())) return false;
    if (values_.size() != other.values_.size()) return false;
    // The tables are walked in step, which relies on equal tables listing their owners in the same
    // order. The size check above keeps the second iterator within range.
    for (auto a = values_.begin(), b = other.values_.begin(); a != values_.end(); ++a, ++b) {
        if (a->first != b->first) return false;
        if (!same_function_value(a->second.get(), b->second.get())) return false;
    }
    return detail::same_weak_type(type_, other.type_);
}

// Values and type are left out, so constants differing only there hash alike and are told apart by
// operator==. Setting a value therefore keeps the hash, while adding a parameter can change it.
std::size_t ConstantHash::operator()(const ConstantImpl* c) const noexcept {
    return detail::symbol_hash(c->name(), c->path(), c->parameters());
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ConstantImpl>& constant) {
    detail::print_signature(out, constant->name(), constant->parameters());
    return out;
}

void print_constant_values(std::ostream& out, const ConstantImpl& constant) {
    for (const auto& [owner, value] : constant.all_values()) {
        if (!value) continue;
        // Owner "r1" and constant "c" give "r1.c"; an empty owner gives plain "c".
        std::string prefix = owner.empty() ? constant.name() : owner + "." + constant.name();
        if (constant.arity() == 0) {
            // Only the default value can hold the value of a parameterless constant.
            if (Node* d = value->default_value()) {
                out << prefix << " := " << print_expression(d) << ";" << std::endl;
            }
            continue;
        }
        for (const auto& [args, v] : value->assignments()) {
            out << prefix << "(";
            for (std::size_t i = 0; i < args.size(); ++i) {
                if (i > 0) out << ", ";
                out << print_expression(args[i]);
            }
            // A tuple shorter than the arity ends in a single star for all the remaining
            // arguments: with arity 3, the tuple (a) prints as "c(a, *)" and the empty tuple as
            // "c(*)".
            if (args.size() < constant.arity()) out << (args.empty() ? "*" : ", *");
            out << ") := " << print_expression(v) << ";" << std::endl;
        }
    }
}

}  // namespace ruvel::model
