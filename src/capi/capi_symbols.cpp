// Fluents, constants, function values, parameters and instances.
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capi/capi_frame.h"
#include "capi/capi_names.h"
#include "capi/capi_iterators.h"
#include "core/errors.h"
#include "core/node.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/user_type.h"

using namespace ruvel;
using namespace ruvel::capi;

namespace {

using ParameterList = std::vector<std::shared_ptr<model::ParameterImpl>>;

// A function value belongs to no environment, but its entries all belong to
// one: that of the nodes the table holds, or for an empty table that of the
// first node given. Environments are told apart by the node manager that
// made each node. A node of another one raises InvalidParameterError "The
// WHAT belongs to another environment than the function value".
class EntryEnvironment {
public:
    // The environment is settled by the first entry that holds a node, and the search stops there.
    // One entry is enough because check() refuses nodes of another environment before they are
    // added.
    explicit EntryEnvironment(const model::FunctionValueImpl& table) {
        for (const auto& [arguments, value] : table.assignments()) {
            // An entry's value is preferred, and its first argument stands in when the value is
            // null. An entry with a null value and no arguments tells nothing, so the loop moves
            // on to the next one.
            const Node* held = value != nullptr ? value : arguments.empty() ? nullptr : arguments.front();
            if (held == nullptr) continue;
            note(held);
            break;
        }
    }

    // While no environment is known, the node given is accepted and sets it for the checks that
    // follow. With an empty table, arguments x and y of environment A and a value of environment
    // B, x sets A, y passes and the value raises the error.
    void check(const Node* node, const char* what) {
        if (!known_) {
            note(node);
        } else if (NodeManager::manager_of(node) != manager_) {
            throw InvalidParameterError("The ") << what << " belongs to another environment than the function value";
        }
    }

private:
    void note(const Node* node) {
        manager_ = NodeManager::manager_of(node);
        known_ = true;
    }

