// Entry points of the reentrant ANML scanner and of the grammar that their
// users call.
#pragma once

#include <iosfwd>

int ruvel_anml_parser_lex_init(void** scanner);
int ruvel_anml_parser_lex_destroy(void* scanner);
void ruvel_anml_parser_set_extra(std::istream* in, void* scanner);
std::istream* ruvel_anml_parser_get_extra(void* scanner);
int ruvel_anml_parser_get_lineno(void* scanner);
void ruvel_anml_parser_set_lineno(int line, void* scanner);
int ruvel_anml_parser_get_column(void* scanner);
void ruvel_anml_parser_set_column(int column, void* scanner);

namespace ruvel {
class AnmlParser;
}

// The grammar's entry: parses the whole input of the scanner into the reader.
int ruvel_anml_parser_parse(void* scanner, ruvel::AnmlParser* parser);
