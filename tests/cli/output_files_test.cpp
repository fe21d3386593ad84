// What the front end's outputs do to the files they name: an output that
// names an input is refused, files are replaced through their links, and
// the PDDL pair is written all or nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using cli_test::FilesTest;
using cli_test::Outcome;
using cli_test::run_ruvel;
using cli_test::slurp;

const std::string kExamples = std::string(RUVEL_SOURCE_DIR) + "/examples/";

class OutputFilesTest : public FilesTest {
protected:
    OutputFilesTest() {
        fs::copy_file(kExamples + "match_and_fuse.anml", dir / "in.anml");
        fs::copy_file(kExamples + "match_and_fuse.anml", dir / "bound.anml");
        original = slurp(dir / "in.anml");
        fs::create_symlink("in.anml", dir / "link.anml");
        fs::create_hard_link(dir / "in.anml", dir / "hard.anml");
        fs::create_directory(dir / "sub");
    }
    // Runs `ruvel ARGS` from the test's folder, so that relative paths name
    // its files.
    Outcome run_here(const std::string& args) {
        const fs::path before = fs::current_path();
        fs::current_path(dir);
        Outcome r = run_ruvel(args);
        fs::current_path(before);
        return r;
    }

    std::string original;
};

// Every spelling of an input given as an output is refused before anything
// is read or written, and the input stays as it was.
TEST_F(OutputFilesTest, AnOutputNamingAnInputIsRefused) {
    ASSERT_EQ(run_here("convert-to --target pddl --output-domain d.pddl --output-problem p.pddl in.anml").status, 0);
    const std::string domain = slurp(dir / "d.pddl");
    struct Case {
        std::string args;
        std::string output, input;
    };
    const Case cases[] = {
        {"convert-to --target pddl --output-domain in.anml --output-problem new.pddl in.anml", "in.anml", "in.anml"},
        {"convert-to --target pddl --output-domain new.pddl --output-problem hard.anml in.anml", "hard.anml",
         "in.anml"},
        {"convert-to --target smv --output-model ./in.anml in.anml", "./in.anml", "in.anml"},
        {"convert-to --target smv --output-model link.anml in.anml", "link.anml", "in.anml"},
        {"convert-to --target smv --output-model sub/../in.anml link.anml", "sub/../in.anml", "link.anml"},
        {"convert-to --target smv --output-model " + path("in.anml") + " in.anml", path("in.anml"), "in.anml"},
        {"transform -t action-grounder --output in.anml in.anml", "in.anml", "in.anml"},
        {"transform --output in.anml in.anml", "in.anml", "in.anml"},
        {"transform -t bounder -b bound.anml --output bound.anml in.anml", "bound.anml", "bound.anml"},
        {"convert-to --target smv --pddl --output-model d.pddl d.pddl p.pddl", "d.pddl", "d.pddl"},
        {"transform --pddl --output ./p.pddl d.pddl p.pddl", "./p.pddl", "p.pddl"},
    };
    for (const Case& c : cases) {
        Outcome r = run_here(c.args);
        const std::string action = c.args.substr(0, c.args.find(' '));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, "ruvel: " + action + ": The output file '" + c.output + "' would replace the input file '" +
                             c.input + "'\n")
            << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(slurp(dir / "in.anml"), original);
    EXPECT_EQ(slurp(dir / "bound.anml"), original);
    EXPECT_EQ(slurp(dir / "d.pddl"), domain);
    EXPECT_TRUE(fs::is_symlink(dir / "link.anml"));
    EXPECT_FALSE(fs::exists(dir / "new.pddl"));

    // A copy is another file.
    Outcome copy = run_here("transform --output bound.anml in.anml");
    EXPECT_EQ(copy.status, 0) << copy.err;
}

