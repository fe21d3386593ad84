// Writing a problem as PDDL in the writer tests: every domain and problem
// written is read back by the library's PDDL reader, and checked against the
// forms of PDDL 2.1 that other readers take, where ours is more lenient.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/expression_simplifier.h"
#include "core/expression_printer.h"
#include "export/export_test_support.h"
#include "export/pddl21.h"
#include "export/tt_validation.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/time_triggered_plan.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel::testing {

struct PddlTexts {
    std::string domain;
    std::string problem;
};

// ---------------------------------------------------------------------------
// The forms of PDDL 2.1 that its readers take.

// A PDDL text as nested lists of words: a word, or a list (an empty word).
struct PddlForm {
    std::string word;
    std::vector<PddlForm> items;

    bool is_list() const { return word.empty(); }
    bool is(const char* w) const { return word == w; }
    // Whether this is a list whose first item is the word `head`.
    bool headed(const char* head) const { return is_list() && !items.empty() && items.front().is(head); }
};

inline std::vector<PddlForm> read_pddl_forms(const std::string& text) {
    std::vector<std::vector<PddlForm>> open(1);
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ';') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            open.emplace_back();
            ++i;
        } else if (c == ')') {
            if (open.size() < 2) {
                ADD_FAILURE() << "an unopened parenthesis in\n" << text;
                return {};
            }
            PddlForm list{"", std::move(open.back())};
            open.pop_back();
            open.back().push_back(std::move(list));
            ++i;
        } else {
            std::size_t end = i;
            while (end < text.size() && text[end] != '(' && text[end] != ')' &&
                   !std::isspace(static_cast<unsigned char>(text[end])))
                ++end;
            open.back().push_back({text.substr(i, end - i), {}});
            i = end;
        }
    }
    EXPECT_EQ(open.size(), 1u) << "an unclosed parenthesis in\n" << text;
    return open.front();
}

// Calls `add(name, type)` for each name of a typed list "n1 n2 - t ..."
// that follows the section's head word.
template <typename Add>
void for_each_typed_name(const PddlForm& section, const Add& add) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < section.items.size(); ++i) {
        const std::string& word = section.items[i].word;
        if (word == "-" && i + 1 < section.items.size()) {
            for (const auto& name : names) add(name, section.items[i + 1].word);
            names.clear();
            ++i;
        } else {
            names.push_back(word);
        }
    }
}

// A number as PDDL 2.1 writes it: digits, with a leading "-" below zero
// and a decimal point and digits for a fraction.
inline bool is_pddl_number(const std::string& word) {
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?)");
    return std::regex_match(word, number);
}

// Checks a domain and problem text against the PDDL 2.1 grammar that peers
// read: initial values are facts or numbers, effects are literals, assigns
// and conditional effects of literals, goal descriptions have no constant
// and no empty disjunction, the requirements name what is used, a type is
// named only in a domain with a types section, and no object is listed
// under a type and under one that type is declared below through single
// parents.
class PddlFormChecker {
public:
    void check(const PddlTexts& texts) {
        const auto domain = read_pddl_forms(texts.domain);
        const auto problem = read_pddl_forms(texts.problem);
        ASSERT_EQ(domain.size(), 1u) << texts.domain;
        ASSERT_EQ(problem.size(), 1u) << texts.problem;
        check_types(domain.front(), problem.front(), texts);
        for (const PddlForm& section : domain.front().items) {
            if (section.headed(":requirements"))
                for (const PddlForm& r : section.items) requirements_.insert(r.word);
            if (section.headed(":predicates"))
                for (std::size_t i = 1; i < section.items.size(); ++i) predicates_.insert(head_of(section.items[i]));
            if (section.headed(":functions"))
                for (std::size_t i = 1; i < section.items.size(); ++i) functions_.insert(head_of(section.items[i]));
        }
        for (const PddlForm& section : domain.front().items)
            if (section.headed(":durative-action")) action(section);
        for (const PddlForm& section : problem.front().items) {
            if (section.headed(":init")) {
                for (std::size_t i = 1; i < section.items.size(); ++i) initial_value(section.items[i]);
            } else if (section.headed(":goal")) {
                expect(section.items.size() == 2, "a goal section holds one goal", section);
                if (section.items.size() == 2) goal(section.items[1]);
            }
        }
        auto requires_ = [&](const char* requirement, bool used) {
            EXPECT_EQ(requirements_.count(requirement) != 0, used) << requirement << " in\n" << texts.domain;
        };
        requires_(":disjunctive-preconditions", disjunctive_);
        requires_(":conditional-effects", conditional_);
        requires_(":fluents", !functions_.empty());
        for (const char* needed : {":strips", ":typing", ":durative-actions", ":negative-preconditions", ":equality"})
            requires_(needed, true);
    }

private:
    // Whether a "-" stands anywhere in `form` but at the head of a list,
    // where it is the operator: it then comes before a type.
    static bool names_a_type(const PddlForm& form) {
        std::vector<const PddlForm*> pending{&form};
        while (!pending.empty()) {
            const PddlForm* f = pending.back();
            pending.pop_back();
            for (std::size_t i = 0; i < f->items.size(); ++i) {
                if (i > 0 && f->items[i].is("-")) return true;
                pending.push_back(&f->items[i]);
            }
        }
        return false;
    }

