#include "parsers/pddl_grammar_actions.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "core/expression_printer.h"
#include "core/expression_simplifier.h"
#include "core/undefined_value.h"
#include "model/action.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/problem_names.h"
#include "model/user_type.h"
#include "parsers/flex_input.h"
#include "parsers/pddl_declared_names.h"
#include "parsers/pddl_scanner.h"
#include "parsers/source_places.h"
#include "parsers/written_zero_divisor.h"

namespace ruvel::pddl {

namespace {

const char* const kObjectType = "object";
// The word, which no name can be, as the symbol of total-time.
const char* const kTotalTime = "total-time";

// Whether `name` is `word` (in lower case), case aside; asked of every
// symbol applied, so it makes no copy.
bool is_word(const std::string& name, std::string_view word) {
    return std::equal(name.begin(), name.end(), word.begin(), word.end(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The message that refuses the word `word` as a name of the kind `kind`.
std::string word_as_name(const std::string& word, const char* kind) {
    return "The name '" + word + "' is a word of PDDL and cannot name " + kind + " (rename it, e.g. to '" + word +
           "_')";
}

// The numeric effects that PDDL writes as a name applied, and the
// assignment that says the same. Matched as written, case aside: "scale_up"
// is a name like any other, since a "_" of a name is no "-" (only the
// reverse holds, in the model).
struct NumericEffect {
    const char* word;
    const char* assignment;
};
const NumericEffect kNumericEffects[] = {
    {"increase", "(= f (+ f e))"}, {"decrease", "(= f (- f e))"},    {"assign", "(= f e)"},
    {"scale-up", "(= f (* f e))"}, {"scale-down", "(= f (/ f e))"},
};

// The name of an unresolved type.
const std::string& type_name(const std::shared_ptr<model::TypeBase>& type) {
    return std::static_pointer_cast<model::UserTypeImpl>(type)->name();
}

// The conjuncts of an and, those of nested ands taken apart too, in text
// order; an expression that is no and is its own conjunct. A conjunction
// written inside another (a condition over a closed interval is written as
// the and of its at-start, over-all and at-end parts) thus gives one
// statement per timed part.
std::vector<Node*> conjuncts(model::ExpressionFactory& ef, Node* e) {
    std::vector<Node*> result;
    std::vector<Node*> pending{e};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (!ef.is_and(n)) {
            result.push_back(n);
            continue;
        }
        for (std::uint64_t i = n->arity; i-- > 0;) pending.push_back(n->child(i));
    }
    return result;
}

// The in-assignment ?duration in [L, U] of a conjunction of duration bounds.
Node* uncontrollable_duration(PddlParser& parser, Node* duration) {
    auto& ef = parser.env().expression_factory;
    Node* lower = nullptr;
    Node* upper = nullptr;
    for (Node* c : conjuncts(ef, duration)) {
        if (ef.is_le(c)) {
            if (ef.is_duration_anchor(c->child(0))) {
                upper = c->child(1);
            } else {
                lower = c->child(0);
            }
        } else if (ef.is_ge(c)) {
            if (ef.is_duration_anchor(c->child(0))) {
                lower = c->child(1);
            } else {
                upper = c->child(0);
            }
        }
    }
    // Both bounds are needed for the interval.
    if (lower == nullptr) parser.raise_error("Missing lower bound of an uncontrollable duration");
    if (upper == nullptr) parser.raise_error("Missing upper bound of an uncontrollable duration");
    return ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(lower, upper));
}

}  // namespace

int next_token(PddlParser& parser, RUVEL_PDDL_PARSER_STYPE* value, RUVEL_PDDL_PARSER_LTYPE* location, void* scanner) {
    int token = 0;
    long line = 0;
    if (!parser.take_replayed_token(token, line)) {
        token = ruvel_pddl_parser_lex(value, location, scanner);
        line = ruvel_pddl_parser_get_lineno(scanner);
    }
    *location = {int(line), 0, int(line), 0};
    PddlParser::RecentTokens& recent = parser.recent_tokens();
    recent.tokens[2] = recent.tokens[1];
    recent.tokens[1] = recent.tokens[0];
    recent.tokens[0] = token;
    recent.lines[2] = recent.lines[1];
    recent.lines[1] = recent.lines[0];
    recent.lines[0] = line;
    recent.text = nullptr;
    // The outermost parenthesis: where a definition opens and closes.
    if (token == TK_L_PARENTHESIS) {
        ++recent.depth;
    } else if (token == TK_R_PARENTHESIS) {
        if (recent.depth > 0 && --recent.depth == 0) recent.definition_line = 0;
    } else if (token == TK_DEFINE && recent.depth == 1 && recent.tokens[1] == TK_L_PARENTHESIS) {
        recent.definition_line = recent.lines[0];
    }
    switch (token) {
        case TK_IDENTIFIER:
        case TK_PARAMETER:
        case TK_NATURAL:
        case TK_RATIONAL:
        case TK_KEYWORD:
            value->text = parser.values().text(*value->text);
            recent.text = value->text;
            break;
        case TK_TYPES:
        case TK_CONSTANTS:
        case TK_OBJECTS:
        case TK_PREDICATES:
        case TK_FUNCTIONS:
        case TK_DURATIVE_ACTION:
        case TK_UNCONTROLLABLE_DURATIVE_ACTION:
        case TK_INIT:
        case TK_GOAL:
            recent.section = token;
            recent.in_effect = false;
            break;
        case TK_EFFECT: recent.in_effect = true; break;
        default:
            break;
    }
    return token;
}

void syntax_error(PddlParser& parser, void* scanner, const char* message) {
    const PddlParser::RecentTokens& recent = parser.recent_tokens();
    const int* tokens = recent.tokens;
    if (tokens[0] == TK_KEYWORD) parser.raise_error("The keyword '" + *recent.text + "' is not read");
    // The word "at" where a name stands: refused where read, or once the
    // name after it shows it is no timed literal of the initial values.
    const bool at_read = tokens[0] == TK_AT;
    if (!at_read && !(tokens[1] == TK_AT && (tokens[0] == TK_IDENTIFIER || tokens[0] == TK_PARAMETER)))
        parser.raise_error(message);
    const int before = tokens[at_read ? 1 : 2];
    const char* kind = "a predicate";
    if (before == TK_DURATIVE_ACTION || before == TK_UNCONTROLLABLE_DURATIVE_ACTION) {
        kind = "an action";
    } else if (before == TK_MINUS || recent.section == TK_TYPES) {
        kind = "a type";
    } else if (recent.section == TK_OBJECTS || recent.section == TK_CONSTANTS) {
        kind = "an object";
    } else if (recent.section == TK_FUNCTIONS) {
        kind = "a function";
    } else if (before != TK_L_PARENTHESIS) {
        kind = "an object";
    }
    // A name after "(at" followed by a parenthesis is a time or a qualifier
    // misspelt, (at five (h)) or (at strat (p)), rather than the first
    // argument of a predicate "at"; the tokens after it tell.
    RUVEL_PDDL_PARSER_STYPE value;
    RUVEL_PDDL_PARSER_LTYPE location;
    auto peek = [&]() {
        try {
            return next_token(parser, &value, &location, scanner);
        } catch (const UnknownCharacterError&) {
            return 0;
        }
    };
    const int section = recent.section;
    auto refuse_name_after_at = [&](const std::string& name, long name_line) {
        if (peek() == TK_L_PARENTHESIS) {
            if (section == TK_INIT)
                parser.raise_error_at("The time of a timed literal is not a number: " + name, name_line);
            parser.raise_error_at("'at' is followed by 'start' or 'end', not '" + name + "'", name_line);
        }
        parser.raise_error_at(word_as_name("at", kind), name_line);
    };
    if (!at_read && tokens[0] == TK_IDENTIFIER && before == TK_L_PARENTHESIS)
        refuse_name_after_at(*recent.text, recent.lines[0]);
    if (!at_read) parser.raise_error(word_as_name("at", kind));
    // "at" where it is refused may be all there is of a form cut short (a
    // file that ends after "(at"): the token after it tells.
    const long at_line = recent.lines[0];
    if (peek() == TK_IDENTIFIER && before == TK_L_PARENTHESIS) refuse_name_after_at(*recent.text, at_line);
    parser.raise_error_at(word_as_name("at", kind), at_line);
}

const std::string* word_text(PddlParser& parser, void* scanner) {
    std::string text = ruvel_pddl_parser_get_text(scanner);
    text.erase(std::min(text.find_first_of(" \t\r\n"), text.size()));
    return parser.values().text(text);
}

void refuse_word(PddlParser& parser, const std::string& word, const char* kind) {
    parser.raise_error(word_as_name(word, kind));
}

const char* listed_kind(PddlParser& parser) {
    return parser.recent_tokens().section == TK_TYPES ? "a type" : "an object";
}

void check_requirement(PddlParser& parser, const std::string& flag) {
    // Requirements whose constructs are all refused where written: naming
    // them changes nothing that is read.
    static const char* const naming_only[] = {
        ":adl",         ":quantified-preconditions", ":existential-preconditions", ":universal-preconditions",
        ":action-costs", ":derived-predicates",      ":object-fluents",
    };
    for (const char* word : naming_only)
        if (is_word(flag, word)) return;
    parser.raise_error("Requirement '" + flag + "' is not supported");
}

void check_function_type(PddlParser& parser, const std::string& type) {
    if (!is_word(type, "number"))
        parser.raise_error("Function type '" + type + "' is not supported: a function is a number");
}

Node* object_symbol(PddlParser& parser, const std::string* text) {
    return parser.values().symbol(text, [&](const std::string& written) {
        const std::string name = parser.declared_names().reference(PddlDeclaredNames::Kind::Object, written);
        return parser.env().expression_factory.make_unresolved_symbol(name, {});
    });
}

Node* variable_symbol(PddlParser& parser, const std::string* text) {
    const auto& variables = parser.action_variables();
    auto it = variables.find(model::case_folded(*text));
    return parser.env().expression_factory.make_unresolved_symbol(it == variables.end() ? *text : it->second, {});
}

namespace {

// The parameters of one predicate, function or action (in text order) under
// their model names.
Parameters model_parameters(const Parameters& written) {
    std::vector<std::string> names;
    for (const auto& p : written) names.push_back(p->name());
    const std::vector<std::string> model_names = PddlDeclaredNames::parameter_names(names);
    Parameters parameters;
    for (std::size_t i = 0; i < written.size(); ++i)
        parameters.push_back(model_names[i] == names[i]
                                 ? written[i]
                                 : std::make_shared<model::ParameterImpl>(model_names[i], written[i]->type()));
    return parameters;
}

// Notes the parameters of `owner` (as written), named `named`, with the
// lines their types are written on.
void note_parameters(PddlParser& parser, SourcePlaces::Kind kind, const std::string& owner, const Parameters& written,
                     const Parameters& named) {
    auto& lines = parser.parameter_lines();
    for (std::size_t i = 0; i < written.size(); ++i) {
        auto line = lines.find(written[i]->name());
        if (line != lines.end()) parser.places().declared_parameter(kind, owner, named[i]->name(), line->second);
        if (kind == SourcePlaces::Kind::Action)
            parser.places().variable_written_as(owner, user_parameter_name(named[i]->name()),
                                                user_parameter_name(written[i]->name()));
    }
    lines.clear();
}

}  // namespace

void open_action_variables(PddlParser& parser, const std::string& action, const Parameters& parameters) {
    const Parameters written = reversed(parameters);
    PddlDeclaredNames::check_parameters(written, "action");
    const Parameters named = model_parameters(written);
    note_parameters(parser, SourcePlaces::Kind::Action, action, written, named);
    parser.clear_expression_lines();
    auto& variables = parser.action_variables();
    variables.clear();
    for (std::size_t i = 0; i < written.size(); ++i)
        variables.emplace(model::case_folded(written[i]->name()), named[i]->name());
}

std::shared_ptr<model::UnresolvedType> type_placeholder(PddlParser& parser, const std::string& written) {
    return parser.env().model_factory->make_unresolved_type(parser.declared_names().type_reference(written));
}

void add_types(PddlParser& parser, const std::vector<PDDLTypedString>& list) {
    auto problem = parser.result();
    auto& mf = *parser.env().model_factory;
    // Each name, a marker's too, is declared in text order (the list comes
    // last written first), so that a type written in several cases takes
    // the spelling it is first written in, and "object" in any case is the
    // object type.
    std::vector<std::string> names(list.size());
    for (std::size_t i = list.size(); i-- > 0;) {
        const PDDLTypedString& entry = list[i];
        names[i] = parser.declared_names().declare_type(entry.type ? type_name(entry.type) : entry.name);
        if (!entry.type) parser.places().declared(SourcePlaces::Kind::Type, entry.name, entry.line);
    }
    std::shared_ptr<model::TypeBase> parent;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& name = names[i];
        // "object" is the one object type of the model, declared or not: the
        // placeholder of a "- object" parent resolves to it.
        if (list[i].type) {
            // The parent as written, which the reader's aliases lead to the
            // type's model name (another kind may keep the name it asked for).
            parent = list[i].type;
            if (name != kObjectType && !problem->has_user_type(name)) problem->add_user_type(mf.make_user_type(name));
            continue;
        }
        if (name == kObjectType) continue;
        if (problem->has_user_type(name)) {
            // A type declared again with a parent keeps every parent it was
            // given, whichever declaration came first.
            if (parent) problem->user_types.at(name)->add_base_type(parent);
            continue;
        }
        auto type = mf.make_user_type(name);
        if (parent) type->add_base_type(parent);
        problem->add_user_type(type);
    }
}

void add_objects(PddlParser& parser, const std::vector<PDDLTypedString>& list) {
    auto problem = parser.result();
    auto& mf = *parser.env().model_factory;
    // The type of each name, written last first: the marker read before it.
    std::vector<std::string> types(list.size(), kObjectType);
    std::string type_written = kObjectType;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].type) type_written = type_name(list[i].type);
        types[i] = type_written;
    }
    // In text order, so that the name an object keeps is the one first
    // written.
    std::vector<std::string> names(list.size());
    std::vector<bool> repeated(list.size(), false);
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i].type) continue;
        // A name listed again, in any case, among the objects or the
        // constants of the domain, in either order, is the same object, as
        // other PDDL readers read it; a type it is listed with again is one
        // more of its types.
        const auto [other, fresh] = parser.object_types().try_emplace(
            model::case_folded(list[i].name), PddlParser::DeclaredObject{list[i].name, types[i], list[i].line});
        if (!fresh) {
            parser.add_listed_type(other->second, types[i], list[i].line);
            repeated[i] = true;
            continue;
        }
        names[i] = parser.declared_names().declare(PddlDeclaredNames::Kind::Object, list[i].name);
        parser.places().declared(SourcePlaces::Kind::Instance, list[i].name, list[i].line);
    }
    std::shared_ptr<model::UserTypeImpl> type;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].type) {
            type = std::dynamic_pointer_cast<model::UserTypeImpl>(list[i].type);
            continue;
        }
        if (!repeated[i]) problem->add_instance(mf.make_instance(names[i], type ? type : mf.make_object_type()));
    }
}