// The SMV model replaces the file the path names: through a symbolic link,
// and a hard-linked file keeping its mode (the other name keeps the old
// text); it goes into standard output redirected to a file through a link to
// it (as /dev/stdout is), and into a pipe.
TEST_F(OutputFilesTest, TheModelReplacesTheFileThroughLinks) {
    Outcome printed = run_here("convert-to --target smv in.anml");
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::string model = printed.out;

    std::ofstream(dir / "real.smv") << "old";
    fs::create_symlink("real.smv", dir / "link.smv");
    Outcome linked = run_here("convert-to --target smv --output-model link.smv in.anml");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.smv"));
    EXPECT_EQ(slurp(dir / "real.smv"), model);

    std::ofstream(dir / "one.smv") << "old";
    fs::permissions(dir / "one.smv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(dir / "one.smv", dir / "two.smv");
    Outcome hard = run_here("convert-to --target smv --output-model two.smv in.anml");
    EXPECT_EQ(hard.status, 0) << hard.err;
    EXPECT_EQ(slurp(dir / "two.smv"), model);
    EXPECT_EQ(slurp(dir / "one.smv"), "old");
    EXPECT_EQ(fs::status(dir / "two.smv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The link is the test's own, never the system's /dev/stdout.
    fs::create_symlink("/proc/self/fd/1", dir / "stdout");
    Outcome through = run_ruvel("convert-to --target smv --output-model " + path("stdout") + " " + path("in.anml"),
                                path("captured.txt"));
    EXPECT_EQ(through.status, 0) << through.err;
    EXPECT_EQ(slurp(dir / "captured.txt"), model);
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));

    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    const std::string command = "cd " + dir.string() + " && (timeout 60 cat pipe > piped.txt &) && " +
                                RUVEL_BINARY_DIR + "/ruvel convert-to --target smv --output-model pipe in.anml";
    EXPECT_EQ(std::system(command.c_str()), 0);
    for (int tries = 0; tries < 50 && slurp(dir / "piped.txt") != model; ++tries) ::usleep(100000);
    EXPECT_EQ(slurp(dir / "piped.txt"), model);
    EXPECT_EQ(fs::status(dir / "pipe").type(), fs::file_type::fifo);

    // No file is left beside the outputs.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".ruvel"), std::string::npos) << entry.path();
}

// The domain and problem files are both written or neither: a path that
// cannot be written is found without creating anything, a device that fails
// is written before the files, and both are replaced through their links.
TEST_F(OutputFilesTest, ThePddlPairIsWrittenAllOrNothing) {
    std::ofstream(dir / "domain.pddl") << "old domain";
    struct Case {
        std::string problem;
        std::string err;
    };
    const Case cases[] = {
        {"/dev/full", "ruvel: Unable to write to file '/dev/full': No space left on device\n"},
        {"sub", "ruvel: Unable to open file 'sub' for writing! Is a directory\n"},
        {"no/folder/p.pddl",
         "ruvel: Unable to open file 'no/folder/p.pddl' for writing! No such file or directory: there is no folder "
         "'no'\n"},
    };
    for (const Case& c : cases) {
        for (const char* domain : {"domain.pddl", "fresh.pddl"}) {
            Outcome r = run_here(std::string("convert-to --target pddl --output-domain ") + domain +
                                 " --output-problem " + c.problem + " in.anml");
            EXPECT_EQ(r.status, 2) << c.problem;
            EXPECT_EQ(r.err, c.err) << c.problem;
        }
        EXPECT_EQ(slurp(dir / "domain.pddl"), "old domain") << c.problem;
        EXPECT_FALSE(fs::exists(dir / "fresh.pddl")) << c.problem;
    }

    fs::create_symlink("domain.pddl", dir / "soft.pddl");
    std::ofstream(dir / "problem.pddl") << "old problem";
    fs::permissions(dir / "problem.pddl", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(dir / "problem.pddl", dir / "hard.pddl");
    Outcome written = run_here("convert-to --target pddl --output-domain soft.pddl --output-problem hard.pddl in.anml");
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fs::is_symlink(dir / "soft.pddl"));
    EXPECT_EQ(slurp(dir / "domain.pddl").rfind("(define (domain pddldomain)", 0), 0u);
    EXPECT_EQ(slurp(dir / "hard.pddl").rfind("(define (problem pddlproblem)", 0), 0u);
    EXPECT_EQ(slurp(dir / "problem.pddl"), "old problem");
    EXPECT_EQ(fs::status(dir / "hard.pddl").permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // The transformed problem too goes through the link.
    Outcome transformed = run_here("transform --output soft.pddl in.anml");
    EXPECT_EQ(transformed.status, 0) << transformed.err;
    EXPECT_TRUE(fs::is_symlink(dir / "soft.pddl"));
    EXPECT_NE(slurp(dir / "domain.pddl").find("action light_match"), std::string::npos);
}

}  // namespace
