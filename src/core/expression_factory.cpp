/*
 * Builds the nodes of planning expressions and reads their data back. A make method picks a
 * payload, either a fixed one allocated by the constructor or one looked up by its data in a map
 * and added when absent, and passes it with the children to the node manager; a node without
 * children is cached in its payload instead. Kind tests look at the payload's kind, and getters
 * repeat that test before they cast the payload and hand out what it holds. Payloads are raw
 * pointers owned by the factory and freed in its destructor, so nodes and references into payloads
 * must not be used after it.
 */
#include "core/expression_factory.h"

#include "core/errors.h"
#include "core/expression_printer.h"
#include "core/lock_or_throw.h"
#include "model/environment.h"

namespace ruvel::model {

namespace {

// The cast is unchecked: the caller must have tested the kind of `n` first, since a payload of
// another class would be read as a P.
template <typename P>
const P* payload_as(Node* n) {
    return static_cast<const P*>(n->payload);
}

}  // namespace

// Orders by instance, then action, then status. The first two are compared by ownership and not by
// address, an order that does not change when an object dies, as the map needs to find its
// entries. Null instances are equivalent to each other, so statuses without an instance differ by
// action and status alone.
bool ActionStatusIsLess::operator()(const Key& a, const Key& b) const {
    const auto& [ai, aa, as] = a;
    const auto& [bi, ba, bs] = b;
    if (ai.owner_before(bi)) return true;
    if (bi.owner_before(ai)) return false;
    if (aa.owner_before(ba)) return true;
    if (ba.owner_before(aa)) return false;
    return as < bs;
}

// Lexicographic order on the addresses of the parameters, a shorter list coming before a longer
// one that starts with it: {p} is less than {p, q}, because the one shared position ties and 1 <
// 2. Names play no part, and the same parameters in another order make another key. Addresses can
// serve here because the payload made for a list shares ownership of its parameters, so none is
// freed and its address reused while the entry stands.
bool ParameterListLess::operator()(const std::vector<std::shared_ptr<ParameterImpl>>& a,
                                   const std::vector<std::shared_ptr<ParameterImpl>>& b) const {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i].get() < b[i].get()) return true;
        if (b[i].get() < a[i].get()) return false;
    }
    return a.size() < b.size();
}

ExpressionFactory::ExpressionFactory(Environment& env) : EnvObject(env) {
    // Shared payloads, in a fixed order.
    start_payload = new TemporalAnchorPayload(ExpressionKind::Start);
    end_payload = new TemporalAnchorPayload(ExpressionKind::End);
    duration_payload = new TemporalAnchorPayload(ExpressionKind::Duration);
    time_payload = new TemporalAnchorPayload(ExpressionKind::Time);
    and_payload = new ExpressionPayload(ExpressionKind::And);
    or_payload = new ExpressionPayload(ExpressionKind::Or);
    not_payload = new ExpressionPayload(ExpressionKind::Not);
    imply_payload = new ExpressionPayload(ExpressionKind::Imply);
    iff_payload = new ExpressionPayload(ExpressionKind::Iff);
    equals_payload = new ExpressionPayload(ExpressionKind::Equals);
    lt_payload = new ExpressionPayload(ExpressionKind::Lt);
    le_payload = new ExpressionPayload(ExpressionKind::Le);
    gt_payload = new ExpressionPayload(ExpressionKind::Gt);
    ge_payload = new ExpressionPayload(ExpressionKind::Ge);
    times_payload = new ExpressionPayload(ExpressionKind::Times);
    plus_payload = new ExpressionPayload(ExpressionKind::Plus);
    div_payload = new ExpressionPayload(ExpressionKind::Div);
    minus_payload = new ExpressionPayload(ExpressionKind::Minus);
    sqrt_payload = new ExpressionPayload(ExpressionKind::Sqrt);
    in_payload = new ExpressionPayload(ExpressionKind::In);
    subset_payload = new ExpressionPayload(ExpressionKind::Subset);
    union_payload = new ExpressionPayload(ExpressionKind::Union);
    intersection_payload = new ExpressionPayload(ExpressionKind::Intersection);
    difference_payload = new ExpressionPayload(ExpressionKind::Difference);
    assign_payload = new ExpressionPayload(ExpressionKind::Assign);
    increase_payload = new ExpressionPayload(ExpressionKind::Increase);
    decrease_payload = new ExpressionPayload(ExpressionKind::Decrease);
    in_assign_payload = new ExpressionPayload(ExpressionKind::InAssign);
    // The four interval payloads have the same kind and differ in their flags alone, (left closed,
    // right closed). The left-open interval (2, 5] therefore carries (false, true).
    open_interval_payload = new IntervalPayload(false, false);
    closed_interval_payload = new IntervalPayload(true, true);
    left_open_interval_payload = new IntervalPayload(false, true);
    right_open_interval_payload = new IntervalPayload(true, false);
    temporal_expression_payload = new ExpressionPayload(ExpressionKind::TemporalExpression);
    dot_payload = new ExpressionPayload(ExpressionKind::Dot);
    true_payload = new ExpressionPayload(ExpressionKind::True);
    false_payload = new ExpressionPayload(ExpressionKind::False);
    set_constant_payload = new ExpressionPayload(ExpressionKind::SetConstant);
}