void add_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                    const std::string& type, long line) {
    auto unresolved = type_placeholder(parser, type);
    for (const std::string& name : names) {
        parameters.push_back(std::make_shared<model::ParameterImpl>(name, unresolved));
        parser.parameter_lines().try_emplace(name, line);
    }
}

namespace {

// The type of the group (either ...) of `members` (last written first): one
// per set of members.
std::shared_ptr<model::UnresolvedType> either_type(PddlParser& parser,
                                                  const std::vector<std::shared_ptr<model::UnresolvedType>>& members,
                                                  long line) {
    std::vector<std::string> names;
    for (auto it = members.rbegin(); it != members.rend(); ++it) names.push_back((*it)->name());
    return parser.either_groups().placeholder(*parser.env().model_factory, names, line);
}

}  // namespace

void add_either_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                           const std::vector<std::shared_ptr<model::UnresolvedType>>& members, long line) {
    auto either = either_type(parser, members, line);
    for (const std::string& p : names) {
        parameters.push_back(std::make_shared<model::ParameterImpl>(p, either));
        parser.parameter_lines().try_emplace(p, line);
    }
}

void check_either_members(PddlParser& parser, const std::vector<std::shared_ptr<model::UnresolvedType>>& members) {
    if (members.empty()) parser.raise_error("The group (either) names no type: a group is the union of one or more types");
}

