// A state variable: name, value type, enclosing path and formal parameters,
// and for a boolean fluent read from PDDL the closed world of its initial
// values (model/closed_world.h). Made and kept unique by the model factory.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"

namespace ruvel::model {

class ModelFactory;
class TypeBase;

class FluentImpl : public ParametricObject {
public:
    FluentImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
               std::vector<std::string> path, bool closed_world = false);
    ~FluentImpl() override;

    const std::string& name() const { return name_; }
    unsigned long arity() const { return parameters_.size(); }
    const std::vector<std::string>& path() const { return path_; }
    bool has_parameters() const { return !parameters_.empty(); }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_.items(); }
    // Raises InternalError when the value type no longer lives.
    std::shared_ptr<TypeBase> type() const;
    // Whether each ground fact of the fluent that no start statement sets is
    // false at the start, as PDDL reads its initial state.
    bool closed_world() const { return closed_world_; }

    // Appends a parameter; a name already used raises RedefinitionError.
    void add_parameter(std::shared_ptr<ParameterImpl> parameter);
    void set_shared() { registered = true; }

    bool operator==(const FluentImpl& other) const;

    std::weak_ptr<ModelFactory> factory;

private:
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::vector<std::string> path_;
    bool closed_world_;

public:
    bool registered = false;

private:
    OwnedParameters parameters_;
};

// Name, path elements and parameter names (the closed world is compared,
// not hashed).
struct FluentHash {
    std::size_t operator()(const FluentImpl* f) const noexcept;
};
struct FluentEquality {
    bool operator()(const FluentImpl* a, const FluentImpl* b) const noexcept { return *a == *b; }
};

// The name and, when there are parameters, "(type name, ...)".
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<FluentImpl>& fluent);

// Shared by fluents and constants: same path, same parameter objects, and the
// rule for value types (both gone: equal; one gone: not; else same object).
namespace detail {
bool same_parameters(const std::vector<std::shared_ptr<ParameterImpl>>& a,
                     const std::vector<std::shared_ptr<ParameterImpl>>& b);
bool same_weak_type(const std::weak_ptr<TypeBase>& a, const std::weak_ptr<TypeBase>& b);
std::size_t symbol_hash(const std::string& name, const std::vector<std::string>& path,
                        const std::vector<std::shared_ptr<ParameterImpl>>& parameters);
void print_signature(std::ostream& out, const std::string& name,
                     const std::vector<std::shared_ptr<ParameterImpl>>& parameters);
}  // namespace detail

}  // namespace ruvel::model
