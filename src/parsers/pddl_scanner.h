// Entry points of the reentrant PDDL scanner and of the grammar that their
// users call.
#pragma once

#include <iosfwd>
#include <utility>
#include <vector>

#include "parsers/pddlparser.h"

int ruvel_pddl_parser_lex_init(void** scanner);
int ruvel_pddl_parser_lex_destroy(void* scanner);
void ruvel_pddl_parser_set_extra(std::istream* in, void* scanner);
std::istream* ruvel_pddl_parser_get_extra(void* scanner);
int ruvel_pddl_parser_get_lineno(void* scanner);
char* ruvel_pddl_parser_get_text(void* scanner);
void ruvel_pddl_parser_set_lineno(int line, void* scanner);

namespace ruvel {

// Whether the rest of the scanner's input holds the opening of a problem
// definition; false when it cannot be scanned.
bool pddl_rest_has_problem(void* scanner);
// Scans to the opening of the next domain definition, "(define (domain",
// whose first tokens may be among the last the grammar read (`recent`):
// the opening's tokens with their lines, or none when the input ends
// first or cannot be scanned.
std::vector<std::pair<int, long>> find_domain_opening(void* scanner, const PddlParser::RecentTokens& recent);
}

// The grammar's entry: parses the whole input of the scanner into the reader.
int ruvel_pddl_parser_parse(void* scanner, ruvel::PddlParser* parser);
