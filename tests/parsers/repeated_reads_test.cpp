// Reading into one environment again and again: every read of a text gives
// its problem, and the problems read before stay as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/fluent.h"
#include "model/problem_instance.h"
#include "model/user_type.h"
#include "parsers/anml_test_support.h"
#include "parsers/pddl_test_support.h"

namespace ruvel {
namespace {

using testing::error_text;
using testing::parse_anml;
using testing::parse_pddl;

// The printed problem's lines, sorted: statements are printed in the order
// of their nodes' serial numbers, which a second read finds made already.
std::multiset<std::string> printed_lines(const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    std::ostringstream out;
    out << problem;
    std::istringstream text(out.str());
    std::multiset<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.insert(line);
    return lines;
}

std::string example(const std::string& name) {
    std::ifstream in(std::string(RUVEL_SOURCE_DIR) + "/examples/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* const kSmallest =
    "type R with { fluent boolean b; };\n"
    "instance R r1;\n"
    "[start] r1.b := false;\n"
    "goal [end] r1.b;\n";

// Types with members, nested types, actions with parameters and costs.
const char* const kNested =
    "type Room with { fluent boolean lit; type Lamp with { fluent boolean on; }; };\n"
    "type Robot with {\n"
    "    fluent integer[0, 10] pos;\n"
    "    action move(integer[0, 10] to) :: (\"cost\", 2) { duration := 1; [end] pos := to; };\n"
    "};\n"
    "instance Robot r1;\n"
    "[start] r1.pos := 0;\n"
    "goal [end] r1.pos == 3;\n"
    "::(\"metric\", \"minimize-action-cost\", 1);\n";

TEST(RepeatedReads, ReadingATextAgainGivesTheSameProblemText) {
    const std::string texts[] = {kSmallest, kNested, example("robots.anml"), example("rover.anml")};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        Environment env;
        auto first = parse_anml(env, text);
        const auto first_text = printed_lines(first);
        // Read again while the first problem lives, and after it is gone.
        auto second = parse_anml(env, text);
        EXPECT_EQ(printed_lines(second), first_text);
        EXPECT_EQ(printed_lines(first), first_text);
        first.reset();
        second.reset();
        auto third = parse_anml(env, text);
        EXPECT_EQ(printed_lines(third), first_text);
    }
}

TEST(RepeatedReads, ReadingPddlAgainGivesTheSameProblemText) {
    const std::string text =
        "(define (domain d) (:requirements :typing :durative-actions)\n"
        " (:types rover camera - object wide - camera)\n"
        " (:predicates (on ?r - rover) (has ?r - rover ?c - (either camera wide)))\n"
        " (:durative-action go :parameters (?r - rover) :duration (= ?duration 1)\n"
        "  :condition (at start (on ?r)) :effect (at end (not (on ?r)))))\n"
        "(define (problem p) (:domain d) (:objects r1 - rover c1 - camera w1 - wide)\n"
        " (:init (on r1) (has r1 c1)) (:goal (not (on r1))))\n";
    Environment env;
    auto first = parse_pddl(env, text);
    const auto first_text = printed_lines(first);
    EXPECT_EQ(printed_lines(parse_pddl(env, text)), first_text);
    EXPECT_EQ(printed_lines(first), first_text);
}

// A later read that declares a type of the same name differently gets a type
// of its own; the earlier problem keeps its members.
TEST(RepeatedReads, ALaterDeclarationLeavesTheEarlierProblemAlone) {
    Environment env;
    auto first = parse_anml(env, kSmallest);
    const auto first_text = printed_lines(first);
    auto second = parse_anml(env,
                             "type R with { fluent integer[0, 3] b; fluent boolean c; };\n"
                             "instance R r1;\n"
                             "[start] r1.c := false;\n"
                             "goal [end] r1.c;\n");
    EXPECT_EQ(printed_lines(first), first_text);
    const auto& first_type = *first->user_types.at("R");
    const auto& second_type = *second->user_types.at("R");
    EXPECT_NE(&first_type, &second_type);
    EXPECT_EQ(first_type.fluents.size(), 1u);
    EXPECT_TRUE(first_type.fluents.at("b")->type()->is_boolean());
    EXPECT_EQ(second_type.fluents.size(), 2u);
    EXPECT_FALSE(second_type.fluents.at("b")->type()->is_boolean());
    // A type declared without members by the later read has none.
    auto third = parse_anml(env, "type R;\ninstance R r1;\n");
    EXPECT_TRUE(third->user_types.at("R")->fluents.empty());
    EXPECT_EQ(printed_lines(first), first_text);
}

// A subtype declared again gives the earlier read's subtype no second
// base, whether its base owns members (and so is declared anew) or not.
TEST(RepeatedReads, ALaterSubtypeLeavesTheEarlierSubtypesBasesAlone) {
    struct Case {
        const char* base;
        const char* first_values;
        const char* second_values;
    };
    const Case cases[] = {
        {"type Vehicle with { constant integer seats; };\n", "u1.seats := 4;\n", "u2.seats := 2;\n"},
        {"type Vehicle;\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        Environment env;
        const std::string text = std::string(c.base) + "type Bus < Vehicle;\ninstance Bus u1;\n" + c.first_values;
        auto first = parse_anml(env, text);
        const auto first_text = printed_lines(first);
        auto second = parse_anml(env, text + "instance Bus u2;\n" + c.second_values);
        for (const auto& problem : {first, second}) {
            const auto& bus = *problem->user_types.at("Bus");
            ASSERT_EQ(bus.base_types().size(), 1u);
            EXPECT_EQ(*bus.base_types().begin(), problem->user_types.at("Vehicle"));
        }
        // A base without members is the same type in both reads, and so is
        // its subtype.
        const bool shared = std::string(c.first_values).empty();
        EXPECT_EQ(first->user_types.at("Bus") == second->user_types.at("Bus"), shared);
        EXPECT_EQ(printed_lines(first), first_text);
    }
}

// One read still refuses what it declares twice.
TEST(RepeatedReads, ARepeatedDeclarationInOneTextIsStillRefused) {
    Environment env;
    parse_anml(env, kSmallest);
    const std::string redefined = "RedefinitionError: Name 'b' already defined in this scope at line 1";
    EXPECT_EQ(error_text([&] { parse_anml(env, "type R with { fluent boolean b; fluent boolean b; };\n"); }),
              redefined);
    EXPECT_EQ(error_text([&] { parse_anml(env, "type S with { fluent boolean b; fluent integer b; };\n"); }),
              redefined);
    EXPECT_EQ(error_text([&] {
                  parse_anml(env, "type R with { fluent boolean b; };\ntype R with { fluent boolean c; };\n");
              }),
              "RedefinitionError: Name 'R' already defined in this scope at line 2");
}

// The reader of PDDL needs a domain and a problem definition; either may come
// first, as the grammar allows.
TEST(PddlDefinitions, AMissingDomainOrProblemDefinitionIsAReaderError) {
    const std::string domain =
        "(define (domain d) (:predicates (p))\n"
        " (:durative-action a :parameters () :duration (= ?duration 1) :condition (and) :effect (at end (p))))\n";
    const std::string problem = "(define (problem q) (:domain d) (:init) (:goal (p)))\n";
    const std::string no_domain = "ParserError: The PDDL input has no domain definition";
    const std::string no_problem = "ParserError: The PDDL input has no problem definition";
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", no_domain},
        {"; a comment only\n", no_domain},
        {problem, no_domain},
        {problem + problem, no_domain},
        {domain, no_problem},
    };
    for (const Case& c : cases) {
        Environment env;
        EXPECT_EQ(error_text([&] { parse_pddl(env, c.text); }), c.error) << c.text;
    }
    Environment env;
    EXPECT_EQ(parse_pddl(env, domain + problem)->actions.size(), 1u);
    EXPECT_EQ(parse_pddl(env, problem + domain)->actions.size(), 1u);
    // The grammar alone reads any number of definitions, none included.
    EXPECT_TRUE(testing::read_pddl(env, "")->actions.empty());
}

}  // namespace
}  // namespace ruvel
