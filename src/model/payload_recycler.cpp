/*
 * Computes the signatures by which a new model object is matched with a dead one, and compares
 * them. The overloads of signature_of pass an object's name, path, type and parameters to one
 * builder, which stores and hashes them. The hash picks the candidates and matching then decides,
 * so two signatures that match must also have equal hashes.
 */
#include "model/payload_recycler.h"

#include <cstdint>
#include <functional>

#include "core/errors.h"
#include "core/node.h"
#include "model/builtin_types.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

// The type of `object`, or none when it no longer lives (its accessor raises).
template <typename Object>
std::shared_ptr<const TypeBase> live_type(const Object& object) {
    // A dead type becomes null instead of an error, so a signature can still be built for its
    // object.
    try {
        return object.type();
    } catch (const InternalError&) {
        return nullptr;
    }
}

TypeKey type_key(const std::shared_ptr<const TypeBase>& type) {
    TypeKey key;
    key.type = type;
    if (type && type->kind() == TypeBase::USER_DEFINED) key.user_type_name = type->reference_name();
    return key;
}

// User types hash by name, since a dead one matches another of its name;
// other types by address.
std::uint64_t type_hash(const TypeKey& key) {
    if (!key.user_type_name.empty()) return std::hash<std::string>{}(key.user_type_name);
    // A null or dead type hashes as 0, since lock() then gives a null pointer.
    return reinterpret_cast<std::uintptr_t>(key.type.lock().get());
}

ReferenceSignature make_signature(const std::string& name, const std::vector<std::string>& path,
                                  const std::shared_ptr<const TypeBase>& type,
                                  const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    std::hash<std::string> h;
    ReferenceSignature s;
    s.name = name;
    s.path = path;
    s.type = type_key(type);
    // Hashes only parts that matching compares. Mixing in anything else would send matching
    // signatures to different buckets, and the dead object's payload would not be found.
    std::uint64_t seed = hash_combine(h(name), type_hash(s.type));
    for (const auto& element : path) seed = hash_combine(seed, h(element));
    for (const auto& p : parameters) {
        TypeKey parameter_type = type_key(live_type(*p));
        seed = hash_combine(hash_combine(seed, h(p->name())), type_hash(parameter_type));
        s.parameters.emplace_back(p->name(), std::move(parameter_type));
    }
    s.hash = seed;
    return s;
}

}  // namespace

bool TypeKey::matches(const TypeKey& live) const {
    auto mine = type.lock();
    auto theirs = live.type.lock();
    if (mine) return mine == theirs;
    // Reached when this type is dead or was null. An empty name marks a type that is not
    // user-defined and rules out a match, as does a live side without a type.
    return theirs != nullptr && !user_type_name.empty() && user_type_name == live.user_type_name;
}

bool ReferenceSignature::matches(const ReferenceSignature& live) const {
    // Equal parameter counts are established here, so the loop below can index both lists.
    if (name != live.name || path != live.path || parameters.size() != live.parameters.size()) return false;
    if (!type.matches(live.type)) return false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].first != live.parameters[i].first) return false;
        if (!parameters[i].second.matches(live.parameters[i].second)) return false;
    }
    return true;
}

ReferenceSignature signature_of(const FluentImpl& fluent) {
    return make_signature(fluent.name(), fluent.path(), live_type(fluent), fluent.parameters());
}

ReferenceSignature signature_of(const ConstantImpl& constant) {
    return make_signature(constant.name(), constant.path(), live_type(constant), constant.parameters());
}

ReferenceSignature signature_of(const ParameterImpl& parameter) {
    return make_signature(parameter.name(), {}, live_type(parameter), {});
}

ReferenceSignature signature_of(const InstanceImpl& instance) {
    return make_signature(instance.name(), {}, live_type(instance), {});
}

}  // namespace ruvel::model
