#include "parsers/pddlparser.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <istream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_identity.h"
#include "core/expression_printer.h"
#include "core/free_vars.h"
#include "core/numeric_constant.h"
#include "core/undefined_value.h"
#include "model/action.h"
#include "model/closed_world.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/user_type.h"
#include "parsers/concat_if_stream.h"
#include "parsers/flex_input.h"
#include "parsers/name_resolver.h"
#include "parsers/pddl_grammar_actions.h"
#include "parsers/pddl_listed_objects.h"
#include "parsers/pddl_scanner.h"
#include "parsers/pddl_values.h"
#include "parsers/pddlbisonparser.h"
#include "parsers/scanner_owner.h"

namespace ruvel {

namespace {

// Readings of large problems make about one node per 3 characters of
// text (the grammar's forms, the resolved ones and the closed world's facts): the node table is made that large at once instead of
// growing step by step. The hint is capped, so that a huge input asks for
// no more room than its nodes will take as they come.
void reserve_nodes(Environment& env, std::istream& in) {
    constexpr std::size_t characters_per_node = 3;
    constexpr std::size_t most_nodes = std::size_t(1) << 24;
    const std::size_t expected = remaining_input_bytes(in) / characters_per_node;
    env.expression_factory.reserve_nodes(expected < most_nodes ? expected : most_nodes);
}


// Every PDDL type is an object: a type of the problem that derives from no
// other (declared without a parent, only named as one, or an (either ...)
// group whose members share no parent) derives from the object type, as one
// declared "- object" does. Done once the groups and the objects of several
// types are linked, so that a type below a group or a joined type gets the
// object type through them and no type gets it twice.
void derive_roots_from_object(model::ModelFactory& factory, const model::ProblemInstanceImpl& problem) {
    const auto object = factory.make_object_type();
    for (const auto& [_, type] : problem.user_types) {
        if (type != object && type->base_types().empty()) type->add_base_type(object);
    }
}

}  // namespace

namespace {

// PDDL applies its timed literals in time order after the initial facts, so
// a literal at 0 gives its fact the value it has at the start, whatever the
// initial facts and the literals before 0 give it: that value becomes a start
// value, and the fact's other values at or before the start go. Before 0
// only the values of other literals there may read the state; one that reads
// a fact given a value at 0 would read what a start value hides, and is
// refused.
void read_values_at_zero(Environment& env, std::vector<Node*>& statements) {
    auto& ef = env.expression_factory;
    // The time and the fluent reference of a timed assignment; nulls for
    // any other statement.
    auto timed_write = [&ef](Node* e) -> std::pair<Node*, Node*> {
        if (!ef.is_temporal_expression(e) || !ef.is_point_interval(e->child(0)) || !ef.is_assign(e->child(1)) ||
            !ef.is_fluent_reference(e->child(1)->child(0)))
            return {nullptr, nullptr};
        return {e->child(0)->child(0), e->child(1)->child(0)};
    };
    auto before_zero = [&ef](Node* time) {
        return model::is_numeric_constant(ef, time) && model::numeric_value(ef, time) < rational(0);
    };
    std::unordered_set<Node*> at_zero;
    for (Node* e : statements) {
        auto [time, reference] = timed_write(e);
        if (time != nullptr && ef.is_zero(time)) at_zero.insert(reference);
    }
    if (at_zero.empty()) return;
    model::ExpressionFreeVars free_vars(env);
    for (Node* e : statements) {
        auto [time, reference] = timed_write(e);
        if (time == nullptr || !before_zero(time)) continue;
        for (Node* read : free_vars(e->child(1)->child(1))) {
            if (at_zero.count(read) == 0) continue;
            throw ParserError("A timed literal before 0 reads ")
                << print_expression(read) << ", which a timed literal at 0 sets: this is not supported";
        }
    }
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    std::size_t kept = 0;
    for (Node* e : statements) {
        auto [time, reference] = timed_write(e);
        if (time != nullptr && at_zero.count(reference) != 0) {
            if (ef.is_zero(time)) e = ef.make_temporal_expression(start, e->child(1));
            else if (ef.is_start_anchor(time) || before_zero(time)) continue;
        }
        statements[kept++] = e;
    }
    statements.resize(kept);
}

// A problem is solved in the domain it names: one that names another
// domain than the one read (a file of another domain given by mistake) is
// refused. PDDL names do not tell upper from lower case, so RTAM names rtam.
void check_domain_references(const std::vector<std::string>& domains, const std::vector<std::string>& references) {
    // "-" and "_" are one here, as the reader has read them in every name.
    auto key = [](const std::string& name) {
        std::string folded = model::case_folded(name);
        std::replace(folded.begin(), folded.end(), '-', '_');
        return folded;
    };
    std::unordered_set<std::string> known;
    for (const std::string& name : domains) known.insert(key(name));
    for (const std::string& reference : references) {
        if (known.count(key(reference)) != 0) continue;
        ParserError error("The problem names the domain '");
        error << reference << "', but the domain read is '" << domains.front() << "'";
        for (std::size_t i = 1; i < domains.size(); ++i) error << ", '" << domains[i] << "'";
        throw error;
    }
}

}  // namespace

// Every boolean ground fact that no start assignment sets becomes false at
// the start; numeric fluents keep whatever values they were given.
std::shared_ptr<model::ProblemInstanceImpl> close_world(Environment& env,
                                                        const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    ProblemParts parts;
    for (const auto& [name, a] : problem->actions) parts.actions.push_back(a);
    for (const auto& [name, f] : problem->fluents) parts.fluents.push_back(f);
    for (const auto& [name, c] : problem->constants) parts.constants.push_back(c);
    for (const auto& [name, i] : problem->instance_map) parts.instances.push_back(i);
    for (const auto& [name, t] : problem->user_types) parts.user_types.push_back(t);
    parts.expressions.assign(problem->expressions.begin(), problem->expressions.end());
    model::append_unset_facts(env, *problem, parts.expressions, [](const model::FluentImpl&) { return true; });
    return parts.make(*env.model_factory);
}

PddlParser::PddlParser(Environment& env) : EnvObject(env) { reset(); }

PddlParser::~PddlParser() = default;

void PddlParser::reset() {
    grammar_values = std::make_unique<PddlValues>();
    problem.reset();
}

void PddlParser::handle_error(const std::string& message) { raise_error(message); }

namespace {

// "FILE: MESSAGE at line N", or without a file name "MESSAGE at line N".
[[noreturn]] void throw_at(const InputPlace& place, const std::string& message) {
    throw ParserError(place.file.empty() ? message : place.file + ": " + message) << " at line " << place.line;
}

// Two lines of the joined text lie in one file when their places there are
// the same distance from them: each file starts on a line of its own.
bool same_file(const InputPlace& a, long a_line, const InputPlace& b, long b_line) {
    return a.file == b.file && a_line - a.line == b_line - b.line;
}

}  // namespace

void PddlParser::raise_error(const std::string& message) {
    if (scanner == nullptr) throw ParserError(message);
    raise_error_at(message, ruvel_pddl_parser_get_lineno(scanner));
}

void PddlParser::raise_error_at(const std::string& message, long line) {
    if (scanner == nullptr) throw ParserError(message);
    // A text joined from files names the file and counts lines within it.
    // The scanner's place tells whether the file at fault has ended: the
    // tokens of the next file, or the end of the text, have come.
    const long scanned = ruvel_pddl_parser_get_lineno(scanner);
    const InputPlace place = input_place(*input, scanned);
    if (recent.definition_line != 0) {
        // While a definition is open: its file lacks its closing
        // parentheses, whatever the next file holds. Named at the file's
        // last token the grammar took.
        const long opened = recent.definition_line;
        const InputPlace definition = input_place(*input, opened);
        if (recent.tokens[0] == 0 || !same_file(definition, opened, place, scanned)) {
            InputPlace end = definition;
            for (std::size_t i = 0; i < std::size(recent.tokens); ++i) {
                if (recent.tokens[i] == 0) continue;
                const InputPlace token = input_place(*input, recent.lines[i]);
                if (!same_file(definition, opened, token, recent.lines[i])) continue;
                end = token;
                break;
            }
            throw_at(end, std::string(end.file.empty() ? "the text" : "the file") + " ends inside (define");
        }
    } else if (recent.tokens[1] == TK_L_PARENTHESIS && recent.depth - (recent.tokens[0] == TK_L_PARENTHESIS) == 1) {
        // A parenthesis at the top of a file, where "define" should follow,
        // and the file has ended: named as that file's end, not as a fault
        // of the next file's first token.
        const InputPlace opening = input_place(*input, recent.lines[1]);
        if (recent.tokens[0] == 0 || !same_file(opening, recent.lines[1], place, scanned))
            throw_at(opening, std::string(opening.file.empty() ? "the text" : "the file") + " ends inside (");
    }
    throw_at(line == scanned ? place : input_place(*input, line), message);
}

namespace {

constexpr std::size_t kWholeEffect = static_cast<std::size_t>(-1);

// What encloses a part of an effect text: a time qualifier (its interval) or
// a conditional effect (its condition), inside the scope `parent`; with the
// nearest conditional effect around it (itself included), the number of
// time qualifiers between the two and whether that one lies inside another.
struct EffectScope {
    Node* interval;
    Node* condition;
    std::size_t parent;
    std::size_t when = kWholeEffect;
    std::size_t qualifiers = 0;
    bool nested = false;
};

// Adds the scope of a qualifier or a conditional effect inside `parent`.
std::size_t add_scope(std::vector<EffectScope>& scopes, Node* interval, Node* condition, std::size_t parent) {
    EffectScope scope{interval, condition, parent};
    const EffectScope* outer = parent == kWholeEffect ? nullptr : &scopes[parent];
    if (condition != nullptr) {
        scope.when = scopes.size();
        scope.nested = outer != nullptr && outer->when != kWholeEffect;
    } else if (outer != nullptr && outer->when != kWholeEffect) {
        scope.when = outer->when;
        scope.qualifiers = outer->qualifiers + 1;
        scope.nested = outer->nested;
    }
    scopes.push_back(scope);
    return scopes.size() - 1;
}

// The literals on one fact at one time (null: untimed) inside the scope
// `outer`: the conditions under which they make it true and false. A plain
// literal counts as one whose condition is true.
struct FactLiterals {
    std::size_t outer;
    Node* time;
    Node* fact;
    std::vector<Node*> makes_true;
    std::vector<Node*> makes_false;
    bool conditional = false;
};

// The value a fact takes from the literals on it at one instant, read as PDDL
// applies an action's effects: its deletes first, then its adds, and a
// conditional effect only where its condition holds. So the fact is true
// where some literal adds it, false where some literal deletes it and none
// adds it, and keeps its value elsewhere: a plain add beside a conditional
// one is one add, and a plain delete beside (when c (q)) gives q the value c.
// The pair (when v (q)) (when (not v) (not (q))), as the writer writes a
// Boolean effect that reads the state, gives v.
Node* fact_value(model::ExpressionFactory& ef, const FactLiterals& c) {
    Node* yes = ef.make_boolean_constant(true);
    Node* no = ef.make_boolean_constant(false);
    if (c.makes_true.size() == 1 && c.makes_false.size() == 1) {
        Node* added = c.makes_true.front();
        Node* deleted = c.makes_false.front();
        if (deleted == ef.make_not(added) || added == ef.make_not(deleted)) return added;
    }
    auto any = [&](const std::vector<Node*>& conditions) {
        if (std::find(conditions.begin(), conditions.end(), yes) != conditions.end()) return yes;
        return conditions.size() == 1 ? conditions.front() : ef.make_or(conditions);
    };
    if (!c.makes_true.empty() && any(c.makes_true) == yes) return yes;
    Node* kept = c.fact;
    if (!c.makes_false.empty()) {
        Node* deleted = any(c.makes_false);
        kept = deleted == yes ? no : ef.make_and({c.fact, ef.make_not(deleted)});
    }
    if (c.makes_true.empty()) return kept;
    if (kept == no) return any(c.makes_true);
    std::vector<Node*> holds = c.makes_true;
    holds.push_back(kept);
    return ef.make_or(holds);
}

// Takes the time qualifiers off the condition of a conditional effect, which
// PDDL writes as timed conditions or a conjunction of them: the condition
// read at the one time they name.
class UntimedCondition : public model::ExpressionIdentity {
public:
    explicit UntimedCondition(Environment& env) : ExpressionIdentity(env) {}

