/* Grammar of PDDL domain and problem text, for a temporal subset: typed
   domains with constants, predicates, numeric functions and durative actions (also of
   uncontrollable duration, and with conditional effects), and problems with objects, initial values (also
   at given times), goals and a makespan metric. The actions build straight
   into the problem of the reader driver; every name stays unresolved for the
   name resolver.

   Every value is one word: a node, or a pointer into the reader's store of
   grammar values (token texts, lists), which owns them all, so that nothing
   leaks when an error leaves the parse. The production that consumes a value
   takes it and so gives it back to the store when its action ends. Lists
   built by right recursion hold their elements last written first; their
   consumers turn them back where the order matters. */

%require "3.8"
%define api.pure full
%define api.prefix {ruvel_pddl_parser_}
%define parse.error simple
%define parse.trace
%locations
%expect 0

%parse-param {void* scanner} {ruvel::PddlParser* parser}
%lex-param {void* scanner}

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "parsers/pddl_values.h"

namespace ruvel {
class Node;
class PddlParser;
namespace model {
class UnresolvedType;
class ParameterImpl;
}  // namespace model
}  // namespace ruvel
}

%union {
    const std::string* text;
    ruvel::Node* node;
    std::vector<ruvel::Node*>* nodes;
    std::vector<std::string>* names;
    std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>* parameters;
    std::vector<ruvel::PDDLTypedString>* typed_names;
    std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>* types;
}

%code provides {
// The scanner's entry: the next token, its text (for names, variables and
// numbers) in the value; 0 at the end of the input.
int ruvel_pddl_parser_lex(RUVEL_PDDL_PARSER_STYPE* value, RUVEL_PDDL_PARSER_LTYPE* location, void* scanner);

// Raises a syntax error as the reader's ParserError at the scanner's line.
void ruvel_pddl_parser_error(RUVEL_PDDL_PARSER_LTYPE* location, void* scanner, ruvel::PddlParser* parser,
                             const char* message);
}

%code {
#include "parsers/pddl_grammar_actions.h"

// Tokens reach the grammar with their texts kept in the reader's store, and
// the stacks grow into storage that the reader owns. Tokens carry their
// lines (next_token), and a reduction spans its right side: the lines that
// declarations and statements are noted at (SourcePlaces).
#undef yylex
#define yylex(value, location, scanner) ruvel::pddl::next_token(*parser, value, location, scanner)
#define yyoverflow(message, states, state_bytes, values, value_bytes, locations, location_bytes, size) \
    VALUES.stacks().grow(states, state_bytes, values, value_bytes, locations, location_bytes, size)
}

%token <text> TK_IDENTIFIER 258 TK_PARAMETER 259 TK_NATURAL 260 TK_RATIONAL 261
%token TK_L_PARENTHESIS 262 TK_R_PARENTHESIS 263 TK_MINUS 264 TK_PLUS 265 TK_TIMES 266 TK_DIV 267
%token TK_LE 268 TK_GE 269 TK_GT 270 TK_LT 271 TK_EQUALS 272
%token TK_REQUIREMENTS 273 TK_TYPING 274 TK_FLUENTS 275 TK_UNCONTROLLABLE_DURATIVE_ACTIONS 276
%token TK_DURATIVE_ACTIONS 277 TK_STRIPS 278 TK_EQUALITY 279 TK_NEGATIVE_PRECONDITIONS 280
%token TK_DEFINE 281 TK_DOMAIN 282 TK_PROBLEM 283 TK_EITHER 284 TK_TYPES 285 TK_PREDICATES 286
%token TK_FUNCTIONS 287 TK_UNCONTROLLABLE_DURATIVE_ACTION 288 TK_DURATIVE_ACTION 289
%token TK_PARAMETERS 290 TK_DURATION 291 TK_CONDITION 292 TK_EFFECT 293 TK_DURATION_ANCHOR 294
%token TK_DOMAIN_REF 295 TK_OBJECTS 296 TK_INIT 297 TK_GOAL 298 TK_METRIC 299 TK_MINIMIZE 300
%token TK_TOTAL_TIME 301 TK_AT_START 302 TK_AT_END 303 TK_OVER_ALL 304 TK_AT 305
%token TK_AND 306 TK_OR 307 TK_NOT 308 TK_IMPLIES 309 TK_FALSE 310 TK_TRUE 311
%token TK_TIMED_INITIAL_LITERALS 312 TK_DURATION_INEQUALITIES 313 TK_NUMERIC_FLUENTS 314
%token TK_CONSTANTS 315 TK_DISJUNCTIVE_PRECONDITIONS 316 TK_CONDITIONAL_EFFECTS 317 TK_WHEN 318
%token <text> TK_KEYWORD 319

