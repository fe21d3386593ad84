#include "model/closed_world.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/expression_factory.h"
#include "model/builtin_types.h"
#include "model/environment.h"
#include "model/finite_domain.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

namespace ruvel::model {

Node* unset_start_value(ExpressionFactory& ef, const FluentImpl& fluent) {
    if (!fluent.closed_world() || !fluent.type()->is_boolean()) return nullptr;
    return ef.make_boolean_constant(false);
}

bool has_closed_world(const ProblemInstanceImpl& problem) {
    return std::any_of(problem.fluents.begin(), problem.fluents.end(), [](const auto& entry) {
        return entry.second->closed_world() && entry.second->type()->is_boolean();
    });
}

namespace {

// The ground facts of one fluent whose parameters all range over user
// types, numbered by the positions of their arguments in the parameters'
// domains, with a mark for each fact that a start assignment sets: whether
// a fact is set is then learnt from a few small maps, without a node.
class FactMarks {
public:
    // Null when a parameter is of another type or the facts are too many
    // to mark one by one.
    static std::unique_ptr<FactMarks> of(Environment& env, const ProblemInstanceImpl& problem,
                                         const FluentImpl& fluent) {
        constexpr std::uint64_t most_facts = std::uint64_t(1) << 28;
        auto marks = std::make_unique<FactMarks>();
        std::uint64_t total = 1;
        for (const auto& parameter : fluent.parameters()) {
            auto type = parameter->type();
            if (type->kind() != TypeBase::USER_DEFINED) return nullptr;
            const FiniteDomain domain(env, problem.instance_map, type);
            auto& positions = marks->positions_.emplace_back();
            auto& values = marks->values_.emplace_back();
            values.reserve(domain.size());
            for (std::uint64_t i = 0; i < domain.size(); ++i) {
                values.push_back(domain.item(i));
                positions.emplace(values.back(), i);
            }
            marks->strides_.push_back(total);
            if (domain.size() != 0 && total > most_facts / domain.size()) return nullptr;
            total *= domain.size();
        }
        marks->set_.resize(total);
        return marks;
    }

    void mark(Node* const* arguments, std::size_t arity) {
        std::uint64_t index = 0;
        if (number(arguments, arity, index)) set_[index] = true;
    }

    bool is_set(Node* const* arguments, std::size_t arity) const {
        std::uint64_t index = 0;
        return number(arguments, arity, index) && set_[index];
    }

    // Calls `visit` with the arguments of every fact that is not set, in the
    // order of ProblemInstanceImpl::for_each_ground_fluent: the first
    // argument changes fastest.
    template <typename Visit>
    void for_each_unset(Visit visit) const {
        std::vector<Node*> arguments(values_.size());
        for (std::uint64_t index = 0; index < set_.size(); ++index) {
            if (set_[index]) continue;
            std::uint64_t rest = index;
            for (std::size_t j = 0; j < values_.size(); ++j) {
                arguments[j] = values_[j][rest % values_[j].size()];
                rest /= values_[j].size();
            }
            visit(arguments);
        }
    }

private:
    // The number of the fact; false when an argument is no value of its
    // parameter (no ground fact has it).
    bool number(Node* const* arguments, std::size_t arity, std::uint64_t& index) const {
        if (arity != positions_.size()) return false;
        for (std::size_t j = 0; j < arity; ++j) {
            auto it = positions_[j].find(arguments[j]);
            if (it == positions_[j].end()) return false;
            index += it->second * strides_[j];
        }
        return true;
    }