// A payload allocated in the constructor must also be listed here, and a new payload map needs its
// own loop, since nothing else frees them. Until the node manager goes, nodes still point at the
// freed payloads, so no member's destructor may look into one.
ExpressionFactory::~ExpressionFactory() {
    for (Payload* p :
         {start_payload, end_payload, duration_payload, time_payload, and_payload, or_payload,
          not_payload, imply_payload, iff_payload, equals_payload, lt_payload, le_payload,
          gt_payload, ge_payload, times_payload, plus_payload, div_payload, minus_payload,
          sqrt_payload, in_payload, subset_payload, union_payload, intersection_payload,
          difference_payload, assign_payload, increase_payload, decrease_payload,
          in_assign_payload, open_interval_payload, closed_interval_payload,
          left_open_interval_payload, right_open_interval_payload, temporal_expression_payload,
          dot_payload, true_payload, false_payload, set_constant_payload})
        delete p;
    for (auto& [k, p] : symbol_payloads) delete p;
    for (auto& [k, p] : label_payloads) delete p;
    for (auto& [k, p] : rational_payloads) delete p;
    for (auto& [k, p] : integer_payloads) delete p;
    for (auto& [k, p] : fluent_payloads) delete p;
    for (auto& [k, p] : constant_payloads) delete p;
    for (auto& [k, p] : parameter_payloads) delete p;
    for (auto& [k, p] : instance_payloads) delete p;
    for (auto& [k, p] : contains_payloads) delete p;
    for (auto& [k, p] : action_status_payloads) delete p;
    for (auto& [k, p] : forall_payloads) delete p;
    // The maps, then the node manager (and with it every node), go with the members.
}

// Every list of arguments goes through here so that an empty one reaches the cached leaf of the
// payload. Nothing is simplified: an empty conjunction is an And node without children, not the
// constant true, and a conjunction of x alone is an And node with one child, not x.
Node* ExpressionFactory::make_list(Payload* p, const std::vector<Node*>& args) {
    if (args.empty()) return make_leaf(p);
    return node_manager.make_node(p, args);
}

// Rebuilds a node over other children, as a rewriting walk does. Sharing the payload keeps
// whatever it carries: the operator, the fluent, the bounds of an interval, the label. The
// children are not checked, so the operand test of make_in_assign does not apply to an InAssign
// node rebuilt here.
Node* ExpressionFactory::make_like(Node* n, const std::vector<Node*>& children) {
    return make_list(n->payload, children);
}

// Only the first request for a payload's childless node goes to the node manager; later ones read
// the stored pointer. `p` must be an ExpressionPayload, as the cast is unchecked.
Node* ExpressionFactory::make_leaf(Payload* p) {
    auto* payload = static_cast<ExpressionPayload*>(p);
    if (payload->leaf == nullptr) payload->leaf = node_manager.make_node(p);
    return payload->leaf;
}