%nterm pddl_body pddl_domain pddl_domain_body pddl_domain_element pddl_requirements
%nterm pddl_requirements_list pddl_types pddl_predicates pddl_predicate_decl_list pddl_functions
%nterm pddl_function_decl_list pddl_function_type pddl_durative_action pddl_uncontrollable_durative_action
%nterm pddl_problem pddl_problem_body pddl_problem_element pddl_domain_ref pddl_objects
%nterm pddl_init pddl_goal pddl_metric pddl_constants
%nterm <node> pddl_number pddl_arithmetic pddl_time pddl_expression pddl_init_expression
%nterm <nodes> pddl_expression_list pddl_init_expression_list
%nterm <names> pddl_parameter_list
%nterm <parameters> pddl_formal_parameters_list
%nterm <typed_names> pddl_typed_names_list
%nterm <types> pddl_either_list
%nterm <text> pddl_word pddl_bare_word pddl_applied_word pddl_named_word


%start pddl_body

%%

pddl_body:
    TK_L_PARENTHESIS TK_DEFINE pddl_domain TK_R_PARENTHESIS pddl_body {}
  | TK_L_PARENTHESIS TK_DEFINE pddl_problem TK_R_PARENTHESIS pddl_body {}
  | %empty {}
  ;

pddl_domain:
    TK_L_PARENTHESIS TK_DOMAIN { parser->note_definition_start(true); } TK_IDENTIFIER TK_R_PARENTHESIS
        pddl_domain_body {
        parser->note_definition(true);
        parser->note_domain_name(*VALUES.take($4));
    }
  ;

pddl_domain_body:
    pddl_domain_element pddl_domain_body {}
  | %empty {}
  ;

pddl_domain_element:
    pddl_requirements {}
  | pddl_types {}
  | pddl_constants {}
  | pddl_predicates {}
  | pddl_functions {}
  | pddl_durative_action {}
  | pddl_uncontrollable_durative_action {}
  ;

pddl_requirements:
    TK_L_PARENTHESIS TK_REQUIREMENTS pddl_requirements_list TK_R_PARENTHESIS {}
  ;

// A requirement of no section the grammar knows is accepted where it only
// names constructs, which the grammar refuses where they are written.
pddl_requirements_list:
    TK_KEYWORD { ruvel::pddl::check_requirement(*parser, *VALUES.take($1)); } pddl_requirements_list {}
  | TK_TYPING pddl_requirements_list {}
  | TK_FLUENTS pddl_requirements_list {}
  | TK_UNCONTROLLABLE_DURATIVE_ACTIONS pddl_requirements_list {}
  | TK_DURATIVE_ACTIONS pddl_requirements_list {}
  | TK_STRIPS pddl_requirements_list {}
  | TK_EQUALITY pddl_requirements_list {}
  | TK_NEGATIVE_PRECONDITIONS pddl_requirements_list {}
  | TK_TIMED_INITIAL_LITERALS pddl_requirements_list {}
  | TK_DURATION_INEQUALITIES pddl_requirements_list {}
  | TK_NUMERIC_FLUENTS pddl_requirements_list {}
  | TK_DISJUNCTIVE_PRECONDITIONS pddl_requirements_list {}
  | TK_CONDITIONAL_EFFECTS pddl_requirements_list {}
  | %empty {}
  ;

pddl_types:
    TK_L_PARENTHESIS TK_TYPES pddl_typed_names_list TK_R_PARENTHESIS { ruvel::pddl::add_types(*parser, *VALUES.take($3)); }
  ;

// Domain constants are objects of every problem of the domain.
pddl_constants:
    TK_L_PARENTHESIS TK_CONSTANTS pddl_typed_names_list TK_R_PARENTHESIS { ruvel::pddl::add_objects(*parser, *VALUES.take($3)); }
  ;

