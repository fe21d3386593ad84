// Actions the planners leave out because no run of theirs keeps the rules
// (a statement outside every run, two writes of one fluent at one instant)
// are left out of the written domain too, with the planners' warning, and
// what is written reads back with the same answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "export/export_test_support.h"
#include "export/pddl_writer_support.h"
#include "model/environment.h"
#include "parsers/anml_test_support.h"
#include "planners/tp/ftp/ftp_planner.h"

namespace ruvel {
namespace {

TEST(PddlWriterNeverRuns, ActionsThatNeverRunAreLeftOutWithTheirWarning) {
    const std::string decls =
        "fluent float n := 0.0;\nfluent boolean g := false;\n"
        "action once() { duration := 1; [end] n := 1.0; [end] g := true; };\ngoal [end] g;\n";
    struct Case {
        const char* name;
        const char* action;
        const char* warning;  // null: written
    };
    const Case cases[] = {
        {"two writes of one fluent at its end",
         "action a() { duration := 1; [end] n := 1.0; [end] n := 2.0; [end] g := true; };",
         "Action a never runs: [end] (n := 1.0) and [end] (n := 2.0) happen at the same time"},
        {"a statement before its start", "action a() { duration := 2; [end - 3] g := true; };",
         "Action a never runs: [(end - 3)] (g := true) falls before its start"},
        {"writes at its start and end at no duration of it",
         "action a() { duration := 2; [start] n := 1.0; [end] n := 2.0; [end] g := true; };", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env;
        auto problem = testing::parse_anml(env, decls + c.action + "\n");
        const testing::PddlTexts texts = testing::written_pddl(problem);
        const bool written = texts.domain.find("(:durative-action a\n") != std::string::npos;
        EXPECT_EQ(written, c.warning == nullptr) << texts.domain;
        EXPECT_NE(texts.domain.find("(:durative-action once\n"), std::string::npos) << texts.domain;
        if (c.warning != nullptr) {
            EXPECT_EQ(env.warnings.warnings(), std::vector<std::string>{c.warning});
        } else {
            EXPECT_TRUE(env.warnings.warnings().empty());
        }
        Environment fresh;
        auto again = testing::read_pddl_texts(fresh, texts.domain, texts.problem);
        EXPECT_TRUE(tp::ftp::FtpPlanner(fresh, again, nullptr).solve());
    }
}

}  // namespace
}  // namespace ruvel