    // A conjunction of one condition, (and (at end (r))), is that condition.
    Node* walk_and(Node* n) const override {
        return n->arity == 1 ? child_result(n, 0) : ExpressionIdentity::walk_and(n);
    }

    Node* walk_temporal_expression(Node* n) const override {
        if (time_ == nullptr) {
            time_ = n->child(0);
        } else if (time_ != n->child(0)) {
            several_times_ = true;
        }
        return child_result(n, 1);
    }

    // The interval of the qualifiers met (null: none), and whether they name
    // more than one.
    Node* time() const { return time_; }
    bool several_times() const { return several_times_; }

private:
    mutable Node* time_ = nullptr;
    mutable bool several_times_ = false;
};

}  // namespace

std::vector<Node*> PddlParser::condition_to_effect(Node* effect, const std::string& action) {
    auto& ef = env_.expression_factory;
    auto names_fluent = [&ef](Node* n) { return ef.is_fluent_reference(n) || ef.is_unresolved_symbol(n); };
    std::vector<EffectScope> scopes;
    // The assignment under the time qualifiers of `scope` and its enclosing ones.
    auto timed = [&](Node* assignment, std::size_t scope) {
        for (; scope != kWholeEffect; scope = scopes[scope].parent) {
            if (scopes[scope].interval != nullptr)
                assignment = ef.make_temporal_expression(scopes[scope].interval, assignment);
        }
        return assignment;
    };
    std::vector<FactLiterals> literals;
    std::map<std::tuple<std::size_t, Node*, Node*>, std::size_t> literal_index;
    auto literals_on = [&](std::size_t outer, Node* time, Node* fact) -> FactLiterals& {
        auto [it, fresh] = literal_index.try_emplace(std::make_tuple(outer, time, fact), literals.size());
        if (fresh) literals.push_back({outer, time, fact, {}, {}});
        return literals[it->second];
    };
    auto add_literal = [&](FactLiterals& on, Node* condition, Node* value) {
        (ef.get_boolean_constant(value) ? on.makes_true : on.makes_false).push_back(condition);
    };
    // A literal under the conditional effect of scope `when`, with the time
    // qualifier between them (null: none). The condition is read at the
    // effect's time: a condition at another time, over all of the action
    // among them, is refused.
    auto add_conditional = [&](std::size_t when, Node* inner_time, Node* assignment) {
        if (scopes[when].nested) raise_error("Found a conditional effect inside a conditional effect");
        const char* const different_times =
            "Found a conditional effect whose condition and effect are at different times";
        UntimedCondition untimed(env_);
        Node* condition = untimed(scopes[when].condition);
        Node* condition_time = untimed.time();
        if (untimed.several_times()) raise_error(different_times);
        // The effect's time: the qualifier between the two, or the one the
        // conditional effect stands in, which the literal is then read
        // under, as a plain literal in it is.
        std::size_t outer = scopes[when].parent;
        Node* effect_time = inner_time;
        if (effect_time == nullptr && outer != kWholeEffect && scopes[outer].interval != nullptr) {
            effect_time = scopes[outer].interval;
            outer = scopes[outer].parent;
        }
        if (condition_time != nullptr) {
            if (!ef.is_point_interval(condition_time)) raise_error(different_times);
            if (effect_time != nullptr && effect_time != condition_time) raise_error(different_times);
        }
        Node* value = assignment->child(1);
        if (!ef.is_boolean_constant(value)) raise_error("Found a conditional effect that makes no fact true or false");
        FactLiterals& on =
            literals_on(outer, effect_time != nullptr ? effect_time : condition_time, assignment->child(0));
        on.conditional = true;
        add_literal(on, condition, value);
    };

    std::vector<Node*> result;
    std::vector<std::pair<Node*, std::size_t>> stack{{effect, kWholeEffect}};
    while (!stack.empty()) {
        auto [x, scope] = stack.back();
        stack.pop_back();
        if (ef.is_and(x)) {
            for (Node* operand : *x) stack.emplace_back(operand, scope);
            continue;
        }
        // A conditional effect is read as an implication (see the grammar).
        if (ef.is_temporal_expression(x) || ef.is_imply(x)) {
            const bool qualifier = ef.is_temporal_expression(x);
            if (qualifier && !ef.is_point_interval(x->child(0))) refuse_effect_interval(x, action);
            const std::size_t inner =
                add_scope(scopes, qualifier ? x->child(0) : nullptr, qualifier ? nullptr : x->child(0), scope);
            stack.emplace_back(x->child(1), inner);
            continue;
        }
        Node* assignment = nullptr;
        if (ef.is_not(x) && names_fluent(x->child(0))) {
            assignment = ef.make_assign(x->child(0), ef.make_boolean_constant(false));
        } else if ((ef.is_equals(x) || ef.is_assign(x)) && names_fluent(x->child(0))) {
            assignment = ef.make_assign(x->child(0), x->child(1));
        } else if (names_fluent(x)) {
            assignment = ef.make_assign(x, ef.make_boolean_constant(true));
        } else {
            raise_error("Found a malformed effect");
        }
        // Under a conditional effect, one time qualifier may stand between
        // it and the literal.
        if (scope != kWholeEffect && scopes[scope].when != kWholeEffect) {
            if (scopes[scope].qualifiers > 1) raise_error("Found a malformed effect");
            add_conditional(scopes[scope].when, scopes[scope].interval, assignment);
        } else if (ef.is_boolean_constant(assignment->child(1))) {
            // A fact made true or false is read with the other literals on it
            // at that time.
            const bool timed_here = scope != kWholeEffect;
            FactLiterals& on = literals_on(timed_here ? scopes[scope].parent : kWholeEffect,
                                           timed_here ? scopes[scope].interval : nullptr, assignment->child(0));
            add_literal(on, ef.make_boolean_constant(true), assignment->child(1));
        } else {
            result.push_back(timed(assignment, scope));
        }
    }
    for (const FactLiterals& c : literals) {
        // A literal on a fact that no other literal of the effect writes then
        // is read as written, also when the effect lists it twice.
        Node* value = nullptr;
        if (!c.conditional && (c.makes_true.empty() || c.makes_false.empty())) {
            value = ef.make_boolean_constant(!c.makes_true.empty());
        } else {
            value = fact_value(ef, c);
        }
        Node* assignment = ef.make_assign(c.fact, value);
        if (c.time != nullptr) assignment = ef.make_temporal_expression(c.time, assignment);
        result.push_back(timed(assignment, c.outer));
    }
    return result;
}

void PddlParser::refuse_effect_interval(Node* timed, const std::string& action) {
    std::string message = "The effect (over all " + pddl::written_form(env_.expression_factory, timed->child(1)) + ")";
    if (!action.empty()) message += " of the action " + action;
    message += ": an effect is at start or at end";
    auto line = effect_interval_lines.find(timed);
    if (line == effect_interval_lines.end()) raise_error(message);
    raise_error_at(message, line->second);
}

void PddlParser::note_expression_line(Node* expression, long line) {
    const int section = recent.section;
    const bool in_action = section == TK_DURATIVE_ACTION || section == TK_UNCONTROLLABLE_DURATIVE_ACTION;
    if (!in_action && section != TK_GOAL) return;
    auto& lines = expression_lines[recent.in_effect ? 1 : 0];
    // Lists are reduced last element first: an earlier element overwrites.
    // A literal under a time or a negation is the statement an effect makes.
    auto& ef = env_.expression_factory;
    for (Node* n = expression; n != nullptr;) {
        lines[n] = line;
        if (ef.is_temporal_expression(n)) {
            n = n->child(1);
        } else if (ef.is_not(n)) {
            n = n->child(0);
        } else {
            n = nullptr;
        }
    }
}

void PddlParser::clear_expression_lines() {
    expression_lines[0].clear();
    expression_lines[1].clear();
}

long PddlParser::expression_line(Node* statement, bool effect, long fallback) const {
    const auto& lines = expression_lines[effect ? 1 : 0];
    if (lines.empty()) return fallback;
    // Parts first, then their own parts, each in written order.
    std::vector<Node*> pending{statement};
    std::unordered_set<Node*> seen;
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (auto it = lines.find(n); it != lines.end()) return it->second;
        if (!seen.insert(n).second) continue;
        for (std::size_t i = n->arity; i-- > 0;) pending.push_back(n->child(i));
    }
    return fallback;
}

