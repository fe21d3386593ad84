/*
 * Numbers the values of a finite type from 0 and turns an index back into an expression node. A
 * FiniteDomain gathers a user type's instances once, in its constructor, and serves later item
 * calls from that list, while domain_item and domain_size scan the instance table again on each
 * call for a user type. Both ways test instances with is_value_of in table order, so an index
 * names the same instance in either as long as the table is unchanged. for_each_value_tuple
 * combines several domains by splitting one counter into an index per type.
 */
#include "model/finite_domain.h"

#include <limits>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// The instances that are values of the user type, in name order. Whether a
// type derives from `type` is asked once per distinct instance type.
std::vector<std::shared_ptr<InstanceImpl>> values_of(const InstanceTable& instances,
                                                     const std::shared_ptr<TypeBase>& type) {
    std::vector<std::shared_ptr<InstanceImpl>> result;
    std::unordered_map<const TypeBase*, bool> answers;
    for (const auto& [_, instance] : instances) {
        std::shared_ptr<TypeBase> t = instance->type();
        // The emplace leaves an earlier answer in place, so the derivation test below runs just
        // for a type not met before.
        auto [it, added] = answers.emplace(t.get(), false);
        if (added) it->second = is_value_of(t, type);
        if (it->second) result.push_back(instance);
    }
    return result;
}

// upper - lower + 1, or 0 when the range is empty.
std::uint64_t integer_count(const TypeBase& type) {
    const auto& t = static_cast<const IntegerTypeBase&>(type);
    const ruvel::integer& lower = t.lower_bound();
    const ruvel::integer& upper = t.upper_bound();
    // Tested before the subtraction, since bounds 5 and 3 would give 3 - 5 + 1 = -1, which has no
    // unsigned form.
    if (lower > upper) return 0;
    ruvel::integer size = upper - lower + 1;
    // Compared while still a ruvel::integer, because the cast below would lose the high part.
    // Bounds 0 and 2^64 - 1 hold 2^64 values, one more than a 64-bit unsigned long can store.
    if (size > ruvel::integer(std::numeric_limits<unsigned long>::max())) {
        throw InvalidParameterError("The number of values of type ") << type.reference_name()
                                                                     << " does not fit 64 bits";
    }
    return static_cast<unsigned long>(size);
}

[[noreturn]] void undefined_domain() { throw InternalError("Found an undefined finite-domain type"); }

// The index-th value of a boolean, integer or rational type; the index is not
// bounded by the size.
Node* value_item(ExpressionFactory& ef, const TypeBase& type, std::uint64_t index) {
    switch (type.kind()) {
        case TypeBase::BOOLEAN:
            // Index 0 is true and any other index is false.
            return ef.make_boolean_constant(index == 0);
        case TypeBase::INTEGER: {
            const auto& t = static_cast<const IntegerTypeBase&>(type);
            // With a lower bound of 3, index 2 gives 5. The upper bound is not consulted.
            return ef.make_integer_constant(t.lower_bound() + ruvel::integer(static_cast<unsigned long>(index)));
        }
        case TypeBase::RATIONAL:
            // The index plays no part: the lower bound stands for the single value, which matches
            // the size of 1 reported for rational types.
            return ef.make_rational_constant(static_cast<const RationalTypeBase&>(type).lower_bound());
        default:
            undefined_domain();
    }
}

}  // namespace

bool is_value_of(const std::shared_ptr<TypeBase>& instance_type, const std::shared_ptr<TypeBase>& type) {
    if (instance_type.get() == type.get()) return true;
    const auto* user = dynamic_cast<const UserTypeImpl*>(instance_type.get());
    // Types are compared by object identity, so a type that is not a user type has no other type's
    // instances as values.
    return user != nullptr && user->is_derived_from(type, true);
}

FiniteDomain::FiniteDomain(Environment& env, const InstanceTable& instances, std::shared_ptr<TypeBase> type)
    : EnvObject(env), type_(std::move(type)) {
    switch (type_->kind()) {
        case TypeBase::BOOLEAN:
            size_ = 2;
            break;
        case TypeBase::INTEGER:
            size_ = integer_count(*type_);
            break;
        case TypeBase::RATIONAL:
            size_ = 1;
            break;
        case TypeBase::USER_DEFINED:
            // A snapshot: instances added to the table later are not seen by this domain. For the
            // other kinds members_ stays empty, as their values are computed from the index.
            members_ = values_of(instances, type_);
            size_ = members_.size();
            break;
        default:
            undefined_domain();
    }
}

