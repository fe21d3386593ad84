// What the actions of the ANML and the PDDL grammar share. Included by the
// generated parsers and the files of their actions only.
#pragma once

#include <vector>

// Shorthands for the factories of the reader's environment, where `parser`
// is the reader driver.
#define EF (parser->env().expression_factory)
#define MF (*parser->env().model_factory)
// The reader's store of grammar values.
#define VALUES (parser->values())

namespace ruvel {

// A list built by right recursion, turned back into written order.
template <typename T>
std::vector<T> reversed(const std::vector<T>& list) {
    return std::vector<T>(list.rbegin(), list.rend());
}

}  // namespace ruvel