pddl_predicates:
    TK_L_PARENTHESIS TK_PREDICATES pddl_predicate_decl_list TK_R_PARENTHESIS {}
  ;

// Declared in text order, so that a name declared again is the later one.
pddl_predicate_decl_list:
    pddl_predicate_decl_list TK_L_PARENTHESIS TK_IDENTIFIER pddl_formal_parameters_list TK_R_PARENTHESIS {
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($4);
        ruvel::pddl::add_predicate(*parser, *name, *parameters, @3.first_line);
    }
  | pddl_predicate_decl_list TK_L_PARENTHESIS pddl_word { ruvel::pddl::refuse_word(*parser, *$3, "a predicate"); }
  | %empty {}
  ;

pddl_functions:
    TK_L_PARENTHESIS TK_FUNCTIONS pddl_function_decl_list TK_R_PARENTHESIS {}
  ;

pddl_function_decl_list:
    pddl_function_decl_list TK_L_PARENTHESIS TK_IDENTIFIER pddl_formal_parameters_list TK_R_PARENTHESIS
        pddl_function_type {
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($4);
        ruvel::pddl::add_function(*parser, *name, *parameters, @3.first_line);
    }
  | pddl_function_decl_list TK_L_PARENTHESIS pddl_word { ruvel::pddl::refuse_word(*parser, *$3, "a function"); }
  | %empty {}
  ;

// "- number" after a function (or after a group of them) says what every
// function is; no other type is read.
pddl_function_type:
    TK_MINUS TK_IDENTIFIER { ruvel::pddl::check_function_type(*parser, *VALUES.take($2)); }
  | TK_MINUS pddl_word { ruvel::pddl::refuse_word(*parser, *$2, "a type"); }
  | %empty {}
  ;

pddl_formal_parameters_list:
    pddl_parameter_list TK_MINUS TK_IDENTIFIER pddl_formal_parameters_list {
        auto names = VALUES.take($1);
        auto type = VALUES.take($3);
        auto parameters = VALUES.take($4);
        ruvel::pddl::add_parameters(*parser, *parameters, *names, *type, @3.first_line);
        $$ = parameters.release();
    }
  | pddl_parameter_list TK_MINUS TK_L_PARENTHESIS TK_EITHER pddl_either_list TK_R_PARENTHESIS
        { ruvel::pddl::check_either_members(*parser, *$5); } pddl_formal_parameters_list {
        auto names = VALUES.take($1);
        auto members = VALUES.take($5);
        auto parameters = VALUES.take($8);
        ruvel::pddl::add_either_parameters(*parser, *parameters, *names, *members, @4.first_line);
        $$ = parameters.release();
    }
  | pddl_parameter_list TK_MINUS pddl_word { ruvel::pddl::refuse_word(*parser, *$3, "a type"); }
    // Variables written without a type, last in the list, are objects, as
    // the names of an object list written without a type are.
  | pddl_parameter_list {
        auto names = VALUES.take($1);
        $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>>();
        ruvel::pddl::add_parameters(*parser, *$$, *names, "object", @1.first_line);
    }
  | %empty { $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>>(); }
  ;

pddl_parameter_list:
    TK_PARAMETER {
        auto name = VALUES.take($1);
        $$ = VALUES.one<std::vector<std::string>>(*name);
    }
  | TK_PARAMETER pddl_parameter_list {
        auto names = VALUES.take($2);
        names->push_back(std::move(*VALUES.take($1)));
        $$ = names.release();
    }
  | TK_DURATION_ANCHOR { ruvel::pddl::refuse_word(*parser, *ruvel::pddl::word_text(*parser, scanner), "a parameter"); }
  ;

pddl_durative_action:
    TK_L_PARENTHESIS TK_DURATIVE_ACTION TK_IDENTIFIER
        TK_PARAMETERS TK_L_PARENTHESIS pddl_formal_parameters_list TK_R_PARENTHESIS
        { ruvel::pddl::open_action_variables(*parser, *$3, *$6); }
        TK_DURATION pddl_expression TK_CONDITION pddl_expression TK_EFFECT pddl_expression
        TK_R_PARENTHESIS {
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($6);
        ruvel::pddl::add_action(*parser, *name, *parameters, {$10, $12, $14}, {@10.first_line, @12.first_line, @14.first_line}, false, @3.first_line);
    }
  | TK_L_PARENTHESIS TK_DURATIVE_ACTION pddl_word { ruvel::pddl::refuse_word(*parser, *$3, "an action"); }
  ;