    void check_types(const PddlForm& domain, const PddlForm& problem, const PddlTexts& texts) {
        bool types_section = false;
        std::map<std::string, std::vector<std::string>> parents;
        for (const PddlForm& section : domain.items) {
            if (!section.headed(":types")) continue;
            types_section = true;
            for_each_typed_name(section, [&](const std::string& type, const std::string& parent) {
                parents[type].push_back(parent);
            });
        }
        EXPECT_TRUE(types_section || (!names_a_type(domain) && !names_a_type(problem)))
            << "a type named without a types section in\n"
            << texts.domain << texts.problem;
        std::map<std::string, std::vector<std::string>> listed;
        for (const PddlForm* file : {&domain, &problem}) {
            for (const PddlForm& section : file->items) {
                if (!section.headed(":objects") && !section.headed(":constants")) continue;
                for_each_typed_name(section, [&](const std::string& object, const std::string& type) {
                    listed[object].push_back(type);
                });
            }
        }
        for (const auto& [object, types] : listed) {
            std::set<std::string> above;
            for (const std::string& type : types) {
                for (auto up = parents.find(type); up != parents.end() && up->second.size() == 1;) {
                    const std::string& parent = up->second.front();
                    if (!above.insert(parent).second) break;
                    up = parents.find(parent);
                }
            }
            for (const std::string& type : types)
                EXPECT_EQ(above.count(type), 0u) << object << " is listed under " << type
                                                 << " and under a type below it in\n"
                                                 << texts.domain << texts.problem;
        }
    }

    static std::string head_of(const PddlForm& form) {
        return form.is_list() && !form.items.empty() ? form.items.front().word : "";
    }

    static std::string text(const PddlForm& form) {
        if (!form.is_list()) return form.word;
        std::string out = "(";
        for (std::size_t i = 0; i < form.items.size(); ++i) out += (i == 0 ? "" : " ") + text(form.items[i]);
        return out + ")";
    }

    void expect(bool holds, const char* what, const PddlForm& form) {
        EXPECT_TRUE(holds) << what << ": " << text(form);
    }

    bool is_atom(const PddlForm& form, const std::set<std::string>& symbols) const {
        if (!form.is_list() || form.items.empty() || symbols.count(form.items.front().word) == 0) return false;
        for (std::size_t i = 1; i < form.items.size(); ++i)
            if (form.items[i].is_list()) return false;
        return true;
    }

    void term(const PddlForm& form) {
        if (!form.is_list()) {
            expect(form.word != "true" && form.word != "false", "no constant formula in a term", form);
            return;
        }
        if (is_atom(form, functions_)) return;
        const bool operation = form.headed("+") || form.headed("*") || form.headed("-") || form.headed("/");
        expect(operation && form.items.size() >= 3, "a term", form);
        for (std::size_t i = 1; i < form.items.size(); ++i) term(form.items[i]);
    }

