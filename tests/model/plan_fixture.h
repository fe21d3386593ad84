// A small environment for plan tests: two actions, a user type with one
// instance, and instance references to pass as action arguments.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/user_type.h"

namespace ruvel::testing {

class PlanFixture : public ::testing::Test {
protected:
    PlanFixture() {
        auto& mf = *env.model_factory;
        move = mf.make_action("move", {}, false, {}, {}, {});
        load = mf.make_action("load", {}, false, {}, {}, {});
        place = mf.make_user_type("place");
        for (const char* name : {"a", "b", "p"}) objects.push_back(mf.make_instance(name, place));
        a = env.expression_factory.make_instance_reference(objects[0]);
        b = env.expression_factory.make_instance_reference(objects[1]);
        p = env.expression_factory.make_instance_reference(objects[2]);
        truck_type = mf.make_user_type("truck_t");
        truck = mf.make_instance("truck", truck_type);
    }

    static rational q(long n, long d = 1) { return rational(integer(n), integer(d)); }

    template <typename P>
    static std::string text(const P& plan) {
        std::ostringstream out;
        plan.print(out);
        return out.str();
    }

    void set_rational_precision(bool on) { env.configuration.set_value("rational-precision", on); }

    Environment env;
    std::shared_ptr<model::ActionImpl> move, load;
    std::shared_ptr<model::UserTypeImpl> place, truck_type;
    std::shared_ptr<model::InstanceImpl> truck;
    // Keeps the argument objects alive: nodes hold them weakly.
    std::vector<std::shared_ptr<model::InstanceImpl>> objects;
    Node *a, *b, *p;
};

}  // namespace ruvel::testing
