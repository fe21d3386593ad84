/* Grammar of ANML problem text. The actions build straight into the problem
   of the reader driver; every name stays unresolved for the name resolver.

   Every value is one word: a node, a truth value, or a pointer into the
   reader's store of grammar values (token texts, lists, model objects), which
   owns them all, so that nothing leaks when an error leaves the parse. The
   production that consumes a value takes it and so gives it back to the store
   when its action ends. Lists built by right recursion hold their elements
   last written first; their consumers turn them back where the order
   matters. Where one action makes several nodes, it makes them one statement
   at a time, so that the order in which nodes are created (and so their
   serial numbers) is fixed. */

%require "3.8"
%define api.pure full
%define api.prefix {ruvel_anml_parser_}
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
class Node;
namespace model {
class TypeBase;
class UnresolvedType;
class InstanceImpl;
class ParameterImpl;
}  // namespace model
}  // namespace ruvel
}

%union {
    const std::string* text;
    std::shared_ptr<ruvel::model::UserTypeImpl>* user_type;
    std::shared_ptr<ruvel::model::TypeBase>* type;
    std::shared_ptr<ruvel::model::FluentImpl>* fluent;
    std::shared_ptr<ruvel::model::ConstantImpl>* constant;
    std::shared_ptr<ruvel::model::ActionImpl>* action;
    std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>* parents;
    std::vector<std::shared_ptr<ruvel::model::InstanceImpl>>* instances;
    std::vector<std::string>* names;
    std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>* parameters;
    std::vector<ruvel::ExprOrString>* annotation;
    ruvel::RuvelStatementSupport* member;
    std::vector<ruvel::RuvelStatementSupport>* statements;
    std::vector<ruvel::Node*>* nodes;
    ruvel::Node* node;
    bool boolean;
}

%code provides {
// The scanner's entry: the next token, its text (for names, numbers and
// strings) in the value; 0 at the end of the input.
int ruvel_anml_parser_lex(RUVEL_ANML_PARSER_STYPE* value, RUVEL_ANML_PARSER_LTYPE* location, void* scanner);

// Raises a syntax error as the reader's ParserError at the scanner's line.
void ruvel_anml_parser_error(RUVEL_ANML_PARSER_LTYPE* location, void* scanner, ruvel::AnmlParser* parser,
                             const char* message);
}

%code {
#include "parsers/anml_grammar_actions.h"

// Tokens reach the grammar with their texts kept in the reader's store, and
// the stacks grow into storage that the reader owns. Tokens carry their
// lines (next_token), and a reduction spans its right side: the lines
// that declarations and statements are noted at (SourcePlaces).
#undef yylex
#define yylex(value, location, scanner) ruvel::anml::next_token(*parser, value, location, scanner)
#define yyoverflow(message, states, state_bytes, values, value_bytes, locations, location_bytes, size) \
    VALUES.stacks().grow(states, state_bytes, values, value_bytes, locations, location_bytes, size)
}

%token TK_EOF 258
%token <text> TK_IDENTIFIER 259 TK_NATURAL 260 TK_RATIONAL 261 TK_STRING 262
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
%nterm <statements> action_body class_body
%nterm <member> class_stmt
%nterm <user_type> type_decl
%nterm <parents> opt_inheritance_list
%nterm <instances> instance_decl
%nterm <names> identifier_list
%nterm <fluent> fluent_decl
%nterm <constant> constant_decl
%nterm <annotation> annotation_list
%nterm <type> type_ref primitive_type
%nterm <node> integer_const float_const
%nterm <boolean> boolean_const
%nterm <action> action_decl
%nterm <parameters> parameter_list
%nterm <nodes> expression_list expression_block_body expression_block
%nterm <node> timed_expression interval temporal_expression assignment_expression
%nterm <node> in_assignment_expression forall_expression fluent_ref expression
%nterm <node> boolean_expression xor_expression or_expression and_expression
%nterm <node> batom_expression arithmetic_expression times_expression
%nterm <node> arithmetic_atom_expression float_bound

%start anml_body

%%

anml_body:
    anml_stmt TK_SEMI anml_body {}
  | %empty {}
  ;

