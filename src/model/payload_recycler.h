// Reuse of the payloads of model objects that died.
//
// A reference node names its fluent, constant, parameter or instance through
// a payload that refers to the object weakly, and nodes are never freed. A
// compiler run again on the same problem (every planner call does so) makes
// new objects equal to those of its last run, whose objects died with the
// last planner. Given new payloads they would get new nodes on every call, so
// an environment would grow with each call. Instead a new object takes over
// the payload of a dead object with the same signature, and with it the nodes
// made for that object.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ruvel::model {

class ConstantImpl;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
class TypeBase;

// A value type as a signature holds it: weakly, with the name of a user type.
// A live type matches itself only. A dead user type matches a live user type
// of its name: compilers make their user types anew on every run, and the
// environment keeps at most one live user type per name. Any other dead type
// matches nothing, since a new type at its address would be another type.
struct TypeKey {
    std::weak_ptr<const TypeBase> type;
    std::string user_type_name;

    bool matches(const TypeKey& live) const;
};

// What a reference to an object means: its name, path, value type and
// parameters (by name and type).
struct ReferenceSignature {
    std::string name;
    std::vector<std::string> path;
    TypeKey type;
    std::vector<std::pair<std::string, TypeKey>> parameters;
    std::size_t hash = 0;

    // Same names and matching types, this signature being the dead object's.
    bool matches(const ReferenceSignature& live) const;
};

ReferenceSignature signature_of(const FluentImpl& fluent);
ReferenceSignature signature_of(const ConstantImpl& constant);
ReferenceSignature signature_of(const ParameterImpl& parameter);
ReferenceSignature signature_of(const InstanceImpl& instance);

// The payloads of one family, P, whose member `Ref` refers to the object, by
// the signature of the object each was made for. The factory owns the
// payloads; the recycler only finds them again.
template <typename P, typename T, std::weak_ptr<T> P::*Ref>
class PayloadRecycler {
public:
    void add(P* payload, ReferenceSignature signature) {
        const std::size_t h = signature.hash;
        entries_[h].emplace_back(payload, std::move(signature));
    }

    // A payload whose object died and whose signature matches `signature`,
    // the first made of them; null when there is none.
    P* take(const ReferenceSignature& signature) const {
        auto bucket = entries_.find(signature.hash);
        if (bucket == entries_.end()) return nullptr;
        for (const auto& [payload, made_for] : bucket->second) {
            if ((payload->*Ref).expired() && made_for.matches(signature)) return payload;
        }
        return nullptr;
    }

private:
    std::unordered_map<std::size_t, std::vector<std::pair<P*, ReferenceSignature>>> entries_;
};

}  // namespace ruvel::model