// --- Operators -------------------------------------------------------------

Node* ExpressionFactory::make_and(Node* a, Node* b) { return node_manager.make_node(and_payload, a, b); }
// The nested form is kept: a list holding another And node gives an And under an And, not one flat
// list.
Node* ExpressionFactory::make_and(const std::vector<Node*>& args) { return make_list(and_payload, args); }
Node* ExpressionFactory::make_or(Node* a, Node* b) { return node_manager.make_node(or_payload, a, b); }
Node* ExpressionFactory::make_or(const std::vector<Node*>& args) { return make_list(or_payload, args); }
Node* ExpressionFactory::make_not(Node* x) { return node_manager.make_node(not_payload, x); }
Node* ExpressionFactory::make_imply(Node* a, Node* b) { return node_manager.make_node(imply_payload, a, b); }
Node* ExpressionFactory::make_iff(Node* a, Node* b) { return node_manager.make_node(iff_payload, a, b); }
Node* ExpressionFactory::make_equals(Node* a, Node* b) { return node_manager.make_node(equals_payload, a, b); }
Node* ExpressionFactory::make_lt(Node* a, Node* b) { return node_manager.make_node(lt_payload, a, b); }
Node* ExpressionFactory::make_le(Node* a, Node* b) { return node_manager.make_node(le_payload, a, b); }
Node* ExpressionFactory::make_gt(Node* a, Node* b) { return node_manager.make_node(gt_payload, a, b); }
Node* ExpressionFactory::make_ge(Node* a, Node* b) { return node_manager.make_node(ge_payload, a, b); }
Node* ExpressionFactory::make_times(Node* a, Node* b) { return node_manager.make_node(times_payload, a, b); }
Node* ExpressionFactory::make_times(const std::vector<Node*>& args) { return make_list(times_payload, args); }
Node* ExpressionFactory::make_plus(Node* a, Node* b) { return node_manager.make_node(plus_payload, a, b); }
Node* ExpressionFactory::make_plus(const std::vector<Node*>& args) { return make_list(plus_payload, args); }
Node* ExpressionFactory::make_div(Node* a, Node* b) { return node_manager.make_node(div_payload, a, b); }
Node* ExpressionFactory::make_minus(Node* a, Node* b) { return node_manager.make_node(minus_payload, a, b); }

// Negation is written as the product of x and -1, in that order, so walkers meet a Times node and
// never a one-child Minus. Nothing is folded: negating the constant 5 gives Times(5, -1), not the
// constant -5.
Node* ExpressionFactory::make_unary_minus(Node* x) {
    Node* minus_one = make_integer_constant(integer(-1));
    return make_times(x, minus_one);
}

// `digits` is a child like x, so a walk over the expression visits it too, and roots of the same x
// with different digits are different nodes.
Node* ExpressionFactory::make_sqrt(Node* x, Node* digits) { return node_manager.make_node(sqrt_payload, x, digits); }
Node* ExpressionFactory::make_assign(Node* a, Node* b) { return node_manager.make_node(assign_payload, a, b); }
Node* ExpressionFactory::make_increase(Node* a, Node* b) { return node_manager.make_node(increase_payload, a, b); }
Node* ExpressionFactory::make_decrease(Node* a, Node* b) { return node_manager.make_node(decrease_payload, a, b); }

// The one operator that checks its operands: the left one must be the duration anchor and the
// right one an interval closed on both sides. [2, 5] is taken, and so is a point interval, which
// has the closed payload; (2, 5] raises InternalError.
Node* ExpressionFactory::make_in_assign(Node* a, Node* b) {
    if (is_duration_anchor(a) && is_closed_interval(b)) return node_manager.make_node(in_assign_payload, a, b);
    throw InternalError("Found an :in assign having non-compatible operands: ") << print_expression(b);
}

