#include "model/set_membership.h"

#include <limits>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "model/environment.h"
#include "model/set.h"

namespace ruvel::model {

namespace {

// The disjunction of `parts`: false for none, the part itself for one.
Node* any_of(ExpressionFactory& f, const std::vector<Node*>& parts) {
    if (parts.empty()) return f.make_boolean_constant(false);
    return parts.size() == 1 ? parts.front() : f.make_or(parts);
}

// The conjunction of `parts`: true for none, the part itself for one.
Node* all_of(ExpressionFactory& f, const std::vector<Node*>& parts) {
    if (parts.empty()) return f.make_boolean_constant(true);
    return parts.size() == 1 ? parts.front() : f.make_and(parts);
}

bool is_true(const ExpressionFactory& f, Node* n) { return f.is_boolean_constant(n) && f.get_boolean_constant(n); }

// `a and b`, leaving out an operand that is true.
Node* both(ExpressionFactory& f, Node* a, Node* b) {
    if (is_true(f, a)) return b;
    if (is_true(f, b)) return a;
    return f.make_and(a, b);
}

bool is_set_operation(const ExpressionFactory& f, Node* n) {
    return f.is_union(n) || f.is_intersection(n) || f.is_difference(n);
}

// Post-order over the unions, intersections and differences of `set`:
// `visit` is called for each node once `done` answers true for its
// operands, and for each other node (a literal, a set fluent) as met.
template <typename Done, typename Visit>
void post_order(const ExpressionFactory& f, Node* set, Done done, Visit visit) {
    std::vector<std::pair<Node*, bool>> todo{{set, false}};
    while (!todo.empty()) {
        auto [s, expanded] = todo.back();
        if (done(s)) {
            todo.pop_back();
            continue;
        }
        if (is_set_operation(f, s) && !expanded) {
            todo.back().second = true;
            todo.emplace_back(s->child(0), false);
            todo.emplace_back(s->child(1), false);
            continue;
        }
        todo.pop_back();
        visit(s);
    }
}

}  // namespace

void SetMembershipReader::Budget::charge(std::size_t count) {
    comparisons = count > kMaxComparisons - comparisons ? kMaxComparisons + 1 : comparisons + count;
    if (comparisons <= kMaxComparisons) return;
    throw InvalidParameterError("The set test ")
        << print_expression(test) << " is read as more than " << kMaxComparisons
        << " comparisons of elements: write it over fewer elements";
}

SetMembershipReader::SetMembershipReader(Environment& env, const InstanceTable& instances)
    : ExpressionIdentity(env), instances_(instances), reads_fluent_(env, ExpressionKind::FluentReference) {}

SetMembershipReader::~SetMembershipReader() = default;

bool SetMembershipReader::holds_literal(Node* set, bool reading_fluent) const {
    const ExpressionFactory& f = factory();
    std::vector<Node*> todo{set};
    while (!todo.empty()) {
        Node* s = todo.back();
        todo.pop_back();
        if (f.is_set_constant(s) && (!reading_fluent || reads_fluent_(s))) return true;
        if (is_set_operation(f, s)) todo.insert(todo.end(), s->begin(), s->end());
    }
    return false;
}

const FiniteDomain* SetMembershipReader::element_domain(Node* set) const {
    auto type = std::dynamic_pointer_cast<SetTypeBase>(env_.type_checker(set));
    if (!type) return nullptr;
    const std::shared_ptr<TypeBase>& element = type->type();
    if (!element || element->is_void() || element->is_set() || !element->is_finite_domain()) return nullptr;
    auto found = domains_.find(element.get());
    if (found == domains_.end())
        found = domains_.emplace(std::piecewise_construct, std::forward_as_tuple(element.get()),
                                 std::forward_as_tuple(env_, instances_, element))
                    .first;
    return &found->second;
}

Node* SetMembershipReader::leaf_membership(Node* x, Node* set, Budget& budget) const {
    ExpressionFactory& f = factory();
    // The set compiler reads a membership of a value: one of an element
    // that reads a fluent is the value it holds, among those of the type.
    const FiniteDomain* domain = reads_fluent_(x) ? element_domain(set) : nullptr;
    if (domain == nullptr) return f.make_in(x, set);
    budget.charge(domain->size());
    std::vector<Node*> cases;
    cases.reserve(domain->size());
    for (std::uint64_t i = 0; i < domain->size(); ++i) {
        Node* d = domain->item(i);
        cases.push_back(f.make_and(f.make_equals(x, d), f.make_in(d, set)));
    }
    return any_of(f, cases);
}

Node* SetMembershipReader::membership(Node* x, Node* set, Budget& budget) const {
    ExpressionFactory& f = factory();
    auto done = [&](Node* s) { return memberships_.count({x, s}) != 0; };
    post_order(f, set, done, [&](Node* s) {
        Node* formula = nullptr;
        if (f.is_set_constant(s)) {
            budget.charge(s->arity);
            std::vector<Node*> equalities;
            equalities.reserve(s->arity);
            for (Node* member : *s) equalities.push_back(f.make_equals(x, member));
            formula = any_of(f, equalities);
        } else if (is_set_operation(f, s)) {
            Node* in_a = memberships_.at({x, s->child(0)});
            Node* in_b = memberships_.at({x, s->child(1)});
            if (f.is_union(s)) {
                formula = f.make_or(in_a, in_b);
            } else if (f.is_intersection(s)) {
                formula = f.make_and(in_a, in_b);
            } else {
                formula = f.make_and(in_a, f.make_not(in_b));
            }
        } else {
            formula = leaf_membership(x, s, budget);
        }
        memberships_.emplace(std::make_pair(x, s), formula);
    });
    return memberships_.at({x, set});
}

bool SetMembershipReader::candidates(Node* set, bool list_leaves, std::vector<Candidate>& out,
                                     Budget& budget) const {
    ExpressionFactory& f = factory();
    // The candidates of each node; a node without an entry has none that
    // can be listed.
    std::unordered_map<Node*, std::vector<Candidate>> found;
    std::unordered_map<Node*, bool> seen;
    auto done = [&](Node* s) { return seen.count(s) != 0; };
    post_order(f, set, done, [&](Node* s) {
        seen.emplace(s, true);
        std::vector<Candidate> mine;
        if (f.is_set_constant(s)) {
            for (Node* member : *s) mine.push_back({member, f.make_boolean_constant(true)});
        } else if (f.is_union(s)) {
            auto a = found.find(s->child(0));
            auto b = found.find(s->child(1));
            if (a == found.end() || b == found.end()) return;
            mine = a->second;
            mine.insert(mine.end(), b->second.begin(), b->second.end());
        } else if (is_set_operation(f, s)) {
            // A member of an intersection is one of either side that the
            // other holds, the side with fewer listed; of a difference, one
            // of the first side that the second does not hold.
            auto from = found.find(s->child(0));
            Node* other = s->child(1);
            if (f.is_intersection(s)) {
                auto second = found.find(s->child(1));
                if (second != found.end() && (from == found.end() || second->second.size() < from->second.size())) {
                    from = second;
                    other = s->child(0);
                }
            }
            if (from == found.end()) return;
            for (const Candidate& c : from->second) {
                Node* in_other = membership(c.element, other, budget);
                if (f.is_difference(s)) in_other = f.make_not(in_other);
                mine.push_back({c.element, both(f, c.condition, in_other)});
            }
        } else {
            const FiniteDomain* domain = list_leaves ? element_domain(s) : nullptr;
            if (domain == nullptr) return;
            budget.charge(domain->size());
            for (std::uint64_t i = 0; i < domain->size(); ++i) {
                Node* d = domain->item(i);
                mine.push_back({d, f.make_in(d, s)});
            }
        }
        found.emplace(s, std::move(mine));
    });
    auto result = found.find(set);
    if (result == found.end()) return false;
    out = std::move(result->second);
    return true;
}

Node* SetMembershipReader::subset(Node* a, Node* b, Budget& budget) const {
    std::vector<Candidate> members;
    // The members of a set fluent or constant are listed only where the set
    // compiler could not read the test: a literal of it reads a fluent.
    if (!candidates(a, false, members, budget)) {
        if (!holds_literal(a, true) && !holds_literal(b, true)) return nullptr;
        if (!candidates(a, true, members, budget)) return nullptr;
    }
    ExpressionFactory& f = factory();
    std::vector<Node*> parts;
    parts.reserve(members.size());
    for (const Candidate& c : members) {
        Node* in_b = membership(c.element, b, budget);
        parts.push_back(is_true(f, c.condition) ? in_b : f.make_imply(c.condition, in_b));
    }
    return all_of(f, parts);
}

Node* SetMembershipReader::walk_in(Node* n) const {
    Node* x = child_result(n, 0);
    Node* set = child_result(n, 1);
    if (!holds_literal(set, false) && !reads_fluent_(x)) return factory().make_in(x, set);
    Budget budget{n};
    return membership(x, set, budget);
}

Node* SetMembershipReader::walk_subset(Node* n) const {
    Node* a = child_result(n, 0);
    Node* b = child_result(n, 1);
    Budget budget{n};
    if (Node* formula = subset(a, b, budget)) return formula;
    return factory().make_subset(a, b);
}

Node* SetMembershipReader::walk_equals(Node* n) const {
    ExpressionFactory& f = factory();
    Node* a = child_result(n, 0);
    Node* b = child_result(n, 1);
    // Sets with a literal on both sides, or with a literal that reads a
    // fluent: an equality of set fluents over values is the set compiler's.
    const bool literals = holds_literal(a, false) && holds_literal(b, false);
    if (literals || holds_literal(a, true) || holds_literal(b, true)) {
        Budget budget{n};
        Node* a_in_b = subset(a, b, budget);
        Node* b_in_a = a_in_b != nullptr ? subset(b, a, budget) : nullptr;
        if (b_in_a != nullptr) return both(f, a_in_b, b_in_a);
    }
    return f.make_equals(a, b);
}

}  // namespace ruvel::model
