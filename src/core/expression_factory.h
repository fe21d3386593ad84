// The only way to make or inspect a planning expression.
//
// One factory lives in each environment. It owns the NodeManager that interns
// every node, and every payload of those nodes. Operator payloads are made
// once in the constructor; payloads carrying data are interned per datum, so
// building the same expression twice yields the same Node*. A reference's
// payload names its object weakly; when the object dies, a later object of
// the same signature takes the payload over (payload_recycler.h), so that
// rebuilding equal objects makes no new nodes. The factory never
// rewrites what it is asked to build (no flattening, no folding): that is the
// simplifier's job.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/env_object.h"
#include "core/expression.h"
#include "core/node.h"
#include "core/numbers.h"
#include "model/payload_recycler.h"

namespace ruvel::model {

// Orders action-status keys: instance ownership, action ownership, status.
struct ActionStatusIsLess {
    using Key = std::tuple<std::weak_ptr<InstanceImpl>, std::weak_ptr<ActionImpl>, std::string>;
    bool operator()(const Key& a, const Key& b) const;
};

// Orders forall keys element-wise by parameter address, shorter first.
struct ParameterListLess {
    bool operator()(const std::vector<std::shared_ptr<ParameterImpl>>& a,
                    const std::vector<std::shared_ptr<ParameterImpl>>& b) const;
};

class ExpressionFactory : public EnvObject {
public:
    explicit ExpressionFactory(Environment& env);
    ~ExpressionFactory() override;
    ExpressionFactory(const ExpressionFactory&) = delete;
    ExpressionFactory& operator=(const ExpressionFactory&) = delete;

    // Connectives, comparisons, arithmetic, effects.
    Node* make_and(Node* a, Node* b);
    Node* make_and(const std::vector<Node*>& args);
    Node* make_or(Node* a, Node* b);
    Node* make_or(const std::vector<Node*>& args);
    Node* make_not(Node* x);
    Node* make_imply(Node* a, Node* b);
    Node* make_iff(Node* a, Node* b);
    Node* make_equals(Node* a, Node* b);
    Node* make_lt(Node* a, Node* b);
    Node* make_le(Node* a, Node* b);
    Node* make_gt(Node* a, Node* b);
    Node* make_ge(Node* a, Node* b);
    Node* make_times(Node* a, Node* b);
    Node* make_times(const std::vector<Node*>& args);
    Node* make_plus(Node* a, Node* b);
    Node* make_plus(const std::vector<Node*>& args);
    Node* make_div(Node* a, Node* b);
    Node* make_minus(Node* a, Node* b);
    // x times the integer constant -1.
    Node* make_unary_minus(Node* x);
    // The second operand is an integer constant: the number of decimal digits
    // of a folded result.
    Node* make_sqrt(Node* x, Node* digits);
    Node* make_assign(Node* a, Node* b);
    Node* make_increase(Node* a, Node* b);
    Node* make_decrease(Node* a, Node* b);
    // Requires the duration anchor and a closed (or point) interval.
    Node* make_in_assign(Node* a, Node* b);

    // Sets.
    Node* make_in(Node* a, Node* b);
    Node* make_subset(Node* a, Node* b);
    Node* make_union(Node* a, Node* b);
    Node* make_intersection(Node* a, Node* b);
    Node* make_difference(Node* a, Node* b);
    Node* make_set_constant(const std::vector<Node*>& elements);

    // Time.
    Node* make_open_interval(Node* a, Node* b);
    Node* make_closed_interval(Node* a, Node* b);
    Node* make_left_open_interval(Node* a, Node* b);
    Node* make_right_open_interval(Node* a, Node* b);
    Node* make_point_interval(Node* x);
    Node* make_temporal_expression(Node* interval, Node* e);
    Node* make_start_anchor();
    Node* make_end_anchor();
    Node* make_duration_anchor();
    Node* make_time_anchor();
    Node* make_label_reference(const std::string& name);
    // Children (first, second), or (first) alone when second is null.
    Node* make_contains(Node* first, Node* second, const std::string& label);