bool PddlParser::keep_start_fact(Node* fact, long line) {
    auto& ef = env_.expression_factory;
    if (fact->arity == 0) return false;
    for (Node* argument : *fact) {
        if (!ef.is_unresolved_symbol(argument) || argument->arity != 0) return false;
    }
    if (fact->id < kept_facts.size() && kept_facts[fact->id]) return true;
    if (fact->id >= kept_facts.size())
        kept_facts.resize(std::max<std::uint64_t>(fact->id + 1, 2 * kept_facts.size()));
    kept_facts[fact->id] = true;
    start_facts.push_back({ef.next_node_id(), fact, line});
    return true;
}

const std::string& PddlParser::fluent_reference(const std::string& text) {
    auto [it, fresh] = fluent_references.try_emplace(&text);
    if (fresh) it->second = declared.reference(PddlDeclaredNames::Kind::Fluent, text);
    return it->second;
}

void PddlParser::add_listed_type(DeclaredObject& object, const std::string& type, long line) {
    const std::string folded = model::case_folded(type);
    if (model::case_folded(object.type) == folded) return;
    if (object.more_types == kNoTypes) {
        object.more_types = listed_types.size();
        listed_types.push_back({object.name, {object.type}, {object.line}});
    }
    ListedTypes& listed = listed_types[object.more_types];
    for (const std::string& known : listed.types)
        if (model::case_folded(known) == folded) return;
    listed.types.push_back(type);
    listed.lines.push_back(line);
}

