// Name resolution: turns a parsed problem, whose names are still text, into a
// resolved problem. The type phase binds the type names of declarations; the
// expression phase binds every name in expressions to the fluent, constant,
// instance or parameter it denotes, gives constants their values and
// type-checks every statement. Each phase builds a new problem; user types
// are shared with the input problem and updated in place. ANML names are
// told apart by case; PDDL names are not, and a name written in another case
// than its declaration stands for the declared name.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/env_object.h"
#include "core/expression_substituter.h"
#include "core/node.h"
#include "parsers/source_places.h"

namespace ruvel {

namespace model {
class ActionImpl;
class ConstantImpl;
class ExpressionFactory;
class FluentImpl;
class InstanceImpl;
class ModelFactory;
class ParameterImpl;
class ProblemInstanceImpl;
struct PlanQualityMetric;
class SetMembershipReader;
class TypeBase;
class TypeScope;
class UserTypeImpl;
struct MinimizeActionCost;
enum class StatementPlace;
}  // namespace model

// What a problem is made of, gathered before the problem is made.
struct ProblemParts {
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    std::vector<std::shared_ptr<model::ConstantImpl>> constants;
    std::vector<std::shared_ptr<model::InstanceImpl>> instances;
    std::vector<std::shared_ptr<model::UserTypeImpl>> user_types;
    std::vector<Node*> expressions;
    std::vector<std::pair<Node*, Node*>> label_orderings;
    std::vector<std::shared_ptr<model::PlanQualityMetric>> metrics;

    // The problem of these parts, made by the model factory.
    std::shared_ptr<model::ProblemInstanceImpl> make(model::ModelFactory& factory) const;
};

// Whether names that differ in case only are different names (ANML) or one
// name (PDDL).
enum class NameCase { Sensitive, Insensitive };

// Names of a reader's text that stand for other names of the model, keyed
// by their case-folded spelling: a type reference leads to the model name of
// its type, a symbol to the model name of what it names or, where nothing
// declared names it, to its written name, which then stays a symbol. A
// reader whose names of different kinds share a spelling gives them apart
// (PddlDeclaredNames).
struct NameAliases {
    struct Symbol {
        // Empty where nothing declared names it.
        std::string model;
        std::string written;
    };
    std::unordered_map<std::string, std::string> types;
    std::unordered_map<std::string, Symbol> symbols;

    bool empty() const { return types.empty() && symbols.empty(); }
};

// The names a problem declares for its expressions (fluents, constants,
// instances and the parameters of its actions), by their case-folded
// spelling: how a resolver that does not tell upper from lower case finds
// the declaration of a name written in another case. One hash lookup per
// name met, not a scan.
class FoldedSymbols {
public:
    // With `aliases`, which must outlive this, the symbols they name lead
    // where they say, ahead of every binding.
    FoldedSymbols(model::ExpressionFactory& ef, const model::ProblemInstanceImpl& problem,
                  const std::unordered_map<std::string, NameAliases::Symbol>* aliases = nullptr);

    // Where an aliased symbol (without arguments) leads: the symbol of the
    // model name to look up, or, with `declared` false, the symbol to leave
    // in its place. Null for a symbol without alias. The answer for each
    // symbol is kept.
    struct Alias {
        Node* symbol;
        bool declared;
    };
    const Alias* alias(Node* symbol) const;

    // The symbols (without arguments) of the declared names that differ from
    // the name of `symbol` in case only; none for any other node. The answer
    // for each symbol is kept.
    const std::vector<Node*>& spellings(Node* symbol) const;

private:
    model::ExpressionFactory& ef_;
    std::unordered_map<std::string, std::vector<std::string>> declared_;
    mutable std::unordered_map<Node*, std::vector<Node*>> found_;
    const std::unordered_map<std::string, NameAliases::Symbol>* aliases_;
    mutable std::unordered_map<Node*, std::optional<Alias>> aliased_;
};

class NameResolver : private EnvObject {
public:
    using TypeBindings = std::unordered_map<std::string, std::shared_ptr<model::TypeBase>>;
    using SymbolMap = std::unordered_map<Node*, Node*>;
    using CostTable = std::unordered_map<std::shared_ptr<model::ActionImpl>, Node*>;
    using NewConstants = std::unordered_map<std::shared_ptr<model::ConstantImpl>, std::shared_ptr<model::ConstantImpl>>;

    explicit NameResolver(Environment& env, NameCase names = NameCase::Sensitive);
    ~NameResolver() override;