    // Constants and references.
    Node* make_scoping(Node* a, Node* b);
    Node* make_boolean_constant(bool b);
    Node* make_rational_constant(const rational& q);
    Node* make_integer_constant(const integer& i);
    Node* make_unresolved_symbol(const std::string& name, const std::vector<Node*>& args);
    Node* make_fluent_reference(std::shared_ptr<FluentImpl> f, const std::vector<Node*>& args);
    Node* make_constant_reference(std::shared_ptr<ConstantImpl> c, const std::vector<Node*>& args);
    Node* make_parameter_reference(std::shared_ptr<ParameterImpl> p);
    Node* make_instance_reference(std::shared_ptr<InstanceImpl> o);
    Node* make_forall(const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                      const std::vector<Node*>& body);
    Node* make_action_status_is(std::shared_ptr<InstanceImpl> instance,
                                std::shared_ptr<ActionImpl> action, const std::string& status);
    Node* make_action_status_is(std::shared_ptr<ActionImpl> action, const std::string& status);
    // The node of n's kind and data over other children, with none: what the
    // make operation that made n gives for them. It reads no name or object,
    // so it is the cheap way to rebuild a reference or symbol.
    Node* make_like(Node* n, const std::vector<Node*>& children);
    Node* make_bare(Node* n) { return make_leaf(n->payload); }
    // Makes room for `count` more nodes (a hint for a reader that can tell
    // from its input's length about how many it will make).
    void reserve_nodes(std::size_t count) { node_manager.reserve(count); }
    // Whether `n` was made by this factory (not by another environment's).
    bool owns(const Node* n) const { return node_manager.holds(n); }
    // The serial number that the next new node gets.
    std::uint64_t next_node_id() const { return node_manager.next_id(); }

