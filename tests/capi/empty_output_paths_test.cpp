// An empty path names no file: every writer refuses it as a file that cannot
// be written, and writes nothing.
#include <filesystem>
#include <functional>
#include <iterator>
#include <utility>
#include <string>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

namespace fs = std::filesystem;

// Calls the ANML and PDDL writers with an empty path in each position and checks that all of them
// fail with the same message. The directory is inspected once, after all the calls, so a file left
// by any of them is noticed.
const char* const kSwitchOn =
    "fluent boolean on := false;\n"
    "action switch_on() { duration := 2; [end] on := true; };\n"
    "goal [end] on;\n";

const std::string kRefused = "Unable to open file '' for writing!";

class EmptyOutputPaths : public CapiTest {
protected:
    TempDir dir;
};

TEST_F(EmptyOutputPaths, AreRefusedWithNothingWritten) {
    ruvel_problem p = keep(ruvel_parse_anml(env, dir.write("in.anml", kSwitchOn).c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    // Has content beforehand, so an overwrite or a truncation would show.
    const std::string domain = dir.write("domain.pddl", "old domain");
    const std::string fresh = dir.file("fresh.pddl");
    // In the two middle calls the other path is usable, yet it must stay untouched: both paths
    // have to be accepted before either file is opened.
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"anml", [&] { return ruvel_dump_anml(p, ""); }},
        {"pddl domain", [&] { return ruvel_dump_pddl(p, "", fresh.c_str()); }},
        {"pddl problem", [&] { return ruvel_dump_pddl(p, domain.c_str(), ""); }},
        {"pddl both", [&] { return ruvel_dump_pddl(p, "", ""); }},
    };
    for (const auto& [what, call] : calls) {
        ruvel_reset_error_message();
        EXPECT_EQ(call(), -1) << what;
        EXPECT_EQ(last_error(), kRefused) << what;
    }
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(read_file(domain), "old domain");
    // The two entries are in.anml and domain.pddl; a leftover file under any other name would make
    // it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(domain).parent_path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace capi_test