void check_either_listed(PddlParser& parser) {
    if (parser.recent_tokens().section == TK_TYPES)
        parser.raise_error("A type's parent is one type, not an (either ...) group");
}

std::shared_ptr<model::TypeBase> either_marker(PddlParser& parser,
                                               const std::vector<std::shared_ptr<model::UnresolvedType>>& members,
                                               long line) {
    return either_type(parser, members, line);
}

namespace {

// A predicate or function of the value type `type`.
void add_fluent(PddlParser& parser, const std::string& name, const Parameters& parameters,
                std::shared_ptr<model::TypeBase> type, const char* what, long line) {
    // An applied name of this spelling would be read as the effect.
    for (const NumericEffect& e : kNumericEffects) {
        if (is_word(name, e.word)) refuse_word(parser, name, (std::string("a ") + what).c_str());
    }
    const std::string model_name =
        parser.declared_names().declare(PddlDeclaredNames::Kind::Fluent, name, std::string(what) == "function");
    const Parameters written = reversed(parameters);
    PddlDeclaredNames::check_parameters(written, what);
    const Parameters named = model_parameters(written);
    parser.places().declared(SourcePlaces::Kind::Fluent, name, line, what);
    note_parameters(parser, SourcePlaces::Kind::Fluent, name, written, named);
    // A predicate is false wherever the initial state does not make it true
    // (PDDL's closed world).
    const bool closed_world = type->is_boolean();
    parser.result()->add_fluent(
        parser.env().model_factory->make_fluent(model_name, std::move(type), {}, named, closed_world));
}

}  // namespace

