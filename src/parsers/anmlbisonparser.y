/* Grammar of ANML problem text. The actions build straight into the problem
   of the reader driver; every name stays unresolved for the name resolver.

   Lists built by right recursion hold their elements last written first;
   their consumers turn them back where the order matters. Where one action
   makes several nodes, it makes them one statement at a time, so that the
   order in which nodes are created (and so their serial numbers) is fixed. */

%require "3.8"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {ruvel}
%define api.parser.class {AnmlBisonParser}
%define api.value.type variant
%define parse.error simple
%define parse.trace
%locations
%expect 0

%parse-param {void* scanner} {ruvel::AnmlParser* parser}
%lex-param {void* scanner}

%code requires {
#include <memory>
#include <string>
#include <vector>

#include "parsers/anml_values.h"

namespace ruvel {
class AnmlParser;
namespace model {
class TypeBase;
class UnresolvedType;
class InstanceImpl;
class ParameterImpl;
}  // namespace model
}  // namespace ruvel
}

%code provides {
// Set it nonzero to trace the parser's steps on standard error.
extern int ruvel_anml_parser_debug;

// Parses the whole input of `scanner` into the problem of `parser`; every
// failure leaves as an exception.
int ruvel_anml_parser_parse(void* scanner, ruvel::AnmlParser* parser);

int ruvel_anml_parser_lex(ruvel::AnmlBisonParser::value_type* value,
                          ruvel::AnmlBisonParser::location_type* location, void* scanner);
}

%code {
#include <new>

#include "parsers/anml_grammar_actions.h"

#define yylex ruvel_anml_parser_lex
}

%token TK_EOF 258
%token <std::string> TK_IDENTIFIER 259 TK_NATURAL 260 TK_RATIONAL 261 TK_STRING 262
%token TK_L_BRACE 263 TK_R_BRACE 264 TK_L_BRACKET 265 TK_R_BRACKET 266
%token TK_L_PARENTHESIS 267 TK_R_PARENTHESIS 268
%token TK_ACTION 269 TK_PROCESS 270 TK_TYPE 271 TK_INSTANCE 272 TK_GOAL 273 TK_CONTAINS 274
%token TK_ASSIGN 275 TK_INCREASE 276 TK_DECREASE 277 TK_IN_ASSIGN 278
%token TK_COMMA 279 TK_SEMI 280 TK_DOT 281 TK_COLON 282 TK_FORALL 283 TK_ANNOTATION 284
%token TK_SET 285 TK_BOOLEAN 286 TK_INTEGER 287 TK_FLOAT 288 TK_FLUENT 289 TK_CONSTANT 290
%token TK_WITH 291 TK_SQRT 292 TK_MINUS 293 TK_PLUS 294 TK_TIMES 295 TK_DIV 296
%token TK_IN 297 TK_SUBSET 298 TK_UNION 299 TK_INTERSECTION 300 TK_DIFFERENCE 301
%token TK_ALL 302 TK_START 303 TK_END 304 TK_DURATION 305 TK_TIME 306
%token TK_AND 307 TK_OR 308 TK_XOR 309 TK_NOT 310 TK_IMPLIES 311 TK_FALSE 312 TK_TRUE 313
%token TK_LE 314 TK_GE 315 TK_GT 316 TK_LT 317 TK_EQUALS 318 TK_NOT_EQUALS 319

%nterm anml_body anml_stmt goal_decl goal_body
%nterm <std::vector<ruvel::RuvelStatementSupport>> action_body class_body
%nterm <ruvel::RuvelStatementSupport> class_stmt
%nterm <std::shared_ptr<ruvel::model::UserTypeImpl>> type_decl
%nterm <std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>> opt_inheritance_list
%nterm <std::vector<std::shared_ptr<ruvel::model::InstanceImpl>>> instance_decl
%nterm <std::vector<std::string>> identifier_list
%nterm <std::shared_ptr<ruvel::model::FluentImpl>> fluent_decl
%nterm <std::shared_ptr<ruvel::model::ConstantImpl>> constant_decl
%nterm <std::vector<ruvel::ExprOrString>> annotation_list
%nterm <std::shared_ptr<ruvel::model::TypeBase>> type_ref primitive_type
%nterm <ruvel::Node*> integer_const float_const
%nterm <bool> boolean_const
%nterm <std::shared_ptr<ruvel::model::ActionImpl>> action_decl
%nterm <std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>> parameter_list
%nterm <std::vector<ruvel::Node*>> expression_list expression_block_body expression_block
%nterm <ruvel::Node*> timed_expression interval temporal_expression assignment_expression
%nterm <ruvel::Node*> in_assignment_expression forall_expression fluent_ref expression
%nterm <ruvel::Node*> boolean_expression xor_expression or_expression and_expression
%nterm <ruvel::Node*> batom_expression arithmetic_expression times_expression
%nterm <ruvel::Node*> arithmetic_atom_expression