Node* ExpressionFactory::make_in(Node* a, Node* b) { return node_manager.make_node(in_payload, a, b); }
Node* ExpressionFactory::make_subset(Node* a, Node* b) { return node_manager.make_node(subset_payload, a, b); }
Node* ExpressionFactory::make_union(Node* a, Node* b) { return node_manager.make_node(union_payload, a, b); }
Node* ExpressionFactory::make_intersection(Node* a, Node* b) { return node_manager.make_node(intersection_payload, a, b); }
Node* ExpressionFactory::make_difference(Node* a, Node* b) { return node_manager.make_node(difference_payload, a, b); }
Node* ExpressionFactory::make_set_constant(const std::vector<Node*>& elements) { return make_list(set_constant_payload, elements); }

Node* ExpressionFactory::make_open_interval(Node* a, Node* b) { return node_manager.make_node(open_interval_payload, a, b); }
Node* ExpressionFactory::make_closed_interval(Node* a, Node* b) { return node_manager.make_node(closed_interval_payload, a, b); }
Node* ExpressionFactory::make_left_open_interval(Node* a, Node* b) { return node_manager.make_node(left_open_interval_payload, a, b); }
Node* ExpressionFactory::make_right_open_interval(Node* a, Node* b) { return node_manager.make_node(right_open_interval_payload, a, b); }
// A point is a closed interval with one child instead of two with equal bounds. Code that reads
// the second bound of a closed interval must therefore test the arity, or is_point_interval,
// first.
Node* ExpressionFactory::make_point_interval(Node* x) { return node_manager.make_node(closed_interval_payload, x); }
Node* ExpressionFactory::make_temporal_expression(Node* interval, Node* e) {
    return node_manager.make_node(temporal_expression_payload, interval, e);
}
Node* ExpressionFactory::make_start_anchor() { return make_leaf(start_payload); }
Node* ExpressionFactory::make_end_anchor() { return make_leaf(end_payload); }
Node* ExpressionFactory::make_duration_anchor() { return make_leaf(duration_payload); }
Node* ExpressionFactory::make_time_anchor() { return make_leaf(time_payload); }
Node* ExpressionFactory::make_scoping(Node* a, Node* b) { return node_manager.make_node(dot_payload, a, b); }
// Both constants are cached leaves, so within one factory there is one node for true and one for
// false.
Node* ExpressionFactory::make_boolean_constant(bool b) { return make_leaf(b ? true_payload : false_payload); }

// --- Interned data payloads ------------------------------------------------

Node* ExpressionFactory::make_label_reference(const std::string& name) {
    // The lookup comes before the allocation because emplace would not take over a new payload
    // when the name is already there, and nobody would free it. The other maps below follow the
    // same pattern. Labels and unresolved symbols have separate maps, so a label and a symbol of
    // the same name never share a payload.
    auto it = label_payloads.find(name);
    if (it == label_payloads.end())
        it = label_payloads.emplace(name, new IdentifierPayload(ExpressionKind::LabelReference, name)).first;
    return make_leaf(it->second);
}

// The label belongs to the payload, not to the children, so two nodes over the same operands with
// different labels stay distinct.
Node* ExpressionFactory::make_contains(Node* first, Node* second, const std::string& label) {
    auto it = contains_payloads.find(label);
    if (it == contains_payloads.end())
        it = contains_payloads.emplace(label, new IdentifierPayload(ExpressionKind::Contains, label)).first;
    // `second` may be null, which gives a node with one child; readers must check the arity before
    // they take the second.
    if (second) return node_manager.make_node(it->second, first, second);
    return node_manager.make_node(it->second, first);
}

// Rationals and integers are interned apart: the rational 2 and the integer 2 are two nodes of
// different kinds, so comparing node pointers does not show that their values are equal. Pick the
// kind that the readers of the node expect.
Node* ExpressionFactory::make_rational_constant(const rational& q) {
    auto it = rational_payloads.find(q);
    if (it == rational_payloads.end()) it = rational_payloads.emplace(q, new RationalPayload(q)).first;
    return make_leaf(it->second);
}

