#include "planners/smt/kuvo_solver.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>

#include "core/errors.h"
#include "core/interruption.h"
#include "core/log.h"
#include "model/environment.h"
#include "model/plan_epsilon.h"
#include "planners/smt/kuvo_converter.h"
#include "planners/smt/smt_factory.h"

namespace ruvel::smt {

namespace {

// Runs `check`, a check of Z3 on `context`. When the calling thread has an
// interruption check, Z3 works on a thread of its own while this one asks
// the check every 50 milliseconds, interrupts Z3 when it asks to stop and
// raises CallInterrupted once Z3 has given up. The interruption is sent
// again until Z3 answers, in case the first one came before Z3 looked.
template <typename Check>
Z3_lbool interruptible(Z3_context context, Check check) {
    if (!has_interruption_check()) return check();
    using namespace std::chrono_literals;
    std::future<Z3_lbool> answer = std::async(std::launch::async, check);
    while (answer.wait_for(50ms) != std::future_status::ready) {
        if (!interruption_requested()) continue;
        do {
            Z3_interrupt(context);
        } while (answer.wait_for(10ms) != std::future_status::ready);
        throw CallInterrupted("The call was interrupted");
    }
    return answer.get();
}

// Turns Z3's own handling of Ctrl-C off: during a check Z3 would take the
// signal from the process (the host's handler never seeing it) and give up
// the check as if it had no answer, and its taking and giving back of the
// handler is not safe while checks run on several threads. The host's
// interruption check stops a check instead.
void leave_signals_to_the_host(Z3_context context, Z3_params params) {
    Z3_params_set_bool(context, params, Z3_mk_string_symbol(context, "ctrl_c"), false);
}

}  // namespace

// Z3's objects of one solver: the configuration, the reference-counted
// context, either a solver or an optimiser, the model of the last check
// (fetched on first use) and the soft-formula groups.
struct KuvoSolver::Kit {
    Z3_config config = nullptr;
    Z3_context context = nullptr;
    Z3_solver solver = nullptr;
    Z3_optimize optimizer = nullptr;
    Z3_model model = nullptr;
    // The objectives in the order they rank: the term, whether it is
    // minimised, and whether the last satisfiable check found its optimum
    // infinite.
    struct Objective {
        KitTerm term;
        bool minimise;
        bool unbounded = false;
    };
    std::vector<Objective> objectives;
    // Penalty terms ite(formula, 0, weight) by group id, in name order.
    std::map<std::string, std::vector<KitTerm>> soft_groups;
    Kit() = default;
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;
    ~Kit() {
        soft_groups.clear();
        release_model();
        if (solver != nullptr) Z3_solver_dec_ref(context, solver);
        if (optimizer != nullptr) Z3_optimize_dec_ref(context, optimizer);
        if (context != nullptr) Z3_del_context(context);
        if (config != nullptr) Z3_del_config(config);
    }

    void release_model() {
        if (model != nullptr) Z3_model_dec_ref(context, model);
        model = nullptr;
    }

    void assert_term(const KitTerm& term) {
        if (optimizer != nullptr) {
            Z3_optimize_assert(context, optimizer, term.get());
        } else {
            Z3_solver_assert(context, solver, term.get());
        }
        check_kit_error(context);
    }

    Z3_model current_model() {
        if (model == nullptr) {
            Z3_model m = optimizer != nullptr ? Z3_optimize_get_model(context, optimizer)
                                              : Z3_solver_get_model(context, solver);
            check_kit_error(context);
            if (m == nullptr) throw SmtSolverError("The solver has no model");
            Z3_model_inc_ref(context, m);
            model = m;
        }
        return model;
    }