    void goal(const PddlForm& form) {
        if (is_atom(form, predicates_)) return;
        if (form.headed("not") && form.items.size() == 2) {
            if (!is_atom(form.items[1], predicates_) && !form.items[1].headed("=")) disjunctive_ = true;
            goal(form.items[1]);
            return;
        }
        if (form.headed("and")) {
            for (std::size_t i = 1; i < form.items.size(); ++i) goal(form.items[i]);
            return;
        }
        if (form.headed("or") || form.headed("imply")) {
            disjunctive_ = true;
            expect(form.items.size() >= 2, "a disjunction of at least one goal", form);
            for (std::size_t i = 1; i < form.items.size(); ++i) goal(form.items[i]);
            return;
        }
        for (const char* comparison : {"=", "<", "<=", ">", ">="}) {
            if (!form.headed(comparison)) continue;
            expect(form.items.size() == 3, "a comparison of two terms", form);
            for (std::size_t i = 1; i < form.items.size(); ++i) term(form.items[i]);
            return;
        }
        expect(false, "a goal description", form);
    }

    // (at start g), (at end g), (over all g); `time` is set to its words.
    bool timed(const PddlForm& form, std::string& time, const PddlForm*& body) {
        if (!form.is_list() || form.items.size() != 3) return false;
        const std::string when = form.items[0].word + " " + form.items[1].word;
        if (when != "at start" && when != "at end" && when != "over all") return false;
        time = when;
        body = &form.items[2];
        return true;
    }

    bool literal(const PddlForm& form) const {
        if (form.headed("not")) return form.items.size() == 2 && is_atom(form.items[1], predicates_);
        return is_atom(form, predicates_);
    }

    void effect(const PddlForm& form) {
        std::string time;
        const PddlForm* body = nullptr;
        if (form.headed("when")) {
            conditional_ = true;
            std::string condition_time;
            const PddlForm* condition = nullptr;
            const bool shaped = form.items.size() == 3 && timed(form.items[1], condition_time, condition) &&
                                timed(form.items[2], time, body) && condition_time == time && time != "over all";
            expect(shaped, "a conditional effect at one end of the action", form);
            if (!shaped) return;
            goal(*condition);
            expect(literal(*body), "a literal made true or false by a conditional effect", form);
            return;
        }
        const bool at_an_end = timed(form, time, body) && time != "over all";
        expect(at_an_end, "an effect at one end of the action", form);
        if (!at_an_end) return;
        if (body->headed("assign")) {
            expect(body->items.size() == 3 && is_atom(body->items[1], functions_), "an assign to a function", form);
            if (body->items.size() == 3) term(body->items[2]);
            return;
        }
        expect(literal(*body), "a literal effect", form);
    }

    void action(const PddlForm& form) {
        for (std::size_t i = 0; i + 1 < form.items.size(); ++i) {
            const PddlForm& block = form.items[i + 1];
            if (form.items[i].is(":duration")) {
                expect(block.headed("=") && block.items.size() == 3 && block.items[1].is("?duration"),
                       "a duration of the form (= ?duration t)", block);
                if (block.items.size() == 3) term(block.items[2]);
            }
            if (!form.items[i].is(":condition") && !form.items[i].is(":effect")) continue;
            expect(block.headed("and"), "a conjunction", block);
            for (std::size_t j = 1; j < block.items.size(); ++j) {
                if (form.items[i].is(":effect")) {
                    effect(block.items[j]);
                    continue;
                }
                std::string time;
                const PddlForm* body = nullptr;
                expect(timed(block.items[j], time, body), "a timed condition", block.items[j]);
                if (body != nullptr) goal(*body);
            }
        }
    }

    void initial_value(const PddlForm& form) {
        if (is_atom(form, predicates_)) return;
        const bool number = form.headed("=") && form.items.size() == 3 && is_atom(form.items[1], functions_) &&
                            !form.items[2].is_list() && is_pddl_number(form.items[2].word);
        expect(number, "an initial fact or a function given a number", form);
    }

    std::set<std::string> requirements_;
    std::set<std::string> predicates_;
    std::set<std::string> functions_;
    bool disjunctive_ = false;
    bool conditional_ = false;
};