    // Kind tests: read only the payload (and interval flags, arity).
    bool is_and(Node* n) const { return has_kind(n, ExpressionKind::And); }
    bool is_or(Node* n) const { return has_kind(n, ExpressionKind::Or); }
    bool is_not(Node* n) const { return has_kind(n, ExpressionKind::Not); }
    bool is_imply(Node* n) const { return has_kind(n, ExpressionKind::Imply); }
    bool is_equals(Node* n) const { return has_kind(n, ExpressionKind::Equals); }
    bool is_iff(Node* n) const { return has_kind(n, ExpressionKind::Iff); }
    bool is_lt(Node* n) const { return has_kind(n, ExpressionKind::Lt); }
    bool is_le(Node* n) const { return has_kind(n, ExpressionKind::Le); }
    bool is_gt(Node* n) const { return has_kind(n, ExpressionKind::Gt); }
    bool is_ge(Node* n) const { return has_kind(n, ExpressionKind::Ge); }
    bool is_times(Node* n) const { return has_kind(n, ExpressionKind::Times); }
    bool is_plus(Node* n) const { return has_kind(n, ExpressionKind::Plus); }
    bool is_div(Node* n) const { return has_kind(n, ExpressionKind::Div); }
    bool is_minus(Node* n) const { return has_kind(n, ExpressionKind::Minus); }
    bool is_sqrt(Node* n) const { return has_kind(n, ExpressionKind::Sqrt); }
    bool is_assign(Node* n) const { return has_kind(n, ExpressionKind::Assign); }
    bool is_increase(Node* n) const { return has_kind(n, ExpressionKind::Increase); }
    bool is_decrease(Node* n) const { return has_kind(n, ExpressionKind::Decrease); }
    bool is_in_assign(Node* n) const { return has_kind(n, ExpressionKind::InAssign); }
    bool is_open_interval(Node* n) const;
    bool is_closed_interval(Node* n) const;
    bool is_left_open_interval(Node* n) const;
    bool is_right_open_interval(Node* n) const;
    bool is_point_interval(Node* n) const;
    bool is_temporal_expression(Node* n) const { return has_kind(n, ExpressionKind::TemporalExpression); }
    bool is_start_anchor(Node* n) const { return has_kind(n, ExpressionKind::Start); }
    bool is_end_anchor(Node* n) const { return has_kind(n, ExpressionKind::End); }
    bool is_duration_anchor(Node* n) const { return has_kind(n, ExpressionKind::Duration); }
    bool is_time_anchor(Node* n) const { return has_kind(n, ExpressionKind::Time); }
    bool is_scoping(Node* n) const { return has_kind(n, ExpressionKind::Dot); }
    bool is_boolean_constant(Node* n) const {
        return has_kind(n, ExpressionKind::True) || has_kind(n, ExpressionKind::False);
    }
    // true, false, rational, integer and set constants (not constant references).
    bool is_constant(Node* n) const;
    // An integer or rational constant equal to 0.
    bool is_zero(Node* n) const;
    bool is_rational_constant(Node* n) const { return has_kind(n, ExpressionKind::RationalConstant); }
    bool is_integer_constant(Node* n) const { return has_kind(n, ExpressionKind::IntegerConstant); }
    bool is_unresolved_symbol(Node* n) const { return has_kind(n, ExpressionKind::UnresolvedSymbol); }
    bool is_fluent_reference(Node* n) const { return has_kind(n, ExpressionKind::FluentReference); }
    bool is_constant_reference(Node* n) const { return has_kind(n, ExpressionKind::ConstantReference); }
    bool is_parameter_reference(Node* n) const { return has_kind(n, ExpressionKind::ParameterReference); }
    bool is_instance_reference(Node* n) const { return has_kind(n, ExpressionKind::InstanceReference); }
    bool is_label_reference(Node* n) const { return has_kind(n, ExpressionKind::LabelReference); }
    bool is_action_status_is(Node* n) const { return has_kind(n, ExpressionKind::ActionStatusIs); }
    bool is_contains(Node* n) const { return has_kind(n, ExpressionKind::Contains); }
    bool is_in(Node* n) const { return has_kind(n, ExpressionKind::In); }
    bool is_subset(Node* n) const { return has_kind(n, ExpressionKind::Subset); }
    bool is_union(Node* n) const { return has_kind(n, ExpressionKind::Union); }
    bool is_intersection(Node* n) const { return has_kind(n, ExpressionKind::Intersection); }
    bool is_difference(Node* n) const { return has_kind(n, ExpressionKind::Difference); }
    bool is_set_constant(Node* n) const { return has_kind(n, ExpressionKind::SetConstant); }
    bool is_forall(Node* n) const { return has_kind(n, ExpressionKind::Forall); }

    // Getters: InvalidParameterError on a node of another kind; InternalError
    // when a referenced object no longer lives.
    std::shared_ptr<FluentImpl> get_fluent_from_reference(Node* n) const;
    std::shared_ptr<ConstantImpl> get_constant_from_reference(Node* n) const;
    std::shared_ptr<ParameterImpl> get_parameter_from_reference(Node* n) const;
    std::shared_ptr<InstanceImpl> get_instance_from_reference(Node* n) const;
    bool get_boolean_constant(Node* n) const;
    const integer& get_integer_constant(Node* n) const;
    const rational& get_rational_constant(Node* n) const;
    std::string get_name_from_unresolved_symbol(Node* n) const;
    const std::string& get_name_from_label_reference(Node* n) const;
    const std::string& get_label_from_contains(Node* n) const;
    const std::vector<std::shared_ptr<ParameterImpl>>& get_parameters_from_forall(Node* n) const;
    // Whether a quantifier was ever made here: without one no expression
    // binds a variable, and a search for bound variables can be skipped.
    bool has_made_forall() const { return !forall_payloads.empty(); }
    // Empty when the node was made without an instance.
    std::shared_ptr<InstanceImpl> get_instance_from_action_status_is(Node* n) const;
    std::shared_ptr<ActionImpl> get_action_from_action_status_is(Node* n) const;
    const std::string& get_status_from_action_status_is(Node* n) const;

private:
    static bool has_kind(Node* n, ExpressionKind k) { return expression_kind(n) == k; }
    static const IntervalPayload* interval_payload(Node* n);
    Node* make_list(Payload* p, const std::vector<Node*>& args);
    // The node of `p` without children; made once, then kept in the payload,
    // so that the many requests for leaves cost no lookup.
    Node* make_leaf(Payload* p);
    // The payload of a reference to `object`: its own, else the payload of a
    // dead object of the same signature, else a new one.
    template <typename P, typename T, std::weak_ptr<T> P::*Ref>
    P* reference_payload(const std::shared_ptr<T>& object,
                         std::map<std::weak_ptr<T>, P*, std::owner_less<>>& payloads,
                         PayloadRecycler<P, T, Ref>& recycler);

