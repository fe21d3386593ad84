// What a statement touches, and folding that keeps it: every planner and
// `validate` keep a statement's happening apart from another step's write of
// what it reads, so a compiler that folds a statement (constants, arguments
// or facts put in) must not fold a read away while the statement can still
// hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/named_reference.h"
#include "model/problem_instance.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

using testing::parse_anml;

const char* const kFrame =
    "type L;\ninstance L l1, l2;\nfluent boolean tok(L x) := false;\nfluent boolean p := false;\n"
    "fluent boolean r := false;\nfluent L pos := l1;\nfluent set(L) held := {};\nfluent integer n := 0;\n"
    "constant boolean off := false;\n";

// The statements of one action of the frame, in order, its duration left
// out: read in one problem, which the statements need alive, so that they
// name one set of fluents.
struct Statements {
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    std::vector<Node*> list;
    Node* operator[](std::size_t i) const { return list.at(i); }
};

Statements statements_of(Environment& env, const std::vector<std::string>& statements) {
    std::string body;
    for (const std::string& s : statements) body += s + " ";
    Statements read{parse_anml(env, std::string(kFrame) + "action a() { duration := 1; " + body + "};\n"), {}};
    model::ExpressionFactory& f = env.expression_factory;
    for (Node* e : read.problem->actions.at("a")->expressions) {
        Node* x = f.is_temporal_expression(e) ? e->child(1) : e;
        if (f.is_assign(x) && f.is_duration_anchor(x->child(0))) continue;
        read.list.push_back(e);
    }
    return read;
}

std::string text_of(Node* n) {
    std::ostringstream out;
    out << print_expression(n);
    return out.str();
}

std::string touches_of(Environment& env, Node* statement) {
    model::ExpressionSimplifier simplify(env);
    std::string text;
    for (const auto& t : model::statement_touches(env.expression_factory, simplify, statement)) {
        if (!text.empty()) text += ", ";
        text += (t.writes ? "writes " : "reads ") + text_of(t.named.node) + (t.named.open ? " (any)" : "");
    }
    return text;
}

TEST(StatementReads, ASetIsReadElementByElement) {
    struct Case {
        const char* statement;
        const char* touches;
    };
    const Case cases[] = {
        {"[start] l2 in held;", "reads held(l2)"},
        {"[start] (l2 in held) or true;", "reads held(l2)"},
        // The element reads pos: read over the values of the set's type
        // (`(pos == l1 and l1 in held) or ...`), every element and pos.
        {"[start] pos in held;", "reads held(l2), reads pos, reads held(l1)"},
        // A whole set read or written stays one reference.
        {"[start] held == {};", "reads held"},
        {"[end] held := held union {l2};", "writes held, reads held"},
    };
    for (const Case& c : cases) {
        Environment env;
        const Statements s = statements_of(env, {c.statement});
        EXPECT_EQ(touches_of(env, s[0]), c.touches) << c.statement;
    }
}

// `written`, then the statement folded by fold_keeping_reads.
TEST(StatementReads, FoldingKeepsWhatAStatementReads) {
    struct Case {
        const char* statement;
        const char* folded;
    };
    const Case cases[] = {
        // Nothing read is lost: folded.
        {"[start] tok(l2) and true;", "[start] tok(l2)"},
        {"[start] p or off;", "[start] p"},
        // A condition that folds to true keeps its reads, as written.
        {"[start] not (tok(l2) and false);", "[start] (not (tok(l2) and false))"},
        {"[start] tok(l2) == tok(l2);", "[start] (tok(l2) == tok(l2))"},
        {"[start] tok(l2) implies true;", "[start] (tok(l2) implies true)"},
        {"[start] (l2 in held) or true;", "[start] ((l2 in held) or true)"},
        // Around the reads the rest folds: the constant becomes its value.
        {"[start] (tok(l2) or true) and not off;", "[start] ((tok(l2) or true) and true)"},
        // One that folds to false never holds: it reads nothing.
        {"[start] tok(l2) and false;", "[start] false"},
        // An effect keeps the reads of its value.
        {"[start] r := p or true;", "[start] (r := (p or true))"},
        {"[start] n := n * 0;", "[start] (n := (n * 0))"},
    };
    for (const Case& c : cases) {
        Environment env;
        model::ExpressionSimplifier simplify(env);
        const Statements s = statements_of(env, {c.statement});
        EXPECT_EQ(text_of(model::fold_keeping_reads(env.expression_factory, simplify, s[0])), c.folded)
            << c.statement;
    }
}

TEST(StatementReads, AFoldThatChangesWhatIsWrittenDropsNoRead) {
    Environment env;
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    const auto s = statements_of(env, {"[end] tok(l1) := tok(l1);", "[end] tok(l2) := true;",
                                       "[end] tok(l2) := tok(l1) or true;"});
    // Two writes joined, as the set compiler writes a union element by
    // element, folded to the one that changes something.
    Node* both = f.make_temporal_expression(s[0]->child(0), f.make_and(s[0]->child(1), s[1]->child(1)));
    EXPECT_FALSE(model::folding_drops_a_read(f, simplify, both, s[1]));
    // The same write with a read dropped from its value.
    EXPECT_TRUE(model::folding_drops_a_read(f, simplify, s[2], s[1]));
}

// Reads of what nothing changes may be folded away; a read kept as any
// reference of its fluent keeps each of them.
TEST(StatementReads, WhichReadsCount) {
    Environment env;
    model::ExpressionFactory& f = env.expression_factory;
    model::ExpressionSimplifier simplify(env);
    const auto s = statements_of(env, {"[start] tok(l2) or p;", "[start] p;", "[start] tok(l1) or p;"});
    Node* written = s[0];
    EXPECT_TRUE(model::folding_drops_a_read(f, simplify, written, s[1]));
    const model::FluentImpl* tok = f.get_fluent_from_reference(written->child(1)->child(0)).get();
    model::ReadKeeping static_tok;
    static_tok.may_change = [&](const model::NamedReference& n) {
        return f.get_fluent_from_reference(n.node).get() != tok;
    };
    EXPECT_FALSE(model::folding_drops_a_read(f, simplify, written, s[1], static_tok));
    EXPECT_TRUE(model::folding_drops_a_read(f, simplify, written, s[2]));
    const std::unordered_set<const model::FluentImpl*> any_tok{tok};
    model::ReadKeeping any;
    any.any_reference = &any_tok;
    EXPECT_FALSE(model::folding_drops_a_read(f, simplify, written, s[2], any));
}

}  // namespace
}  // namespace ruvel