// The texts `printer` writes, checked against PDDL 2.1 as above and read
// back by the PDDL reader in an environment of its own (a failure to read
// them fails the test).
inline PddlTexts printed_and_read_back(const PddlPrinter& printer) {
    std::ostringstream domain;
    std::ostringstream problem;
    printer.print_domain(domain);
    printer.print_problem(problem);
    PddlTexts texts{domain.str(), problem.str()};
    Environment fresh;
    EXPECT_NO_THROW(read_pddl_texts(fresh, texts.domain, texts.problem))
        << "the written PDDL does not read back:\n"
        << texts.domain << texts.problem;
    PddlFormChecker().check(texts);
    return texts;
}

// The texts written for `problem` with the domain name given, read back.
inline PddlTexts written_pddl(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                              const std::string& domain_name = "pddldomain") {
    PddlPrinter printer(problem, domain_name, "pddlproblem");
    return printed_and_read_back(printer);
}

// ---------------------------------------------------------------------------
// A problem in a form that does not depend on how it was written: names
// without the prefixes the PDDL reader adds ("action_", "_param_"), numbers
// without a ".0", duration constraints as equalities, conditions over an
// interval with a closed end as their parts at its ends and over all of it,
// and no false initial facts (both forms are closed-world).

inline std::string normalised_statement(std::string text) {
    for (const std::string prefix : {"action_", "_param_"}) {
        for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
            text.erase(at, prefix.size());
    }
    text = std::regex_replace(text, std::regex(R"(\b(\d+)\.0\b)"), "$1");
    text = std::regex_replace(text, std::regex(R"(\(duration := )"), "(duration == ");
    return text;
}

inline std::string normalised_text(Node* n) {
    std::ostringstream out;
    ModelNames names(out);
    out << print_expression(n);
    return normalised_statement(out.str());
}

// Constants folded ((/ 1 3) is read as a division), comparisons with a
// Boolean constant as literals, and conjunctions and
// disjunctions with their operands in the order of their texts (the reader
// takes the operands of one written in reverse).
class CanonicalForm : public model::ExpressionSimplifier {
public:
    using model::ExpressionSimplifier::ExpressionSimplifier;
    Node* walk_and(Node* n) const override { return factory().make_and(sorted(n)); }
    Node* walk_or(Node* n) const override { return factory().make_or(sorted(n)); }
    // A comparison with a Boolean constant is written as a literal.
    Node* walk_equals(Node* n) const override {
        model::ExpressionFactory& f = factory();
        Node* x = model::ExpressionSimplifier::walk_equals(n);
        if (!f.is_equals(x)) return x;
        for (const int side : {0, 1}) {
            Node* constant = x->child(side);
            if (!f.is_boolean_constant(constant)) continue;
            Node* other = x->child(1 - side);
            return f.get_boolean_constant(constant) ? other : f.make_not(other);
        }
        return x;
    }

private:
    std::vector<Node*> sorted(Node* n) const {
        std::vector<std::pair<std::string, Node*>> operands;
        for (Node* c : rebuilt_children(n)) operands.emplace_back(normalised_text(c), c);
        std::sort(operands.begin(), operands.end());
        std::vector<Node*> result;
        for (const auto& [_, c] : operands) result.push_back(c);
        return result;
    }
};

