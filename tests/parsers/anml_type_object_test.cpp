// An ANML type declared with the name "object", which names the type of
// every object where no type has it: the declared type is read like any
// other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/environment.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"

namespace ruvel {
namespace {

TEST(AnmlTypeObject, ATypeNamedObjectIsReadLikeAnyOther) {
    Environment env;
    auto p = testing::parse_anml(env,
                                 "type object;\n"
                                 "type Robot < object;\n"
                                 "instance object o1;\n"
                                 "instance Robot r1;\n"
                                 "fluent boolean g(object x) := false;\n"
                                 "action a(object x) { duration := 1; [end] g(x) := true; };\n"
                                 "goal [end] g(o1);\n");
    const auto declared = p->user_types.at("object");
    EXPECT_NE(declared, env.model_factory->make_object_type());
    EXPECT_EQ(p->instance_map.at("o1")->type(), declared);
    EXPECT_EQ(p->fluents.at("g")->parameters().front()->type(), declared);
    EXPECT_TRUE(p->instance_map.at("r1")->type()->is_derived_from(declared, true));
}

TEST(AnmlTypeObject, WithoutADeclarationObjectIsTheObjectType) {
    Environment env;
    auto p = testing::parse_anml(env, "type Robot < object;\ninstance Robot r1;\n");
    EXPECT_TRUE(p->instance_map.at("r1")->type()->is_derived_from(env.model_factory->make_object_type(), true));
}

}  // namespace
}  // namespace ruvel
