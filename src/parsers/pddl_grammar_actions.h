// The work of the PDDL grammar's actions that takes more than one call:
// types, objects, parameters, predicates, functions, actions, initial values
// and goals. Included by the generated parser only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/node.h"
#include "core/numbers.h"
#include "model/environment.h"
#include "model/model_factory.h"
#include "parsers/decimal_number.h"
#include "parsers/grammar_support.h"
#include "parsers/pddl_values.h"
#include "parsers/pddlbisonparser.h"
#include "parsers/pddlparser.h"

namespace ruvel {

namespace model {
class ParameterImpl;
class UnresolvedType;
}  // namespace model

namespace pddl {

// The scanner's next token, its text kept in the reader's store.
int next_token(PddlParser& parser, RUVEL_PDDL_PARSER_STYPE* value, RUVEL_PDDL_PARSER_LTYPE* location, void* scanner);

// Raises the grammar's syntax error `message`, or what the tokens just
// taken show, where they show it: a keyword the grammar does not read, the
// word "at" as a name (unless the file ends right after it, which is then
// what is raised).
[[noreturn]] void syntax_error(PddlParser& parser, void* scanner, const char* message);
// The word of PDDL just scanned, as written; of a word of two ("at start"),
// the first.
const std::string* word_text(PddlParser& parser, void* scanner);
// Raises ParserError "The name 'W' is a word of PDDL and cannot name KIND
// (rename it, e.g. to 'W_')" at the scanner's line.
[[noreturn]] void refuse_word(PddlParser& parser, const std::string& word, const char* kind);
// What a name of the typed list being read names: a type in (:types ...),
// else an object.
const char* listed_kind(PddlParser& parser);
// Accepts a requirement flag that only names constructs the grammar refuses
// where written; raises ParserError "Requirement ':f' is not supported" for
// any other.
void check_requirement(PddlParser& parser, const std::string& flag);
// Accepts "number" as the type of a function, in any case; raises
// ParserError for any other type.
void check_function_type(PddlParser& parser, const std::string& type);

using Parameters = std::vector<std::shared_ptr<model::ParameterImpl>>;

// A name standing alone in an expression: the symbol of the object it
// names (see PddlDeclaredNames::reference).
Node* object_symbol(PddlParser& parser, const std::string* text);
// A variable in an expression: the symbol of the model name of the action's
// parameter it names (case aside), or of the variable as written where it
// names none.
Node* variable_symbol(PddlParser& parser, const std::string* text);
// The parameters of the action being read are known (last written first):
// refuses two that differ in case only, and names the parameters for
// variable_symbol until the action is added.
void open_action_variables(PddlParser& parser, const std::string& action, const Parameters& parameters);
// The placeholder of the type named `written`, resolved with the names.
std::shared_ptr<model::UnresolvedType> type_placeholder(PddlParser& parser, const std::string& written);

// (:types ...): `list` comes last written first.
void add_types(PddlParser& parser, const std::vector<PDDLTypedString>& list);
// (:objects ...) or (:constants ...), which the model reads alike: `list`
// comes last written first. A name listed again, among the objects or the
// constants, is the same object (PddlParser::add_listed_type).
void add_objects(PddlParser& parser, const std::vector<PDDLTypedString>& list);

// Appends to `parameters` (last written first) one parameter of the unresolved
// type `type`, written at `line`, per name of `names` (last written first).
void add_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                    const std::string& type, long line);
// The same for the type (either ...) of the members (last written first).
void add_either_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                           const std::vector<std::shared_ptr<model::UnresolvedType>>& members, long line);
// Raises ParserError for a group (either) of no member, just read.
void check_either_members(PddlParser& parser, const std::vector<std::shared_ptr<model::UnresolvedType>>& members);
// Raises ParserError for an (either ...) group in (:types ...), where a
// type's parent is one type.
void check_either_listed(PddlParser& parser);
// The type (either ...) of the members (last written first) as the type of
// the objects or constants before it in a typed list.
std::shared_ptr<model::TypeBase> either_marker(PddlParser& parser,
                                               const std::vector<std::shared_ptr<model::UnresolvedType>>& members,
                                               long line);

// A boolean fluent; `parameters` come last written first. The words of
// numeric effects (assign, increase, decrease, scale-up, scale-down), which
// an applied name of that spelling is read as, are refused as its name
// (refuse_word).
void add_predicate(PddlParser& parser, const std::string& name, const Parameters& parameters, long line);
// A numeric fluent; `parameters` come last written first; named as a
// predicate is.
void add_function(PddlParser& parser, const std::string& name, const Parameters& parameters, long line);

// A durative action named at `line`; `parameters` come last written first;
// its duration, condition and effect, and the lines they begin on. An
// uncontrollable one turns a conjunction of duration bounds into ?duration
// in [L, U].
void add_action(PddlParser& parser, const std::string& name, const Parameters& parameters,
                const std::array<Node*, 3>& parts, const std::array<long, 3>& lines, bool uncontrollable, long line);

// `(name arguments...)`, the arguments in order: a predicate or function
// applied, as an unresolved symbol, or the assignment `(assign f e)`, which
// an effect reads as it reads `(= f e)`. Refuses the other numeric effects
// (increase, decrease, scale-up, scale-down) and an assign without two
// operands, with a ParserError at the scanner's line that names the effect
// and the assignment to write instead; these names are reserved in PDDL, so
// nothing else can carry them.
Node* applied_symbol(PddlParser& parser, const std::string& name, const std::vector<Node*>& arguments);

// (- e): a number's negative as a number, so that (- 1.5) is -1.5 wherever
// a number may stand; any other expression's negation.
Node* negated(PddlParser& parser, Node* operand);

// The time of a timed literal as read (a number, arithmetic, a function,
// a variable, ?duration or total_time_symbol): the number it folds to.
// Raises ParserError "The time of a timed literal is not a number: E" for
// one that reads anything but numbers, and "The time of a timed literal
// divides by zero: E" for one that divides by zero, E as PDDL writes it
// (`(* 2 (f))`, `?t`, `total-time`).
Node* literal_time(PddlParser& parser, Node* time);
// A form read as PDDL writes it, for messages: `(* 2 (f))`, `?t`, `(at_ ?v ?b)`.
std::string written_form(model::ExpressionFactory& f, Node* form);
// A form (at start e), (at end e) or (over all e) just read, `word` being its
// time: refused in the initial values, where a time is a number, and in a
// goal, which has none; in an action's effect, an (over all e) is noted to
// be refused with the action.
void check_timed_form(PddlParser& parser, Node* timed, const char* word);
// A word of PDDL where an expression's operand stands: refused as a name,
// but total-time in the initial values as the time of a timed literal.
[[noreturn]] void refuse_operand_word(PddlParser& parser, const std::string& word);
// The same for a word applied, (total-time) or (either ...), where a
// predicate or function stands.
[[noreturn]] void refuse_applied_word(PddlParser& parser, const std::string& word);

// total-time where a term stands, for literal_time to refuse: a symbol no
// name can be.
Node* total_time_symbol(PddlParser& parser);

// (:init ...): `entries` come last written first.
void add_initial_values(PddlParser& parser, const std::vector<Node*>& entries);
// (:goal ...), written from `line`: each conjunct must hold at the end.
void add_goal(PddlParser& parser, Node* goal, long line);

}  // namespace pddl
}  // namespace ruvel
