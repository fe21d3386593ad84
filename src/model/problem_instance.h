// A planning problem: a type scope (top-level declarations) and an expression
// scope (problem-level statements), with instances, labels, label orderings
// and metrics. Also the enumeration of finite domains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/node.h"
#include "model/expression_scope.h"
#include "model/finite_domain.h"
#include "model/metrics.h"
#include "model/type_scope.h"

namespace ruvel::model {

class InstanceImpl;
class ModelFactory;
class ParameterImpl;
class TypeBase;

struct NodePairHash {
    std::size_t operator()(const std::pair<Node*, Node*>& p) const noexcept;
};

class ProblemInstanceImpl : public TypeScope,
                            public ExpressionScope,
                            public std::enable_shared_from_this<ProblemInstanceImpl> {
public:
    using InstanceMap = std::map<std::string, std::shared_ptr<InstanceImpl>>;

    explicit ProblemInstanceImpl(Environment& env);
    ~ProblemInstanceImpl() override;

    void set_shared() { registered = true; }

    bool has_instance(const std::string& name) const { return instance_map.count(name) != 0; }
    bool has_label(const std::string& name) const { return labels.count(name) != 0; }
    // Also refuses the names of instances and labels.
    bool has_name(const std::string& name) const override;

    void add_instance(std::shared_ptr<InstanceImpl> instance);
    void add_label(const std::string& name, Node* expression);
    void add_labels_ordering(Node* first, Node* second);
    void add_metric(std::shared_ptr<PlanQualityMetric> metric);
    // Adds to the first action-cost metric, making one when there is none.
    void add_action_cost(std::shared_ptr<ActionImpl> action, Node* cost);

    // The instances of a type and of the types derived from it, by name; the
    // answer is computed once per type and kept.
    const InstanceMap& instances(std::shared_ptr<TypeBase> type) const;
    // Every ground reference of the problem's fluents (boolean ones only when
    // asked). The problem must be flat and held by a shared owner.
    std::unordered_set<Node*> all_ground_fluents(bool booleans_only);
    // Calls `visit` with each fluent and the arguments of each of its ground
    // references, in the order all_ground_fluents makes them, without making
    // the references; the same conditions and errors as all_ground_fluents.
    using GroundFluentVisitor =
        std::function<void(const std::shared_ptr<FluentImpl>& fluent, const std::vector<Node*>& arguments)>;
    void for_each_ground_fluent(bool booleans_only, const GroundFluentVisitor& visit);

    // A contains node in a statement of the problem or of one of its own
    // actions (not those of its user types).
    bool has_contains() const;
    bool has_forall() const;
    bool has_continuous_change() const;

    std::weak_ptr<ModelFactory> factory;
    bool registered = false;
    InstanceMap instance_map;
    std::map<std::string, Node*> labels;
    std::unordered_set<std::pair<Node*, Node*>, NodePairHash> label_orderings;
    mutable std::map<std::shared_ptr<TypeBase>, InstanceMap> instance_cache;
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    // The files the problem was read from, as absolute paths, and through the
    // C interface's transformations those of the problems it was made from:
    // the C writers refuse to replace them.
    std::vector<std::string> source_files;
    // Whether names compare without case, as in PDDL, which the problem was
    // read from: a plan read for it finds its actions and objects so.
    // Carried, as the files are, to the problems the C interface's
    // transformations make of it.
    bool case_insensitive_names = false;
    // For a problem read from PDDL: the model names of the actions and
    // objects its text wrote with "-", by their written spelling in lower
    // case ("action_" before an action's), for a plan reader to name them
    // to a plan that writes them so.
    std::unordered_map<std::string, std::string> dashed_pddl_names;
};

// Names of the members, the number of statements and the serials of the
// first and last few of them.
struct ProblemInstanceHash {
    std::size_t operator()(const ProblemInstanceImpl* p) const noexcept;
};
// The same member objects (by identity), the same expressions, and equal
// labels, label orderings and metrics.
struct ProblemInstanceEquality {
    bool operator()(const ProblemInstanceImpl* a, const ProblemInstanceImpl* b) const noexcept;
};

// The problem's text: declarations, instances, constant values, statements.
std::ostream& operator<<(std::ostream& out, const std::shared_ptr<ProblemInstanceImpl>& problem);

}  // namespace ruvel::model