    // Means something only once known_ is true; until then null says that no node has been seen,
    // not that a node has no manager.
    const NodeManager* manager_ = nullptr;
    bool known_ = false;
};

// Prints through the stream operator for shared pointers, so T needs one. The text is copied out
// because the stream's string is gone when the function returns.
template <typename T>
char* anml_of(const std::shared_ptr<T>& object) {
    std::ostringstream out;
    out << object;
    return copy_to_c(out.str());
}

// Shared by fluents and constants. The owner is passed to the iterator along with its list, since
// the parameters belong to it.
template <typename Owner>
ruvel_param_iter parameters_of(std::shared_ptr<Owner> owner) {
    const ParameterList& parameters = owner->parameters();
    return make_iterator<ruvel_param_iter, std::shared_ptr<model::ParameterImpl>>(owner, parameters);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Fluents and constants

ruvel_fluent ruvel_fluent_new(ruvel_env env, const char* name, ruvel_type type, const char** path,
                              int path_length, ruvel_param* params, int params_count) {
    // The first argument of guarded is what the caller gets when the body throws, here a null
    // handle.
    return guarded(ruvel_fluent{nullptr}, [&] {
        // The path and the parameters are converted before the environment, the type and the name,
        // so a call with several bad arguments reports the first of them in this order.
        std::vector<std::string> path_names = checked_path(path, path_length, "fluent");
        ParameterList parameters = to_cxx_array(params, params_count);
        Environment* e = TO_CXX_PTR(env);
        auto value_type = TO_CXX_PTR(type);
        std::string fluent_name = checked_name(name, "fluent");
        // The type and the parameters must come from the environment that will own the fluent.
        // Both are checked before the factory is called, so a mismatch creates nothing.
        check_environment(*e, value_type, "type");
        check_environment(*e, parameters, "parameter");
        auto fluent = e->model_factory->make_fluent(fluent_name, value_type, path_names, parameters);
        return make_handle<ruvel_fluent>(std::move(fluent));
    });
}

ruvel_constant ruvel_constant_new(ruvel_env env, const char* name, ruvel_type type, const char** path,
                                  int path_length, ruvel_param* params, int params_count,
                                  ruvel_function_value value) {
    return guarded(ruvel_constant{nullptr}, [&] {
        std::vector<std::string> path_names = checked_path(path, path_length, "constant");
        ParameterList parameters = to_cxx_array(params, params_count);
        model::ConstantImpl::Values values;
        // The table of values gets exactly one entry here; the check further down reads it back
        // under the same key and so adds none.
        values[""] = TO_CXX_PTR(value);
        Environment* e = TO_CXX_PTR(env);
        auto value_type = TO_CXX_PTR(type);
        std::string constant_name = checked_name(name, "constant");
        check_environment(*e, value_type, "type");
        check_environment(*e, parameters, "parameter");
        check_environment(*e, values[""], "value");
        // Binding comes after the checks, so a call that one of them refuses leaves the function
        // value's handle as it was.
        bind_holder<model::FunctionValueImpl>(value.repr, *e, "value", kEnvironmentGiven);
        auto constant = e->model_factory->make_constant(constant_name, value_type, path_names, parameters, values);
        return make_handle<ruvel_constant>(std::move(constant));
    });
}

// The two arrays run in parallel: values[i] is the function value for instances[i]. They are
// joined into one table keyed by instance name, which is what the factory takes.
ruvel_constant ruvel_constant_field_new(ruvel_env env, const char* name, ruvel_type type, const char** path,
                                        int path_length, ruvel_param* params, int params_count,
                                        ruvel_instance* instances, ruvel_function_value* values, int count) {
    return guarded(ruvel_constant{nullptr}, [&] {
        std::vector<std::string> path_names = checked_path(path, path_length, "constant");
        ParameterList parameters = to_cxx_array(params, params_count);
        model::ConstantImpl::Values field_values;
        // With a count of zero or less neither array is looked at, so both may be null, and the
        // loops below do not run: the constant is made with an empty table.
        if (count > 0) {
            check_array(instances, count);
            check_array(values, count);
        }
        // The table keeps only the instances' names, so the instances themselves are collected
        // here for the environment check, which has to wait until env is converted.
        std::vector<std::shared_ptr<model::InstanceImpl>> field_instances;
        for (int i = 0; i < count; ++i) {
            auto value = TO_CXX_PTR(values[i]);
            auto instance = TO_CXX_PTR(instances[i]);
            // A name given twice keeps its last value: instances named a, b, a with values v0, v1,
            // v2 leave a with v2 and b with v1. The name has to be read before the instance is
            // moved away on the next line.
            field_values[instance->name()] = value;
            field_instances.push_back(std::move(instance));
        }
        Environment* e = TO_CXX_PTR(env);
        auto value_type = TO_CXX_PTR(type);
        std::string constant_name = checked_name(name, "constant");
        check_environment(*e, value_type, "type");
        check_environment(*e, parameters, "parameter");
        check_environment(*e, field_instances, "instance");
        for (const auto& [field, value] : field_values) check_environment(*e, value, "value");
        // This goes over the array and not the table, because binding needs the handles and the
        // table holds only the converted values.
        for (int i = 0; i < count; ++i)
            bind_holder<model::FunctionValueImpl>(values[i].repr, *e, "value", kEnvironmentGiven);
        auto constant =
            e->model_factory->make_constant(constant_name, value_type, path_names, parameters, field_values);
        return make_handle<ruvel_constant>(std::move(constant));
    });
}

// No copy is made, unlike the ANML texts below: the pointer leads into the fluent's own name, so
// the caller must not free it or use it after the fluent is gone.
const char* ruvel_fluent_get_name(ruvel_fluent fluent) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(fluent)->name().c_str(); });
}

const char* ruvel_constant_get_name(ruvel_constant constant) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(constant)->name().c_str(); });
}

// Each call makes another handle on the fluent's type.
ruvel_type ruvel_fluent_get_type(ruvel_fluent fluent) {
    return guarded(ruvel_type{nullptr}, [&] { return make_handle<ruvel_type>(TO_CXX_PTR(fluent)->type()); });
}