    // The equalities: the cost variable of every group is the sum of its
    // penalties.
    std::vector<KitTerm> group_costs() {
        Z3_sort real = Z3_mk_real_sort(context);
        std::vector<KitTerm> equalities;
        for (auto& [id, penalties] : soft_groups) {
            KitTerm cost = kit_term(context, Z3_mk_const(context, Z3_mk_string_symbol(context, id.c_str()), real));
            std::vector<Z3_ast> terms;
            for (const KitTerm& p : penalties) terms.push_back(p.get());
            KitTerm sum = kit_term(context, Z3_mk_add(context, static_cast<unsigned>(terms.size()), terms.data()));
            equalities.push_back(kit_term(context, Z3_mk_eq(context, cost.get(), sum.get())));
        }
        return equalities;
    }

    // Whether the objective just optimised (the only one in the optimiser,
    // at index 0) has an infinite optimum: Z3 gives the optimum as
    // a * infinity + b + c * epsilon.
    bool infinite_optimum(bool minimise) {
        Z3_ast_vector bound = minimise ? Z3_optimize_get_lower_as_vector(context, optimizer, 0)
                                       : Z3_optimize_get_upper_as_vector(context, optimizer, 0);
        check_kit_error(context);
        Z3_ast_vector_inc_ref(context, bound);
        int infinite = 0;
        const bool read = Z3_ast_vector_size(context, bound) == 3 &&
                          Z3_get_numeral_int(context, Z3_ast_vector_get(context, bound, 0), &infinite);
        Z3_ast_vector_dec_ref(context, bound);
        check_kit_error(context);
        return read && infinite != 0;
    }

    // Optimises the objectives one after the other, each among the models
    // that keep the optimum of those before it, and takes the last model.
    // Z3's own lexicographic mode was seen to return a model far from the
    // second optimum once the first was met. An objective without a best
    // value ends the ranking: those after it are not optimised.
    Z3_lbool optimize_in_order(unsigned n, Z3_ast* assumptions) {
        auto optimize_check = [&] { return Z3_optimize_check(context, optimizer, n, assumptions); };
        if (objectives.empty()) {
            const Z3_lbool answer = interruptible(context, optimize_check);
            check_kit_error(context);
            if (answer == Z3_L_TRUE) current_model();
            return answer;
        }
        for (Objective& o : objectives) o.unbounded = false;
        for (Objective& o : objectives) {
            Z3_optimize_push(context, optimizer);
            check_kit_error(context);
            Z3_lbool answer;
            KitTerm optimum;
            try {
                if (o.minimise)
                    Z3_optimize_minimize(context, optimizer, o.term.get());
                else
                    Z3_optimize_maximize(context, optimizer, o.term.get());
                check_kit_error(context);
                answer = interruptible(context, optimize_check);
                check_kit_error(context);
                if (answer == Z3_L_TRUE) {
                    release_model();
                    Z3_ast value = nullptr;
                    Z3_model_eval(context, current_model(), o.term.get(), true, &value);
                    check_kit_error(context);
                    optimum = KitTerm(context, value);
                    o.unbounded = infinite_optimum(o.minimise);
                }
            } catch (...) {
                Z3_optimize_pop(context, optimizer);
                throw;
            }
            Z3_optimize_pop(context, optimizer);
            check_kit_error(context);
            if (answer != Z3_L_TRUE || o.unbounded) return answer;
            Z3_ast kept = o.minimise ? Z3_mk_le(context, o.term.get(), optimum.get())
                                     : Z3_mk_ge(context, o.term.get(), optimum.get());
            assert_term(kit_term(context, kept));
        }
        return Z3_L_TRUE;
    }