void PddlParser::note_quotient(Node* quotient) {
    zero_divisor_.note(env_, quotient, ruvel_pddl_parser_get_lineno(scanner));
}

void PddlParser::start_read() {
    reset();
    zero_divisor_.clear();
    replayed.clear();
    replayed_next = 0;
    groups.clear();
    effect_interval_lines.clear();
    declared.clear();
    variables.clear();
    places_ = std::make_unique<SourcePlaces>([this](long line) { return input_place(*input, line); }, "object");
    parameter_lines_.clear();
    clear_expression_lines();
    entry_lines.clear();
    fluent_references.clear();
    aliases = {};
    domains_read = 0;
    problems_read = 0;
    reading_domain = false;
    definition_open = false;
    recent = {};
    objects.clear();
    listed_types.clear();
    domain_names.clear();
    domain_references.clear();
    problem = std::make_shared<model::ProblemInstanceImpl>(env_);
}

void PddlParser::run_grammar() {
    try {
        ruvel_pddl_parser_parse(scanner, this);
    } catch (const std::bad_alloc&) {
        // The parser's stacks and values grow without a fixed limit; only
        // running out of memory stops them.
        raise_error("memory exhausted");
    } catch (const RedefinitionError& e) {
        // A domain read twice (the domain file given for the problem file)
        // redefines its first name: the missing problem is what to report.
        if (reading_domain && domains_read > 0 && problems_read == 0 && !pddl_rest_has_problem(scanner))
            throw ParserError("The PDDL input has no problem definition");
        // Otherwise the model names what is defined twice; the file and
        // line tell where.
        const InputPlace place = input_place(*input, ruvel_pddl_parser_get_lineno(scanner));
        const std::string text = e.detail();
        throw RedefinitionError(place.file.empty() ? text : place.file + ": " + text) << " at line " << place.line;
    }
}

