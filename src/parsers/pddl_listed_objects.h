// Objects that a PDDL text lists with more than one type, as the machine
// shop problems of the planning competitions list a kiln that serves as
// both kinds of kiln. Other PDDL readers read such a name as one object of
// every type it is listed with; so does this reader, once the types are
// resolved.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruvel {

namespace model {
class ModelFactory;
class ProblemInstanceImpl;
class UserTypeImpl;
}  // namespace model

class SourcePlaces;

// The user types of a problem whose types are resolved, found by a name as
// a PDDL text writes it: without case, through the reader's aliases (written
// name, case-folded, to model name), and "object", in any case, as the
// object type.
class WrittenTypes {
public:
    WrittenTypes(model::ModelFactory& factory, const model::ProblemInstanceImpl& problem,
                 const std::unordered_map<std::string, std::string>& aliases);

    // Raises UnresolvedSymbolError "NAME: type unknown" for a name that
    // names no type.
    std::shared_ptr<model::UserTypeImpl> find(const std::string& written) const;
    // Makes `written` name `type` from now on.
    void add(const std::string& written, std::shared_ptr<model::UserTypeImpl> type);

private:
    std::shared_ptr<model::UserTypeImpl> object_;
    std::unordered_map<std::string, std::shared_ptr<model::UserTypeImpl>> types_;
};

// An object and the types it is listed with, as written, in the order
// listed.
struct ListedObject {
    std::string model_name;
    std::vector<std::string> types;
    // The line each type is listed on.
    std::vector<long> lines;
};

// Gives each object of `objects` the one type of `problem` that stands for
// all its types: an object listed with the object type and another type, or
// with a type and a type derived from it, is of the more specific type (it
// is a value of both); an object whose types remain several is of a new type
// that derives from each of them, named after them ("kiln8_kiln20", with a
// number when the problem has the name in any case), made once for every
// object of the same types. A type that names no type raises
// UnresolvedSymbolError (WrittenTypes::find) named with the object's place.
void type_listed_objects(model::ModelFactory& factory, model::ProblemInstanceImpl& problem, const WrittenTypes& types,
                         const std::vector<ListedObject>& objects, const SourcePlaces& places);

}  // namespace ruvel