void add_predicate(PddlParser& parser, const std::string& name, const Parameters& parameters, long line) {
    add_fluent(parser, name, parameters, parser.env().model_factory->make_boolean_type(), "predicate", line);
}

void add_function(PddlParser& parser, const std::string& name, const Parameters& parameters, long line) {
    add_fluent(parser, name, parameters, parser.env().model_factory->make_rational_type(), "function", line);
}

void add_action(PddlParser& parser, const std::string& name, const Parameters& parameters,
                const std::array<Node*, 3>& parts, const std::array<long, 3>& lines, bool uncontrollable, long line) {
    auto& ef = parser.env().expression_factory;
    const auto [duration, condition, effect] = parts;
    const std::string model_name = parser.declared_names().declare(PddlDeclaredNames::Kind::Action, name);
    parser.places().declared(SourcePlaces::Kind::Action, name, line);
    // The body names the variables as open_action_variables named them.
    const Parameters named = model_parameters(reversed(parameters));
    parser.action_variables().clear();
    std::vector<Node*> expressions;
    // Each statement is noted at the line of the part of the text it comes
    // from, else at the line its part begins on.
    auto note = [&](Node* e, long part_line, bool effect_part) {
        expressions.push_back(e);
        parser.places().stated(name, e, parser.expression_line(e, effect_part, part_line));
    };
    if (uncontrollable && ef.is_and(duration)) {
        note(uncontrollable_duration(parser, duration), lines[0], false);
    } else {
        for (Node* e : conjuncts(ef, duration)) note(e, lines[0], false);
    }
    for (Node* e : conjuncts(ef, condition)) note(e, lines[1], false);
    for (Node* e : parser.condition_to_effect(effect, name)) note(e, lines[2], true);
    // A PDDL condition or effect is a set of literals: one written twice is
    // one, where an ANML statement written twice is two.
    std::unordered_set<Node*> listed;
    std::erase_if(expressions, [&](Node* e) { return !listed.insert(e).second; });
    // A quotient by a written 0 is an error of the text.
    const WrittenZeroDivisor& zero = parser.zero_divisor();
    for (Node* e : expressions) {
        if (!zero.held_by(e)) continue;
        parser.raise_error_at(std::string(kWrittenZeroDivisor) + ": " + written_form(ef, zero.quotient()) +
                                  " in the statement " + written_expression(e) + " of the action " + name,
                              zero.line());
    }
    auto action = parser.env().model_factory->make_action(model_name, {}, false, named, expressions, {});
    parser.result()->add_action(action);
}

