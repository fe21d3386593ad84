#include "parsers/pddlparser.h"

#include <algorithm>
#include <cstdint>
#include <istream>
#include <new>
#include <unordered_set>

#include "core/errors.h"
#include "core/expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/name_resolver.h"
#include "parsers/pddl_scanner.h"
#include "parsers/pddl_values.h"
#include "parsers/scanner_owner.h"

namespace ruvel {

namespace {

// The strict ancestors of a user type, nearest first.
std::vector<std::shared_ptr<model::UserTypeImpl>> ancestors(const model::UserTypeImpl& type) {
    std::vector<std::shared_ptr<model::UserTypeImpl>> found;
    std::unordered_set<const model::UserTypeImpl*> seen;
    std::vector<const model::UserTypeImpl*> pending{&type};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        for (const auto& base : pending[next]->base_types()) {
            auto user = std::dynamic_pointer_cast<model::UserTypeImpl>(base);
            if (!user || !seen.insert(user.get()).second) continue;
            found.push_back(user);
            pending.push_back(user.get());
        }
    }
    return found;
}

// The most specific types that every member derives from.
std::vector<std::shared_ptr<model::UserTypeImpl>> common_bases(
    const std::vector<std::shared_ptr<model::UserTypeImpl>>& members) {
    std::vector<std::shared_ptr<model::UserTypeImpl>> shared;
    for (const auto& candidate : ancestors(*members.front())) {
        bool everywhere = true;
        for (const auto& member : members) everywhere = everywhere && member->is_derived_from(candidate, true);
        if (everywhere) shared.push_back(candidate);
    }
    std::vector<std::shared_ptr<model::UserTypeImpl>> nearest;
    for (const auto& candidate : shared) {
        bool below_another = false;
        for (const auto& other : shared) below_another = below_another || other->is_derived_from(candidate, true);
        if (!below_another) nearest.push_back(candidate);
    }
    return nearest;
}

// Makes the members of each (either ...) group derive from the group's type,
// so that a parameter of the group takes their instances, and the group's
// type from the nearest types its members share, so that a value of the
// group fits wherever every member fits.
void link_either_groups(const model::ProblemInstanceImpl& problem,
                        const std::vector<PddlParser::EitherGroup>& groups) {
    for (const auto& group : groups) {
        std::vector<std::shared_ptr<model::UserTypeImpl>> members;
        for (const std::string& name : group.members) {
            // The object type serves every problem of the environment: it
            // takes no base from one problem's group.
            if (name == "object") continue;
            if (!problem.has_user_type(name)) throw UnresolvedSymbolError(name) << ": type unknown";
            members.push_back(problem.user_types.at(name));
        }
        if (members.empty()) continue;
        auto bases = common_bases(members);
        for (const auto& member : members) member->add_base_type(group.type);
        for (const auto& base : bases) group.type->add_base_type(base);
    }
}

}  // namespace

namespace {

// The ground references that start assignments set, found by fluent and
// arguments, so that closing the world makes no node to learn that a fact is
// already set. Open addressing over a table at most half full.
class AssignedFacts {
public:
    AssignedFacts(model::ExpressionFactory& ef, const std::vector<Node*>& references) {
        std::size_t size = 16;
        while (size < 2 * references.size()) size *= 2;
        slots_.resize(size);
        for (Node* reference : references) {
            const model::FluentImpl* fluent = ef.get_fluent_from_reference(reference).get();
            const std::uint64_t h = hash(fluent, reference->children_ptr(), reference->arity);
            slots_[locate(fluent, reference->children_ptr(), reference->arity, h)] = Slot{fluent, reference, h};
        }
    }

    bool contains(const model::FluentImpl* fluent, const std::vector<Node*>& arguments) const {
        const std::uint64_t h = hash(fluent, arguments.data(), arguments.size());
        return slots_[locate(fluent, arguments.data(), arguments.size(), h)].fluent != nullptr;
    }

private:
    struct Slot {
        const model::FluentImpl* fluent = nullptr;
        Node* reference = nullptr;
        std::uint64_t hash = 0;
    };

    static std::uint64_t hash(const model::FluentImpl* fluent, Node* const* arguments, std::size_t arity) {
        constexpr std::uint64_t multiplier = 0x9e3779b97f4a7c15ULL;
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(fluent) * multiplier;
        for (std::size_t i = 0; i < arity; ++i) {
            h = (h ^ reinterpret_cast<std::uintptr_t>(arguments[i])) * multiplier;
            h ^= h >> 32;
        }
        return h ^ (h >> 29);
    }

    // The slot of the reference, or the empty slot where it belongs.
    std::size_t locate(const model::FluentImpl* fluent, Node* const* arguments, std::size_t arity,
                       std::uint64_t h) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.fluent == nullptr) return i;
            if (slot.hash == h && slot.fluent == fluent && slot.reference->arity == arity &&
                std::equal(arguments, arguments + arity, slot.reference->children_ptr()))
                return i;
        }
    }

    std::vector<Slot> slots_;
};

}  // namespace

