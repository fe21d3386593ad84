// Values that the PDDL grammar passes between its productions.
#pragma once

#include <memory>
#include <string>

namespace ruvel {

namespace model {
class TypeBase;
}  // namespace model

// One element of a typed-name list: a name, or the marker "- T" that gives
// the names written before it their type T.
struct PDDLTypedString {
    // For a marker: the (unresolved) type T; empty for a name.
    std::shared_ptr<model::TypeBase> type;
    // For a name: its text; empty for a marker.
    std::string name;
};

}  // namespace ruvel
