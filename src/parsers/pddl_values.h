// Values that the PDDL grammar passes between its productions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "parsers/grammar_values.h"

namespace ruvel {

class Node;

namespace model {
class ParameterImpl;
class TypeBase;
class UnresolvedType;
}  // namespace model

// One element of a typed-name list: a name, or the marker "- T" that gives
// the names written before it their type T.
struct PDDLTypedString {
    // For a marker: the (unresolved) type T; empty for a name.
    std::shared_ptr<model::TypeBase> type;
    // For a name: its text; empty for a marker.
    std::string name;
    // The line it is written on.
    long line = 0;
};

// The store of the PDDL reader's grammar values, one pool per kind.
struct PddlValues
    : GrammarValues<std::vector<Node*>, std::vector<std::string>, std::vector<std::shared_ptr<model::ParameterImpl>>,
                    std::vector<PDDLTypedString>, std::vector<std::shared_ptr<model::UnresolvedType>>> {};

}  // namespace ruvel
