// Fuzz target: reading ANML, then compiling. The input is problem text; a
// problem that reads goes through each chain of compilers below on its own,
// and every result is printed. Chains that enumerate parameter values are
// skipped for problems where that would visit more than a few thousand
// tuples: such a problem is slow by nature, which is no fault.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "compilers/transformer_factory.h"
#include "core/expression_factory.h"
#include "fuzz_target.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/type_scope.h"
#include "model/user_type.h"
#include "parsers/anmlparser.h"

namespace {

using ruvel::Node;
using ruvel::model::ProblemInstanceImpl;

constexpr std::uint64_t kTupleLimit = 4096;

struct Chain {
    std::vector<std::string> names;
    bool enumerates;  // visits every tuple of some parameter domains
};

const std::vector<Chain>& chains() {
    static const std::vector<Chain> all = {
        {{"flattener"}, false},
        {{"flattener", "action-grounder"}, true},
        {{"flattener", "full-grounder"}, true},
        {{"flattener", "forall-compiler"}, true},
        {{"flattener", "set-compiler"}, true},
        {{"flattener", "free-var-params-compiler"}, true},
        {{"flattener", "action-grounder", "usertype-fluents-compiler"}, true},
        {{"flattener", "temporal-uncertainty-compiler"}, false},
        {{"flattener", "intermediate-effects-compiler"}, false},
        {{"flattener", "contains-compiler"}, false},
        {{"flattener", "empty-conditions-compiler"}, false},
        {{"flattener", "partial-order-compiler"}, false},
    };
    return all;
}

// Multiplies without overflow, saturating at the largest value.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

class TupleCount {
public:
    explicit TupleCount(const ProblemInstanceImpl& problem) : problem_(problem) {}

    // The number of values of a type; a type that has no finite count is
    // refused by the compilers themselves and counts as one.
    std::uint64_t values(const std::shared_ptr<ruvel::model::TypeBase>& type) const {
        try {
            return std::max<std::uint64_t>(1, ruvel::model::domain_size(problem_.instance_map, type));
        } catch (const std::exception&) {
            return 1;
        }
    }

    std::uint64_t parameters(const std::vector<std::shared_ptr<ruvel::model::ParameterImpl>>& list) const {
        std::uint64_t n = 1;
        for (const auto& p : list) n = times(n, values(p->type()));
        return n;
    }

    // The tuples of the variables of every quantifier in the expressions.
    template <typename Expressions>
    std::uint64_t quantified(const Expressions& expressions) const {
        auto& ef = problem_.env().expression_factory;
        std::uint64_t n = 1;
        std::vector<Node*> todo(expressions.begin(), expressions.end());
        while (!todo.empty()) {
            Node* e = todo.back();
            todo.pop_back();
            if (ef.is_forall(e)) n = times(n, parameters(ef.get_parameters_from_forall(e)));
            todo.insert(todo.end(), e->begin(), e->end());
        }
        return n;
    }

    // The largest count of one action, fluent, constant or statement; the
    // members of a user type are counted once per instance of the type.
    std::uint64_t largest() const {
        std::uint64_t most = quantified(problem_.expressions);
        auto scope = [&](const ruvel::model::TypeScope& s, std::uint64_t owners) {
            for (const auto& [_, a] : s.actions)
                most = std::max(most, times(owners, times(parameters(a->parameters()), quantified(a->expressions))));
            for (const auto& [_, f] : s.fluents) most = std::max(most, times(owners, parameters(f->parameters())));
            for (const auto& [_, c] : s.constants) most = std::max(most, times(owners, parameters(c->parameters())));
        };
        scope(problem_, 1);
        ruvel::model::walk_nested_user_types(problem_, [&](const std::shared_ptr<ruvel::model::UserTypeImpl>& type,
                                                           std::size_t) { scope(*type, values(type)); });
        return most;
    }

private:
    const ProblemInstanceImpl& problem_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ruvel::Environment env;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.unsetf(std::ios::skipws);
    std::shared_ptr<ProblemInstanceImpl> problem;
    try {
        problem = ruvel::AnmlParser(env).parse(in);
    } catch (const std::exception&) {
        return 0;  // a refused text is an answer, not a fault
    }
    const bool small = TupleCount(*problem).largest() <= kTupleLimit;
    for (const Chain& chain : chains()) {
        if (chain.enumerates && !small) continue;
        if (!std::all_of(chain.names.begin(), chain.names.end(), ruvel::model::is_transformer_available)) continue;
        try {
            auto result = ruvel::model::apply_transformers(env, chain.names, problem);
            std::ostringstream out;
            out << result;
        } catch (const std::exception&) {
            // A problem a compiler refuses is an answer, not a fault.
        }
    }
    return 0;
}
