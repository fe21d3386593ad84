#include "model/quantified_statements.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_substituter.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/parameter.h"
#include "model/problem_instance.h"

namespace ruvel::model {

namespace {

// A forall whose combinations are being enumerated.
struct OpenQuantifier {
    Node* quantifier;
    // The annotation its instances take (before substitution), or null.
    Node* annotation;
    std::vector<Node*> references;
    std::vector<const FiniteDomain*> domains;
    std::uint64_t total = 1;
    std::uint64_t next = 0;
    // What each parameter stood for outside this forall (null: nothing).
    std::vector<Node*> outer;
};

// One entry of the work stack: a statement to expand under an annotation,
// or (statement null) the turn of the innermost open forall to move to its
// next combination.
struct Task {
    Node* annotation;
    Node* statement;
};

class Expansion {
public:
    Expansion(const ProblemInstanceImpl& problem, Node* statement, std::unordered_map<Node*, Node*>* written_as)
        : env_(problem.env()), ef_(env_.expression_factory), instances_(problem.instance_map), written_as_(written_as) {
        tasks_.push_back({nullptr, statement});
    }

    std::vector<Node*> run() {
        while (!tasks_.empty()) {
            Task task = tasks_.back();
            tasks_.pop_back();
            if (task.statement == nullptr)
                advance();
            else
                expand(task.annotation, task.statement);
        }
        return std::move(result_);
    }

private:
    void expand(Node* annotation, Node* statement) {
        if (ef_.is_temporal_expression(statement)) {
            if (annotation != nullptr)
                throw InternalError("The forall expression has a double interval definition: ")
                    << print_expression(substitute(annotation)) << " and "
                    << print_expression(substitute(statement->child(0)));
            if (ef_.is_forall(statement->child(1))) {
                open(statement->child(1), statement->child(0));
                return;
            }
            made(substitute(statement), statement);
            return;
        }
        if (ef_.is_forall(statement)) {
            open(statement, annotation);
            return;
        }
        Node* body = substitute(statement);
        if (annotation == nullptr)
            made(body, statement);
        else
            made(ef_.make_temporal_expression(substitute(annotation), body),
                 written_as_ ? ef_.make_temporal_expression(annotation, statement) : nullptr);
    }

    void made(Node* statement, Node* written) {
        result_.push_back(statement);
        if (written_as_) written_as_->emplace(statement, written);
    }

    // Counts every domain of the forall before any value is made, then
    // schedules its first combination.
    void open(Node* quantifier, Node* annotation) {
        OpenQuantifier q{quantifier, annotation, {}, {}, 1, 0, {}};
        for (const auto& p : ef_.get_parameters_from_forall(quantifier)) {
            auto type = p->type();
            if (type->is_rational()) {
                const auto& rational = static_cast<const RationalTypeBase&>(*type);
                // Only a single-valued rational range can be enumerated.
                if (rational.has_lower_bound() && !rational.is_finite_domain())
                    throw InternalError("Found a forall over a rational type that is not finite: ")
                        << type->reference_name();
            }
            auto found = domains_.find(type.get());
            if (found == domains_.end()) found = domains_.emplace(type.get(), FiniteDomain(env_, instances_, type)).first;
            q.domains.push_back(&found->second);
            q.references.push_back(ef_.make_parameter_reference(p));
            if (__builtin_mul_overflow(q.total, found->second.size(), &q.total))
                throw InternalError("Too many instances of the forall expression: ")
                    << print_expression(quantifier);
        }
        for (Node* reference : q.references) {
            auto it = bound_.find(reference);
            q.outer.push_back(it == bound_.end() ? nullptr : it->second);
        }
        open_.push_back(std::move(q));
        tasks_.push_back({nullptr, nullptr});
    }

    // Binds the innermost open forall's parameters to its next combination
    // and schedules its body statements, or closes it after the last one.
    void advance() {
        OpenQuantifier& q = open_.back();
        if (q.next == q.total) {
            for (std::size_t k = 0; k < q.references.size(); ++k) {
                if (q.outer[k] == nullptr)
                    bound_.erase(q.references[k]);
                else
                    bound_[q.references[k]] = q.outer[k];
            }
            open_.pop_back();
            return;
        }
        std::uint64_t rest = q.next++;
        for (std::size_t k = 0; k < q.references.size(); ++k) {
            const FiniteDomain& domain = *q.domains[k];
            bound_[q.references[k]] = domain.item(rest % domain.size());
            rest /= domain.size();
        }
        tasks_.push_back({nullptr, nullptr});
        // Pushed last to first, so that the body is expanded in its order.
        for (std::size_t k = q.quantifier->arity; k-- > 0;) tasks_.push_back({q.annotation, q.quantifier->child(k)});
    }

    // `n` with the bound parameters it refers to replaced by their values.
    // Only those parameters are handed to the substituter, so that the cost
    // follows the size of `n`, not the depth of the enclosing foralls.
    Node* substitute(Node* n) {
        if (bound_.empty()) return n;
        std::unordered_map<Node*, Node*> values;
        for_each_distinct_node(n, [&](Node* m) {
            if (!ef_.is_parameter_reference(m)) return NodeVisit::Descend;
            if (auto it = bound_.find(m); it != bound_.end()) values.emplace(m, it->second);
            return NodeVisit::Skip;
        });
        if (values.empty()) return n;
        return ExpressionSubstituter(env_, values, {}, false)(n);
    }

    Environment& env_;
    ExpressionFactory& ef_;
    const InstanceTable& instances_;
    DomainCache domains_;
    std::vector<Task> tasks_;
    std::vector<OpenQuantifier> open_;
    // Parameter reference -> the value it stands for in the current
    // combination of every open forall.
    std::unordered_map<Node*, Node*> bound_;
    std::vector<Node*> result_;
    std::unordered_map<Node*, Node*>* written_as_;
};

}  // namespace

bool is_quantified_statement(const ExpressionFactory& ef, Node* statement) {
    return ef.is_forall(statement) || (ef.is_temporal_expression(statement) && ef.is_forall(statement->child(1)));
}

std::vector<Node*> expand_forall(const ProblemInstanceImpl& problem, Node* statement,
                                 std::unordered_map<Node*, Node*>* written_as) {
    if (!is_quantified_statement(problem.env().expression_factory, statement)) return {statement};
    return Expansion(problem, statement, written_as).run();
}

Node* find_statement(const ExpressionFactory& ef, const Statements& statements,
                     const std::function<bool(Node*)>& test) {
    std::vector<Node*> todo(statements.rbegin(), statements.rend());
    while (!todo.empty()) {
        Node* statement = todo.back();
        todo.pop_back();
        Node* quantifier = statement;
        if (ef.is_temporal_expression(statement)) quantifier = statement->child(1);
        if (!ef.is_forall(quantifier)) {
            if (test(statement)) return statement;
            continue;
        }
        // Pushed last to first, so that the body is searched in its order.
        for (std::size_t k = quantifier->arity; k-- > 0;) todo.push_back(quantifier->child(k));
    }
    return nullptr;
}

}  // namespace ruvel::model