ruvel_type ruvel_constant_get_type(ruvel_constant constant) {
    return guarded(ruvel_type{nullptr}, [&] { return make_handle<ruvel_type>(TO_CXX_PTR(constant)->type()); });
}

ruvel_param_iter ruvel_fluent_get_parameters(ruvel_fluent fluent) {
    return guarded(ruvel_param_iter{nullptr}, [&] { return parameters_of(TO_CXX_PTR(fluent)); });
}

ruvel_param_iter ruvel_constant_get_parameters(ruvel_constant constant) {
    return guarded(ruvel_param_iter{nullptr}, [&] { return parameters_of(TO_CXX_PTR(constant)); });
}

// Failure gives -1, which cannot be mistaken for an arity, as 0 is the arity of a fluent without
// parameters.
int ruvel_fluent_get_arity(ruvel_fluent fluent) {
    return guarded(-1, [&] { return static_cast<int>(TO_CXX_PTR(fluent)->arity()); });
}

int ruvel_constant_get_arity(ruvel_constant constant) {
    return guarded(-1, [&] { return static_cast<int>(TO_CXX_PTR(constant)->arity()); });
}

// A null handle can mean a constant without such a value as well as a failed call, so the handle
// alone does not tell the two apart.
ruvel_function_value ruvel_constant_get_value(ruvel_constant constant) {
    return guarded(ruvel_function_value{nullptr}, [&] {
        auto value = TO_CXX_PTR(constant)->value();
        // No top-level value: nothing found, not a failure.
        if (!value) return ruvel_function_value{nullptr};
        return make_handle<ruvel_function_value>(std::move(value));
    });
}

char* ruvel_fluent_get_anml(ruvel_fluent fluent) {
    return guarded(static_cast<char*>(nullptr), [&] { return anml_of(TO_CXX_PTR(fluent)); });
}

char* ruvel_constant_get_anml(ruvel_constant constant) {
    return guarded(static_cast<char*>(nullptr), [&] { return anml_of(TO_CXX_PTR(constant)); });
}

// ---------------------------------------------------------------------------
// Function values

ruvel_function_value ruvel_function_value_new(void) {
    return guarded(ruvel_function_value{nullptr}, [] {
        // The table starts empty and tied to no environment; the first node added to it decides.
        return make_handle<ruvel_function_value>(std::make_shared<model::FunctionValueImpl>());
    });
}

// No environment check is needed, since the new table holds nothing that the node could disagree
// with.
ruvel_function_value ruvel_function_value_new_default_value(ruvel_expr value) {
    return guarded(ruvel_function_value{nullptr}, [&] {
        Node* node = TO_CXX_PTR(value);
        return make_handle<ruvel_function_value>(std::make_shared<model::FunctionValueImpl>(node));
    });
}

// Gives 0 on success and 1 on failure, where the adders for user types give -1. All checks come
// before the table is changed, so a refused assignment leaves it as it was.
int ruvel_function_value_add_assignment(ruvel_function_value fv, ruvel_expr* args, int args_count,
                                        ruvel_expr value) {
    return guarded(1, [&] {
        std::vector<Node*> arguments = to_cxx_array(args, args_count);
        auto table = TO_CXX_PTR(fv);
        Node* node = TO_CXX_PTR(value);
        // One checker serves the arguments and the value, because with an empty table it has to
        // remember the environment of the first node it sees. A new one for each node would accept
        // a mixture.
        EntryEnvironment environment(*table);
        for (const Node* argument : arguments) environment.check(argument, "argument");
        environment.check(node, "value");
        // The value's environment stands for the whole assignment, as the checks above have shown
        // that the arguments share it.
        bind_holder<model::FunctionValueImpl>(fv.repr, environment_of_node(node), "value", "function value");
        table->add_assignment(arguments, node);
        return 0;
    });
}