namespace {

void refuse_numeric_effect(PddlParser& parser, const std::string& name) {
    for (const NumericEffect& e : kNumericEffects) {
        if (!is_word(name, e.word)) continue;
        parser.raise_error(std::string("Numeric effect (") + e.word + " f e) is not supported; write it as " +
                           e.assignment);
    }
}

}  // namespace

Node* applied_symbol(PddlParser& parser, const std::string& name, const std::vector<Node*>& arguments) {
    auto& ef = parser.env().expression_factory;
    if (arguments.size() == 2 && is_word(name, "assign")) return ef.make_assign(arguments[0], arguments[1]);
    refuse_numeric_effect(parser, name);
    return ef.make_unresolved_symbol(parser.fluent_reference(name), arguments);
}

Node* negated(PddlParser& parser, Node* operand) {
    auto& ef = parser.env().expression_factory;
    if (ef.is_rational_constant(operand)) return ef.make_rational_constant(-ef.get_rational_constant(operand));
    return ef.make_unary_minus(operand);
}

// A term of the reader as PDDL writes it, for messages: `(* 2 (f))`, `?t`.
// The reader keeps the operands of + and * last written first, and (- e)
// as e times the integer -1; a name without arguments is shown applied, as
// a function is, but as an argument, where it is an object. Other kinds
// are shown as messages show expressions.
std::string written_form(model::ExpressionFactory& f, Node* term) {
    std::ostringstream out;
    struct Piece {
        Node* node;        // null for a text
        const char* text;  // written before the node's own text, or alone
        bool argument;     // the node is an argument of an applied name
    };
    std::vector<Piece> pending{{term, "", false}};
    // The operands of `n` after `word`, first to last or, with `reversed`,
    // last to first.
    auto push_operands = [&](Node* n, const char* word, bool reversed, bool arguments) {
        pending.push_back({nullptr, ")", false});
        for (std::uint64_t i = 0; i < n->arity; ++i)
            pending.push_back({n->child(reversed ? i : n->arity - 1 - i), " ", arguments});
        pending.push_back({nullptr, word, false});
    };
    while (!pending.empty()) {
        const Piece piece = pending.back();
        pending.pop_back();
        out << piece.text;
        Node* n = piece.node;
        if (n == nullptr) continue;
        switch (model::expression_kind(n)) {
            case model::ExpressionKind::Plus: push_operands(n, "(+", true, false); break;
            case model::ExpressionKind::Times:
                if (n->arity == 2 && f.is_integer_constant(n->child(1)) &&
                    f.get_integer_constant(n->child(1)) == integer(-1)) {
                    pending.push_back({nullptr, ")", false});
                    pending.push_back({n->child(0), "(- ", false});
                } else {
                    push_operands(n, "(*", true, false);
                }
                break;
            case model::ExpressionKind::Minus: push_operands(n, "(-", false, false); break;
            case model::ExpressionKind::Div: push_operands(n, "(/", false, false); break;
            case model::ExpressionKind::Not: push_operands(n, "(not", false, false); break;
            case model::ExpressionKind::And: push_operands(n, "(and", false, false); break;
            case model::ExpressionKind::Duration: out << "?duration"; break;
            case model::ExpressionKind::RationalConstant: {
                const rational& value = f.get_rational_constant(n);
                const std::string decimal = value.denominator() == integer(1) ? "" : finite_decimal_text(value);
                if (decimal.empty())
                    out << value;
                else
                    out << decimal;
                break;
            }
            case model::ExpressionKind::UnresolvedSymbol: {
                std::string_view name = static_cast<const model::IdentifierPayload*>(n->payload)->name;
                // A name the reader reads under one of its own ("#f#loc-1",
                // see PddlDeclaredNames) is shown as written, case aside.
                if (name.size() > 3 && name[0] == '#' && name[2] == '#') name.remove_prefix(3);
                if (n->arity == 0 && name.rfind("_param_", 0) == 0) {
                    out << user_parameter_name(std::string(name));
                } else if (n->arity == 0 && (piece.argument || name == kTotalTime)) {
                    out << name;
                } else {
                    pending.push_back({nullptr, ")", false});
                    for (std::uint64_t i = n->arity; i-- > 0;) pending.push_back({n->child(i), " ", true});
                    out << "(" << name;
                }
                break;
            }
            default: out << print_expression(n); break;
        }
    }
    return out.str();
}

