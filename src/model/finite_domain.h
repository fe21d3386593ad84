// The values of a finite type in a problem, numbered from 0: boolean true and
// false, the integers of a bounded range, the one value of a single-valued
// rational type, and the instances of a user type and of every type derived
// from it, in name order (the order of ProblemInstanceImpl::instances).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/env_object.h"
#include "core/node.h"

namespace ruvel::model {

class InstanceImpl;
class ParameterImpl;
class TypeBase;

using InstanceTable = std::map<std::string, std::shared_ptr<InstanceImpl>>;

// Whether an instance of `instance_type` is a value of the user type `type`:
// the same type, or one derived from it at any depth.
bool is_value_of(const std::shared_ptr<TypeBase>& instance_type, const std::shared_ptr<TypeBase>& type);

// One finite domain, for callers that walk many of its indexes: the values of
// a user type are gathered once, so that a walk over every index is linear in
// the instances instead of rescanning them for each index.
class FiniteDomain : private EnvObject {
public:
    FiniteDomain(Environment& env, const InstanceTable& instances, std::shared_ptr<TypeBase> type);

    std::uint64_t size() const { return size_; }
    // The value of an index as an expression node. Boolean, integer and
    // rational indexes are not bounded by the size; a user type's index past
    // its last instance raises InternalError.
    Node* item(std::uint64_t index) const;

private:
    std::shared_ptr<TypeBase> type_;
    std::uint64_t size_ = 0;
    std::vector<std::shared_ptr<InstanceImpl>> members_;
};

// The domain of each type met so far, for walks over many tuples.
using DomainCache = std::unordered_map<const TypeBase*, FiniteDomain>;

// Calls `visit` with every tuple of values of `types` (each finite), the
// value of the first type varying fastest; `domains` keeps the domains for
// later calls. Visits nothing when a type has no value. Returns false,
// visiting nothing, when the number of tuples does not fit 64 bits.
bool for_each_value_tuple(Environment& env, const InstanceTable& instances, DomainCache& domains,
                          const std::vector<std::shared_ptr<TypeBase>>& types,
                          const std::function<void(const std::vector<Node*>&)>& visit);

// The types of `parameters` when the values of each can be listed (a finite
// type that is no set), for for_each_value_tuple; none otherwise.
std::optional<std::vector<std::shared_ptr<TypeBase>>> listable_types(
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters);

// The index-th value of a finite type as an expression node.
Node* domain_item(Environment& env, const InstanceTable& instances, const std::shared_ptr<TypeBase>& type,
                  std::size_t index);
// The number of values of a finite type: 0 for an empty integer range; a
// count beyond 64 bits raises InvalidParameterError.
std::uint64_t domain_size(const InstanceTable& instances, const std::shared_ptr<TypeBase>& type);
// The number of values of the parameter's type.
std::size_t domain_size(const InstanceTable& instances, const std::shared_ptr<ParameterImpl>& parameter);

}  // namespace ruvel::model