int ruvel_function_value_set_default_value(ruvel_function_value fv, ruvel_expr value) {
    return guarded(1, [&] {
        auto table = TO_CXX_PTR(fv);
        Node* node = TO_CXX_PTR(value);
        // A temporary checker is enough for a single node. When the table has no assignments, the
        // check accepts the node whatever its environment.
        EntryEnvironment(*table).check(node, "value");
        bind_holder<model::FunctionValueImpl>(fv.repr, environment_of_node(node), "value", "function value");
        table->default_value(node);
        return 0;
    });
}

ruvel_expr ruvel_function_value_get_default_value(ruvel_function_value fv) {
    return guarded(ruvel_expr{nullptr}, [&] { return expression_handle(TO_CXX_PTR(fv)->default_value()); });
}

// Only reads the table: the arguments serve as the key, and nothing is bound or changed.
ruvel_expr ruvel_function_value_get_assignment(ruvel_function_value fv, ruvel_expr* args, int args_count) {
    return guarded(ruvel_expr{nullptr}, [&] {
        std::vector<Node*> arguments = to_cxx_array(args, args_count);
        return expression_handle(TO_CXX_PTR(fv)->assignment(arguments));
    });
}

// Lets a host walk the arguments by position: i counts assignments in the table's own iteration
// order and j counts the arguments of one. With two assignments of one argument each, i=1 and j=0
// give the second one's argument, while i=2 or j=1 gives a null handle, which ends a loop without
// an error.
ruvel_expr ruvel_function_value_get_jth_param_of_ith_assignment(ruvel_function_value fv, unsigned int i,
                                                                unsigned int j) {
    return guarded(ruvel_expr{nullptr}, [&] {
        const auto& table = TO_CXX_PTR(fv)->assignments();
        // Must come before the advance below, since moving an iterator past the end is undefined.
        // A negative index from the host arrives as a huge unsigned number and is caught here too.
        if (i >= table.size()) return ruvel_expr{nullptr};
        auto entry = table.begin();
        std::advance(entry, i);
        const std::vector<Node*>& arguments = entry->first;
        if (j >= arguments.size()) return ruvel_expr{nullptr};
        return expression_handle(arguments[j]);
    });
}

// ---------------------------------------------------------------------------
// Parameters and instances

ruvel_param ruvel_parameter_new(const char* name, ruvel_type type) {
    // A parameter is made directly, without a factory or an environment argument. Whether it fits
    // is checked when a fluent or constant is made with it.
    return guarded(ruvel_param{nullptr}, [&] {
        auto parameter_type = TO_CXX_PTR(type);
        std::string parameter_name = checked_name(name, "parameter");
        return make_handle<ruvel_param>(std::make_shared<model::ParameterImpl>(parameter_name, parameter_type));
    });
}

const char* ruvel_param_get_name(ruvel_param param) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(param)->name().c_str(); });
}

ruvel_type ruvel_param_get_type(ruvel_param param) {
    return guarded(ruvel_type{nullptr}, [&] { return make_handle<ruvel_type>(TO_CXX_PTR(param)->type()); });
}

ruvel_instance ruvel_instance_new(ruvel_env env, const char* name, ruvel_type type) {
    return guarded(ruvel_instance{nullptr}, [&] {
        // Instances exist for user types only, so the handle goes through to_user_type and not
        // through the general conversion.
        auto user_type = to_user_type(type);
        Environment* e = TO_CXX_PTR(env);
        std::string instance_name = checked_name(name, "instance");
        check_environment(*e, user_type, "type");
        auto instance = e->model_factory->make_instance(instance_name, user_type);
        return make_handle<ruvel_instance>(std::move(instance));
    });
}

const char* ruvel_instance_get_name(ruvel_instance instance) {
    return guarded(static_cast<const char*>(nullptr), [&] { return TO_CXX_PTR(instance)->name().c_str(); });
}

ruvel_type ruvel_instance_get_type(ruvel_instance instance) {
    return guarded(ruvel_type{nullptr}, [&] {
        // The instance's type is held as the general type before it is wrapped, so that the handle
        // is like that of any other type and works with all the type queries.
        std::shared_ptr<model::TypeBase> type = TO_CXX_PTR(instance)->type();
        return make_handle<ruvel_type>(std::move(type));
    });
}

}  // extern "C"