Node* literal_time(PddlParser& parser, Node* time) {
    auto& ef = parser.env().expression_factory;
    Node* folded = nullptr;
    try {
        folded = model::ExpressionSimplifier(parser.env())(time);
    } catch (const DivisionByZero&) {
        parser.raise_error(std::string(kWrittenZeroDivisor) + ": " + written_form(ef, time) + " in the time of a timed literal");
    }
    if (ef.is_rational_constant(folded)) return folded;
    parser.raise_error("The time of a timed literal is not a number: " + written_form(ef, time));
}

void check_timed_form(PddlParser& parser, Node* timed, const char* word) {
    const PddlParser::RecentTokens& recent = parser.recent_tokens();
    const bool over_all = std::string_view(word) == "over all";
    if (recent.section == TK_INIT) {
        if (over_all) parser.raise_error("An initial value holds at a time, (at T fact), not (over all ...)");
        // The word after "at": start or end.
        parser.raise_error(std::string("The time of a timed literal is not a number: ") + (word + 3));
    }
    if (recent.section == TK_GOAL) {
        auto& f = parser.env().expression_factory;
        parser.raise_error("A goal has no time in PDDL 2.1, it holds at the end of the plan: write " +
                           written_form(f, timed->child(1)) + " for (" + word + " " +
                           written_form(f, timed->child(1)) + ")");
    }
    if (over_all && recent.in_effect) parser.note_effect_interval(timed, recent.lines[0]);
}