    // Resolves the names of a reader's text through `aliases` first (taken
    // only where names do not depend on case).
    void use_aliases(NameAliases aliases) { aliases_ = std::move(aliases); }
    // Names every error of a declaration or statement with its place in the
    // reader's text; `places` must outlive the resolver's calls.
    void use_places(const SourcePlaces* places) { places_ = places; }

    // Both phases, types first. The statements of `problem` move into the
    // intermediate problem of the type phase (see take_types).
    std::shared_ptr<model::ProblemInstanceImpl> operator()(std::shared_ptr<model::ProblemInstanceImpl> problem) const;

    // Type phase.
    std::shared_ptr<model::ProblemInstanceImpl> resolve_types(std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // The type phase for a reader that drops `problem` afterwards: its
    // statements move into the result, which is a transient problem (not
    // entered in the model factory's registry), meant as input of the
    // expression phase only.
    std::shared_ptr<model::ProblemInstanceImpl> take_types(std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // Resolves the members of a user type in place. With an action-cost
    // metric, the costs of the type's actions move to the remade actions.
    void resolve_types(std::shared_ptr<model::UserTypeImpl> type, TypeBindings& bindings,
                       std::vector<std::string>& path, const model::MinimizeActionCost* old_costs = nullptr,
                       CostTable* new_costs = nullptr) const;
    std::shared_ptr<model::FluentImpl> resolve_fluent(std::shared_ptr<model::FluentImpl> fluent,
                                                      const TypeBindings& bindings,
                                                      const std::vector<std::string>& path) const;
    std::shared_ptr<model::ConstantImpl> resolve_constant(std::shared_ptr<model::ConstantImpl> constant,
                                                          const TypeBindings& bindings,
                                                          const std::vector<std::string>& path) const;
    std::shared_ptr<model::ActionImpl> resolve_action(std::shared_ptr<model::ActionImpl> action,
                                                      const TypeBindings& bindings,
                                                      const std::vector<std::string>& path) const;
    std::shared_ptr<model::InstanceImpl> resolve_instance(std::shared_ptr<model::InstanceImpl> instance,
                                                          const TypeBindings& bindings) const;

    // Expression phase.
    std::shared_ptr<model::ProblemInstanceImpl> resolve_expressions(
        std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // The parts of the problem that resolve_expressions makes.
    ProblemParts expression_parts(std::shared_ptr<model::ProblemInstanceImpl> problem) const;
    // A statement to resolve: a node, or a fact (a symbol with arguments)
    // that stands for the statement making it true at the start.
    struct Statement {
        Node* node;
        bool start_fact;
        // The line it is written on, where the reader keeps it apart from
        // its places; 0 otherwise.
        long line = 0;
    };
    // The same for these statements, in this order, instead of the
    // problem's own.
    ProblemParts expression_parts(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                  const std::vector<Statement>& statements) const;
    // `set_tests` reads the set tests of the statements once checked;
    // `folded`, when given, finds names written in another case.
    void resolve_expressions(std::shared_ptr<model::UserTypeImpl> type, SymbolMap& symbols, TypeBindings& types,
                             std::shared_ptr<model::MinimizeActionCost> cost_metric, CostTable& costs,
                             const model::SetMembershipReader& set_tests, const FoldedSymbols* folded = nullptr) const;
    std::shared_ptr<model::ActionImpl> resolve_expressions(std::shared_ptr<model::ActionImpl> action,
                                                           SymbolMap& symbols, TypeBindings& types,
                                                           std::shared_ptr<model::MinimizeActionCost> cost_metric,
                                                           CostTable& costs, const model::SetMembershipReader& set_tests,
                                                           const FoldedSymbols* folded = nullptr) const;

    // Constant phase.
    void add_constant_subs(std::shared_ptr<model::UserTypeImpl> type, SymbolMap& symbols) const;
    void resolve_constants(std::shared_ptr<model::UserTypeImpl> type, const NewConstants& new_constants) const;

private:
    using ProblemMaker = std::function<std::shared_ptr<model::ProblemInstanceImpl>(ProblemParts& parts)>;
    // The type phase: resolves the declarations of the problem into parts
    // (without statements) and has `make` make the problem of them.
    std::shared_ptr<model::ProblemInstanceImpl> resolve_types_with(model::ProblemInstanceImpl& problem,
                                                                   const ProblemMaker& make) const;
    // Accepts a statement whose type is boolean or void and whose
    // assignments give values to what may take one in `place`. The warnings
    // of its typing name it and `action`, the action it belongs to (empty:
    // none).
    void check_statement(Node* statement, model::StatementPlace place, const std::string& action = {}) const;
    // The type of a resolved statement or metric. A name that no scope
    // binds is refused as undeclared (UnresolvedSymbolError), ahead of what
    // the type checker makes of the expression around it.
    std::shared_ptr<model::TypeBase> statement_type(Node* statement) const;
    // The type of an argument or the value (`part`) of a constant
    // initialisation `statement`; a name that the problem declares nowhere
    // is refused as undeclared.
    std::shared_ptr<model::TypeBase> initialisation_type(const model::ProblemInstanceImpl& problem, Node* statement,
                                                         Node* part) const;

    // Called in a catch block: rethrows the error named with the place of
    // `subject` when the reader gave places (see SourcePlaces).
    [[noreturn]] void rethrow_about(const SourcePlaces::Subject& subject) const;
    // Raises `error` so named.
    template <typename Error>
    [[noreturn]] void raise_about(Error&& error, const SourcePlaces::Subject& subject) const {
        try {
            throw std::forward<Error>(error);
        } catch (...) {
            rethrow_about(subject);
        }
    }
    // The parameters of a declaration, their types resolved.
    std::vector<std::shared_ptr<model::ParameterImpl>> resolve_parameters(
        SourcePlaces::Kind owner_kind, const std::string& owner,
        const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters, const TypeBindings& bindings,
        const std::vector<std::string>& path) const;
    // Replaces the placeholder base types of every user type of the scope,
    // which lies in the types of `path`.
    void resolve_base_types(const model::TypeScope& scope, const TypeBindings& bindings,
                            const std::vector<std::string>& path) const;

    std::shared_ptr<model::TypeBase> boolean_type;
    NameCase name_case;
    NameAliases aliases_;
    const SourcePlaces* places_ = nullptr;
};

// Binds key to value in `symbols`, remembering in `saved` and `added` what
// to restore when the scope ends (see restore_subs).
void add_subs(NameResolver::SymbolMap& symbols, NameResolver::SymbolMap& saved, std::vector<Node*>& added,
              Node* key, Node* value);
// Ends a scope opened with add_subs: outer bindings come back.
void restore_subs(NameResolver::SymbolMap& symbols, const NameResolver::SymbolMap& saved,
                  const std::vector<Node*>& added);

// What a constant initialisation statement gives: the constant, the argument
// tuple (a trailing "*" left out, each as written: an argument may read a
// constant), the value and the owning instance, or, for an owner named
// through a constant that holds it (`rc.seats` with `constant Vehicle rc :=
// b1;`), that constant's reference. All empty when the statement is no
// initialisation.
struct ConstantAssign {
    std::shared_ptr<model::ConstantImpl> constant;
    std::vector<Node*> arguments;
    Node* value = nullptr;
    std::shared_ptr<model::InstanceImpl> instance;
    Node* owner = nullptr;
};

// Recognises c(args) := v, [start] c(args) := v and [0] c(args) := v, also
// with o.c(args) as target for an instance o or a constant that holds one.
ConstantAssign get_constant_assign(model::ExpressionFactory& factory, Node* statement);

// The names bound in one scope, over the scopes around it: a name is looked
// up in the innermost scope first, then outwards. Opening a scope copies
// nothing of the scopes around it; both maps must outlive the scope. With
// folded symbols (given, or taken from the outer scope), a name bound
// nowhere as written is looked up again in each spelling declared for it.
class SymbolScope {
public:
    explicit SymbolScope(const NameResolver::SymbolMap& bindings, const SymbolScope* outer = nullptr,
                         const FoldedSymbols* folded = nullptr)
        : bindings_(bindings), outer_(outer), folded_(folded != nullptr || outer == nullptr ? folded : outer->folded_) {}

    // The value bound to the symbol `head`, or null.
    Node* find(Node* head) const;

private:
    Node* find_as_written(Node* head) const;

    const NameResolver::SymbolMap& bindings_;
    const SymbolScope* outer_;
    const FoldedSymbols* folded_;
};

// Rewrites names into references by the symbols of a scope, resolves member
// access in the type of the object and binds quantified variables.
class NameResolverExpressionSubstituter : public model::ExpressionSubstituter {
public:
    NameResolverExpressionSubstituter(Environment& env, const SymbolScope& symbols,
                                      const NameResolver::TypeBindings& types);
    ~NameResolverExpressionSubstituter() override = default;

    // A quantifier's body is left to walk_forall, which resolves it with the
    // quantified variables bound.
    bool walks_children(Node* n) const override;
    Node* walk_dot(Node* n) const override;
    Node* walk_forall(Node* n) const override;

protected:
    Node* head_substitute(Node* head) const override;

private:
    const SymbolScope& symbols;
    const NameResolver::TypeBindings& types;
};

}  // namespace ruvel
