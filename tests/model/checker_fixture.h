// Helpers for the type checker and numeric bounds tests: variables of a given
// type (zero-ary fluents), the environment's checker and its warnings.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/type_checker.h"
#include "model_fixture.h"

namespace ruvel::testing {

class CheckerFixture : public ModelFixture {
protected:
    using TypePtr = std::shared_ptr<model::TypeBase>;

    // A reference to a zero-ary fluent of the given type; the fixture keeps
    // the fluent and its type alive (nodes and fluents refer to them weakly).
    Node* var(const std::string& name, TypePtr type) {
        auto fluent = mf.make_fluent(name, type, {}, {});
        keep_alive.push_back(type);
        keep_alive.push_back(fluent);
        return ef.make_fluent_reference(fluent, {});
    }
    Node* ivar(const std::string& name, long lower, long upper) {
        return var(name, mf.make_integer_type(integer(lower), integer(upper)));
    }
    Node* qvar(const std::string& name, long lower, long upper) {
        return var(name, mf.make_rational_type(rational(lower), rational(upper)));
    }
    Node* i(long v) { return ef.make_integer_constant(integer(v)); }
    Node* q(long num, long den) { return ef.make_rational_constant(rational(integer(num), integer(den))); }
    Node* t() { return ef.make_boolean_constant(true); }
    Node* o1() { return ef.make_instance_reference(r1); }

    TypePtr type_of(Node* n) { return checker(n); }
    std::string type_name(Node* n) { return checker(n)->reference_name(); }
    std::string print(Node* n) { return text(print_expression(n)); }

    model::ExpressionTypeChecker& checker = env.type_checker;
    std::vector<std::shared_ptr<void>> keep_alive;
};

}  // namespace ruvel::testing
