// What the actions of the ANML and the PDDL grammar share. Included by the
// generated parsers and the files of their actions only.
#pragma once

#include <memory>
#include <vector>

// Shorthands for the factories of the reader's environment, where `parser`
// is the reader driver.
#define EF (parser->env().expression_factory)
#define MF (*parser->env().model_factory)

namespace ruvel {

// Takes over a value that a production made with new: it is deleted when the
// consuming action ends, also when the action throws. The value's place on
// the parser's stack is cleared, since the parser deletes what is left there
// when an action throws.
template <typename T>
std::unique_ptr<T> take(T*& value) {
    std::unique_ptr<T> owned(value);
    value = nullptr;
    return owned;
}

// A list built by right recursion, turned back into written order.
template <typename T>
std::vector<T> reversed(const std::vector<T>& list) {
    return std::vector<T>(list.rbegin(), list.rend());
}

}  // namespace ruvel