anml_stmt:
    type_decl { PROBLEM->add_user_type(*VALUES.take($1)); }
  | fluent_decl { PROBLEM->add_fluent(*VALUES.take($1)); }
  | fluent_decl TK_ASSIGN expression {
        auto fluent = VALUES.take($1);
        PROBLEM->add_fluent(*fluent);
        ruvel::anml::add_statement(*parser, ruvel::anml::initial_value(parser->env(), **fluent, $3), @1.first_line);
    }
  | constant_decl { PROBLEM->add_constant(*VALUES.take($1)); }
  | constant_decl TK_ASSIGN expression {
        auto constant = VALUES.take($1);
        PROBLEM->add_constant(*constant);
        ruvel::Node* symbol = EF.make_unresolved_symbol((*constant)->name(), {});
        ruvel::anml::add_statement(*parser, EF.make_assign(symbol, $3), @1.first_line);
    }
  | action_decl { PROBLEM->add_action(*VALUES.take($1)); }
  | timed_expression { ruvel::anml::add_statement(*parser, $1, @1.first_line); }
  | expression_block {
        auto block = VALUES.take($1);
        for (ruvel::Node* e : *block) ruvel::anml::add_statement(*parser, e, @1.first_line);
    }
  | instance_decl {
        auto instances = VALUES.take($1);
        for (const auto& i : *instances) PROBLEM->add_instance(i);
    }
  | goal_decl {}
  | TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS {
        ruvel::anml::problem_annotation(*parser, *VALUES.take($3));
    }
  ;

goal_decl:
    TK_GOAL timed_expression { ruvel::anml::add_statement(*parser, $2, @2.first_line); }
  | TK_GOAL expression_block {
        auto block = VALUES.take($2);
        for (ruvel::Node* e : *block) ruvel::anml::add_statement(*parser, e, @2.first_line);
    }
  | TK_GOAL TK_L_BRACE goal_body TK_R_BRACE {}
  ;

goal_body:
    expression_block TK_SEMI goal_body {
        auto block = VALUES.take($1);
        for (ruvel::Node* e : *block) ruvel::anml::add_statement(*parser, e, @1.first_line);
    }
  | timed_expression TK_SEMI goal_body { ruvel::anml::add_statement(*parser, $1, @1.first_line); }
  | expression_block TK_SEMI {
        auto block = VALUES.take($1);
        for (ruvel::Node* e : *block) ruvel::anml::add_statement(*parser, e, @1.first_line);
    }
  | timed_expression TK_SEMI { ruvel::anml::add_statement(*parser, $1, @1.first_line); }
  ;

action_body:
    expression_block TK_SEMI action_body {
        auto block = VALUES.take($1);
        auto body = VALUES.take($3);
        // The body lists statements last written first, the block in
        // written order.
        for (auto e = block->rbegin(); e != block->rend(); ++e) body->push_back(ruvel::anml::statement(*e, @1.first_line));
        $$ = body.release();
    }
  | timed_expression TK_SEMI action_body {
        auto body = VALUES.take($3);
        body->push_back(ruvel::anml::statement($1, @1.first_line));
        $$ = body.release();
    }
  | in_assignment_expression TK_SEMI action_body {
        auto body = VALUES.take($3);
        body->push_back(ruvel::anml::statement($1, @1.first_line));
        $$ = body.release();
    }
  | %empty { $$ = VALUES.make<std::vector<ruvel::RuvelStatementSupport>>(); }
  ;

class_body:
    class_stmt TK_SEMI class_body {
        auto body = VALUES.take($3);
        body->push_back(std::move(*VALUES.take($1)));
        $$ = body.release();
    }
  | %empty { $$ = VALUES.make<std::vector<ruvel::RuvelStatementSupport>>(); }
  ;

class_stmt:
    type_decl {
        $$ = VALUES.make<ruvel::RuvelStatementSupport>();
        $$->user_type = std::move(*VALUES.take($1));
    }
  | fluent_decl {
        $$ = VALUES.make<ruvel::RuvelStatementSupport>();
        $$->fluent = std::move(*VALUES.take($1));
    }
  | constant_decl {
        $$ = VALUES.make<ruvel::RuvelStatementSupport>();
        $$->constant = std::move(*VALUES.take($1));
    }
  | action_decl {
        $$ = VALUES.make<ruvel::RuvelStatementSupport>();
        $$->action = std::move(*VALUES.take($1));
    }
  ;