bool PddlParser::problem_error_before_domain() const {
    return !reading_domain && domains_read == 0 && (definition_open || problems_read != 0) && recent.tokens[0] != 0;
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::read(std::istream& in) {
    start_read();
    auto parsed = problem;

    // The scanner lives for this call only, whatever way it ends.
    reserve_nodes(env_, in);
    ScannerOwner owner(scanner, ruvel_pddl_parser_lex_destroy);
    input = &in;
    if (ruvel_pddl_parser_lex_init(&scanner) != 0) throw ParserError("Cannot create the PDDL scanner");
    ruvel_pddl_parser_set_extra(&in, scanner);
    try {
        run_grammar();
    } catch (const CallInterrupted&) {
        throw;
    } catch (const RuvelError&) {
        // A problem read before its domain may use a name the domain
        // declares, which the domain's refusal of that name explains (a
        // predicate named "assign" used in the initial values), and may be
        // cut short or have a slip of its own: the domain that follows is
        // read from its opening, and an error of it is what is reported,
        // as when the domain comes first.
        if (!problem_error_before_domain()) throw;
        const std::exception_ptr problem_error = std::current_exception();
        auto opening = find_domain_opening(scanner, recent);
        if (!opening.empty()) {
            start_read();
            replayed = std::move(opening);
            try {
                run_grammar();
            } catch (const CallInterrupted&) {
                throw;
            } catch (const RuvelError&) {
                if (reading_domain) throw;
            }
        }
        std::rethrow_exception(problem_error);
    }
    // A quotient by a written 0 outside every action (an initial value, a
    // goal): an action that holds one refused it when it was read.
    if (Node* quotient = zero_divisor_.quotient()) {
        const ZeroDivisorPlace place = find_zero_divisor(zero_divisor_, *parsed);
        std::string text = std::string(kWrittenZeroDivisor) + ": " + pddl::written_form(env_.expression_factory, quotient);
        if (place.statement != nullptr) text += " in the statement " + written_expression(place.statement);
        raise_error_at(text, zero_divisor_.line());
    }
    // The texts the references are kept by go with the grammar's values.
    fluent_references.clear();
    reset();
    aliases = declared.finish(*parsed, *env_.model_factory);
    groups.make_types(*env_.model_factory, *parsed, declared, aliases.types);
    // Messages name things as the text writes them.
    declared.for_each_written([&](PddlDeclaredNames::Kind kind, const std::string& model, const std::string& written) {
        if (kind == PddlDeclaredNames::Kind::Action) {
            places_->action_written_as(model, written);
        } else {
            places_->written_as(model, written);
        }
    });
    groups.for_each_written([&](const std::string& model, const std::string& written) {
        places_->written_as(model, written);
    });
    return parsed;
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(std::istream& in) {
    NameResolver resolver(env_, NameCase::Insensitive);
    start_facts.clear();
    kept_facts.clear();
    keeps_start_facts_ = true;
    std::shared_ptr<model::ProblemInstanceImpl> read_problem;
    try {
        read_problem = read(in);
    } catch (...) {
        keeps_start_facts_ = false;
        throw;
    }
    keeps_start_facts_ = false;
    // A problem needs both halves; without one the text would read as a
    // problem with nothing to do (or name nothing it uses), which no planner
    // should answer.
    if (domains_read == 0) throw ParserError("The PDDL input has no domain definition");
    if (problems_read == 0) throw ParserError("The PDDL input has no problem definition");
    check_domain_references(domain_names, domain_references);
    resolver.use_aliases(aliases);
    resolver.use_places(places_.get());
    auto typed = resolver.take_types(std::move(read_problem));
    WrittenTypes written_types(*env_.model_factory, *typed, aliases.types);
    const PddlEitherGroups::Collapsed collapsed = groups.link(*env_.model_factory, written_types, *places_);
    groups.retype_collapsed(*env_.model_factory, *typed, collapsed, written_types);
    groups.clear();
    std::vector<ListedObject> listed;
    for (ListedTypes& object : listed_types)
        listed.push_back({declared.model_name(PddlDeclaredNames::Kind::Object, object.object), std::move(object.types),
                          std::move(object.lines)});
    listed_types.clear();
    type_listed_objects(*env_.model_factory, *typed, written_types, listed, *places_);
    derive_roots_from_object(*env_.model_factory, *typed);
    // The statements in the order of their serial numbers, the start facts
    // among them where their statements would have been made.
    std::vector<NameResolver::Statement> statements;
    statements.reserve(typed->expressions.size() + start_facts.size());
    auto fact = start_facts.begin();
    for (Node* statement : typed->expressions) {
        for (; fact != start_facts.end() && fact->position <= statement->id; ++fact)
            statements.push_back({fact->fact, true, fact->line});
        statements.push_back({statement, false});
    }
    for (; fact != start_facts.end(); ++fact) statements.push_back({fact->fact, true, fact->line});
    start_facts.clear();
    kept_facts.clear();
    // One problem is made. Its predicates are closed-world fluents: a fact
    // no start value gives is false, without a statement of its own
    // (model/closed_world.h).
    ProblemParts parts = resolver.expression_parts(typed, statements);
    read_values_at_zero(env_, parts.expressions);
    auto resolved = parts.make(*env_.model_factory);
    resolved->case_insensitive_names = true;
    resolved->dashed_pddl_names = declared.dashed_plan_names();
    return resolved;
}

}  // namespace ruvel