void refuse_operand_word(PddlParser& parser, const std::string& word) {
    if (parser.recent_tokens().section == TK_INIT && is_word(word, kTotalTime))
        parser.raise_error("The time of a timed literal is not a number: " + word);
    refuse_word(parser, word, "an object");
}

void refuse_applied_word(PddlParser& parser, const std::string& word) {
    if (parser.recent_tokens().section == TK_INIT && is_word(word, kTotalTime))
        parser.raise_error("The time of a timed literal is not a number: (" + word + ")");
    refuse_word(parser, word, "a predicate");
}

Node* total_time_symbol(PddlParser& parser) {
    return parser.env().expression_factory.make_unresolved_symbol(kTotalTime, {});
}

// PDDL lists are sets: a timed literal or a goal listed twice is one
// statement, where an ANML statement written twice is two. A start fact
// listed twice may stay twice: equal initial values are one value.
namespace {
void add_once(model::ProblemInstanceImpl& problem, Node* statement) {
    if (problem.expressions.count(statement) == 0) problem.add_expression(statement);
}
}  // namespace

void add_initial_values(PddlParser& parser, const std::vector<Node*>& entries) {
    auto& ef = parser.env().expression_factory;
    auto problem = parser.result();
    // The lines of the entries, in text order.
    const std::vector<long> lines = parser.take_entry_lines();
    std::size_t index = 0;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++index) {
        Node* entry = *it;
        const long line = index < lines.size() ? lines[index] : 0;
        auto add = [&](Node* statement) {
            parser.places().stated({}, statement, line);
            return statement;
        };
        if (ef.is_unresolved_symbol(entry)) {
            // A plain fact, most of a large problem's entries: the statement
            // that condition_to_effect gives, made without its lists, or,
            // when the reader resolves names next, kept apart for it. The
            // truth and start nodes are made either way, in the order the
            // statement makes them.
            Node* yes = ef.make_boolean_constant(true);
            Node* start = nullptr;
            if (parser.keeps_start_facts()) {
                start = ef.make_point_interval(ef.make_start_anchor());
                if (parser.keep_start_fact(entry, line)) continue;
            }
            Node* fact = ef.make_assign(entry, yes);
            if (start == nullptr) start = ef.make_point_interval(ef.make_start_anchor());
            problem->add_expression(add(ef.make_temporal_expression(start, fact)));
            continue;
        }
        if (ef.is_temporal_expression(entry)) {
            for (Node* a : parser.condition_to_effect(entry->child(1)))
                add_once(*problem, add(ef.make_temporal_expression(entry->child(0), a)));
        } else {
            for (Node* a : parser.condition_to_effect(entry)) {
                Node* start = ef.make_point_interval(ef.make_start_anchor());
                problem->add_expression(add(ef.make_temporal_expression(start, a)));
            }
        }
    }
}