type_decl:
    TK_TYPE TK_IDENTIFIER opt_inheritance_list {
        auto name = VALUES.take($2);
        parser->places().declared(ruvel::SourcePlaces::Kind::Type, *name, @2.first_line);
        auto parents = VALUES.take($3);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::UserTypeImpl>>(
            ruvel_anml_parser_user_type(*parser, *name, *parents, {}));
    }
  | TK_TYPE TK_IDENTIFIER opt_inheritance_list TK_WITH TK_L_BRACE { parser->places().enter_type(*$2); }
        class_body TK_R_BRACE {
        parser->places().leave_type();
        auto name = VALUES.take($2);
        parser->places().declared(ruvel::SourcePlaces::Kind::Type, *name, @2.first_line);
        auto parents = VALUES.take($3);
        auto members = VALUES.take($7);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::UserTypeImpl>>(
            ruvel_anml_parser_user_type(*parser, *name, *parents, *members));
    }
  ;

opt_inheritance_list:
    TK_LT TK_IDENTIFIER opt_inheritance_list {
        auto parents = VALUES.take($3);
        parents->push_back(MF.make_unresolved_type(*VALUES.take($2)));
        $$ = parents.release();
    }
  | %empty { $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::UnresolvedType>>>(); }
  ;

instance_decl:
    TK_INSTANCE type_ref identifier_list {
        auto type_ref = VALUES.take($2);
        auto names = VALUES.take($3);
        auto type = ruvel::anml::instance_type(*parser, *type_ref);
        $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::InstanceImpl>>>();
        for (const std::string& name : *names) {
            parser->places().declared(ruvel::SourcePlaces::Kind::Instance, name, @3.first_line);
            $$->push_back(MF.make_instance(name, type));
        }
    }
  ;

identifier_list:
    TK_IDENTIFIER {
        auto name = VALUES.take($1);
        $$ = VALUES.one<std::vector<std::string>>(*name);
    }
  | TK_IDENTIFIER TK_COMMA identifier_list {
        auto names = VALUES.take($3);
        names->push_back(std::move(*VALUES.take($1)));
        $$ = names.release();
    }
  ;

fluent_decl:
    TK_FLUENT type_ref TK_IDENTIFIER {
        auto type = VALUES.take($2);
        auto name = VALUES.take($3);
        parser->places().declared(ruvel::SourcePlaces::Kind::Fluent, *name, @3.first_line);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::FluentImpl>>(MF.make_fluent(*name, *type, {}, {}));
    }
  | TK_FLUENT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS {
        auto type = VALUES.take($2);
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($5);
        parser->places().declared(ruvel::SourcePlaces::Kind::Fluent, *name, @3.first_line);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::FluentImpl>>(
            MF.make_fluent(*name, *type, {}, ruvel::reversed(*parameters)));
    }
  ;

constant_decl:
    TK_CONSTANT type_ref TK_IDENTIFIER {
        auto type = VALUES.take($2);
        auto name = VALUES.take($3);
        parser->places().declared(ruvel::SourcePlaces::Kind::Constant, *name, @3.first_line);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::ConstantImpl>>(MF.make_constant(*name, *type, {}, {}, {}));
    }
  | TK_CONSTANT type_ref TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS {
        auto type = VALUES.take($2);
        auto name = VALUES.take($3);
        auto parameters = VALUES.take($5);
        parser->places().declared(ruvel::SourcePlaces::Kind::Constant, *name, @3.first_line);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::ConstantImpl>>(
            MF.make_constant(*name, *type, {}, ruvel::reversed(*parameters), {}));
    }
  ;

annotation_list:
    TK_STRING {
        auto text = VALUES.take($1);
        $$ = VALUES.one<std::vector<ruvel::ExprOrString>>(ruvel::anml::string_element(*text));
    }
  | expression { $$ = VALUES.one<std::vector<ruvel::ExprOrString>>(ruvel::anml::expression_element($1)); }
  | annotation_list TK_COMMA TK_STRING {
        auto elements = VALUES.take($1);
        elements->push_back(ruvel::anml::string_element(*VALUES.take($3)));
        $$ = elements.release();
    }
  | annotation_list TK_COMMA expression {
        auto elements = VALUES.take($1);
        elements->push_back(ruvel::anml::expression_element($3));
        $$ = elements.release();
    }
  ;

type_ref:
    primitive_type { $$ = $1; }
  | TK_SET TK_L_PARENTHESIS type_ref TK_R_PARENTHESIS {
        auto element = VALUES.take($3);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_set_type(*element));
    }
  | TK_IDENTIFIER {
        auto name = VALUES.take($1);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_unresolved_type(*name));
    }
  ;