pddl_uncontrollable_durative_action:
    TK_L_PARENTHESIS TK_UNCONTROLLABLE_DURATIVE_ACTION TK_IDENTIFIER
        TK_PARAMETERS TK_L_PARENTHESIS pddl_formal_parameters_list TK_R_PARENTHESIS
        { ruvel::pddl::open_action_variables(*parser, *$3, *$6); }
        TK_DURATION pddl_expression TK_CONDITION pddl_expression TK_EFFECT pddl_expression
        TK_R_PARENTHESIS {
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($6);
        ruvel::pddl::add_action(*parser, *name, *parameters, {$10, $12, $14}, {@10.first_line, @12.first_line, @14.first_line}, true, @3.first_line);
    }
  | TK_L_PARENTHESIS TK_UNCONTROLLABLE_DURATIVE_ACTION pddl_word {
        ruvel::pddl::refuse_word(*parser, *$3, "an action");
    }
  ;

pddl_number:
    TK_RATIONAL { $$ = EF.make_rational_constant(ruvel::rational_from_string(*VALUES.take($1))); }
  | TK_NATURAL { $$ = EF.make_rational_constant(ruvel::rational(ruvel::decimal_integer(*VALUES.take($1)))); }
  ;

pddl_expression:
    TK_L_PARENTHESIS TK_AND pddl_expression_list TK_R_PARENTHESIS { $$ = EF.make_and(*VALUES.take($3)); }
  | TK_L_PARENTHESIS TK_OR pddl_expression_list TK_R_PARENTHESIS { $$ = EF.make_or(*VALUES.take($3)); }
  | TK_L_PARENTHESIS TK_NOT pddl_expression TK_R_PARENTHESIS { $$ = EF.make_not($3); }
  | TK_L_PARENTHESIS TK_IMPLIES pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_imply($3, $4); }
    // A conditional effect is held as the implication of its effect by its
    // condition until the effect is taken apart (PddlParser::condition_to_effect).
  | TK_L_PARENTHESIS TK_WHEN pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_imply($3, $4); }
  | TK_L_PARENTHESIS TK_AT_START pddl_expression TK_R_PARENTHESIS {
        ruvel::Node* interval = EF.make_point_interval(EF.make_start_anchor());
        $$ = EF.make_temporal_expression(interval, $3);
        ruvel::pddl::check_timed_form(*parser, $$, "at start");
    }
  | TK_L_PARENTHESIS TK_AT_END pddl_expression TK_R_PARENTHESIS {
        ruvel::Node* interval = EF.make_point_interval(EF.make_end_anchor());
        $$ = EF.make_temporal_expression(interval, $3);
        ruvel::pddl::check_timed_form(*parser, $$, "at end");
    }
  | TK_L_PARENTHESIS TK_OVER_ALL pddl_expression TK_R_PARENTHESIS {
        ruvel::Node* start = EF.make_start_anchor();
        ruvel::Node* end = EF.make_end_anchor();
        ruvel::Node* interval = EF.make_open_interval(start, end);
        $$ = EF.make_temporal_expression(interval, $3);
        ruvel::pddl::check_timed_form(*parser, $$, "over all");
    }
  | TK_L_PARENTHESIS TK_EQUALS pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_equals($3, $4); }
  | TK_L_PARENTHESIS TK_LE pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_le($3, $4); }
  | TK_L_PARENTHESIS TK_GE pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_ge($3, $4); }
  | TK_L_PARENTHESIS TK_LT pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_lt($3, $4); }
  | TK_L_PARENTHESIS TK_GT pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_gt($3, $4); }
  | pddl_arithmetic { $$ = $1; }
  | TK_TRUE { $$ = EF.make_boolean_constant(true); }
  | TK_FALSE { $$ = EF.make_boolean_constant(false); }
  | TK_PARAMETER { $$ = ruvel::pddl::variable_symbol(*parser, VALUES.take($1)); }
  | TK_IDENTIFIER { $$ = ruvel::pddl::object_symbol(*parser, VALUES.take($1)); }
  | TK_DURATION_ANCHOR { $$ = EF.make_duration_anchor(); }
  | pddl_number { $$ = $1; }
  | TK_L_PARENTHESIS TK_IDENTIFIER pddl_expression_list TK_R_PARENTHESIS {
        auto name = VALUES.take($2);
        auto arguments = VALUES.take($3);
        $$ = ruvel::pddl::applied_symbol(*parser, *name, ruvel::reversed(*arguments));
    }
  | pddl_bare_word { ruvel::pddl::refuse_operand_word(*parser, *$1); }
  | TK_L_PARENTHESIS pddl_applied_word { ruvel::pddl::refuse_applied_word(*parser, *$2); }
  ;