%start anml_body

%%

anml_body:
    anml_stmt TK_SEMI anml_body {}
  | %empty {}
  ;

anml_stmt:
    type_decl { PROBLEM->add_user_type($1); }
  | fluent_decl { PROBLEM->add_fluent($1); }
  | fluent_decl TK_ASSIGN expression {
        PROBLEM->add_fluent($1);
        PROBLEM->add_expression(ruvel::anml::initial_value(parser->env(), $1->name(), $3));
    }
  | constant_decl { PROBLEM->add_constant($1); }
  | constant_decl TK_ASSIGN expression {
        PROBLEM->add_constant($1);
        ruvel::Node* symbol = EF.make_unresolved_symbol($1->name(), {});
        PROBLEM->add_expression(EF.make_assign(symbol, $3));
    }
  | action_decl { PROBLEM->add_action($1); }
  | timed_expression { PROBLEM->add_expression($1); }
  | expression_block { for (ruvel::Node* e : $1) PROBLEM->add_expression(e); }
  | instance_decl { for (auto& i : $1) PROBLEM->add_instance(i); }
  | goal_decl {}
  | TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS {
        ruvel::anml::problem_annotation(*parser, $3);
    }
  ;

goal_decl:
    TK_GOAL timed_expression { PROBLEM->add_expression($2); }
  | TK_GOAL expression_block { for (ruvel::Node* e : $2) PROBLEM->add_expression(e); }
  | TK_GOAL TK_L_BRACE goal_body TK_R_BRACE {}
  ;

goal_body:
    expression_block TK_SEMI goal_body { for (ruvel::Node* e : $1) PROBLEM->add_expression(e); }
  | timed_expression TK_SEMI goal_body { PROBLEM->add_expression($1); }
  | expression_block TK_SEMI { for (ruvel::Node* e : $1) PROBLEM->add_expression(e); }
  | timed_expression TK_SEMI { PROBLEM->add_expression($1); }
  ;

action_body:
    expression_block TK_SEMI action_body {
        $$ = std::move($3);
        for (ruvel::Node* e : $1) $$.push_back(ruvel::anml::statement(e));
    }
  | timed_expression TK_SEMI action_body {
        $$ = std::move($3);
        $$.push_back(ruvel::anml::statement($1));
    }
  | in_assignment_expression TK_SEMI action_body {
        $$ = std::move($3);
        $$.push_back(ruvel::anml::statement($1));
    }
  | %empty {}
  ;

class_body:
    class_stmt TK_SEMI class_body {
        $$ = std::move($3);
        $$.push_back(std::move($1));
    }
  | %empty {}
  ;

class_stmt:
    type_decl { $$.user_type = std::move($1); }
  | fluent_decl { $$.fluent = std::move($1); }
  | constant_decl { $$.constant = std::move($1); }
  | action_decl { $$.action = std::move($1); }
  ;

type_decl:
    TK_TYPE TK_IDENTIFIER opt_inheritance_list {
        $$ = ruvel_anml_parser_user_type(parser->env(), $2, $3, {});
    }
  | TK_TYPE TK_IDENTIFIER opt_inheritance_list TK_WITH TK_L_BRACE class_body TK_R_BRACE {
        $$ = ruvel_anml_parser_user_type(parser->env(), $2, $3, $6);
    }
  ;

opt_inheritance_list:
    TK_LT TK_IDENTIFIER opt_inheritance_list {
        $$ = std::move($3);
        $$.push_back(MF.make_unresolved_type($2));
    }
  | %empty {}
  ;

instance_decl:
    TK_INSTANCE type_ref identifier_list {
        auto type = ruvel::anml::instance_type(*parser, $2);
        for (const std::string& name : $3) $$.push_back(MF.make_instance(name, type));
    }
  ;