Node* ExpressionFactory::make_integer_constant(const integer& i) {
    auto it = integer_payloads.find(i);
    if (it == integer_payloads.end()) it = integer_payloads.emplace(i, new IntegerPayload(i)).first;
    return make_leaf(it->second);
}

// The name alone selects the payload, and the arguments become children: `f` and `f(x)` share a
// payload but are different nodes.
Node* ExpressionFactory::make_unresolved_symbol(const std::string& name, const std::vector<Node*>& args) {
    auto it = symbol_payloads.find(name);
    if (it == symbol_payloads.end())
        it = symbol_payloads.emplace(name, new IdentifierPayload(ExpressionKind::UnresolvedSymbol, name)).first;
    return make_list(it->second, args);
}

// Finds the payload that stands for `object` in three steps: the entry already made for it, then
// the payload of a dead object with an equal signature, then a new one. A null object has no
// signature, so it takes no part in recycling; all null references of one type share the entry of
// the empty key.
template <typename P, typename T, std::weak_ptr<T> P::*Ref>
P* ExpressionFactory::reference_payload(const std::shared_ptr<T>& object,
                                        std::map<std::weak_ptr<T>, P*, std::owner_less<>>& payloads,
                                        PayloadRecycler<P, T, Ref>& recycler) {
    // The key is ordered by ownership, and a weak pointer keeps the control block of its object
    // allocated. An object created later at the address of a dead one thus never matches the dead
    // one's entry.
    std::weak_ptr<T> key = object;
    auto it = payloads.find(key);
    if (it != payloads.end()) return it->second;
    // The signature is taken only after the lookup has missed, so repeated references to a known
    // object do not pay for it.
    ReferenceSignature signature;
    if (object) signature = signature_of(*object);
    if (P* recycled = object ? recycler.take(signature) : nullptr) {
        // The dead object's entry now names `object`; moving the entry
        // allocates nothing, so the map keeps owning the payload.
        auto entry = payloads.extract(recycled->*Ref);
        // The old reference had to serve as the key of extract just before, so it may be replaced
        // only now. Payload and map key must change together, because a later recycling finds the
        // entry through the payload's reference. The insertion below cannot meet an equal key, as
        // the lookup above found none.
        recycled->*Ref = key;
        entry.key() = key;
        payloads.insert(std::move(entry));
        // Nodes built on this payload earlier, its cached leaf included, now refer to `object`: a
        // reference without arguments gets back the very node made for the dead object.
        return recycled;
    }
    // The unique pointer frees the payload if emplace throws. It lets go only once the map holds
    // the pointer, and the recycler hears of the payload after that, so a failure there leaves it
    // owned by the map.
    auto made = std::make_unique<P>(key);
    P* payload = made.get();
    payloads.emplace(key, payload);
    made.release();
    if (object) recycler.add(payload, std::move(signature));
    return payload;
}

// The fluent is in the payload and its arguments are the children: `at(l1)` and `at(l2)` share one
// payload, and replacing the arguments through make_like keeps the fluent.
Node* ExpressionFactory::make_fluent_reference(std::shared_ptr<FluentImpl> f, const std::vector<Node*>& args) {
    return make_list(reference_payload(f, fluent_payloads, fluent_recycler), args);
}

Node* ExpressionFactory::make_constant_reference(std::shared_ptr<ConstantImpl> c, const std::vector<Node*>& args) {
    return make_list(reference_payload(c, constant_payloads, constant_recycler), args);
}

Node* ExpressionFactory::make_parameter_reference(std::shared_ptr<ParameterImpl> p) {
    return make_leaf(reference_payload(p, parameter_payloads, parameter_recycler));
}

Node* ExpressionFactory::make_instance_reference(std::shared_ptr<InstanceImpl> o) {
    return make_leaf(reference_payload(o, instance_payloads, instance_recycler));
}

