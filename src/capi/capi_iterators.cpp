// Iterator handles and the expression vectors lent to host callbacks.
#include "capi/capi_iterators.h"

#include <vector>

#include "capi/capi_lent_views.h"
#include "core/node.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// The next element of an iterator as a new shared-object handle; the error
// handle, with the last error untouched, at the end.
template <typename H, typename T, typename IterHandle>
H next_shared(IterHandle it) {
    return guarded(H{nullptr}, [&] {
        // A handle with a null repr is refused before the cast, since calling next on it would
        // read the record through a null pointer.
        if (it.repr == nullptr) throw_deref_error();
        std::shared_ptr<T> element;
        // The handle has lost the element type, so the cast must name exactly the one the record
        // was built with, here std::shared_ptr<T>. With two elements, the first two calls return
        // handles; on the third the position 2 equals the size, so this call and the later ones
        // return the null handle.
        if (!static_cast<IteratorRecord<std::shared_ptr<T>>*>(it.repr)->next(element)) return H{nullptr};
        return make_handle<H>(std::move(element));
    });
}

// Elem must be the type the record was created with, because deleting through another type is
// undefined behaviour. A null repr does nothing. No environment is entered here, unlike in next,
// so an iterator whose environment is gone is not refused. Copies of the handle dangle afterwards.
template <typename Elem>
int destroy_iterator(void* repr) {
    delete static_cast<IteratorRecord<Elem>*>(repr);
    return 0;
}

}  // namespace

extern "C" {

ruvel_action ruvel_action_iter_next(ruvel_action_iter it) {
    return next_shared<ruvel_action, model::ActionImpl>(it);
}
ruvel_fluent ruvel_fluent_iter_next(ruvel_fluent_iter it) {
    return next_shared<ruvel_fluent, model::FluentImpl>(it);
}
ruvel_constant ruvel_constant_iter_next(ruvel_constant_iter it) {
    return next_shared<ruvel_constant, model::ConstantImpl>(it);
}
ruvel_instance ruvel_instance_iter_next(ruvel_instance_iter it) {
    return next_shared<ruvel_instance, model::InstanceImpl>(it);
}
ruvel_param ruvel_param_iter_next(ruvel_param_iter it) {
    return next_shared<ruvel_param, model::ParameterImpl>(it);
}
ruvel_ttplan_step ruvel_ttplan_step_iter_next(ruvel_ttplan_step_iter it) {
    return next_shared<ruvel_ttplan_step, TimeTriggeredStep>(it);
}
ruvel_potplan_step ruvel_potplan_step_iter_next(ruvel_potplan_step_iter it) {
    return next_shared<ruvel_potplan_step, POTStep>(it);
}

ruvel_expr ruvel_expr_iter_next(ruvel_expr_iter it) {
    return guarded(ruvel_expr{nullptr}, [&] {
        if (it.repr == nullptr) throw_deref_error();
        // Expressions are plain node pointers without shared ownership, so next_shared does not
        // fit and the walk is written out for Node*.
        Node* element = nullptr;
        if (!static_cast<IteratorRecord<Node*>*>(it.repr)->next(element)) return ruvel_expr{nullptr};
        return expression_handle(element);
    });
}

int ruvel_action_iter_destroy(ruvel_action_iter it) {
    return destroy_iterator<std::shared_ptr<model::ActionImpl>>(it.repr);
}
int ruvel_fluent_iter_destroy(ruvel_fluent_iter it) {
    return destroy_iterator<std::shared_ptr<model::FluentImpl>>(it.repr);
}
int ruvel_constant_iter_destroy(ruvel_constant_iter it) {
    return destroy_iterator<std::shared_ptr<model::ConstantImpl>>(it.repr);
}
int ruvel_param_iter_destroy(ruvel_param_iter it) {
    return destroy_iterator<std::shared_ptr<model::ParameterImpl>>(it.repr);
}
int ruvel_instance_iter_destroy(ruvel_instance_iter it) {
    return destroy_iterator<std::shared_ptr<model::InstanceImpl>>(it.repr);
}
int ruvel_expr_iter_destroy(ruvel_expr_iter it) { return destroy_iterator<Node*>(it.repr); }
int ruvel_ttplan_step_iter_destroy(ruvel_ttplan_step_iter it) {
    return destroy_iterator<std::shared_ptr<TimeTriggeredStep>>(it.repr);
}
int ruvel_potplan_step_iter_destroy(ruvel_potplan_step_iter it) {
    return destroy_iterator<std::shared_ptr<POTStep>>(it.repr);
}

ruvel_expr ruvel_vector_get_expr(ruvel_vector_expr v, unsigned int index) {
    return guarded(ruvel_expr{nullptr}, [&] {
        // The loan check has to come before the cast: it compares only the address, so a vector
        // that has ended is refused without being read.
        const Environment& env = check_on_loan(v.repr);
        const auto& elements = *static_cast<std::vector<Node*>*>(v.repr);
        // operator[] checks no bounds, so the index is tested first.
        check_index(index, elements.size());
        return expression_handle(env, elements[index]);
    });
}

int ruvel_vector_add_expr(ruvel_vector_expr v, ruvel_expr e) {
    return guarded(-1, [&] {
        check_on_loan(v.repr);
        // The expression is converted before the vector is touched, so a bad handle leaves the
        // vector unchanged. The append goes into the library's own vector, where the library finds
        // it when the callback returns.
        Node* node = TO_CXX_PTR(e);
        static_cast<std::vector<Node*>*>(v.repr)->push_back(node);
        return 0;
    });
}

}  // extern "C"