identifier_list:
    TK_IDENTIFIER { $$.push_back(std::move($1)); }
  | TK_IDENTIFIER TK_COMMA identifier_list {
        $$ = std::move($3);
        $$.push_back(std::move($1));
    }
  ;

fluent_decl:
    TK_FLUENT type_ref TK_IDENTIFIER {
        $$ = MF.make_fluent($3, $2, {}, {});
    }
  | TK_FLUENT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS {
        $$ = MF.make_fluent($3, $2, {}, ruvel::anml::reversed($5));
    }
  ;

constant_decl:
    TK_CONSTANT type_ref TK_IDENTIFIER {
        $$ = MF.make_constant($3, $2, {}, {}, {});
    }
  | TK_CONSTANT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS {
        $$ = MF.make_constant($3, $2, {}, ruvel::anml::reversed($5), {});
    }
  ;

annotation_list:
    TK_STRING { $$.push_back(ruvel::anml::string_element($1)); }
  | expression { $$.push_back(ruvel::anml::expression_element($1)); }
  | annotation_list TK_COMMA TK_STRING {
        $$ = std::move($1);
        $$.push_back(ruvel::anml::string_element($3));
    }
  | annotation_list TK_COMMA expression {
        $$ = std::move($1);
        $$.push_back(ruvel::anml::expression_element($3));
    }
  ;

type_ref:
    primitive_type { $$ = std::move($1); }
  | TK_SET TK_L_PARENTHESIS type_ref TK_R_PARENTHESIS { $$ = MF.make_set_type($3); }
  | TK_IDENTIFIER { $$ = MF.make_unresolved_type($1); }
  ;

primitive_type:
    TK_BOOLEAN { $$ = MF.make_boolean_type(); }
  | TK_INTEGER { $$ = MF.make_integer_type(); }
  | TK_INTEGER TK_L_BRACKET integer_const TK_COMMA integer_const TK_R_BRACKET {
        const ruvel::integer upper = EF.get_integer_constant($5);
        const ruvel::integer lower = EF.get_integer_constant($3);
        $$ = MF.make_integer_type(lower, upper);
    }
  | TK_FLOAT { $$ = MF.make_rational_type(); }
  | TK_FLOAT TK_L_BRACKET float_const TK_COMMA float_const TK_R_BRACKET {
        const ruvel::rational upper = EF.get_rational_constant($5);
        const ruvel::rational lower = EF.get_rational_constant($3);
        $$ = MF.make_rational_type(lower, upper);
    }
  ;

integer_const:
    TK_NATURAL { $$ = EF.make_integer_constant(ruvel::anml::natural($1)); }
  | TK_MINUS TK_NATURAL { $$ = EF.make_integer_constant(ruvel::anml::natural($2) * ruvel::integer(-1)); }
  ;

float_const:
    integer_const { $$ = $1; }
  | TK_RATIONAL { $$ = EF.make_rational_constant(ruvel::rational_from_string($1)); }
  | TK_MINUS TK_RATIONAL {
        $$ = EF.make_rational_constant(ruvel::rational_from_string($2) * ruvel::rational(-1));
    }
  ;

boolean_const:
    TK_TRUE { $$ = true; }
  | TK_FALSE { $$ = false; }
  ;

action_decl:
    TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        $$ = ruvel::anml::make_action(parser->env(), $2, false, $4, $7);
    }
  | TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        $$ = ruvel::anml::make_action(parser->env(), $2, false, $4, $11);
        ruvel::anml::action_annotation(*parser, $$, $8);
    }
  | TK_PROCESS TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        $$ = ruvel::anml::make_action(parser->env(), $2, true, $4, $7);
    }
  ;

parameter_list:
    type_ref TK_IDENTIFIER {
        $$.push_back(std::make_shared<ruvel::model::ParameterImpl>($2, $1));
    }
  | type_ref TK_IDENTIFIER TK_COMMA parameter_list {
        $$ = std::move($4);
        $$.push_back(std::make_shared<ruvel::model::ParameterImpl>($2, $1));
    }
  | %empty {}
  ;

expression_list:
    boolean_expression { $$.push_back($1); }
  | TK_TIMES { $$.push_back(EF.make_unresolved_symbol("*", {})); }
  | boolean_expression TK_COMMA expression_list {
        $$ = std::move($3);
        $$.push_back($1);
    }
  ;

expression_block_body:
    expression TK_SEMI { $$.push_back($1); }
  | expression TK_SEMI expression_block_body {
        $$ = std::move($3);
        $$.push_back($1);
    }
  ;

