// Actions of the planning model and simulated effects. An action is an
// expression scope holding its conditions, effects and duration constraints.
// Made and kept unique by the model factory.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/node.h"
#include "model/expression_scope.h"
#include "model/parameter.h"

namespace ruvel {
class SearchState;
}

namespace ruvel::model {

class ModelFactory;

// An effect whose values a function computes when the action is applied.
struct SimulatedEffectImpl {
    using Function = std::function<std::vector<Node*>(
        const ruvel::SearchState*, const std::unordered_map<Node*, size_t>&, const std::vector<Node*>&)>;

    // The time point at which the effect applies.
    Node* timing = nullptr;
    // The fluent references it assigns, in the order of the function's results.
    std::vector<Node*> fluents;
    // (state, fluent index, action arguments) -> one value per entry of `fluents`.
    Function function;
};

class ActionImpl : public ExpressionScope, public ParametricObject {
public:
    ActionImpl(Environment& env, const std::string& name, std::vector<std::string> path, bool is_process);
    ~ActionImpl() override;

    void set_shared() { registered = true; }

    const std::string& name() const { return name_; }
    const std::vector<std::string>& path() const { return path_; }
    bool is_process() const { return is_process_; }
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_.items(); }
    bool has_parameters() const { return !parameters_.empty(); }
    const std::vector<std::shared_ptr<SimulatedEffectImpl>>& simulated_effects() const {
        return simulated_effects_;
    }

    // Appends a parameter; a name already used raises RedefinitionError.
    void add_parameter(std::shared_ptr<ParameterImpl> parameter);
    void add_simulated_effect(std::shared_ptr<SimulatedEffectImpl> effect);

    // The first duration in-assignment decides; strict asks for distinct bounds.
    bool is_temporally_uncertain(bool strict) const;
    bool has_intermediate_effects() const;
    std::unordered_set<Node*> intermediate_expressions() const;
    bool has_continuous_change() const;
    bool has_forall() const;

    std::weak_ptr<ModelFactory> factory;

private:
    std::string name_;
    std::vector<std::string> path_;
    bool is_process_;

public:
    bool registered = false;

private:
    OwnedParameters parameters_;
    std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated_effects_;
};

// Name, path, parameter names and expression serials.
struct ActionHash {
    std::size_t operator()(const ActionImpl* a) const noexcept;
};
// Same name, path, parameter objects, expressions, process flag and
// simulated-effect objects.
struct ActionEquality {
    bool operator()(const ActionImpl* a, const ActionImpl* b) const noexcept;
};
// Byte-wise order of the names.
struct ActionLt {
    bool operator()(std::shared_ptr<ActionImpl> a, std::shared_ptr<ActionImpl> b) const {
        return a->name() < b->name();
    }
};

// "action name(type p, ...) {\n" + one expression per line + "};".
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ActionImpl>& action);
void print_action(std::ostream& out, const ActionImpl& action);

}  // namespace ruvel::model
