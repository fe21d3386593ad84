// Set tests over set literals, read as the plain formulas they stand for:
// `x in {a, b}` is `x == a or x == b` (and `x in {}` is false), whatever
// the elements read (a fluent `{pos}`, a parameter `{y}`, a constant). The
// planners and the validator read equalities of fluents but no set literal,
// and the set compiler, which compiles set fluents and constants away, takes
// only values as the members of a literal and as the element of a
// membership: read so, such tests are planned and checked alike.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/expression_identity.h"
#include "core/free_vars.h"
#include "core/pair_hash.h"
#include "model/finite_domain.h"

namespace ruvel::model {

// Rewrites, in an expression:
// - a membership `x in S` whose set S is a literal, or a union or
//   intersection with a literal among its operands, into the disjunctions
//   and conjunctions of memberships it stands for, each membership in a
//   literal read as equalities with its members (`x in (held union {pos})`
//   is `(x in held) or (x == pos)`), and a membership in a difference into
//   the first membership and the negated second;
// - a membership in a set fluent or set constant whose element reads a
//   fluent (`pos in held`), into the disjunction over the values d of the
//   set's element type of `pos == d and d in held`;
// - a subset test `A subset B` whose A is written out of literals (through
//   unions, intersections with any set and differences from any set), into
//   the conjunction over A's members e of the membership of e in B (under
//   the condition that e is in A), read as above; when A has a set fluent
//   or constant s among its operands and a literal of the test has a member
//   that reads a fluent (`held subset {pos, l1}`), s counts as holding each
//   value d of its element type under `d in s`;
// - an equality `A == B` of two sets that holds a literal on both sides, or
//   a literal with a member that reads a fluent on either, into both subset
//   tests.
// Tests of set fluents and constants over values (`x in held`, `held
// subset {l1}`) stay for the set compiler, and so does every other use of a
// set (an assignment `held := {pos}`), as does a test whose element type has
// no finite list of values. A test that would be read as more than
// kMaxComparisons equalities and memberships is refused
// (InvalidParameterError) rather than built: comparing two sets takes one
// equality per pair of their members.
class SetMembershipReader : public ExpressionIdentity {
public:
    static constexpr std::size_t kMaxComparisons = 100000;

    // `instances` are the objects of the problem, the values of its user
    // types; they must outlive the reader.
    SetMembershipReader(Environment& env, const InstanceTable& instances);
    ~SetMembershipReader() override;

    Node* walk_in(Node* n) const override;
    Node* walk_subset(Node* n) const override;
    Node* walk_equals(Node* n) const override;

private:
    // An element that a set written out of literals may hold, and the
    // condition under which it does.
    struct Candidate {
        Node* element;
        Node* condition;
    };
    // The comparisons one test has made so far.
    struct Budget {
        Node* test;
        std::size_t comparisons = 0;
        void charge(std::size_t count);
    };

    // The formula that `x` is in `set`.
    Node* membership(Node* x, Node* set, Budget& budget) const;
    // The membership of `x` in a set that is no literal, union,
    // intersection or difference.
    Node* leaf_membership(Node* x, Node* set, Budget& budget) const;
    // The members `set` may hold: those of its literals and, with
    // `list_leaves`, each value d of the element type of a set fluent or
    // constant s among its operands, under `d in s`. False when it has such
    // an operand (with `list_leaves`, one whose values cannot be listed).
    bool candidates(Node* set, bool list_leaves, std::vector<Candidate>& out, Budget& budget) const;
    // `a subset b` read as a formula, or null when it stays a subset test.
    Node* subset(Node* a, Node* b, Budget& budget) const;

    // Whether `set` has a literal among the operands of its unions,
    // intersections and differences; with `reading_fluent`, one with a
    // member that reads a fluent.
    bool holds_literal(Node* set, bool reading_fluent) const;
    // The values of the element type of `set`, or null when they cannot be
    // listed.
    const FiniteDomain* element_domain(Node* set) const;

    const InstanceTable& instances_;
    CheckContainsWalker reads_fluent_;
    mutable DomainCache domains_;
    mutable std::unordered_map<std::pair<Node*, Node*>, Node*> memberships_;
};

}  // namespace ruvel::model
