// Reading integer and rational constant nodes as numbers, for the code that
// works with both alike (time points, durations, arithmetic folding).
#pragma once

#include <optional>

#include "core/node.h"
#include "core/numbers.h"

namespace ruvel::model {

class ExpressionFactory;
class TypeBase;

// Whether `n` is an integer or a rational constant.
bool is_numeric_constant(const ExpressionFactory& f, Node* n);
// The value of an integer or rational constant as a rational; any other node
// raises the factory's InvalidParameterError "An integer constant was
// expected".
rational numeric_value(const ExpressionFactory& f, Node* n);
// The value of `n` when it is an integer or rational constant, else none.
std::optional<rational> numeric_constant(const ExpressionFactory& f, Node* n);
// -1, 0 or 1 as the numeric constant a is below, equal to or above b: two
// integers compare as integers, any other pair as rationals (raising as
// numeric_value for another node).
int compare_numeric_constants(const ExpressionFactory& f, Node* a, Node* b);

// `value` as a fluent, constant or parameter of `type` holds it. Division
// reads the kind of its operands (two integers divide as integers), so a
// number takes the kind of its symbol's type: an integer constant read from a
// float symbol becomes the rational constant of the same value, a whole
// rational constant read from an integer symbol the integer constant. Any
// other value, and a value of any other type, is returned unchanged.
Node* value_of_type(ExpressionFactory& f, Node* value, const TypeBase& type);

// The same for the value of a fluent, constant or parameter object; only a
// number asks for the symbol's type.
template <typename Symbol>
Node* value_of_symbol(ExpressionFactory& f, const Symbol& symbol, Node* value) {
    return is_numeric_constant(f, value) ? value_of_type(f, value, *symbol.type()) : value;
}

// The same for the symbol that `reference` names (a fluent, constant or
// parameter reference); any other node leaves `value` unchanged.
Node* value_of_reference(ExpressionFactory& f, Node* reference, Node* value);

}  // namespace ruvel::model
