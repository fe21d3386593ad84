/*
 * Walks every name a problem would put into a written text and tests each against the rule of a
 * format. for_each_problem_name drives the walk: scopes hand over their members and queue their
 * nested user types, and ExpressionNames digs labels and quantified variables out of statements.
 * check_problem_names puts a format's rule on top of that walk, and check_anml_names is that check
 * with the ANML rule.
 */
#include "model/problem_names.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/distinct_nodes.h"
#include "core/errors.h"
#include "core/expression.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::model {

namespace {

using Visit = std::function<void(const char* what, const std::string& name)>;

// Works for any owner that has parameters(): fluents, constants and actions here.
template <typename Owner>
void visit_parameters(const Owner& owner, const Visit& visit) {
    for (const auto& p : owner.parameters()) visit("parameter", p->name());
}

// The labels and quantified variables in expressions, each node once; the
// walk keeps its own stack, as expressions can be deep.
class ExpressionNames {
public:
    // Keeps a reference to the visitor, which must therefore outlive this object.
    explicit ExpressionNames(const Visit& visit) : visit_(visit) {}

    void operator()(Node* root) {
        walk_(
            root,
            [&](Node* n) {
                switch (expression_kind(n)) {
                    case ExpressionKind::Contains:
                    case ExpressionKind::LabelReference: {
                        const std::string& label = static_cast<const IdentifierPayload*>(n->payload)->name;
                        // An empty label stands for no name and is passed over, so that a check
                        // does not refuse it.
                        if (!label.empty()) visit_("label", label);
                        break;
                    }
                    case ExpressionKind::Forall:
                        for (const auto& p : static_cast<const ForallPayload*>(n->payload)->parameters)
                            visit_("parameter", p->name());
                        break;
                    default: break;
                }
                // Descends below every node, so that a label inside a forall's body or a forall
                // within another is found too.
                return NodeVisit::Descend;
            },
            ChildOrder::Reversed);
    }

private:
    const Visit& visit_;
    DistinctNodeWalk walk_;
};

void visit_action(const ActionImpl& action, const Visit& visit, ExpressionNames& expressions) {
    visit("action", action.name());
    visit_parameters(action, visit);
    for (Node* e : action.expressions) expressions(e);
}

// The members of a scope; nested user types are queued rather than entered,
// so that deep nesting takes no stack.
void visit_scope(const TypeScope& scope, const Visit& visit, ExpressionNames& expressions,
                 std::vector<const UserTypeImpl*>& types) {
    // Only queued here: a type's own name is reported when for_each_problem_name takes it off the
    // list.
    for (const auto& [_, type] : scope.user_types) types.push_back(type.get());
    for (const auto& [name, fluent] : scope.fluents) {
        visit("fluent", name);
        visit_parameters(*fluent, visit);
    }
    for (const auto& [name, constant] : scope.constants) {
        visit("constant", name);
        visit_parameters(*constant, visit);
    }
    for (const auto& [_, action] : scope.actions) visit_action(*action, visit, expressions);
}

// The views point into string literals, which last as long as the program, so the set owns no
// text.
const std::unordered_set<std::string_view>& anml_words() {
    // Never destroyed: a thread may still write while the process exits.
    static const auto* const words = new std::unordered_set<std::string_view>{
        "action", "all",  "and",     "boolean",   "constant", "contains", "duration",     "end",
        "false",  "float", "fluent", "forall",    "goal",     "implies",  "in",           "instance",
        "integer", "intersection", "not", "or",   "process",  "set",      "sqrt",         "start",
        "subset", "true", "type",    "union",     "with",     "xor"};
    return *words;
}

}  // namespace

void for_each_problem_name(const ProblemInstanceImpl& problem, const Visit& visit) {
    ExpressionNames expressions(visit);
    std::vector<const UserTypeImpl*> types;
    std::unordered_set<const UserTypeImpl*> seen_types;
    visit_scope(problem, visit, expressions, types);
    while (!types.empty()) {
        const UserTypeImpl* type = types.back();
        types.pop_back();
        // A type queued more than once is entered once, which also bounds the loop by the number
        // of distinct types.
        if (!seen_types.insert(type).second) continue;
        visit("user type", type->name());
        visit_scope(*type, visit, expressions, types);
    }
    for (const auto& [name, _] : problem.instance_map) visit("instance", name);
    for (const auto& [label, _] : problem.labels) visit("label", label);
    for (Node* e : problem.expressions) expressions(e);
}

std::string shown_name(const std::string& name) {
    std::string shown;
    shown.reserve(name.size());
    // Read as unsigned char: a plain char may be negative from 0x80 on and would then print as
    // more than two hex digits. A line feed becomes \x0A, while a space or a backslash stays as it
    // is.
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the closing null.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02X", static_cast<unsigned>(c));
            shown += escaped.data();
        }
    }
    return shown;
}

void check_problem_names(const ProblemInstanceImpl& problem, const char* format, const char* rule,
                         const std::function<bool(const char* what, const std::string& name)>& readable) {
    for_each_problem_name(problem, [&](const char* what, const std::string& name) {
        // The exception leaves the walk at once, so the name reported is the first refused one in
        // visiting order.
        if (!readable(what, name)) {
            throw InvalidParameterError("The ") << what << " name '" << shown_name(name) << "' cannot be written in "
                                                << format << ": " << rule;
        }
    });
}

bool is_identifier(const std::string& name) {
    if (name.empty()) return false;
    // Spelled-out ranges keep the answer independent of the locale. "_a1" passes, "1a" fails on
    // its first character and "a-b" in the loop below.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !digit(c)) return false;
    return true;
}

// Bytes outside A to Z stay as they are, so "Pick-Up" gives "pick-up" and the length never
// changes.
std::string case_folded(const std::string& name) {
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Words are compared with case: "action" is refused, "Action" is accepted.
bool is_anml_name(const std::string& name) { return is_identifier(name) && anml_words().count(name) == 0; }

// One rule serves every kind of name, so the lambda ignores what the name stands for.
void check_anml_names(const ProblemInstanceImpl& problem) {
    check_problem_names(problem, "ANML",
                        "a name is a letter or '_' followed by letters, digits and '_', and not a word of the language",
                        [](const char*, const std::string& name) { return is_anml_name(name); });
}

}  // namespace ruvel::model