    std::vector<std::unordered_map<const Node*, std::uint64_t>> positions_;
    std::vector<std::vector<Node*>> values_;
    std::vector<std::uint64_t> strides_;
    std::vector<bool> set_;
};

}  // namespace

// The set facts are marked by number where their fluent allows (see
// FactMarks), otherwise by the serial number of their reference, which the
// ground fact then asks the node table for. Only the references of unset
// facts are new nodes, in the order of the facts.
void append_unset_facts(Environment& env, ProblemInstanceImpl& problem, std::vector<Node*>& statements,
                        const std::function<bool(const FluentImpl&)>& closes) {
    auto& ef = env.expression_factory;
    auto closed = [&](const FluentImpl& fluent) { return fluent.type()->is_boolean() && closes(fluent); };
    bool any = false;
    std::unordered_map<const FluentImpl*, std::unique_ptr<FactMarks>> marks;
    for (const auto& [name, fluent] : problem.fluents) {
        if (!closed(*fluent)) continue;
        any = true;
        if (fluent->has_parameters()) marks.emplace(fluent.get(), FactMarks::of(env, problem, *fluent));
    }
    if (!any) return;
    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* no = ef.make_boolean_constant(false);
    std::vector<bool> set_at_start;
    for (Node* e : statements) {
        if (!ef.is_temporal_expression(e) || e->child(0) != start || !ef.is_assign(e->child(1)) ||
            !ef.is_fluent_reference(e->child(1)->child(0)))
            continue;
        Node* reference = e->child(1)->child(0);
        auto it = marks.find(ef.get_fluent_from_reference(reference).get());
        if (it != marks.end() && it->second) {
            it->second->mark(reference->children_ptr(), reference->arity);
            continue;
        }
        if (reference->id >= set_at_start.size())
            set_at_start.resize(std::max<std::uint64_t>(reference->id + 1, 2 * set_at_start.size()));
        set_at_start[reference->id] = true;
    }
    auto add_unset = [&](Node* reference) {
        statements.push_back(ef.make_temporal_expression(start, ef.make_assign(reference, no)));
    };
    auto set_by_node = [&](Node* reference) { return reference->id < set_at_start.size() && set_at_start[reference->id]; };
    // Where every user type is flat and every closed fluent with parameters
    // has its facts numbered, the unset facts are walked by number, in the
    // order that for_each_ground_fluent gives; otherwise that walk asks each
    // fact, and reports what keeps the problem from being grounded.
    bool numbered_everywhere = true;
    for (const auto& [name, type] : problem.user_types)
        numbered_everywhere = numbered_everywhere && type->actions.empty() && type->user_types.empty() &&
                              type->fluents.empty();
    for (const auto& [fluent, numbered] : marks) numbered_everywhere = numbered_everywhere && numbered != nullptr;
    if (numbered_everywhere) {
        for (const auto& entry : problem.fluents) {
            // Named, not bound: lambdas below capture it, which compilers
            // before C++20's rule (clang 14) refuse for a structured binding.
            const std::shared_ptr<FluentImpl>& fluent = entry.second;
            if (!closed(*fluent)) continue;
            if (!fluent->has_parameters()) {
                Node* reference = ef.make_fluent_reference(fluent, {});
                if (!set_by_node(reference)) add_unset(reference);
                continue;
            }
            marks.at(fluent.get())->for_each_unset(
                [&](const std::vector<Node*>& arguments) { add_unset(ef.make_fluent_reference(fluent, arguments)); });
        }
        return;
    }
    const FluentImpl* last = nullptr;
    const FactMarks* numbered = nullptr;
    problem.for_each_ground_fluent(true, [&](const std::shared_ptr<FluentImpl>& fluent, const std::vector<Node*>& arguments) {
        if (!closed(*fluent)) return;
        if (fluent.get() != last) {
            last = fluent.get();
            auto it = marks.find(last);
            numbered = it == marks.end() ? nullptr : it->second.get();
        }
        if (numbered != nullptr && numbered->is_set(arguments.data(), arguments.size())) return;
        Node* reference = ef.make_fluent_reference(fluent, arguments);
        if (numbered == nullptr && set_by_node(reference)) return;
        add_unset(reference);
    });
}

std::vector<Node*> written_out_statements(ProblemInstanceImpl& problem) {
    std::vector<Node*> statements(problem.expressions.begin(), problem.expressions.end());
    if (!has_closed_world(problem)) return statements;
    const std::size_t own = statements.size();
    append_unset_facts(problem.env(), problem, statements, [](const FluentImpl& f) { return f.closed_world(); });
    // A statement made before the problem's own (an action's effect of the
    // same text) takes its place among them, as a problem that states it
    // holds it.
    std::inplace_merge(statements.begin(), statements.begin() + static_cast<std::ptrdiff_t>(own), statements.end(),
                       ExpressionLt{});
    return statements;
}

std::shared_ptr<ProblemInstanceImpl> taken_as(const std::shared_ptr<ProblemInstanceImpl>& problem, ClosedWorld as) {
    if (!problem || as == ClosedWorld::kept) return problem;
    return with_closed_world_written_out(problem);
}

std::shared_ptr<ProblemInstanceImpl> with_closed_world_written_out(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    if (!has_closed_world(*problem)) return problem;
    std::vector<Node*> statements = written_out_statements(*problem);
    if (statements.size() == problem->expressions.size()) return problem;
    std::vector<std::shared_ptr<ActionImpl>> actions;
    for (const auto& [_, a] : problem->actions) actions.push_back(a);
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    for (const auto& [_, f] : problem->fluents) fluents.push_back(f);
    std::vector<std::shared_ptr<ConstantImpl>> constants;
    for (const auto& [_, c] : problem->constants) constants.push_back(c);
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    for (const auto& [_, i] : problem->instance_map) instances.push_back(i);
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [_, t] : problem->user_types) user_types.push_back(t);
    std::vector<std::pair<Node*, Node*>> orderings(problem->label_orderings.begin(), problem->label_orderings.end());
    auto result = problem->env().model_factory->make_problem_instance(actions, fluents, constants, instances,
                                                                      user_types, statements, orderings,
                                                                      problem->metrics);
    result->source_files = problem->source_files;
    result->case_insensitive_names = problem->case_insensitive_names;
    result->dashed_pddl_names = problem->dashed_pddl_names;
    return result;
}

}  // namespace ruvel::model
