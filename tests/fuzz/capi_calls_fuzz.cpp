// Fuzz target: sequences of C-interface calls. The input is a small program:
// each step is one byte choosing a call, followed by the bytes its arguments
// take (an index into the handles made so far, a name out of a few, a small
// number). Handles are kept in pools, so later calls combine what earlier
// ones made, including failed calls' error handles and handles already
// destroyed. At the end every handle is destroyed and then the environment,
// so that the leak checker sees whatever the library kept.
//
// Integer types have at most eight values and objects take at most two
// parameters, which keeps grounding small: slowness on a huge domain is no
// fault. Planners run with a heuristic that makes every state a dead end, so
// that the search ends at once; it keeps the views it is lent, and later
// steps read through them after their callback has returned.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "ruvel/api/ruvel.h"

namespace {

// Turns fuzz bytes into calls on the C interface. Driver::run reads one byte per step and call
// dispatches on it, drawing operands from one Pool per handle kind and putting new handles back,
// so that results feed later steps. Bytes supplies every choice, which makes the order of reads
// part of the input format. Planning steps also leave borrowed views in KeptViews for later reads.
// Cleanup rests on the order of Driver's members: the pools release their handles while the
// environment still exists.
constexpr std::size_t kMaxSteps = 200;
// Limit per pool, which bounds memory and the size of what later steps can combine.
constexpr std::size_t kMaxPool = 32;

// So few names make clashes likely, such as a type and a fluent both called "a", or two objects of
// one kind with the same name.
const char* const kNames[] = {"a", "b", "c", "t", "u", "x", "go", "at"};

// The bytes of the input, read one at a time; 0 once they run out.
class Bytes {
public:
    // Borrows the input without copying it, so the buffer must outlive the reader.
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    // Does not advance past the end, so a step begun on the last byte still completes, with each
    // remaining choice reading as 0.
    unsigned next() { return pos_ < size_ ? data_[pos_++] : 0; }
    const char* name() { return kNames[next() % (sizeof kNames / sizeof kNames[0])]; }
    // Ranges from -4 to 11: byte 20 gives 20 % 16 - 4 = 0, and exhausted input gives -4.
    long small() { return static_cast<long>(next() % 16) - 4; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Handles of one kind, with their destroy function (none for expressions,
// which belong to the environment). Picking from an empty pool gives the
// error handle; a handle that does not fit any more is destroyed at once.
template <typename H>
struct Pool {
    using Destroy = int (*)(H);
    explicit Pool(Destroy destroy_ = nullptr) : destroy(destroy_) {}
    // A copy would hold the same handles and destroy them a second time.
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() {
        if (destroy != nullptr)
            for (H h : items) destroy(h);
    }

    // Lends a handle: the pool keeps ownership, and one handle may be picked several times in a
    // step. An empty pool consumes no byte, so what was made earlier shifts how the rest of the
    // input is read.
    H pick(Bytes& in) { return items.empty() ? H{nullptr} : items[in.next() % items.size()]; }
    // Takes ownership of the handle. A null one, as a failed call gives, is dropped, so null
    // reaches later calls through empty pools instead.
    void add(H h) {
        if (h.repr == nullptr) return;
        if (items.size() < kMaxPool) {
            items.push_back(h);
        } else if (destroy != nullptr) {
            // With 32 handles held, the next is released here. A pool without a destroy function
            // just forgets it, as the environment owns it.
            destroy(h);
        }
    }
    // Destroys one of the handles.
    void destroy_one(Bytes& in) {
        if (items.empty() || destroy == nullptr) return;
        const std::size_t i = in.next() % items.size();
        destroy(items[i]);
        // The entry must go, or the pool's destructor would destroy the same handle again.
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::vector<H> items;
    Destroy destroy;
};

// Runs an iterator to its end (at most 64 elements), destroying what it
// gives, then the iterator.
template <typename It, typename H>
void drain(It it, H (*next)(It), int (*destroy_item)(H), int (*destroy_it)(It)) {
    // The limit bounds the time spent on a long sequence; a null handle ends the loop earlier. The
    // iterator is destroyed in both cases, so stopping early leaks nothing.
    for (int i = 0; i < 64; ++i) {
        H h = next(it);
        if (h.repr == nullptr) break;
        destroy_item(h);
    }
    destroy_it(it);
}

// The caller owns the texts the interface returns. std::free accepts null, so a call that gave no
// text needs no check.
void free_text(char* text) { std::free(text); }

// The views of the last heuristic call, kept past it.
struct KeptViews {
    // Both stay null until a planner has called keep_views.
    ruvel_classical_state state{nullptr};
    ruvel_interpretation index{nullptr};
};

// Passed to the planners as their heuristic, with data pointing at the driver's KeptViews. Each
// call overwrites the previous views, so only the last state evaluated can be read later.
double keep_views(ruvel_classical_state state, ruvel_interpretation index, void* data) {
    auto* kept = static_cast<KeptViews*>(data);
    kept->state = state;
    kept->index = index;
    // The value that marks the state as a dead end.
    return -1;
}

class Driver {
public:
    Driver(const std::uint8_t* data, std::size_t size) : in(data, size) {}

    void run() {
        // 25 operations, of which 24 falls to the default branch of call; byte 30 selects
        // operation 5. Running out of input is checked only between steps.
        for (std::size_t step = 0; step < kMaxSteps && !in.done(); ++step) call(in.next() % 25);
    }

private:
    // Gives between 0 and most expressions, repeats included; if none exist yet, the entries are
    // null.
    std::vector<ruvel_expr> pick_exprs(std::size_t most) {
        std::vector<ruvel_expr> out(in.next() % (most + 1));
        for (auto& e : out) e = exprs.pick(in);
        return out;
    }
    std::vector<ruvel_param> pick_params() {
        std::vector<ruvel_param> out(in.next() % 3);
        for (auto& p : out) p = params.pick(in);
        return out;
    }
    // Gives up to three handles from any pool. They are borrowed and may repeat, so a problem can
    // be handed the same action twice.
    template <typename H>
    std::vector<H> pick_list(Pool<H>& pool) {
        std::vector<H> out(in.next() % 4);
        for (auto& h : out) h = pool.pick(in);
        return out;
    }
    // A path of zero or one type name.
    int path(const char** out) {
        *out = in.name();
        // The length of the path. The name is written even when this is 0, so a path takes two
        // bytes either way.
        return static_cast<int>(in.next() % 2);
    }
    void add_expr(ruvel_expr e) { exprs.add(e); }

    void call(unsigned op) {
        switch (op) {
            case 0: types.add(ruvel_boolean_type(env)); break;
            case 1: {
                const long lower = in.small();
                // The width byte gives 0 to 8, so upper runs from lower - 1 to lower + 7. With
                // lower at -4, 0 gives the empty range -4..-5 and 8 gives -4..3, the full eight
                // values.
                const long upper = lower + static_cast<long>(in.next() % 9) - 1;
                types.add(ruvel_integer_type_lub(env, static_cast<int>(lower), static_cast<int>(upper)));
                break;
            }
            case 2: {
                // Halves give bounds such as 1.5. The upper bound is drawn independently and can
                // fall below the lower one.
                const float lower = static_cast<float>(in.small()) / 2;
                types.add(ruvel_rational_type_lub(env, lower, static_cast<float>(in.small())));
                break;
            }
            case 3: types.add(ruvel_user_type_new(env, in.name())); break;
            case 4: {
                // Both picks may return the same handle, so a type can be offered as its own base
                // or nested in itself.
                ruvel_type outer = types.pick(in);
                ruvel_type inner = types.pick(in);
                if (in.next() % 2) {
                    ruvel_user_type_add_user_type(outer, inner);
                } else {
                    ruvel_user_type_add_base_type(outer, inner);
                }
                break;
            }
            case 5: params.add(ruvel_parameter_new(in.name(), types.pick(in))); break;
            case 6: {
                // Drawing into locals fixes the order in which bytes are consumed; C++ leaves the
                // evaluation order of function arguments unspecified.
                const char* name = in.name();
                ruvel_type type = types.pick(in);
                const char* p;
                const int n = path(&p);
                auto ps = pick_params();
                fluents.add(ruvel_fluent_new(env, name, type, &p, n, ps.data(), static_cast<int>(ps.size())));
                break;
            }
            case 7:
                values.add(in.next() % 2 ? ruvel_function_value_new()
                                         : ruvel_function_value_new_default_value(exprs.pick(in)));
                break;
            case 8: {
                const char* name = in.name();
                ruvel_type type = types.pick(in);
                const char* p;
                const int n = path(&p);
                auto ps = pick_params();
                // While no function value has been made, the last argument is null.
                constants.add(ruvel_constant_new(env, name, type, &p, n, ps.data(), static_cast<int>(ps.size()),
                                                 values.pick(in)));
                break;
            }
            case 9: instances.add(ruvel_instance_new(env, in.name(), types.pick(in))); break;
            case 10: {
                const char* name = in.name();
                const char* p;
                const int n = path(&p);
                auto ps = pick_params();
                auto es = pick_exprs(3);
                actions.add(ruvel_action_new(env, name, &p, n, ps.data(), static_cast<int>(ps.size()), es.data(),
                                             static_cast<int>(es.size()), nullptr, 0));
                break;
            }
            case 11: {
                // The owner comes from the pool of all types, so a boolean or integer type can be
                // asked to take members too.
                ruvel_type owner = types.pick(in);
                switch (in.next() % 3) {
                    case 0: ruvel_user_type_add_action(owner, actions.pick(in)); break;
                    case 1: ruvel_user_type_add_fluent(owner, fluents.pick(in)); break;
                    default: ruvel_user_type_add_constant(owner, constants.pick(in)); break;
                }
                break;
            }
            case 12: leaf(); break;
            case 13: unary(); break;
            case 14: binary(); break;
            case 15: {
                // The number of arguments is chosen without looking at the parameters of the
                // fluent or constant, so mismatched references are tried as well.
                auto args = pick_exprs(2);
                add_expr(in.next() % 2 ? ruvel_expr_make_fluent_reference(env, fluents.pick(in), args.data(),
                                                                           static_cast<unsigned>(args.size()))
                                       : ruvel_expr_make_constant_reference(env, constants.pick(in), args.data(),
                                                                            static_cast<unsigned>(args.size())));
                break;
            }
            case 16:
                add_expr(in.next() % 2 ? ruvel_expr_make_parameter_reference(env, params.pick(in))
                                       : ruvel_expr_make_instance_reference(env, instances.pick(in)));
                break;
            case 17: {
                // The six lists are drawn independently, so a problem may list a fluent whose type
                // it does not list, or an expression over instances it lacks.
                auto as = pick_list(actions);
                auto fs = pick_list(fluents);
                auto cs = pick_list(constants);
                auto is = pick_list(instances);
                auto ts = pick_list(types);
                auto es = pick_exprs(3);
                problems.add(ruvel_problem_new(env, as.data(), static_cast<int>(as.size()), fs.data(),
                                               static_cast<int>(fs.size()), cs.data(), static_cast<int>(cs.size()),
                                               is.data(), static_cast<int>(is.size()), ts.data(),
                                               static_cast<int>(ts.size()), es.data(), static_cast<int>(es.size())));
                break;
            }
            case 18: texts(); break;
            case 19: compile(); break;
            case 20: iterate(); break;
            case 21: destroy(); break;
            case 22: {
                // Mixes usable values with a negative one, zero and a text that is no number, so
                // that refusals are exercised too.
                static const char* const epsilons[] = {"0.01", "-1", "0", "x", "1/3"};
                ruvel_env_set_string_option(env, "plan-epsilon", epsilons[in.next() % 5]);
                break;
            }
            case 23: plan(); break;
            default: {
                // Function values stay in their pool after a constant was made from one, so an
                // assignment may be added to a value already in use.
                auto args = pick_exprs(2);
                ruvel_function_value_add_assignment(values.pick(in), args.data(), static_cast<int>(args.size()),
                                                    exprs.pick(in));
                break;
            }
        }
    }

    void leaf() {
        switch (in.next() % 8) {
            case 0: add_expr(ruvel_expr_make_true(env)); break;
            case 1: add_expr(ruvel_expr_make_false(env)); break;
            case 2: add_expr(ruvel_expr_make_integer_constant(env, in.small())); break;
            // The denominator has the same range as the numerator, so it can be zero or negative.
            case 3: add_expr(ruvel_expr_make_rational_constant(env, in.small(), in.small())); break;
            case 4: add_expr(ruvel_expr_make_start_anchor(env)); break;
            case 5: add_expr(ruvel_expr_make_end_anchor(env)); break;
            case 6: add_expr(ruvel_expr_make_duration_anchor(env)); break;
            // Thirds mostly have no exact binary form, which makes the conversion from floating
            // point work on inexact input.
            default: add_expr(ruvel_expr_make_rational_constant_from_float(env, in.small() / 3.0)); break;
        }
    }

    void unary() {
        ruvel_expr e = exprs.pick(in);
        switch (in.next() % 4) {
            case 0: add_expr(ruvel_expr_make_not(env, e)); break;
            case 1: add_expr(ruvel_expr_make_point_interval(env, e)); break;
            case 2: add_expr(ruvel_expr_make_contains(env, e)); break;
            default: add_expr(ruvel_expr_make_contains_with_label(env, e, in.name())); break;
        }
    }

    void binary() {
        using Maker = ruvel_expr (*)(ruvel_env, ruvel_expr, ruvel_expr);
        // The index below is taken modulo the table's size, so a new maker needs only an entry
        // here, though it changes which maker existing inputs select.
        static const Maker makers[] = {
            ruvel_expr_make_and,           ruvel_expr_make_or,
            ruvel_expr_make_imply,         ruvel_expr_make_iff,
            ruvel_expr_make_equals,        ruvel_expr_make_lt,
            ruvel_expr_make_le,            ruvel_expr_make_gt,
            ruvel_expr_make_ge,            ruvel_expr_make_times,
            ruvel_expr_make_plus,          ruvel_expr_make_div,
            ruvel_expr_make_minus,         ruvel_expr_make_assign,
            ruvel_expr_make_in_assign,     ruvel_expr_make_open_interval,
            ruvel_expr_make_closed_interval, ruvel_expr_make_left_open_interval,
            ruvel_expr_make_right_open_interval, ruvel_expr_make_temporal_expression,
            ruvel_expr_make_scoping,       ruvel_expr_make_contains_with_duration,
        };
        const Maker make = makers[in.next() % (sizeof makers / sizeof makers[0])];
        // Operands are not matched to the operator: an interval may be built from booleans, or a
        // conjunction from numbers.
        ruvel_expr a = exprs.pick(in);
        ruvel_expr b = exprs.pick(in);
        add_expr(make(env, a, b));
    }

    void texts() {
        switch (in.next() % 5) {
            case 0: free_text(ruvel_problem_get_anml(problems.pick(in))); break;
            case 1: free_text(ruvel_expr_get_anml(exprs.pick(in))); break;
            case 2: free_text(ruvel_fluent_get_anml(fluents.pick(in))); break;
            case 3: free_text(ruvel_constant_get_anml(constants.pick(in))); break;
            default: {
                ruvel_expr e = exprs.pick(in);
                const int arity = ruvel_expr_get_arity(e);
                // The check also keeps the modulo from dividing by zero for an expression without
                // children. The child joins the pool and can become an operand itself.
                if (arity > 0) add_expr(ruvel_expr_get_child(e, in.next() % static_cast<unsigned>(arity)));
                // The results of the hash and the comparison are ignored; the calls are made only
                // to run the code behind them.
                ruvel_expr_get_hash(e);
                ruvel_expr_equality(e, exprs.pick(in));
                break;
            }
        }
    }

    void compile() {
        // The result joins the pool beside its source, so compilations chain: a flattened problem
        // can be grounded in a later step, then bounded by another.
        ruvel_problem p = problems.pick(in);
        switch (in.next() % 6) {
            case 0: {
                const int fluents_too = static_cast<int>(in.next() % 2);
                problems.add(ruvel_problem_ground(p, fluents_too, static_cast<int>(in.next() % 2)));
                break;
            }
            case 1: problems.add(ruvel_problem_flatten(p)); break;
            case 2: problems.add(ruvel_problem_usertype_fluents_compiler(p)); break;
            case 3: problems.add(ruvel_problem_temporal_uncertainty_compiler(p)); break;
            case 4: problems.add(ruvel_problem_intermediate_effects_compiler(p)); break;
            // The second pick may be the same problem, which is then bounded by itself.
            default: problems.add(ruvel_problem_bound(p, problems.pick(in))); break;
        }
        // Asked of the source, not the result, so the source is used again after a compilation
        // that may have failed.
        ruvel_problem_is_flat(p);
        ruvel_problem_has_temporal_uncertainty(p);
    }

    void iterate() {
        ruvel_problem p = problems.pick(in);
        switch (in.next() % 6) {
            case 0: drain(ruvel_problem_get_actions(p), ruvel_action_iter_next, ruvel_action_destroy, ruvel_action_iter_destroy); break;
            case 1: drain(ruvel_problem_get_fluents(p), ruvel_fluent_iter_next, ruvel_fluent_destroy, ruvel_fluent_iter_destroy); break;
            case 2: drain(ruvel_problem_get_constants(p), ruvel_constant_iter_next, ruvel_constant_destroy, ruvel_constant_iter_destroy); break;
            case 3: drain(ruvel_problem_get_instances(p), ruvel_instance_iter_next, ruvel_instance_destroy, ruvel_instance_iter_destroy); break;
            case 4:
                drain(ruvel_problem_get_user_type_instances(p, types.pick(in)), ruvel_instance_iter_next,
                      ruvel_instance_destroy, ruvel_instance_iter_destroy);
                break;
            default: {
                // Not passed to drain, because expressions have no destroy function: they belong
                // to the environment and go to the pool for later use. Only the iterator is
                // released.
                ruvel_expr_iter it = ruvel_problem_get_expressions(p);
                for (int i = 0; i < 64; ++i) {
                    ruvel_expr e = ruvel_expr_iter_next(it);
                    if (e.repr == nullptr) break;
                    add_expr(e);
                }
                ruvel_expr_iter_destroy(it);
                break;
            }
        }
    }

    void plan() {
        ruvel_problem p = problems.pick(in);
        switch (in.next() % 3) {
            // The plan is released at once, but the views keep_views stored in kept remain for the
            // default branch of later steps.
            case 0: ruvel_ttplan_destroy(ruvel_do_ftp_planning_with_custom_heuristic(p, keep_views, &kept)); break;
            case 1:
                ruvel_potplan_destroy(ruvel_do_zavudod_planning_with_custom_heuristic(p, keep_views, &kept));
                break;
            default: add_expr(ruvel_state_get_value(kept.state, kept.index, exprs.pick(in))); break;
        }
    }

    // Destroys one handle: objects made from it may now hold the last
    // reference, or refer to it weakly and find it gone.
    void destroy() {
        // Function values and expressions have no case here: the former are released when the
        // driver ends, the latter with the environment.
        switch (in.next() % 7) {
            case 0: types.destroy_one(in); break;
            case 1: params.destroy_one(in); break;
            case 2: fluents.destroy_one(in); break;
            case 3: constants.destroy_one(in); break;
            case 4: instances.destroy_one(in); break;
            case 5: actions.destroy_one(in); break;
            default: problems.destroy_one(in); break;
        }
    }

    // Destroys the environment after every handle: members go in reverse
    // order, so the pools below are emptied first.
    struct Environment {
        // Made before any pool, as its declaration comes first, and used by every call that
        // creates something.
        ruvel_env handle = ruvel_env_new();
        ~Environment() {
            ruvel_env_destroy(handle);
            // Takes no environment, so the message is held outside it and would otherwise carry
            // over to the next input.
            ruvel_reset_error_message();
        }
    };

    Bytes in;
    KeptViews kept;
    Environment environment;
    ruvel_env env = environment.handle;
    // Members are destroyed from the last to the first, so problems go before the actions, fluents
    // and types they were built from. Reordering the pools changes which teardown order is tested.
    Pool<ruvel_type> types{ruvel_type_destroy};
    Pool<ruvel_param> params{ruvel_parameter_destroy};
    Pool<ruvel_fluent> fluents{ruvel_fluent_destroy};
    Pool<ruvel_function_value> values{ruvel_function_value_destroy};
    Pool<ruvel_constant> constants{ruvel_constant_destroy};
    Pool<ruvel_instance> instances{ruvel_instance_destroy};
    Pool<ruvel_action> actions{ruvel_action_destroy};
    Pool<ruvel_problem> problems{ruvel_problem_destroy};
    // No destroy function, so its destructor releases nothing.
    Pool<ruvel_expr> exprs;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The temporary driver is destroyed at the end of this statement, so all handles and the
    // environment are gone before the fuzzer supplies its next input.
    Driver(data, size).run();
    return 0;
}