// Parameters are matched by identity and order, so two quantifiers whose parameters merely have
// equal names get different payloads. The payload shares ownership of the parameters, so the
// body's weak references to them stay valid for as long as the factory lives.
Node* ExpressionFactory::make_forall(const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                     const std::vector<Node*>& body) {
    auto it = forall_payloads.find(parameters);
    if (it == forall_payloads.end())
        it = forall_payloads.emplace(parameters, new ForallPayload(parameters)).first;
    return make_list(it->second, body);
}

Node* ExpressionFactory::make_action_status_is(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               const std::string& status) {
    ActionStatusIsLess::Key key{instance, action, status};
    auto it = action_status_payloads.find(key);
    if (it == action_status_payloads.end()) {
        // The weak reference to the instance cannot tell "none was given" from "it has died
        // since", so the flag records which case this is while the shared pointer is still at
        // hand.
        auto* p = new ActionStatusIsPayload(instance, action, status, instance != nullptr);
        it = action_status_payloads.emplace(std::move(key), p).first;
    }
    return make_leaf(it->second);
}

Node* ExpressionFactory::make_action_status_is(std::shared_ptr<ActionImpl> action, const std::string& status) {
    return make_action_status_is(std::shared_ptr<InstanceImpl>(), std::move(action), status);
}

// --- Kind tests ------------------------------------------------------------

const IntervalPayload* ExpressionFactory::interval_payload(Node* n) {
    if (!has_kind(n, ExpressionKind::Interval)) return nullptr;
    return payload_as<IntervalPayload>(n);
}

bool ExpressionFactory::is_open_interval(Node* n) const {
    const IntervalPayload* p = interval_payload(n);
    return p && !p->left_closed && !p->right_closed;
}

bool ExpressionFactory::is_closed_interval(Node* n) const {
    const IntervalPayload* p = interval_payload(n);
    return p && p->left_closed && p->right_closed;
}

// "Left open" implies that the right side is closed: (2, 5] passes, while (2, 5) is for
// is_open_interval alone.
bool ExpressionFactory::is_left_open_interval(Node* n) const {
    const IntervalPayload* p = interval_payload(n);
    return p && !p->left_closed && p->right_closed;
}

bool ExpressionFactory::is_right_open_interval(Node* n) const {
    const IntervalPayload* p = interval_payload(n);
    return p && p->left_closed && !p->right_closed;
}

bool ExpressionFactory::is_point_interval(Node* n) const { return is_closed_interval(n) && n->arity == 1; }

// Tells literal values, not expressions whose value cannot change: a reference to a named constant
// or to an instance gives false. A set counts whatever its elements are, as they are not looked
// at.
bool ExpressionFactory::is_constant(Node* n) const {
    switch (expression_kind(n)) {
        case ExpressionKind::True:
        case ExpressionKind::False:
        case ExpressionKind::RationalConstant:
        case ExpressionKind::IntegerConstant:
        case ExpressionKind::SetConstant:
            return true;
        default:
            return false;
    }
}

// Both number kinds have to be tried, as an integer 0 and a rational 0 are different nodes.
// Nothing is evaluated: a product with a factor 0 is not zero here.
bool ExpressionFactory::is_zero(Node* n) const {
    if (is_integer_constant(n)) return payload_as<IntegerPayload>(n)->value == integer(0);
    if (is_rational_constant(n)) return payload_as<RationalPayload>(n)->value == rational(0);
    return false;
}

// --- Getters ---------------------------------------------------------------

std::shared_ptr<FluentImpl> ExpressionFactory::get_fluent_from_reference(Node* n) const {
    // The kind is tested before the cast, as in every getter below, so a wrong node raises
    // InvalidParameterError instead of being misread. The payload refers to the fluent weakly; the
    // shared pointer returned keeps it alive while the caller uses it.
    if (!is_fluent_reference(n)) throw InvalidParameterError("A fluent reference was expected");
    return lock_or_throw(payload_as<FluentPayload>(n)->fluent);
}