expression_block:
    interval TK_L_BRACE expression_block_body TK_R_BRACE {
        for (ruvel::Node* e : $3) $$.push_back(EF.make_temporal_expression($1, e));
    }
  ;

timed_expression:
    interval expression { $$ = EF.make_temporal_expression($1, $2); }
  | expression { $$ = $1; }
  ;

interval:
    TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_BRACKET {
        $$ = EF.make_closed_interval($2, $4);
    }
  | TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_PARENTHESIS {
        $$ = EF.make_right_open_interval($2, $4);
    }
  | TK_L_PARENTHESIS temporal_expression TK_COMMA temporal_expression TK_R_BRACKET {
        $$ = EF.make_left_open_interval($2, $4);
    }
  | TK_L_PARENTHESIS temporal_expression TK_COMMA temporal_expression TK_R_PARENTHESIS {
        $$ = EF.make_open_interval($2, $4);
    }
  | TK_L_BRACKET TK_ALL TK_R_BRACKET {
        ruvel::Node* end = EF.make_end_anchor();
        ruvel::Node* start = EF.make_start_anchor();
        $$ = EF.make_closed_interval(start, end);
    }
  | TK_L_PARENTHESIS TK_ALL TK_R_PARENTHESIS {
        ruvel::Node* end = EF.make_end_anchor();
        ruvel::Node* start = EF.make_start_anchor();
        $$ = EF.make_open_interval(start, end);
    }
  | TK_L_BRACKET temporal_expression TK_R_BRACKET { $$ = EF.make_point_interval($2); }
  | interval TK_CONTAINS { $$ = EF.make_contains($1, nullptr, ""); }
  | interval TK_CONTAINS TK_L_BRACKET arithmetic_expression TK_R_BRACKET {
        $$ = EF.make_contains($1, $4, "");
    }
  | interval TK_IDENTIFIER TK_COLON { $$ = ruvel::anml::label(*parser, $1, $2); }
  ;

temporal_expression:
    arithmetic_expression { $$ = $1; }
  ;

assignment_expression:
    fluent_ref TK_ASSIGN expression { $$ = EF.make_assign($1, $3); }
  | fluent_ref TK_INCREASE expression { $$ = EF.make_increase($1, $3); }
  | fluent_ref TK_DECREASE expression { $$ = EF.make_decrease($1, $3); }
  | TK_DURATION TK_ASSIGN arithmetic_expression {
        $$ = EF.make_assign(EF.make_duration_anchor(), $3);
    }
  ;

in_assignment_expression:
    TK_DURATION TK_IN_ASSIGN TK_L_BRACKET temporal_expression TK_COMMA temporal_expression TK_R_BRACKET {
        ruvel::Node* bounds = EF.make_closed_interval($4, $6);
        ruvel::Node* duration = EF.make_duration_anchor();
        $$ = EF.make_in_assign(duration, bounds);
    }
  ;

forall_expression:
    TK_FORALL TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_L_BRACE action_body TK_R_BRACE {
        $$ = EF.make_forall(ruvel::anml::reversed($3), ruvel::anml::body_expressions($6));
    }
  ;

fluent_ref:
    TK_IDENTIFIER { $$ = EF.make_unresolved_symbol($1, {}); }
  | fluent_ref TK_DOT TK_IDENTIFIER {
        ruvel::Node* member = EF.make_unresolved_symbol($3, {});
        $$ = EF.make_scoping($1, member);
    }
  | TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS {
        $$ = EF.make_unresolved_symbol($1, ruvel::anml::reversed($3));
    }
  | fluent_ref TK_DOT TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS {
        ruvel::Node* member = EF.make_unresolved_symbol($3, ruvel::anml::reversed($5));
        $$ = EF.make_scoping($1, member);
    }
  | TK_START TK_L_PARENTHESIS TK_IDENTIFIER TK_R_PARENTHESIS { $$ = EF.make_label_reference($3); }
  ;

expression:
    boolean_expression { $$ = $1; }
  | assignment_expression { $$ = $1; }
  | forall_expression { $$ = $1; }
  ;

boolean_expression:
    xor_expression TK_IMPLIES boolean_expression { $$ = EF.make_imply($1, $3); }
  | xor_expression { $$ = $1; }
  ;

