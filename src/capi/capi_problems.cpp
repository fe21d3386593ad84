// Problems: assembly from objects made call by call, and their lists.
#include <memory>
#include <utility>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_iterators.h"
#include "capi/capi_statements.h"
#include "compilers/flattener.h"
#include "core/node.h"
#include "model/action.h"
#include "model/closed_world.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metrics.h"
#include "model/model_factory.h"
#include "model/problem_instance.h"
#include "model/user_type.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

// Turns a yes/no query into the three answers the C interface can give: 1 for true, 0 for false,
// and -1 from guarded when the handle cannot be read or the query throws. Callers must compare
// with 1, since -1 also counts as true in a C condition.
template <typename F>
int problem_answer(ruvel_problem problem, F&& query) {
    return guarded(-1, [&] { return query(*TO_CXX_PTR(problem)) ? 1 : 0; });
}

}  // namespace

extern "C" {

// Works in a fixed order: convert the arrays, match environments, check statement types, build,
// then check the references. A failure at any step yields a null handle, and a problem already
// built is released with its local pointer.
ruvel_problem ruvel_problem_new(ruvel_env env, ruvel_action* actions, int actions_count, ruvel_fluent* fluents,
                                int fluents_count, ruvel_constant* constants, int constants_count,
                                ruvel_instance* instances, int instances_count, ruvel_type* user_types,
                                int user_types_count, ruvel_expr* expressions, int expressions_count) {
    return guarded(ruvel_problem{nullptr}, [&] {
        auto action_list = to_cxx_array(actions, actions_count);
        auto fluent_list = to_cxx_array(fluents, fluents_count);
        auto constant_list = to_cxx_array(constants, constants_count);
        auto instance_list = to_cxx_array(instances, instances_count);
        std::vector<std::shared_ptr<model::UserTypeImpl>> user_type_list;
        // With a count of zero or less the check and the loop are both skipped, so user_types is
        // not read and may be null.
        if (user_types_count > 0) check_array(user_types, user_types_count);
        for (int i = 0; i < user_types_count; ++i) user_type_list.push_back(to_user_type(user_types[i]));
        std::vector<Node*> nodes = to_cxx_array(expressions, expressions_count);
        Environment* e = TO_CXX_PTR(env);
        // These checks come before check_problem_statements, which types the nodes with this
        // environment's own type checker and expression factory.
        check_environment(*e, action_list, "action");
        check_environment(*e, fluent_list, "fluent");
        check_environment(*e, constant_list, "constant");
        check_environment(*e, instance_list, "instance");
        check_environment(*e, user_type_list, "user type");
        check_environment(*e, nodes, "expression");
        // Refuses a statement whose type is neither boolean nor void: a bare integer expression
        // fails here, before any problem exists.
        check_problem_statements(*e, nodes);
        auto problem = e->model_factory->make_problem_instance(action_list, fluent_list, constant_list,
                                                               instance_list, user_type_list, nodes, {}, {});
        // Needs the finished problem, because it gathers declarations from the problem's scope
        // and, through its user types, from nested ones. It also covers the statements and
        // simulated effects of the actions found there, not just the expressions passed in.
        check_declared_symbols(*problem);
        return make_handle<ruvel_problem>(std::move(problem));
    });
}

int ruvel_problem_has_temporal_uncertainty(ruvel_problem problem) {
    return problem_answer(problem, [](const model::ProblemInstanceImpl& p) { return p.has_temporal_uncertainty(); });
}

int ruvel_problem_is_flat(ruvel_problem problem) {
    // The answer is negated: 1 means that no flattening is needed.
    return problem_answer(problem, [](const model::ProblemInstanceImpl& p) { return !model::needs_flattening(p); });
}

ruvel_action_iter ruvel_problem_get_actions(ruvel_problem problem) {
    return guarded(ruvel_action_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        // Passing p along with its own collection lets the iterator hold the problem while it
        // points into it. Only the problem's own scope is listed; actions declared inside user
        // types are kept in those types.
        return make_iterator<ruvel_action_iter, std::shared_ptr<model::ActionImpl>>(p, p->actions);
    });
}

ruvel_fluent_iter ruvel_problem_get_fluents(ruvel_problem problem) {
    return guarded(ruvel_fluent_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        return make_iterator<ruvel_fluent_iter, std::shared_ptr<model::FluentImpl>>(p, p->fluents);
    });
}

ruvel_constant_iter ruvel_problem_get_constants(ruvel_problem problem) {
    return guarded(ruvel_constant_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        return make_iterator<ruvel_constant_iter, std::shared_ptr<model::ConstantImpl>>(p, p->constants);
    });
}

ruvel_instance_iter ruvel_problem_get_instances(ruvel_problem problem) {
    return guarded(ruvel_instance_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        return make_iterator<ruvel_instance_iter, std::shared_ptr<model::InstanceImpl>>(p, p->instance_map);
    });
}

ruvel_instance_iter ruvel_problem_get_user_type_instances(ruvel_problem problem, ruvel_type type) {
    return guarded(ruvel_instance_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        auto t = TO_CXX_PTR(type);
        // Refuses a type of another environment before it is used to look up instances.
        check_environment(p->env(), t, "type", "problem");
        // The problem keeps the collection for the type, so the iterator can
        // point into it while it holds the problem.
        const auto& instances = p->instances(t);
        return make_iterator<ruvel_instance_iter, std::shared_ptr<model::InstanceImpl>>(p, instances);
    });
}

ruvel_expr_iter ruvel_problem_get_expressions(ruvel_problem problem) {
    return guarded(ruvel_expr_iter{nullptr}, [&] {
        auto p = TO_CXX_PTR(problem);
        // Goes through written_out_statements instead of reading p->expressions, the list that
        // check_declared_symbols walks, so don't assume the two match entry for entry.
        return make_iterator<ruvel_expr_iter, Node*>(p, model::written_out_statements(*p));
    });
}

}  // extern "C"
