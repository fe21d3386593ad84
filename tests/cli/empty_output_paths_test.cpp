// An output option given an empty path names no file: the front end refuses
// it as a file that cannot be written, before reading or writing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;

class EmptyOutputPaths : public FilesTest {};

TEST_F(EmptyOutputPaths, AreRefused) {
    const std::string in = file("in.anml",
                                "fluent boolean on := false;\n"
                                "action switch_on() { duration := 2; [end] on := true; };\n"
                                "goal [end] on;\n");
    const std::string d = path("d.pddl"), p = path("p.pddl");
    const std::string commands[] = {
        "transform --output '' " + in,
        "transform -t action-grounder --output '' " + in,
        "convert-to --target smv --output-model '' " + in,
        "convert-to --target pddl --output-domain '' --output-problem " + p + " " + in,
        "convert-to --target pddl --output-domain " + d + " --output-problem '' " + in,
    };
    for (const std::string& command : commands) {
        const Outcome r = run_ruvel(command);
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_EQ(r.err, "ruvel: Unable to open file '' for writing!\n") << command;
        EXPECT_EQ(r.out, "") << command;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
