// The grounder's decision on one tuple of a lifted action, taken without
// rewriting the action: whether the ground action of the tuple would be made
// or pruned. It serves the tuples a caller drops right after grounding (see
// Grounder::set_filter), which need no ground action but still take their
// place in the numbering of the ground names.
//
// Only actions of simple shapes are judged: every parameter of a finite
// domain, and every expression either free of parameters (its rewriting is
// the same for each tuple and is done once), a literal (a fluent applied to
// parameters and values, or its negation), an equality of two such
// arguments or its negation, or an assignment of a value or parameter to a
// fluent applied to parameters and values, each possibly under an interval
// free of parameters (a point, for an assignment). For those the rewriting of
// a tuple can neither fail nor yield false, except for an equality whose
// arguments are two different instances, and two assignments collide exactly
// when they target one fluent at one time with the same arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ruvel {
class Node;
class Environment;
}  // namespace ruvel

namespace ruvel::model {

class ActionImpl;
class ExpressionFactory;

class GrounderPruneCheck {
public:
    enum class Verdict { kept, pruned, unknown };
    struct Outcome {
        Verdict verdict;
        // How many of the action's expressions, in order, the grounder
        // rewrites before it knows: up to the one that prunes the tuple.
        std::size_t rewritten;
    };

    // `rewrite` is the grounder's rewriting of an expression free of
    // parameters (it may throw). Null when the action's shape is not simple,
    // or when its expressions free of parameters alone prune every tuple.
    static std::unique_ptr<GrounderPruneCheck> make(Environment& env, const ActionImpl& action, bool prune,
                                                    const std::function<Node*(Node*)>& rewrite);

    // The grounder's verdict on the tuple (the values of all parameters in
    // declaration order); unknown when only the rewriting can tell.
    Outcome operator()(const std::vector<Node*>& values) const;

    // The i-th expression rewritten with the tuple's values, its nodes made
    // in the order the grounder's substitution makes them (children first,
    // left to right); the expression itself when it names no parameter.
    Node* substitute(std::size_t i, const std::vector<Node*>& values) const;

    // Whether the simplifier makes nodes of its own for the i-th expression
    // (an equality, which becomes true or false under the interval).
    bool simplifies(std::size_t i) const { return simplifies_[i]; }

    // An argument: the value of a parameter (by position) or a fixed node.
    struct Argument {
        long parameter;
        Node* fixed;
        Node* value(const std::vector<Node*>& values) const {
            return parameter >= 0 ? values[static_cast<std::size_t>(parameter)] : fixed;
        }
    };

private:
    struct Equality {
        Argument left;
        Argument right;
        bool negated;
        std::size_t expression;
    };
    struct Collision {
        std::vector<Argument> first;
        std::vector<Argument> second;
        // The position of the later of the two assignments.
        std::size_t expression;
    };
    struct Target {
        std::vector<Argument> arguments;
    };

    // The substitution of one expression as a program: the nodes that name a
    // parameter, children before parents; a step's operands are earlier
    // steps (index >= 0) or fixed nodes.
    struct Operand {
        long step;
        Node* fixed;
    };
    struct Step {
        Node* lifted;
        long parameter;
        std::size_t first_operand;
        std::size_t operands;
    };
    struct Program {
        Node* lifted;
        std::vector<Step> steps;
        std::vector<Operand> operands;
    };

    static Program compile(const ExpressionFactory& ef, const std::unordered_map<Node*, long>& positions, Node* root);

    ExpressionFactory* ef_ = nullptr;
    std::vector<Program> programs_;
    mutable std::vector<Node*> results_;
    mutable std::vector<Node*> children_;
    bool prune_ = true;
    std::vector<Equality> equalities_;
    // Pairs of assignments to one fluent at one time.
    std::vector<Collision> colliding_;
    std::vector<bool> simplifies_;
    std::size_t expressions_ = 0;
};

}  // namespace ruvel::model