// Every boolean ground fact that no start assignment sets becomes false at
// the start; numeric fluents keep whatever values they were given.
std::shared_ptr<model::ProblemInstanceImpl> close_world(Environment& env,
                                                        const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    auto& ef = env.expression_factory;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;
    std::vector<std::shared_ptr<model::ConstantImpl>> constants;
    std::vector<std::shared_ptr<model::InstanceImpl>> instances;
    std::vector<std::shared_ptr<model::UserTypeImpl>> user_types;
    for (const auto& [name, a] : problem->actions) actions.push_back(a);
    for (const auto& [name, f] : problem->fluents) fluents.push_back(f);
    for (const auto& [name, c] : problem->constants) constants.push_back(c);
    for (const auto& [name, i] : problem->instance_map) instances.push_back(i);
    for (const auto& [name, t] : problem->user_types) user_types.push_back(t);

    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* no = ef.make_boolean_constant(false);
    std::vector<Node*> expressions;
    std::vector<Node*> set_references;
    for (Node* e : problem->expressions) {
        expressions.push_back(e);
        if (ef.is_temporal_expression(e) && e->child(0) == start && ef.is_assign(e->child(1)) &&
            ef.is_fluent_reference(e->child(1)->child(0)))
            set_references.push_back(e->child(1)->child(0));
    }
    const AssignedFacts assigned(ef, set_references);
    problem->for_each_ground_fluent(
        true, [&](const std::shared_ptr<model::FluentImpl>& fluent, const std::vector<Node*>& arguments) {
            if (assigned.contains(fluent.get(), arguments)) return;
            expressions.push_back(
                ef.make_temporal_expression(start, ef.make_assign(ef.make_fluent_reference(fluent, arguments), no)));
        });
    return env.model_factory->make_problem_instance(actions, fluents, constants, instances, user_types, expressions,
                                                     {}, {});
}

PddlParser::PddlParser(Environment& env) : EnvObject(env) { reset(); }

PddlParser::~PddlParser() = default;

void PddlParser::reset() {
    grammar_values = std::make_unique<PddlValues>();
    problem.reset();
}

void PddlParser::handle_error(const std::string& message) { raise_error(message); }

void PddlParser::raise_error(const std::string& message) {
    if (scanner != nullptr) throw ParserError(message) << " at line " << ruvel_pddl_parser_get_lineno(scanner);
    throw ParserError(message);
}

std::vector<Node*> PddlParser::condition_to_effect(Node* effect) {
    auto& ef = env_.expression_factory;
    auto names_fluent = [&ef](Node* n) { return ef.is_fluent_reference(n) || ef.is_unresolved_symbol(n); };
    std::vector<Node*> result;
    std::vector<Node*> stack{effect};
    while (!stack.empty()) {
        Node* x = stack.back();
        stack.pop_back();
        if (ef.is_and(x)) {
            for (Node* operand : *x) stack.push_back(operand);
        } else if (ef.is_temporal_expression(x)) {
            for (Node* a : condition_to_effect(x->child(1))) result.push_back(ef.make_temporal_expression(x->child(0), a));
        } else if (ef.is_not(x) && names_fluent(x->child(0))) {
            result.push_back(ef.make_assign(x->child(0), ef.make_boolean_constant(false)));
        } else if (ef.is_equals(x) && names_fluent(x->child(0))) {
            result.push_back(ef.make_assign(x->child(0), x->child(1)));
        } else if (names_fluent(x)) {
            result.push_back(ef.make_assign(x, ef.make_boolean_constant(true)));
        } else {
            raise_error("Found a malformed effect");
        }
    }
    return result;
}

void PddlParser::add_either_group(std::shared_ptr<model::UserTypeImpl> type, std::vector<std::string> members) {
    groups.push_back({std::move(type), std::move(members)});
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::read(std::istream& in) {
    reset();
    groups.clear();
    auto parsed = std::make_shared<model::ProblemInstanceImpl>(env_);
    problem = parsed;

    // The scanner lives for this call only, whatever way it ends.
    ScannerOwner owner(scanner, ruvel_pddl_parser_lex_destroy);
    if (ruvel_pddl_parser_lex_init(&scanner) != 0) throw ParserError("Cannot create the PDDL scanner");
    ruvel_pddl_parser_set_extra(&in, scanner);
    try {
        ruvel_pddl_parser_parse(scanner, this);
    } catch (const std::bad_alloc&) {
        // The parser's stacks and values grow without a fixed limit; only
        // running out of memory stops them.
        raise_error("memory exhausted");
    }
    reset();
    return parsed;
}

std::shared_ptr<model::ProblemInstanceImpl> PddlParser::parse(std::istream& in) {
    auto parsed = read(in);
    NameResolver resolver(env_);
    auto typed = resolver.resolve_types(parsed);
    link_either_groups(*typed, groups);
    groups.clear();
    auto resolved = resolver.resolve_expressions(typed);
    return close_world(env_, resolved);
}

}  // namespace ruvel
