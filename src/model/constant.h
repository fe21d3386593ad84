// A symbol like a fluent whose values never change during a plan. Its values
// are function values by owning instance name ("" for a top-level constant).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"

namespace ruvel::model {

class FunctionValueImpl;
class InstanceImpl;
class ModelFactory;
class TypeBase;

class ConstantImpl : public ParametricObject {
public:
    using Values = std::map<std::string, std::shared_ptr<FunctionValueImpl>>;

    ConstantImpl(ModelFactory& factory, const std::string& name, std::shared_ptr<TypeBase> type,
                 std::vector<std::string> path);
    ~ConstantImpl() override;

    const std::string& name() const { return name_; }
    unsigned long arity() const { return parameters_.size(); }
    const std::vector<std::string>& path() const { return path_; }
    bool has_parameters() const { return !parameters_.empty(); }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_.items(); }
    // Raises InternalError when the value type no longer lives.
    std::shared_ptr<TypeBase> type() const;

    // Appends a parameter; a name already used raises RedefinitionError.
    void add_parameter(std::shared_ptr<ParameterImpl> parameter);
    void set_shared() { registered = true; }

    // The value stored under an owner name, or an empty pointer.
    std::shared_ptr<FunctionValueImpl> value(const std::string& owner) const;
    std::shared_ptr<FunctionValueImpl> value() const { return value(std::string()); }
    std::shared_ptr<FunctionValueImpl> value(const std::shared_ptr<InstanceImpl>& instance) const;
    const Values& all_values() const { return values_; }

    void set_value(const std::string& owner, std::shared_ptr<FunctionValueImpl> value);
    void set_value(std::shared_ptr<FunctionValueImpl> value) { set_value(std::string(), std::move(value)); }
    void set_value(const std::shared_ptr<InstanceImpl>& instance, std::shared_ptr<FunctionValueImpl> value);

    bool operator==(const ConstantImpl& other) const;

    std::weak_ptr<ModelFactory> factory;

private:
    std::string name_;
    std::weak_ptr<TypeBase> type_;
    std::vector<std::string> path_;

public:
    bool registered = false;

private:
    OwnedParameters parameters_;
    Values values_;
};

// Name, path elements and parameter names; values are not hashed.
struct ConstantHash {
    std::size_t operator()(const ConstantImpl* c) const noexcept;
};
struct ConstantEquality {
    bool operator()(const ConstantImpl* a, const ConstantImpl* b) const noexcept { return *a == *b; }
};

// The name and, when there are parameters, "(type name, ...)"; no values.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ConstantImpl>& constant);

// The value lines of a constant, one per assignment of each owner's table;
// shared by the problem and user type printers.
void print_constant_values(std::ostream& out, const ConstantImpl& constant);

}  // namespace ruvel::model
