/*
 * Stores the values of a function by argument tuple and answers a lookup from the exact entry or,
 * failing that, from ever shorter prefixes down to the default under the empty tuple. Tuples match
 * by node address, so an argument must be the same node object as the stored one. Substitution
 * fills a new table and leaves the source as it was.
 */
#include "model/function_value.h"

#include "core/expression_factory.h"
#include "core/expression_substituter.h"
#include "model/environment.h"

namespace ruvel::model {

FunctionValueImpl::FunctionValueImpl(Node* default_value) { table_[{}] = default_value; }

bool FunctionValueImpl::has_assignments(const std::vector<Node*>& arguments) const {
    return table_.count(arguments) != 0;
}

namespace {

// Kinds through which prefix entries and the default apply.
bool is_concrete_value(Node* n) {
    switch (expression_kind(n)) {
        case ExpressionKind::True:
        case ExpressionKind::False:
        case ExpressionKind::RationalConstant:
        case ExpressionKind::IntegerConstant:
        case ExpressionKind::InstanceReference:
            return true;
        default:
            return false;
    }
}

}  // namespace

Node* FunctionValueImpl::assignment(const std::vector<Node*>& arguments) const {
    auto it = table_.find(arguments);
    if (it != table_.end()) return it->second;
    // The empty tuple has no shorter prefix, and end() - 1 below needs at least one element.
    if (arguments.empty()) return nullptr;
    for (Node* a : arguments) {
        // An argument that is not yet a constant may later become one with an entry of its own.
        // With (a) -> 1 and default 0, asking for a parameter x gives null rather than 0.
        if (!is_concrete_value(a)) return nullptr;
    }
    std::vector<Node*> prefix(arguments.begin(), arguments.end() - 1);
    while (true) {
        auto p = table_.find(prefix);
        // With entries (a) -> 1 and () -> 0, the tuple (a, b) finds 1 after one step, while (b, b)
        // falls through to 0.
        if (p != table_.end()) return p->second;
        if (prefix.empty()) return nullptr;
        prefix.pop_back();
    }
}

Node* FunctionValueImpl::default_value() const {
    auto it = table_.find({});
    return it == table_.end() ? nullptr : it->second;
}

void FunctionValueImpl::add_assignment(const std::vector<Node*>& arguments, Node* value) {
    // Replaces an existing entry; an empty tuple sets the default.
    table_[arguments] = value;
}

void FunctionValueImpl::default_value(Node* value) { table_[{}] = value; }

std::shared_ptr<FunctionValueImpl> substitute_function_value(
    Environment& env, const std::shared_ptr<FunctionValueImpl>& value,
    const std::unordered_map<Node*, Node*>& substitutions) {
    if (!value) return nullptr;
    // One substituter, and so one memo, for every entry.
    ExpressionSubstituter substituter(env, substitutions, {}, false);
    // Starts without a default; the source's own, if present, arrives through the loop as the
    // entry with no arguments.
    auto result = std::make_shared<FunctionValueImpl>();
    for (const auto& [args, v] : value->assignments()) {
        std::vector<Node*> rewritten;
        rewritten.reserve(args.size());
        for (Node* a : args) rewritten.push_back(substituter(a));
        result->add_assignment(rewritten, substituter(v));
    }
    return result;
}

}  // namespace ruvel::model