primitive_type:
    TK_BOOLEAN { $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_boolean_type()); }
  | TK_INTEGER { $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_integer_type()); }
  | TK_INTEGER TK_L_BRACKET integer_const TK_COMMA integer_const TK_R_BRACKET {
        const ruvel::integer upper = EF.get_integer_constant($5);
        const ruvel::integer lower = EF.get_integer_constant($3);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_integer_type(lower, upper));
    }
  | TK_FLOAT { $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_rational_type()); }
  | TK_FLOAT TK_L_BRACKET float_bound TK_COMMA float_bound TK_R_BRACKET {
        const ruvel::rational upper = ruvel::model::numeric_value(EF, $5);
        const ruvel::rational lower = ruvel::model::numeric_value(EF, $3);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::TypeBase>>(MF.make_rational_type(lower, upper));
    }
  ;

integer_const:
    TK_NATURAL { $$ = EF.make_integer_constant(ruvel::anml::natural(*VALUES.take($1))); }
  | TK_MINUS TK_NATURAL { $$ = EF.make_integer_constant(ruvel::anml::natural(*VALUES.take($2)) * ruvel::integer(-1)); }
  ;

float_const:
    integer_const { $$ = $1; }
  | TK_RATIONAL { $$ = EF.make_rational_constant(ruvel::rational_from_string(*VALUES.take($1))); }
  | TK_MINUS TK_RATIONAL {
        $$ = EF.make_rational_constant(ruvel::rational_from_string(*VALUES.take($2)) * ruvel::rational(-1));
    }
  ;

boolean_const:
    TK_TRUE { $$ = true; }
  | TK_FALSE { $$ = false; }
  ;

action_decl:
    TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        auto name = VALUES.take($2);
        auto parameters = VALUES.take($4);
        auto body = VALUES.take($7);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::ActionImpl>>(
            ruvel::anml::make_action(*parser, *name, false, *parameters, *body, @2.first_line));
    }
  | TK_ACTION TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_ANNOTATION TK_L_PARENTHESIS annotation_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        auto name = VALUES.take($2);
        auto parameters = VALUES.take($4);
        auto annotation = VALUES.take($8);
        auto body = VALUES.take($11);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::ActionImpl>>(
            ruvel::anml::make_action(*parser, *name, false, *parameters, *body, @2.first_line));
        ruvel::anml::action_annotation(*parser, *$$, *annotation);
    }
  | TK_PROCESS TK_IDENTIFIER TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS
    TK_L_BRACE action_body TK_R_BRACE {
        auto name = VALUES.take($2);
        auto parameters = VALUES.take($4);
        auto body = VALUES.take($7);
        $$ = VALUES.make<std::shared_ptr<ruvel::model::ActionImpl>>(
            ruvel::anml::make_action(*parser, *name, true, *parameters, *body, @2.first_line));
    }
  ;

parameter_list:
    type_ref TK_IDENTIFIER {
        auto type = VALUES.take($1);
        auto name = VALUES.take($2);
        $$ = VALUES.one<std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>>(
            std::make_shared<ruvel::model::ParameterImpl>(*name, *type));
    }
  | type_ref TK_IDENTIFIER TK_COMMA parameter_list {
        auto type = VALUES.take($1);
        auto name = VALUES.take($2);
        auto parameters = VALUES.take($4);
        parameters->push_back(std::make_shared<ruvel::model::ParameterImpl>(*name, *type));
        $$ = parameters.release();
    }
  | %empty { $$ = VALUES.make<std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>>(); }
  ;

expression_list:
    boolean_expression { $$ = VALUES.one<std::vector<ruvel::Node*>>($1); }
  | TK_TIMES { $$ = VALUES.one<std::vector<ruvel::Node*>>(EF.make_unresolved_symbol("*", {})); }
  | boolean_expression TK_COMMA expression_list {
        auto list = VALUES.take($3);
        list->push_back($1);
        $$ = list.release();
    }
  ;

expression_block_body:
    expression TK_SEMI { $$ = VALUES.one<std::vector<ruvel::Node*>>($1); }
  | expression TK_SEMI expression_block_body {
        auto list = VALUES.take($3);
        list->push_back($1);
        $$ = list.release();
    }
  ;

