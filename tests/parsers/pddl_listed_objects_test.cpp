// A name that a PDDL text lists more than once, among the objects of the
// problem or the constants of the domain, is one object of every type it is
// listed with: of the most specific when one derives from the others, else
// of a type made to derive from each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/instance.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;

// Kilns of two kinds, a kiln of either kind, and pieces; `constants` and
// `objects` are the lists of the domain and the problem.
std::string kiln_text(const std::string& constants, const std::string& objects) {
    return "(define (domain shop) (:requirements :strips :typing :durative-actions)\n"
           " (:types kiln8 kiln20 - kiln piece)\n"
           " (:constants " + constants + ")\n"
           " (:predicates (ready ?k - kiln) (fired8 ?k - kiln8) (fired20 ?k - kiln20))\n"
           " (:durative-action fire8 :parameters (?k - kiln8) :duration (= ?duration 8)\n"
           "  :condition (at start (ready ?k)) :effect (at end (fired8 ?k)))\n"
           " (:durative-action fire20 :parameters (?k - kiln20) :duration (= ?duration 20)\n"
           "  :condition (at start (ready ?k)) :effect (at end (fired20 ?k))))\n"
           "(define (problem p) (:domain shop)\n"
           " (:objects " + objects + ")\n"
           " (:init (ready kiln0)) (:goal (ready kiln0)))\n";
}

// The names of the base types of `type`, sorted.
std::vector<std::string> base_names(const model::UserTypeImpl& type) {
    std::vector<std::string> names;
    for (const auto& base : type.base_types()) names.push_back(base->reference_name());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PddlListedObjects, ANameListedAgainIsOneObjectOfTheTypesListed) {
    struct Case {
        const char* what;
        std::string constants;
        std::string objects;
        // The type of kiln0, and for a type made for it, its bases.
        const char* type;
        std::vector<std::string> bases;
    };
    const Case cases[] = {
        {"with one type twice", "", "kiln0 - kiln8 kiln0 - kiln8", "kiln8", {"kiln"}},
        {"in another case", "", "kiln0 - kiln8 KILN0 - Kiln8", "kiln8", {"kiln"}},
        {"twice in one group", "", "kiln0 kiln0 - kiln8", "kiln8", {"kiln"}},
        {"with two types", "", "kiln0 - kiln8 kiln0 - kiln20", "kiln8_kiln20", {"kiln20", "kiln8"}},
        {"with two types the other way round", "", "kiln0 - kiln20 kiln0 - kiln8", "kiln20_kiln8",
         {"kiln20", "kiln8"}},
        {"with a type and the type it derives from", "", "kiln0 - kiln kiln0 - kiln8", "kiln8", {"kiln"}},
        {"with a type and a type derived from it", "", "kiln0 - kiln8 kiln0 - kiln", "kiln8", {"kiln"}},
        {"with a type and without one", "", "kiln0 - kiln8 kiln0", "kiln8", {"kiln"}},
        {"with three types, one derived from another", "", "kiln0 - kiln kiln0 - piece kiln0 - kiln20",
         "piece_kiln20", {"kiln20", "piece"}},
        {"as a constant and an object of one type", "kiln0 - kiln8", "kiln0 - kiln8", "kiln8", {"kiln"}},
        {"as a constant twice", "kiln0 - kiln8 kiln0 - kiln20", "", "kiln8_kiln20", {"kiln20", "kiln8"}},
        {"as a constant and an object of other types", "kiln0 - kiln20", "kiln0 - kiln8", "kiln20_kiln8",
         {"kiln20", "kiln8"}},
        {"where the problem has the type's name", "", "kiln0 - kiln8 kiln0 - kiln20 Kiln8_Kiln20 - piece",
         "kiln8_kiln20_2", {"kiln20", "kiln8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        std::shared_ptr<model::ProblemInstanceImpl> problem;
        ASSERT_EQ(error_text([&] { problem = testing::parse_pddl(env, kiln_text(c.constants, c.objects)); }),
                  "no error");
        auto type = problem->instance_map.at("kiln0")->type();
        EXPECT_EQ(type->name(), c.type);
        EXPECT_EQ(base_names(*type), c.bases);
        EXPECT_EQ(problem->user_types.at(c.type), type);
        // A value of every type listed, and so of both actions.
        for (const char* listed : {"kiln8", "kiln20"}) {
            const bool expected = std::string(c.objects + c.constants).find(listed) != std::string::npos;
            EXPECT_EQ(problem->instances(problem->user_types.at(listed)).count("kiln0"), expected ? 1u : 0u)
                << listed;
        }
    }
}

// Objects of the same types share the type made for them, whichever file
// comes first, and a type the problem does not declare is refused.
TEST(PddlListedObjects, ObjectsOfTheSameTypesShareTheirType) {
    const std::string text = kiln_text("", "kiln0 - kiln8 kiln1 - kiln20 kiln0 - kiln20 kiln1 - kiln8 p - piece");
    const std::size_t problem_start = text.find("(define (problem");
    for (const std::string& order : {text, text.substr(problem_start) + text.substr(0, problem_start)}) {
        Environment env;
        auto problem = testing::parse_pddl(env, order);
        auto type = problem->instance_map.at("kiln0")->type();
        EXPECT_EQ(type->name(), "kiln8_kiln20");
        EXPECT_EQ(problem->instance_map.at("kiln1")->type(), type);
        EXPECT_EQ(problem->user_types.size(), 5u);
    }
    Environment env;
    EXPECT_EQ(error_text([&] { testing::parse_pddl(env, kiln_text("", "kiln0 - kiln8 kiln0 - kiln21")); }),
              "UnresolvedSymbolError: kiln21: type unknown, for the object kiln0 at line 10");
}

// One environment reads the text again: the type made for the object is
// made anew, with the bases of the text read.
TEST(PddlListedObjects, AnotherReadMakesTheTypeAnew) {
    Environment env;
    auto first = testing::parse_pddl(env, kiln_text("", "kiln0 - kiln8 kiln0 - kiln20"));
    auto second = testing::parse_pddl(env, kiln_text("", "kiln0 - kiln8 kiln0 - piece"));
    EXPECT_EQ(base_names(*first->user_types.at("kiln8_kiln20")), (std::vector<std::string>{"kiln20", "kiln8"}));
    EXPECT_EQ(base_names(*second->user_types.at("kiln8_piece")), (std::vector<std::string>{"kiln8", "piece"}));
    EXPECT_EQ(second->user_types.count("kiln8_kiln20"), 0u);
}

}  // namespace
}  // namespace ruvel