xor_expression:
    or_expression TK_XOR xor_expression {
        ruvel::Node* both = EF.make_and($1, $3);
        ruvel::Node* not_both = EF.make_not(both);
        ruvel::Node* either = EF.make_or($1, $3);
        $$ = EF.make_and(either, not_both);
    }
  | or_expression { $$ = $1; }
  ;

or_expression:
    and_expression TK_OR or_expression { $$ = EF.make_or($1, $3); }
  | and_expression { $$ = $1; }
  ;

and_expression:
    batom_expression TK_AND and_expression { $$ = EF.make_and($1, $3); }
  | batom_expression { $$ = $1; }
  ;

batom_expression:
    TK_NOT batom_expression { $$ = EF.make_not($2); }
  | arithmetic_expression TK_LT arithmetic_expression { $$ = EF.make_lt($1, $3); }
  | arithmetic_expression TK_LE arithmetic_expression { $$ = EF.make_le($1, $3); }
  | arithmetic_expression TK_GT arithmetic_expression { $$ = EF.make_gt($1, $3); }
  | arithmetic_expression TK_GE arithmetic_expression { $$ = EF.make_ge($1, $3); }
  | arithmetic_expression TK_EQUALS arithmetic_expression { $$ = EF.make_equals($1, $3); }
  | arithmetic_expression TK_NOT_EQUALS arithmetic_expression {
        $$ = EF.make_not(EF.make_equals($1, $3));
    }
  | arithmetic_expression TK_IN arithmetic_expression { $$ = EF.make_in($1, $3); }
  | arithmetic_expression TK_SUBSET arithmetic_expression { $$ = EF.make_subset($1, $3); }
  | arithmetic_expression TK_UNION arithmetic_expression { $$ = EF.make_union($1, $3); }
  | arithmetic_expression TK_INTERSECTION arithmetic_expression {
        $$ = EF.make_intersection($1, $3);
    }
  | arithmetic_expression TK_DIFFERENCE arithmetic_expression {
        $$ = EF.make_difference($1, $3);
    }
  | arithmetic_expression { $$ = $1; }
  ;

arithmetic_expression:
    times_expression TK_PLUS arithmetic_expression { $$ = EF.make_plus($1, $3); }
  | times_expression TK_MINUS arithmetic_expression { $$ = EF.make_minus($1, $3); }
  | times_expression { $$ = $1; }
  ;

times_expression:
    arithmetic_atom_expression TK_TIMES times_expression { $$ = EF.make_times($1, $3); }
  | arithmetic_atom_expression TK_DIV times_expression { $$ = EF.make_div($1, $3); }
  | arithmetic_atom_expression { $$ = $1; }
  ;

arithmetic_atom_expression:
    float_const { $$ = $1; }
  | boolean_const { $$ = EF.make_boolean_constant($1); }
  | fluent_ref { $$ = $1; }
  | TK_MINUS fluent_ref { $$ = EF.make_unary_minus($2); }
  | TK_START { $$ = EF.make_start_anchor(); }
  | TK_END { $$ = EF.make_end_anchor(); }
  | TK_DURATION { $$ = EF.make_duration_anchor(); }
  | TK_TIME { $$ = EF.make_time_anchor(); }
  | TK_L_PARENTHESIS expression TK_R_PARENTHESIS { $$ = $2; }
  | TK_L_BRACE expression_list TK_R_BRACE {
        $$ = EF.make_set_constant(ruvel::anml::reversed($2));
    }
  | TK_L_BRACE TK_R_BRACE { $$ = EF.make_set_constant({}); }
  | TK_SQRT TK_L_PARENTHESIS arithmetic_expression TK_COMMA arithmetic_expression TK_R_PARENTHESIS {
        $$ = EF.make_sqrt($3, $5);
    }
  ;

%%

int ruvel_anml_parser_debug = 0;

void ruvel::AnmlBisonParser::error(const location_type&, const std::string& message) {
    parser->handle_error(message);
}

int ruvel_anml_parser_parse(void* scanner, ruvel::AnmlParser* parser) {
    ruvel::AnmlBisonParser bison_parser(scanner, parser);
    bison_parser.set_debug_level(ruvel_anml_parser_debug);
    try {
        return bison_parser.parse();
    } catch (const std::bad_alloc&) {
        // The parser's stacks grow without a fixed limit; only running out
        // of memory stops them.
        parser->handle_error("memory exhausted");
    }
}