expression_block:
    interval TK_L_BRACE expression_block_body TK_R_BRACE {
        // The body lists its statements last written first. The block's
        // statements are made in written order: a problem keeps statements
        // in the order their nodes were made, so that the block reads as
        // the same statements written one by one.
        auto body = VALUES.take($3);
        $$ = VALUES.make<std::vector<ruvel::Node*>>();
        for (auto e = body->rbegin(); e != body->rend(); ++e) $$->push_back(EF.make_temporal_expression($1, *e));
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
  | interval TK_IDENTIFIER TK_COLON { $$ = ruvel::anml::label(*parser, $1, *VALUES.take($2)); }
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
    TK_FORALL TK_L_PARENTHESIS parameter_list TK_R_PARENTHESIS TK_L_BRACE { parser->enter_forall(); } action_body
        TK_R_BRACE {
        parser->leave_forall();
        auto variables = VALUES.take($3);
        auto body = VALUES.take($7);
        $$ = ruvel::anml::forall(*parser, *variables, *body);
    }
  ;

fluent_ref:
    TK_IDENTIFIER { $$ = ruvel::name_symbol(*parser, VALUES.take($1)); }
  | fluent_ref TK_DOT TK_IDENTIFIER {
        ruvel::Node* member = ruvel::name_symbol(*parser, VALUES.take($3));
        $$ = EF.make_scoping($1, member);
    }
  | TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS {
        auto name = VALUES.take($1);
        auto arguments = VALUES.take($3);
        $$ = EF.make_unresolved_symbol(*name, ruvel::reversed(*arguments));
    }
  | fluent_ref TK_DOT TK_IDENTIFIER TK_L_PARENTHESIS expression_list TK_R_PARENTHESIS {
        auto name = VALUES.take($3);
        auto arguments = VALUES.take($5);
        ruvel::Node* member = EF.make_unresolved_symbol(*name, ruvel::reversed(*arguments));
        $$ = EF.make_scoping($1, member);
    }
  | TK_START TK_L_PARENTHESIS TK_IDENTIFIER TK_R_PARENTHESIS { $$ = EF.make_label_reference(*VALUES.take($3)); }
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

/* Left recursion: a chain of + and - (or * and /) groups from the left,
   so 10 - 2 - 1 is (10 - 2) - 1, and the parser's stack stays flat however
   long the chain is. */
arithmetic_expression:
    arithmetic_expression TK_PLUS times_expression { $$ = EF.make_plus($1, $3); }
  | arithmetic_expression TK_MINUS times_expression { $$ = EF.make_minus($1, $3); }
  | times_expression { $$ = $1; }
  ;

times_expression:
    times_expression TK_TIMES arithmetic_atom_expression { $$ = EF.make_times($1, $3); }
  | times_expression TK_DIV arithmetic_atom_expression {
        $$ = EF.make_div($1, $3);
        parser->note_quotient($$);
    }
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
        auto elements = VALUES.take($2);
        $$ = EF.make_set_constant(ruvel::reversed(*elements));
    }
  | TK_L_BRACE TK_R_BRACE { $$ = EF.make_set_constant({}); }
  | TK_SQRT TK_L_PARENTHESIS arithmetic_expression TK_COMMA arithmetic_expression TK_R_PARENTHESIS {
        $$ = EF.make_sqrt($3, $5);
    }
  ;

/* Forms that the printer writes and that no production above reads; they
   come last so that the productions above keep their numbers. */

interval:
    TK_L_BRACKET TK_ALL TK_R_PARENTHESIS {
        ruvel::Node* end = EF.make_end_anchor();
        ruvel::Node* start = EF.make_start_anchor();
        $$ = EF.make_right_open_interval(start, end);
    }
  | TK_L_PARENTHESIS TK_ALL TK_R_BRACKET {
        ruvel::Node* end = EF.make_end_anchor();
        ruvel::Node* start = EF.make_start_anchor();
        $$ = EF.make_left_open_interval(start, end);
    }
  ;

action_body:
    TK_L_PARENTHESIS in_assignment_expression TK_R_PARENTHESIS TK_SEMI action_body {
        auto body = VALUES.take($5);
        body->push_back(ruvel::anml::statement($2, @1.first_line));
        $$ = body.release();
    }
  ;

/* A bound of a float range: a number, also an integer or a fraction as the
   printer writes rationals. */
float_bound:
    float_const { $$ = $1; }
  | TK_NATURAL TK_DIV TK_NATURAL { $$ = ruvel::anml::fraction(*parser, *VALUES.take($1), *VALUES.take($3), false); }
  | TK_MINUS TK_NATURAL TK_DIV TK_NATURAL { $$ = ruvel::anml::fraction(*parser, *VALUES.take($2), *VALUES.take($4), true); }
  ;

%%

void ruvel_anml_parser_error(RUVEL_ANML_PARSER_LTYPE*, void*, ruvel::AnmlParser* parser, const char* message) {
    parser->handle_error(message);
}
