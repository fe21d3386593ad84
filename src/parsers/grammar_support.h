// What the actions of the ANML and the PDDL grammar share. Included by the
// generated parsers and the files of their actions only.
#pragma once

#include <string>
#include <vector>

#include "core/expression_factory.h"
#include "core/node.h"

// Shorthands for the factories of the reader's environment, where `parser`
// is the reader driver.
#define EF (parser->env().expression_factory)
#define MF (*parser->env().model_factory)
// The reader's store of grammar values.
#define VALUES (parser->values())

namespace ruvel {

// The symbol without arguments that a token text names, for the reader
// `parser`; a name met before is found by its kept text.
template <typename Reader>
Node* name_symbol(Reader& parser, const std::string* text) {
    return parser.values().symbol(
        text, [&](const std::string& name) { return parser.env().expression_factory.make_unresolved_symbol(name, {}); });
}

// A list built by right recursion, turned back into written order.
template <typename T>
std::vector<T> reversed(const std::vector<T>& list) {
    return std::vector<T>(list.rbegin(), list.rend());
}

}  // namespace ruvel
