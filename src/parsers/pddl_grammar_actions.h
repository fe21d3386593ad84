// The work of the PDDL grammar's actions that takes more than one call:
// types, objects, parameters, predicates, functions, actions, initial values
// and goals. Included by the generated parser only.
#pragma once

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
// The placeholder of the type named `written`, resolved with the names.
std::shared_ptr<model::UnresolvedType> type_placeholder(PddlParser& parser, const std::string& written);

// (:types ...): `list` comes last written first.
void add_types(PddlParser& parser, const std::vector<PDDLTypedString>& list);
// (:objects ...) or (:constants ...), which the model reads alike: `list`
// comes last written first. A name listed again, among the objects or the
// constants, is the same object (PddlParser::add_listed_type).
void add_objects(PddlParser& parser, const std::vector<PDDLTypedString>& list);

// Appends to `parameters` (last written first) one parameter of the unresolved
// type `type` per name of `names` (last written first).
void add_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                    const std::string& type);
// The same for the type (either ...) of the members (last written first).
void add_either_parameters(PddlParser& parser, Parameters& parameters, const std::vector<std::string>& names,
                           const std::vector<std::shared_ptr<model::UnresolvedType>>& members);

// A boolean fluent; `parameters` come last written first. The words of
// numeric effects (assign, increase, decrease, scale-up, scale-down), which
// an applied name of that spelling is read as, are refused as its name
// (refuse_word).
void add_predicate(PddlParser& parser, const std::string& name, const Parameters& parameters);
// A numeric fluent; `parameters` come last written first; named as a
// predicate is.
void add_function(PddlParser& parser, const std::string& name, const Parameters& parameters);

// A durative action; `parameters` come last written first. An uncontrollable
// one turns a conjunction of duration bounds into ?duration in [L, U].
void add_action(PddlParser& parser, const std::string& name, const Parameters& parameters, Node* duration,
                Node* condition, Node* effect, bool uncontrollable);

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

// A term of the reader as PDDL writes it, for messages: `(* 2 (f))`, `?t`.
// The reader keeps the operands of + and * last written first, and (- e)
// as e times the integer -1; a name without arguments is shown applied, as
// a function is, but as an argument, where it is an object. Other kinds
// are shown as messages show expressions.
std::string written_term(model::ExpressionFactory& f, Node* term);

// The time of a timed literal as read (a number, arithmetic, a function,
// a variable, ?duration or total_time_symbol): the number it folds to.
// Raises ParserError "The time of a timed literal is not a number: E" for
// one that reads anything but numbers, and "The time of a timed literal
// divides by zero: E" for one that divides by zero, E as PDDL writes it
// (`(* 2 (f))`, `?t`, `total-time`).
Node* literal_time(PddlParser& parser, Node* time);

// total-time where a term stands, for literal_time to refuse: a symbol no
// name can be.
Node* total_time_symbol(PddlParser& parser);

// (:init ...): `entries` come last written first.
void add_initial_values(PddlParser& parser, const std::vector<Node*>& entries);
// (:goal ...): each conjunct must hold at the end.
void add_goal(PddlParser& parser, Node* goal);

}  // namespace pddl
}  // namespace ruvel