pddl_arithmetic:
    TK_L_PARENTHESIS TK_PLUS pddl_expression_list TK_R_PARENTHESIS { $$ = EF.make_plus(*VALUES.take($3)); }
  | TK_L_PARENTHESIS TK_TIMES pddl_expression_list TK_R_PARENTHESIS { $$ = EF.make_times(*VALUES.take($3)); }
  | TK_L_PARENTHESIS TK_MINUS pddl_expression pddl_expression TK_R_PARENTHESIS { $$ = EF.make_minus($3, $4); }
  | TK_L_PARENTHESIS TK_MINUS pddl_expression TK_R_PARENTHESIS { $$ = ruvel::pddl::negated(*parser, $3); }
  | TK_L_PARENTHESIS TK_DIV pddl_expression pddl_expression TK_R_PARENTHESIS {
        $$ = EF.make_div($3, $4);
        parser->note_quotient($$);
    }
  ;

pddl_expression_list:
    pddl_expression pddl_expression_list {
        auto list = VALUES.take($2);
        list->push_back($1);
        $$ = list.release();
        parser->note_expression_line($1, @1.first_line);
    }
  | %empty { $$ = VALUES.make<std::vector<ruvel::Node*>>(); }
  ;

pddl_init_expression_list:
    pddl_init_expression pddl_init_expression_list {
        auto list = VALUES.take($2);
        list->push_back($1);
        $$ = list.release();
    }
  | %empty { $$ = VALUES.make<std::vector<ruvel::Node*>>(); }
  ;

pddl_init_expression:
    pddl_expression {
        $$ = $1;
        parser->note_entry_line(@1.first_line);
    }
  | TK_L_PARENTHESIS TK_AT pddl_time pddl_expression TK_R_PARENTHESIS {
        ruvel::Node* time = ruvel::pddl::literal_time(*parser, $3);
        $$ = EF.make_temporal_expression(EF.make_point_interval(time), $4);
        parser->note_entry_line(@1.first_line);
    }
  ;

// The time of a timed literal: a number, or arithmetic that gives one
// ((- 0.5) is -0.5, as wherever a number may stand). A function, a
// variable, ?duration or total-time is read too, to be refused for what it
// is once the literal is whole.
pddl_time:
    pddl_number { $$ = $1; }
  | pddl_arithmetic { $$ = $1; }
  | TK_L_PARENTHESIS TK_IDENTIFIER pddl_expression_list TK_R_PARENTHESIS {
        auto name = VALUES.take($2);
        auto arguments = VALUES.take($3);
        $$ = ruvel::pddl::applied_symbol(*parser, *name, ruvel::reversed(*arguments));
    }
  | TK_PARAMETER { $$ = ruvel::pddl::variable_symbol(*parser, VALUES.take($1)); }
  | TK_DURATION_ANCHOR { $$ = EF.make_duration_anchor(); }
  | TK_TOTAL_TIME { $$ = ruvel::pddl::total_time_symbol(*parser); }
  | TK_L_PARENTHESIS pddl_applied_word { ruvel::pddl::refuse_applied_word(*parser, *$2); }
  ;

pddl_problem:
    TK_L_PARENTHESIS TK_PROBLEM { parser->note_definition_start(false); } TK_IDENTIFIER TK_R_PARENTHESIS
        pddl_problem_body { parser->note_definition(false); }
  ;

pddl_problem_body:
    pddl_problem_element pddl_problem_body {}
  | %empty {}
  ;

pddl_problem_element:
    pddl_domain_ref {}
  | pddl_objects {}
  | pddl_init {}
  | pddl_goal {}
  | pddl_metric {}
  ;