inline void add_canonical_statement(model::ExpressionFactory& ef, const std::string& owner, Node* statement,
                                    std::set<std::string>& out) {
    Node* x = CanonicalForm(ef.env())(statement);
    // A goal conjunction is read as one goal per conjunct.
    if (owner == "problem: " && ef.is_temporal_expression(x) && ef.is_and(x->child(1))) {
        for (Node* conjunct : *x->child(1))
            add_canonical_statement(ef, owner, ef.make_temporal_expression(x->child(0), conjunct), out);
        return;
    }
    if (ef.is_temporal_expression(x) && !ef.is_point_interval(x->child(0)) && !ef.is_contains(x->child(0)) &&
        x->child(0)->arity == 2) {
        Node* i = x->child(0);
        const bool left = ef.is_closed_interval(i) || ef.is_right_open_interval(i);
        const bool right = ef.is_closed_interval(i) || ef.is_left_open_interval(i);
        if (left)
            out.insert(owner +
                       normalised_text(ef.make_temporal_expression(ef.make_point_interval(i->child(0)), x->child(1))));
        out.insert(owner + normalised_text(ef.make_temporal_expression(ef.make_open_interval(i->child(0), i->child(1)),
                                                                       x->child(1))));
        if (right)
            out.insert(owner +
                       normalised_text(ef.make_temporal_expression(ef.make_point_interval(i->child(1)), x->child(1))));
        return;
    }
    if (ef.is_temporal_expression(x) && ef.is_assign(x->child(1)) && ef.is_boolean_constant(x->child(1)->child(1)) &&
        !ef.get_boolean_constant(x->child(1)->child(1)) && ef.is_point_interval(x->child(0)) &&
        ef.is_start_anchor(x->child(0)->child(0)))
        return;
    out.insert(owner + normalised_text(x));
}

inline std::set<std::string> canonical_problem(const model::ProblemInstanceImpl& p) {
    model::ExpressionFactory& ef = p.env().expression_factory;
    std::set<std::string> out;
    // Every PDDL type is an object: the object type as a parent says nothing
    // that the written text could tell from no parent.
    const auto object = p.env().model_factory->make_object_type();
    for (const auto& [name, type] : p.user_types) {
        std::vector<std::string> bases;
        for (const auto& b : type->base_types())
            if (b != object) bases.push_back(b->reference_name());
        std::sort(bases.begin(), bases.end());
        std::string line = "type " + name;
        for (const auto& b : bases) line += " < " + b;
        out.insert(line);
    }
    for (const auto& [name, fluent] : p.fluents) {
        // PDDL functions have no bounds: the writer keeps a float's bounds
        // as conditions, which the actions' statements compare.
        const std::string type = fluent->type()->is_rational() ? "float" : fluent->type()->reference_name();
        std::string line = "fluent " + type + " " + name + "(";
        for (const auto& q : fluent->parameters()) line += q->type()->reference_name() + " ";
        out.insert(normalised_statement(line + ")"));
    }
    for (const auto& [name, instance] : p.instance_map)
        out.insert("instance " + name + " - " + instance->type()->name());
    for (const auto& [name, action] : p.actions) {
        std::string owner = "action " + name + "(";
        for (const auto& q : action->parameters()) owner += q->type()->reference_name() + " " + q->name() + " ";
        owner = normalised_statement(owner + "): ");
        for (Node* x : action->expressions) add_canonical_statement(ef, owner, x, out);
    }
    for (Node* x : p.expressions) add_canonical_statement(ef, "problem: ", x, out);
    return out;
}

// Writes the problem, reads the texts back in a fresh environment and
// compares the two problems.
inline void expect_reads_back(const std::shared_ptr<model::ProblemInstanceImpl>& problem, const std::string& what) {
    PddlPrinter printer(problem, "pddldomain", "pddlproblem");
    auto texts = printed_and_read_back(printer);
    Environment fresh;
    std::shared_ptr<model::ProblemInstanceImpl> again;
    ASSERT_NO_THROW(again = read_pddl_texts(fresh, texts.domain, texts.problem))
        << what << "\n" << texts.domain << texts.problem;
    auto expected = canonical_problem(*printer.problem());
    auto got = canonical_problem(*again);
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), got.begin(), got.end(), std::back_inserter(missing));
    std::set_difference(got.begin(), got.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty() && extra.empty())
        << what << ": lost " << ::testing::PrintToString(missing) << "; gained " << ::testing::PrintToString(extra);
}