std::shared_ptr<ConstantImpl> ExpressionFactory::get_constant_from_reference(Node* n) const {
    if (!is_constant_reference(n)) throw InvalidParameterError("A constant reference was expected");
    return lock_or_throw(payload_as<ConstantPayload>(n)->constant);
}

std::shared_ptr<ParameterImpl> ExpressionFactory::get_parameter_from_reference(Node* n) const {
    if (!is_parameter_reference(n)) throw InvalidParameterError("A parameter reference was expected");
    return lock_or_throw(payload_as<ParameterPayload>(n)->parameter);
}

std::shared_ptr<InstanceImpl> ExpressionFactory::get_instance_from_reference(Node* n) const {
    if (!is_instance_reference(n)) throw InvalidParameterError("An instance reference was expected");
    return lock_or_throw(payload_as<InstancePayload>(n)->instance);
}

// After the check the node is either True or False, so testing for one of them gives the value.
bool ExpressionFactory::get_boolean_constant(Node* n) const {
    if (!is_boolean_constant(n)) throw InvalidParameterError("A boolean constant was expected");
    return has_kind(n, ExpressionKind::True);
}

// A rational constant is refused even when its value is whole, so callers that accept both kinds
// must test first. The reference points into the payload and stays valid until the factory is
// destroyed.
const integer& ExpressionFactory::get_integer_constant(Node* n) const {
    if (!is_integer_constant(n)) throw InvalidParameterError("An integer constant was expected");
    return payload_as<IntegerPayload>(n)->value;
}

const rational& ExpressionFactory::get_rational_constant(Node* n) const {
    // An integer constant is refused too: it is not converted to a rational.
    if (!is_rational_constant(n))
        throw InvalidParameterError("A rational constant was expected, got ") << print_expression(n);
    return payload_as<RationalPayload>(n)->value;
}

std::string ExpressionFactory::get_name_from_unresolved_symbol(Node* n) const {
    if (!is_unresolved_symbol(n)) throw InvalidParameterError("An unresolved symbol was expected");
    return payload_as<IdentifierPayload>(n)->name;
}

// Returns a reference into the interned payload, which lives as long as the factory; the getter
// for unresolved symbols above returns a copy.
const std::string& ExpressionFactory::get_name_from_label_reference(Node* n) const {
    if (!is_label_reference(n)) throw InvalidParameterError("A label reference node was expected");
    return payload_as<IdentifierPayload>(n)->name;
}

const std::string& ExpressionFactory::get_label_from_contains(Node* n) const {
    if (!is_contains(n)) throw InvalidParameterError("A contains node was expected");
    return payload_as<IdentifierPayload>(n)->name;
}

// The list is the payload's own, shared by every forall node over the same parameters, whatever
// its body.
const std::vector<std::shared_ptr<ParameterImpl>>& ExpressionFactory::get_parameters_from_forall(Node* n) const {
    if (!is_forall(n)) throw InvalidParameterError("A 'forall' node was expected");
    return payload_as<ForallPayload>(n)->parameters;
}

std::shared_ptr<InstanceImpl> ExpressionFactory::get_instance_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) throw InvalidParameterError("An 'action status is' node was expected");
    const auto* p = payload_as<ActionStatusIsPayload>(n);
    // Null means that the status was made without an instance. One that was given goes through
    // lock_or_throw, so the two cases are not confused.
    if (!p->has_instance) return nullptr;
    return lock_or_throw(p->instance);
}

// The action has no flag like the one for the instance: there is no null result that stands for an
// absent action.
std::shared_ptr<ActionImpl> ExpressionFactory::get_action_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) throw InvalidParameterError("An 'action status is' node was expected");
    return lock_or_throw(payload_as<ActionStatusIsPayload>(n)->action);
}

const std::string& ExpressionFactory::get_status_from_action_status_is(Node* n) const {
    if (!is_action_status_is(n)) throw InvalidParameterError("An 'action status is' node was expected");
    return payload_as<ActionStatusIsPayload>(n)->status;
}

}  // namespace ruvel::model