    // Checks under the assumptions. The cost equalities of the soft groups
    // and the optima of the objectives hold for this check only (a group
    // may still grow): they are asserted in a backtrack point, and the model
    // is taken before it is dropped.
    SolverResult check(const std::vector<KitTerm>& assumptions) {
        std::vector<Z3_ast> terms;
        for (const KitTerm& a : assumptions) terms.push_back(a.get());
        release_model();
        auto n = static_cast<unsigned>(terms.size());
        Z3_lbool answer;
        if (optimizer != nullptr) {
            Z3_optimize_push(context, optimizer);
            check_kit_error(context);
            try {
                for (const KitTerm& e : group_costs()) assert_term(e);
                answer = optimize_in_order(n, terms.data());
            } catch (...) {
                Z3_optimize_pop(context, optimizer);
                throw;
            }
            Z3_optimize_pop(context, optimizer);
        } else if (n == 0) {
            answer = interruptible(context, [&] { return Z3_solver_check(context, solver); });
        } else {
            answer = interruptible(context,
                                   [&] { return Z3_solver_check_assumptions(context, solver, n, terms.data()); });
        }
        check_kit_error(context);
        // Z3 answers true 1, undefined 0, false -1.
        switch (answer) {
            case Z3_L_TRUE: return SAT;
            case Z3_L_FALSE: return UNSAT;
            default: return UNKNOWN;
        }
    }
};

// Interfering happenings keep "plan-epsilon" apart through their own
// constraints; the gap only keeps the optimiser's models exact and must not
// hold apart what the plan may put closer (a step's end just after a timed
// fact it does not touch).
rational strict_gap(Environment& env) {
    return std::min(plan_epsilon(env.configuration), validation_resolution());
}

KuvoSolver::KuvoSolver(Environment& env, SmtFactory& factory, bool optimising, bool exact)
    : SmtOptimizer(env), factory_(factory), kit_(std::make_unique<Kit>()) {
    Kit& kit = *kit_;
    kit.config = Z3_mk_config();
    Z3_set_param_value(kit.config, "model", "true");
    kit.context = Z3_mk_context_rc(kit.config);
    // No handler: Z3's default one ends the process. Failures are read from
    // the error code after each call instead.
    Z3_set_error_handler(kit.context, nullptr);
    rational gap;
    if (optimising) {
        gap = strict_gap(env);
        kit.optimizer = Z3_mk_optimize(kit.context);
        check_kit_error(kit.context);
        Z3_optimize_inc_ref(kit.context, kit.optimizer);
        Z3_params params = Z3_mk_params(kit.context);
        Z3_params_inc_ref(kit.context, params);
        Z3_params_set_symbol(kit.context, params, Z3_mk_string_symbol(kit.context, "priority"),
                             Z3_mk_string_symbol(kit.context, "lex"));
        leave_signals_to_the_host(kit.context, params);
        Z3_optimize_set_params(kit.context, kit.optimizer, params);
        Z3_params_dec_ref(kit.context, params);
    } else {
        kit.solver = Z3_mk_solver(kit.context);
        check_kit_error(kit.context);
        Z3_solver_inc_ref(kit.context, kit.solver);
        Z3_params params = Z3_mk_params(kit.context);
        Z3_params_inc_ref(kit.context, params);
        leave_signals_to_the_host(kit.context, params);
        Z3_solver_set_params(kit.context, kit.solver, params);
        Z3_params_dec_ref(kit.context, params);
    }
    check_kit_error(kit.context);
    converter_ = new KuvoConverter(env, factory, kit.context, optimising && !exact ? &gap : nullptr);
}

KuvoSolver::~KuvoSolver() {
    delete converter_;
    kit_.reset();
}

std::string KuvoSolver::version() { return std::string(Z3_get_full_version()); }

void KuvoSolver::assert_side_conditions() {
    for (const KitTerm& condition : converter_->take_side_conditions()) kit_->assert_term(condition);
}

void KuvoSolver::add_assertion(Node* formula) {
    RUVEL_LOG(TRACE) << "Kuvo Asserting: " << print_formula(formula);
    KitTerm term = (*converter_)(formula);
    kit_->assert_term(term);
    assert_side_conditions();
}

void KuvoSolver::push() {
    if (kit_->optimizer != nullptr) {
        Z3_optimize_push(kit_->context, kit_->optimizer);
    } else {
        Z3_solver_push(kit_->context, kit_->solver);
    }
    check_kit_error(kit_->context);
}

void KuvoSolver::pop() {
    if (kit_->optimizer != nullptr) {
        Z3_optimize_pop(kit_->context, kit_->optimizer);
    } else {
        Z3_solver_pop(kit_->context, kit_->solver, 1);
    }
    check_kit_error(kit_->context);
}

SolverResult KuvoSolver::solve() { return kit_->check({}); }

SolverResult KuvoSolver::solve(const std::vector<Node*>& assumptions) {
    std::vector<KitTerm> terms;
    for (Node* a : assumptions) {
        Node* literal = factory_.is_variable(a) ? a : implicant_variable(a);
        terms.push_back((*converter_)(literal));
    }
    assert_side_conditions();
    return kit_->check(terms);
}

Node* KuvoSolver::implicant_variable(Node* formula) {
    auto it = implicant_variables_.find(formula);
    if (it != implicant_variables_.end()) return it->second;
    Node* variable = factory_.make_fresh_variable(factory_.boolean_type(), nullptr);
    implicant_variables_.emplace(formula, variable);
    add_assertion(factory_.make_imply(variable, formula));
    return variable;
}

Node* KuvoSolver::get_value(Node* formula) {
    KitTerm term = (*converter_)(formula);
    assert_side_conditions();
    Z3_context c = kit_->context;
    Z3_model model = kit_->current_model();
    Z3_ast raw = nullptr;
    bool evaluated = Z3_model_eval(c, model, term.get(), true, &raw);
    check_kit_error(c);
    if (!evaluated || raw == nullptr) throw SmtSolverError("The model gives no value to the formula");
    KitTerm value(c, raw);
    Z3_sort_kind sort = Z3_get_sort_kind(c, Z3_get_sort(c, value.get()));
    if (sort == Z3_BOOL_SORT) {
        switch (Z3_get_bool_value(c, value.get())) {
            case Z3_L_TRUE: return factory_.make_boolean_constant(true);
            case Z3_L_FALSE: return factory_.make_boolean_constant(false);
            default: break;
        }
    } else if (Z3_is_numeral_ast(c, value.get())) {
        std::string text(Z3_get_numeral_string(c, value.get()));
        check_kit_error(c);
        return factory_.make_rational_constant(rational(text));
    }
    throw SmtSolverError("Unknown constant type");
}

void KuvoSolver::add_objective(Node* term, bool minimise) {
    if (kit_->optimizer == nullptr) throw SmtSolverError("Objectives need an optimising solver");
    KitTerm kit_term = (*converter_)(term);
    assert_side_conditions();
    objective_terms_.emplace(term, kit_->objectives.size());
    kit_->objectives.push_back({std::move(kit_term), minimise});
}

bool KuvoSolver::unbounded(Node* objective) {
    auto found = objective_terms_.find(objective);
    return found != objective_terms_.end() && kit_->objectives[found->second].unbounded;
}

void KuvoSolver::add_minimization_objective(Node* term) {
    RUVEL_LOG(TRACE) << "Velkuvo asserting minimization objective: " << print_formula(term);
    add_objective(term, true);
}

void KuvoSolver::add_maximization_objective(Node* term) {
    RUVEL_LOG(TRACE) << "Velkuvo asserting maximization objective: " << print_formula(term);
    add_objective(term, false);
}

void KuvoSolver::assert_soft(Node* formula, Node* weight, const std::string& id) {
    RUVEL_LOG(TRACE) << "Velkuvo asserting soft formula: " << print_formula(formula);
    if (kit_->optimizer == nullptr) throw SmtSolverError("Soft formulas need an optimising solver");
    KitTerm w = (*converter_)(weight);
    KitTerm f = (*converter_)(formula);
    assert_side_conditions();
    Z3_context c = kit_->context;
    KitTerm zero = kit_term(c, Z3_mk_numeral(c, "0", Z3_mk_real_sort(c)));
    kit_->soft_groups[id].push_back(kit_term(c, Z3_mk_ite(c, f.get(), zero.get(), w.get())));
}

std::shared_ptr<SmtSolver> SmtFactory::make_smt_solver(bool optimising, bool exact) {
    return std::make_shared<KuvoSolver>(env(), *this, optimising, exact);
}

}  // namespace ruvel::smt