// Writes `problem`, reads it back, and solves the problem and the one read
// back with the forward planner: both have a plan (or, with `solvable`
// false, neither has), and each plan passes the validator on the problem it
// was found for.
inline void expect_writes_with_the_same_answer(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                               const std::string& what, bool solvable = true) {
    expect_reads_back(problem, what);
    PddlTexts texts = written_pddl(problem);
    Environment fresh;
    auto again = read_pddl_texts(fresh, texts.domain, texts.problem);
    using Pair = std::pair<Environment*, std::shared_ptr<model::ProblemInstanceImpl>>;
    for (auto [env, p] : {Pair{&problem->env(), problem}, Pair{&fresh, again}}) {
        auto plan = std::dynamic_pointer_cast<TimeTriggeredPlan>(tp::ftp::FtpPlanner(*env, p, nullptr).solve());
        ASSERT_EQ(plan != nullptr, solvable) << what;
        if (!plan) continue;
        std::string reason;
        EXPECT_TRUE(TTValidator(*env, p).check_validity(plan, &reason)) << what << ": " << reason;
    }
}

// A plan text of a problem read from written PDDL named as the problem
// written names its actions: the "action_" the reader puts before each
// action's name taken off once.
inline std::string without_reader_action_prefix(const std::string& plan_text) {
    std::istringstream lines(plan_text);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const auto name = line.find(": action_");
        if (name != std::string::npos) line.erase(name + 2, std::string("action_").size());
        out += line + "\n";
    }
    return out;
}

// Writes `problem`, reads it back and plans the problem read back with the
// forward planner; its plan, named as `problem` names its actions, passes
// the validator on `problem`: what a planner finds for the written problem
// is a plan of the problem written. The two problems' answers agree as
// expect_writes_with_the_same_answer checks.
inline void expect_written_plan_valid_for_input(const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                                                const std::string& what) {
    const PddlTexts texts = written_pddl(problem);
    Environment fresh;
    auto again = read_pddl_texts(fresh, texts.domain, texts.problem);
    auto plan = tp::ftp::FtpPlanner(fresh, again, nullptr).solve();
    ASSERT_TRUE(plan) << what << ": no plan for\n" << texts.domain << texts.problem;
    std::ostringstream written_plan;
    plan->print(written_plan);
    const std::string text = without_reader_action_prefix(written_plan.str());
    Environment& env = problem->env();
    std::shared_ptr<TimeTriggeredPlan> input_plan;
    ASSERT_NO_THROW(input_plan = read_plan(env, problem, text)) << what << ": " << text;
    std::string reason;
    EXPECT_TRUE(TTValidator(env, problem).check_validity(input_plan, &reason))
        << what << ": " << text << reason << "\n" << texts.domain << texts.problem;
}

// What a written problem and the problem written answer alike.
enum class WrittenAnswer {
    NoPlan,  // neither has a plan
    Plan,    // both have one
    // Both have one, and the written problem's, named as the input names
    // its actions, is a plan of the input.
    PlanOfTheInput,
};

// A row of a table of problems written: its name, the ANML problem, pieces
// of the domain and problem texts written, and the answer both must give.
struct WrittenCase {
    const char* name;
    std::string problem;
    std::vector<std::string> written;
    WrittenAnswer answer;
};

// Writes the ANML problem, finds each piece in the domain and problem texts
// written, and checks that they read back with the answer given; the two
// texts one after the other.
inline std::string expect_written_with_the_same_answer(const std::string& name, const std::string& anml,
                                                       const std::vector<std::string>& pieces,
                                                       WrittenAnswer answer = WrittenAnswer::Plan) {
    SCOPED_TRACE(name);
    Environment env;
    auto problem = parse_anml(env, anml);
    const PddlTexts written = written_pddl(problem);
    const std::string texts = written.domain + written.problem;
    for (const std::string& piece : pieces)
        EXPECT_NE(texts.find(piece), std::string::npos) << piece << " in\n" << texts;
    expect_writes_with_the_same_answer(problem, name, answer != WrittenAnswer::NoPlan);
    if (answer == WrittenAnswer::PlanOfTheInput) expect_written_plan_valid_for_input(problem, name);
    return texts;
}

// The text of the error that writing the ANML problem as PDDL raises, "no
// error" when it is written.
inline std::string pddl_writer_error(const std::string& anml) {
    Environment env;
    auto problem = parse_anml(env, anml);
    return error_text([&] { PddlPrinter printer(problem, "pddldomain", "pddlproblem"); });
}

}  // namespace ruvel::testing