Node* FiniteDomain::item(std::uint64_t index) const {
    if (type_->kind() != TypeBase::USER_DEFINED) return value_item(env_.expression_factory, *type_, index);
    if (index >= members_.size()) throw InternalError("Required element is out-of-bounds!");
    return env_.expression_factory.make_instance_reference(members_[index]);
}

std::optional<std::vector<std::shared_ptr<TypeBase>>> listable_types(
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::vector<std::shared_ptr<TypeBase>> types;
    for (const auto& p : parameters) {
        // One parameter that cannot be listed rejects the whole list. With no parameters the
        // result is an empty vector, not nullopt.
        if (!p->type()->is_finite_domain() || p->type()->is_set()) return std::nullopt;
        types.push_back(p->type());
    }
    return types;
}

bool for_each_value_tuple(Environment& env, const InstanceTable& instances, DomainCache& domains,
                          const std::vector<std::shared_ptr<TypeBase>>& types,
                          const std::function<void(const std::vector<Node*>&)>& visit) {
    std::vector<const FiniteDomain*> type_domains;
    std::uint64_t total = 1;
    for (const auto& t : types) {
        auto it = domains.find(t.get());
        // Parameters of one type share a domain. The key is a bare address, kept valid by the
        // shared pointer to the type that the stored domain holds.
        if (it == domains.end()) it = domains.emplace(t.get(), FiniteDomain(env, instances, t)).first;
        // The whole product is formed before the first visit, so a false return means that visit
        // was not called.
        if (__builtin_mul_overflow(total, it->second.size(), &total)) return false;
        // The pointer survives later insertions into the cache, because an unordered_map does not
        // move its elements when it rehashes.
        type_domains.push_back(&it->second);
    }
    std::vector<Node*> values(types.size());
    // A type without values makes the total 0, so the loop is skipped and the remainder below
    // never divides by zero. With no types the total stays 1 and visit gets one empty tuple.
    for (std::uint64_t i = 0; i < total; ++i) {
        std::uint64_t rest = i;
        for (std::size_t j = 0; j < types.size(); ++j) {
            const FiniteDomain& domain = *type_domains[j];
            // Peels off one index per type, the first type being the lowest digit. For sizes 2 and
            // 3, i = 4 gives 4 % 2 = 0 with rest 2, then 2 % 3 = 2, so the indexes are (0, 2).
            values[j] = domain.item(rest % domain.size());
            rest /= domain.size();
        }
        // The same vector is overwritten for the next tuple, so a visitor that keeps a tuple must
        // copy it.
        visit(values);
    }
    return true;
}

Node* domain_item(Environment& env, const InstanceTable& instances, const std::shared_ptr<TypeBase>& type,
                  std::size_t index) {
    auto& ef = env.expression_factory;
    if (type->kind() != TypeBase::USER_DEFINED) return value_item(ef, *type, index);
    // Stops at the wanted instance: no list of the others is made.
    std::size_t seen = 0;
    for (const auto& [_, instance] : instances) {
        if (!is_value_of(instance->type(), type)) continue;
        // The counter covers matching instances alone, so index 1 is the second match wherever it
        // stands in the table.
        if (seen == index) return ef.make_instance_reference(instance);
        ++seen;
    }
    throw InternalError("Required element is out-of-bounds!");
}

std::uint64_t domain_size(const InstanceTable& instances, const std::shared_ptr<TypeBase>& type) {
    switch (type->kind()) {
        case TypeBase::BOOLEAN:
            return 2;
        case TypeBase::INTEGER:
            return integer_count(*type);
        case TypeBase::RATIONAL:
            return 1;
        case TypeBase::USER_DEFINED:
            return values_of(instances, type).size();
        default:
            undefined_domain();
    }
}

std::size_t domain_size(const InstanceTable& instances, const std::shared_ptr<ParameterImpl>& parameter) {
    return domain_size(instances, parameter->type());
}

}  // namespace ruvel::model