void add_goal(PddlParser& parser, Node* goal, long line) {
    auto& ef = parser.env().expression_factory;
    auto problem = parser.result();
    for (Node* c : conjuncts(ef, goal)) {
        Node* end = ef.make_point_interval(ef.make_end_anchor());
        Node* statement = ef.make_temporal_expression(end, c);
        parser.places().stated({}, statement, parser.expression_line(c, false, line));
        add_once(*problem, statement);
    }
    parser.clear_expression_lines();
}

}  // namespace ruvel::pddl

namespace ruvel {

namespace {

// The next token of a scan that only looks for a later token: a character
// the scanner does not know is passed over, as it stands in text that is not
// read (a problem's own slip before the domain that follows it).
int next_token_past_unknown(RUVEL_PDDL_PARSER_STYPE* value, RUVEL_PDDL_PARSER_LTYPE* location, void* scanner) {
    for (;;) {
        try {
            return ruvel_pddl_parser_lex(value, location, scanner);
        } catch (const UnknownCharacterError&) {
        }
    }
}

}  // namespace

bool pddl_rest_has_problem(void* scanner) {
    const int opening[] = {TK_L_PARENTHESIS, TK_DEFINE, TK_L_PARENTHESIS, TK_PROBLEM};
    std::size_t matched = 0;
    RUVEL_PDDL_PARSER_STYPE value;
    RUVEL_PDDL_PARSER_LTYPE location;
    try {
        for (int token = next_token_past_unknown(&value, &location, scanner); token != 0;
             token = next_token_past_unknown(&value, &location, scanner)) {
            matched = token == opening[matched] ? matched + 1 : token == opening[0] ? 1 : 0;
            if (matched == std::size(opening)) return true;
        }
    } catch (const RuvelError&) {
        return false;
    }
    return false;
}

std::vector<std::pair<int, long>> find_domain_opening(void* scanner, const PddlParser::RecentTokens& recent) {
    const int opening[] = {TK_L_PARENTHESIS, TK_DEFINE, TK_L_PARENTHESIS, TK_DOMAIN};
    std::vector<std::pair<int, long>> found;
    // The longest start of the opening that the last tokens read end with.
    for (std::size_t length = std::size(recent.tokens); length > 0 && found.empty(); --length) {
        bool matches = true;
        for (std::size_t i = 0; i < length; ++i) matches = matches && recent.tokens[length - 1 - i] == opening[i];
        if (!matches) continue;
        for (std::size_t i = 0; i < length; ++i) found.emplace_back(opening[i], recent.lines[length - 1 - i]);
    }
    RUVEL_PDDL_PARSER_STYPE value;
    RUVEL_PDDL_PARSER_LTYPE location;
    try {
        while (found.size() < std::size(opening)) {
            const int token = next_token_past_unknown(&value, &location, scanner);
            if (token == 0) return {};
            const long line = ruvel_pddl_parser_get_lineno(scanner);
            if (token == opening[found.size()]) {
                found.emplace_back(token, line);
            } else {
                found.clear();
                if (token == opening[0]) found.emplace_back(token, line);
            }
        }
    } catch (const RuvelError&) {
        return {};
    }
    return found;
}

}  // namespace ruvel