    using OwnerLess = std::owner_less<>;

    NodeManager node_manager;
    std::unordered_map<std::string, Payload*> symbol_payloads;
    std::unordered_map<rational, Payload*, RationalValueHash> rational_payloads;
    std::unordered_map<integer, Payload*, IntegerValueHash> integer_payloads;
    std::map<std::weak_ptr<FluentImpl>, FluentPayload*, OwnerLess> fluent_payloads;
    std::map<std::weak_ptr<ConstantImpl>, ConstantPayload*, OwnerLess> constant_payloads;
    std::map<std::weak_ptr<ParameterImpl>, ParameterPayload*, OwnerLess> parameter_payloads;
    std::map<std::weak_ptr<InstanceImpl>, InstancePayload*, OwnerLess> instance_payloads;
    std::map<std::vector<std::shared_ptr<ParameterImpl>>, Payload*, ParameterListLess> forall_payloads;
    std::unordered_map<std::string, Payload*> contains_payloads;
    std::unordered_map<std::string, Payload*> label_payloads;
    std::map<ActionStatusIsLess::Key, Payload*, ActionStatusIsLess> action_status_payloads;
    PayloadRecycler<FluentPayload, FluentImpl, &FluentPayload::fluent> fluent_recycler;
    PayloadRecycler<ConstantPayload, ConstantImpl, &ConstantPayload::constant> constant_recycler;
    PayloadRecycler<ParameterPayload, ParameterImpl, &ParameterPayload::parameter> parameter_recycler;
    PayloadRecycler<InstancePayload, InstanceImpl, &InstancePayload::instance> instance_recycler;

    Payload* start_payload;
    Payload* end_payload;
    Payload* duration_payload;
    Payload* time_payload;
    Payload* and_payload;
    Payload* or_payload;
    Payload* not_payload;
    Payload* imply_payload;
    Payload* iff_payload;
    Payload* equals_payload;
    Payload* lt_payload;
    Payload* le_payload;
    Payload* gt_payload;
    Payload* ge_payload;
    Payload* times_payload;
    Payload* plus_payload;
    Payload* div_payload;
    Payload* minus_payload;
    Payload* sqrt_payload;
    Payload* in_payload;
    Payload* subset_payload;
    Payload* union_payload;
    Payload* intersection_payload;
    Payload* difference_payload;
    Payload* assign_payload;
    Payload* increase_payload;
    Payload* decrease_payload;
    Payload* in_assign_payload;
    Payload* open_interval_payload;
    Payload* closed_interval_payload;
    Payload* left_open_interval_payload;
    Payload* right_open_interval_payload;
    Payload* temporal_expression_payload;
    Payload* dot_payload;
    Payload* true_payload;
    Payload* false_payload;
    Payload* set_constant_payload;
};

}  // namespace ruvel::model
