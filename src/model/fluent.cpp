/*
 * Implements fluents so that they can be keys of a hashed container: equality compares the full
 * signature, while the hash covers just the names in it. Parameter names feed the hash, so
 * parameters have to be added before a fluent enters such a container. The factory and the value
 * type are held weakly, so a fluent keeps neither alive.
 */
#include "model/fluent.h"

#include <functional>
#include <ostream>

#include "core/errors.h"
#include "core/lock_or_throw.h"
#include "core/node.h"
#include "model/builtin_types.h"
#include "model/model_factory.h"

namespace ruvel::model {

namespace detail {

bool same_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& a,
                     const std::vector<std::shared_ptr<ParameterImpl>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Identity, not content: two separate parameter objects with the same name and type make
        // the lists differ.
        if (a[i].get() != b[i].get()) return false;
    }
    return true;
}

bool same_weak_type(const std::weak_ptr<TypeBase>& a, const std::weak_ptr<TypeBase>& b) {
    // Both gone: equal; one gone: not equal; else the same object.
    return a.lock().get() == b.lock().get();
}

std::size_t symbol_hash(const std::string& name, const std::vector<std::string>& path,
                        const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::hash<std::string> h;
    std::uint64_t seed = h(name);
    for (const auto& p : path) seed = hash_combine(seed, h(p));
    // Hashing names agrees with equality: equal fluents share their parameter objects and
    // therefore the names.
    for (const auto& p : parameters) seed = hash_combine(seed, h(p->name()));
    return seed;
}

void print_signature(std::ostream& out, const std::string& name,
                     const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    out << name;
    if (parameters.empty()) return;
    out << "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) out << ", ";
        // Two parameters print as, say, "at(Robot r, Place p)"; without parameters the name stands
        // alone, with no parentheses.
        out << parameters[i]->type()->reference_name() << " " << parameters[i]->name();
    }
    out << ")";
}

}  // namespace detail

FluentImpl::FluentImpl(ModelFactory& f, const std::string& name, std::shared_ptr<TypeBase> type,
                       std::vector<std::string> path, bool closed_world)
    : factory(f.get_shared_ptr()), name_(name), type_(type), path_(std::move(path)), closed_world_(closed_world) {}

FluentImpl::~FluentImpl() {
    // A fluent that was never marked as registered leaves the factory alone. The lock fails when
    // the factory has gone first. Members still live in a destructor's body, so name, path and
    // parameters can still be read during the removal.
    if (registered) {
        if (auto f = factory.lock()) f->remove_fluent(this);
    }
}

std::shared_ptr<TypeBase> FluentImpl::type() const {
    return lock_or_throw(type_);
}

void FluentImpl::add_parameter(std::shared_ptr<ParameterImpl> parameter) {
    parameters_.add(std::move(parameter), "fluent");
}

bool FluentImpl::operator==(const FluentImpl& other) const {
    return name_ == other.name_ && path_ == other.path_ && closed_world_ == other.closed_world_ &&
           detail::same_parameters(parameters_.items(), other.parameters_.items()) &&
           detail::same_weak_type(type_, other.type_);
}

// Fluents that differ just in value type or closed world share a hash and are told apart by
// FluentEquality.
std::size_t FluentHash::operator()(const FluentImpl* f) const noexcept {
    return detail::symbol_hash(f->name(), f->path(), f->parameters());
}

std::ostream& operator<<(std::ostream& out, const std::shared_ptr<FluentImpl>& fluent) {
    detail::print_signature(out, fluent->name(), fluent->parameters());
    return out;
}

}  // namespace ruvel::model
