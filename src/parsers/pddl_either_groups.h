// The (either ...) groups of a PDDL text. A group is the set of its member
// types, whatever the order, case or repetition they are written in: every
// group of the same members is one type. While the text is read, a group is
// named by a placeholder that no name of the text can be; once the text's
// names are final, each group gets a type named "either_" and its members'
// model names in name order, joined by "_" ((either truck bike) is
// either_bike_truck), with a number from 2 where a name of the text, declared
// or only written, or an earlier group has that name, case aside: a group
// yields to every name a user can write.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ruvel {

namespace model {
class ModelFactory;
class ProblemInstanceImpl;
class UnresolvedType;
class UserTypeImpl;
}  // namespace model

class PddlDeclaredNames;
class SourcePlaces;
class WrittenTypes;

class PddlEitherGroups {
public:
    // Forgets every group.
    void clear();

    // The placeholder of the group of `members` (as written, any order), the
    // same for every group of the same members. `members` is not empty.
    std::shared_ptr<model::UnresolvedType> placeholder(model::ModelFactory& factory,
                                                       const std::vector<std::string>& members, long line);

    // Once `names` are final: makes each group's type, adds it to `problem`,
    // and leads its placeholder there through `type_aliases` (case-folded
    // written name to model name).
    void make_types(model::ModelFactory& factory, model::ProblemInstanceImpl& problem, const PddlDeclaredNames& names,
                    std::unordered_map<std::string, std::string>& type_aliases);

    // The group types that stand for one type, by the type they stand for.
    using Collapsed = std::unordered_map<const model::UserTypeImpl*, std::shared_ptr<model::UserTypeImpl>>;

    // Once the types are resolved, reads each group as the union of its
    // members' values: a member that derives from another adds nothing, and
    // a group with the object type among its members is the object type. A
    // group left with one member is that member's type, which the returned
    // map gives for the group's type. Of a group left with several, the
    // members derive from the group's type, so that a parameter of the group
    // takes their instances, and the group's type from the nearest types its
    // members share, so that a value of the group fits wherever every member
    // fits. A member that names no type raises UnresolvedSymbolError (see
    // WrittenTypes::find) at the line of the group.
    Collapsed link(model::ModelFactory& factory, const WrittenTypes& types, const SourcePlaces& places) const;

    // Calls `visit` with the model name of each group's type and the group
    // as written, "(either truck bike)".
    void for_each_written(const std::function<void(const std::string&, const std::string&)>& visit) const;

    // Gives the parameters and objects of a group type that stands for one
    // type that type, and takes the group's type out of the problem.
    void retype_collapsed(model::ModelFactory& factory, model::ProblemInstanceImpl& problem,
                          const Collapsed& collapsed, WrittenTypes& types) const;

private:
    struct Group {
        std::string placeholder;
        // The members as first written, once each, case aside.
        std::vector<std::string> members;
        std::shared_ptr<model::UserTypeImpl> type;
        // Where it is first written.
        long line = 0;
    };
    // "(either truck bike)", as first written.
    static std::string written_group(const Group& group);

    std::vector<Group> groups_;
    // The case-folded member names, in order, to the group.
    std::map<std::vector<std::string>, std::size_t> by_members_;
};

}  // namespace ruvel