pddl_domain_ref:
    TK_L_PARENTHESIS TK_DOMAIN_REF TK_IDENTIFIER TK_R_PARENTHESIS { parser->note_domain_reference(*VALUES.take($3)); }
  ;

pddl_objects:
    TK_L_PARENTHESIS TK_OBJECTS pddl_typed_names_list TK_R_PARENTHESIS { ruvel::pddl::add_objects(*parser, *VALUES.take($3)); }
  ;

pddl_either_list:
    TK_IDENTIFIER pddl_either_list {
        auto members = VALUES.take($2);
        members->push_back(ruvel::pddl::type_placeholder(*parser, *VALUES.take($1)));
        $$ = members.release();
    }
  | pddl_word { ruvel::pddl::refuse_word(*parser, *$1, "a type"); }
  | %empty { $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>>(); }
  ;

pddl_typed_names_list:
    TK_IDENTIFIER pddl_typed_names_list {
        auto list = VALUES.take($2);
        list->push_back(ruvel::PDDLTypedString{nullptr, std::move(*VALUES.take($1)), @1.first_line});
        $$ = list.release();
    }
  | TK_MINUS TK_IDENTIFIER pddl_typed_names_list {
        auto list = VALUES.take($3);
        list->push_back(ruvel::PDDLTypedString{ruvel::pddl::type_placeholder(*parser, *VALUES.take($2)), "", @2.first_line});
        $$ = list.release();
    }
    // The objects or constants before it are of every member's type.
  | TK_MINUS TK_L_PARENTHESIS TK_EITHER { ruvel::pddl::check_either_listed(*parser); }
        pddl_either_list TK_R_PARENTHESIS { ruvel::pddl::check_either_members(*parser, *$5); } pddl_typed_names_list {
        auto members = VALUES.take($5);
        auto list = VALUES.take($8);
        list->push_back(ruvel::PDDLTypedString{ruvel::pddl::either_marker(*parser, *members, @3.first_line), "", @3.first_line});
        $$ = list.release();
    }
  | pddl_word { ruvel::pddl::refuse_word(*parser, *$1, ruvel::pddl::listed_kind(*parser)); }
  | TK_MINUS pddl_word { ruvel::pddl::refuse_word(*parser, *$2, "a type"); }
  | %empty { $$ = VALUES.make<std::vector<ruvel::PDDLTypedString>>(); }
  ;

// A word of PDDL where a name stands: refused, named as written. In an
// expression, true and false are operands, and a word that opens an
// expression (and, at start, ...) is no name applied; there, "define" and
// "at" after a parenthesis are left to the syntax error, which names an
// unclosed definition or a predicate "at" (see syntax_error).
pddl_word:
    pddl_bare_word { $$ = $1; }
  | TK_TRUE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_FALSE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  ;

pddl_applied_word:
    pddl_named_word { $$ = $1; }
  | TK_TRUE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_FALSE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  ;

pddl_bare_word:
    TK_DEFINE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_AND { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_OR { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_NOT { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_IMPLIES { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_WHEN { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_AT { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_AT_START { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_AT_END { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_OVER_ALL { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | pddl_named_word { $$ = $1; }
  ;

pddl_named_word:
    TK_DOMAIN { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_PROBLEM { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_EITHER { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_MINIMIZE { $$ = ruvel::pddl::word_text(*parser, scanner); }
  | TK_TOTAL_TIME { $$ = ruvel::pddl::word_text(*parser, scanner); }
  ;

pddl_init:
    TK_L_PARENTHESIS TK_INIT pddl_init_expression_list TK_R_PARENTHESIS { ruvel::pddl::add_initial_values(*parser, *VALUES.take($3)); }
  ;

pddl_goal:
    TK_L_PARENTHESIS TK_GOAL pddl_expression TK_R_PARENTHESIS { ruvel::pddl::add_goal(*parser, $3, @3.first_line); }
  ;

pddl_metric:
    TK_L_PARENTHESIS TK_METRIC TK_MINIMIZE TK_L_PARENTHESIS TK_TOTAL_TIME TK_R_PARENTHESIS TK_R_PARENTHESIS {}
  ;

%%

void ruvel_pddl_parser_error(RUVEL_PDDL_PARSER_LTYPE*, void* scanner, ruvel::PddlParser* parser, const char* message) {
    ruvel::pddl::syntax_error(*parser, scanner, message);
}
