// What the C writers do to the files they name: a problem is never written
// over a file it was read from (or the problems it was compiled from were),
// files are replaced through their links, and the PDDL pair all or
// nothing.
#include <filesystem>
#include <string>
#include <vector>

#include "capi_fixture.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

namespace fs = std::filesystem;


class OutputFilesTest : public CapiTest {
protected:
    OutputFilesTest() {
        anml = dir.write("in.anml", kLights);
        fs::create_symlink(anml, dir.file("link.anml"));
        fs::create_hard_link(anml, dir.file("hard.anml"));
    }
    ruvel_problem read(const std::string& path) { return keep(ruvel_parse_anml(env, path.c_str())); }

    // The refusal of the output over the input, and the input as it was.
    void expect_refused(int result, const std::string& output, const std::string& input, const std::string& what) {
        EXPECT_EQ(result, -1) << what;
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: The output file '" + output + "' would replace the input file '" + input + "'")
            << what;
    }

    TempDir dir;
    std::string anml;
};

TEST_F(OutputFilesTest, AProblemIsNeverWrittenOverTheFilesItWasReadFrom) {
    ruvel_problem p = read(anml);
    ASSERT_FALSE(ruvel_problem_is_error(p)) << last_error();
    fs::create_directory(dir.file("sub"));
    const std::string spellings[] = {anml, dir.file("link.anml"), dir.file("hard.anml"), dir.file("./in.anml"),
                                     dir.file("sub/../in.anml")};
    for (const std::string& output : spellings) {
        expect_refused(ruvel_dump_anml(p, output.c_str()), output, anml, "anml " + output);
        expect_refused(ruvel_dump_pddl(p, dir.file("d.pddl").c_str(), output.c_str()), output, anml, "pddl " + output);
    }
    EXPECT_EQ(read_file(anml), kLights);
    EXPECT_FALSE(fs::exists(dir.file("d.pddl")));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.anml")));

    // Problems compiled from it remember its file, and the bounded problem
    // that of its bounding problem too.
    const std::string bounding_file = dir.write("bounding.anml", kLights);
    ruvel_problem bounding = read(bounding_file);
    const ruvel_problem compiled[] = {keep(ruvel_problem_ground(p, 1, 1)), keep(ruvel_problem_flatten(p)),
                                      keep(ruvel_problem_temporal_uncertainty_compiler(p)),
                                      keep(ruvel_problem_intermediate_effects_compiler(p)),
                                      keep(ruvel_problem_usertype_fluents_compiler(keep(ruvel_problem_ground(p, 0, 1))))};
    for (ruvel_problem c : compiled) {
        ASSERT_FALSE(ruvel_problem_is_error(c)) << last_error();
        expect_refused(ruvel_dump_anml(c, anml.c_str()), anml, anml, "compiled");
    }
    ruvel_problem bounded = keep(ruvel_problem_bound(p, bounding));
    ASSERT_FALSE(ruvel_problem_is_error(bounded)) << last_error();
    expect_refused(ruvel_dump_anml(bounded, bounding_file.c_str()), bounding_file, bounding_file, "bounded");
    EXPECT_EQ(read_file(anml), kLights);
    EXPECT_EQ(read_file(bounding_file), kLights);

    // Any other file is written, a copy of the input too.
    const std::string copy = dir.write("copy.anml", kLights);
    EXPECT_EQ(ruvel_dump_anml(p, copy.c_str()), 0) << last_error();
    expect_refused(ruvel_dump_anml(bounded, anml.c_str()), anml, anml, "bounded over its problem's file");
}

TEST_F(OutputFilesTest, PddlInputIsNeverWrittenOver) {
    ruvel_problem p = read(anml);
    const std::string domain = dir.file("d.pddl");
    const std::string problem = dir.file("p.pddl");
    ASSERT_EQ(ruvel_dump_pddl(p, domain.c_str(), problem.c_str()), 0) << last_error();
    const std::string domain_text = read_file(domain);
    ruvel_problem from_pddl = keep(ruvel_parse_pddl(env, domain.c_str(), problem.c_str()));
    ASSERT_FALSE(ruvel_problem_is_error(from_pddl)) << last_error();
    expect_refused(ruvel_dump_pddl(from_pddl, domain.c_str(), dir.file("other.pddl").c_str()), domain, domain,
                   "domain");
    expect_refused(ruvel_dump_anml(from_pddl, problem.c_str()), problem, problem, "problem");
    EXPECT_EQ(read_file(domain), domain_text);
    EXPECT_FALSE(fs::exists(dir.file("other.pddl")));
    // A problem made call by call was read from no file.
    ruvel_problem made = keep(ruvel_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                                nullptr, 0));
    ASSERT_FALSE(ruvel_problem_is_error(made)) << last_error();
    EXPECT_EQ(ruvel_dump_anml(made, dir.file("made.anml").c_str()), 0) << last_error();
}

// A failure leaves both files as they were and makes none: the check that
// a path can be written creates nothing, and a device that fails is written
// before the files.
TEST_F(OutputFilesTest, ThePddlPairIsWrittenAllOrNothingThroughLinks) {
    ruvel_problem p = read(anml);
    const std::string domain = dir.write("domain.pddl", "old domain");
    fs::create_directory(dir.file("folder"));
    for (const std::string& target : {domain, dir.file("fresh.pddl")}) {
        EXPECT_EQ(ruvel_dump_pddl(p, target.c_str(), "/dev/full"), -1);
        EXPECT_EQ(last_error(), "Unable to write to file '/dev/full': No space left on device");
        EXPECT_EQ(ruvel_dump_pddl(p, target.c_str(), dir.file("folder").c_str()), -1);
        EXPECT_EQ(last_error(), "Unable to open file '" + dir.file("folder") + "' for writing! Is a directory");
    }
    EXPECT_EQ(read_file(domain), "old domain");
    EXPECT_FALSE(fs::exists(dir.file("fresh.pddl")));
    EXPECT_EQ(ruvel_dump_anml(p, dir.file("folder").c_str()), -1);
    EXPECT_EQ(last_error(), "Unable to open file '" + dir.file("folder") + "' for writing! Is a directory");

    // Through a symbolic link, and over a hard-linked name with the file's
    // mode, the other name keeping the old text.
    fs::create_symlink(domain, dir.file("soft.pddl"));
    const std::string problem = dir.write("problem.pddl", "old problem");
    fs::permissions(problem, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_hard_link(problem, dir.file("hard.pddl"));
    ASSERT_EQ(ruvel_dump_pddl(p, dir.file("soft.pddl").c_str(), dir.file("hard.pddl").c_str()), 0) << last_error();
    EXPECT_TRUE(fs::is_symlink(dir.file("soft.pddl")));
    EXPECT_EQ(read_file(domain).rfind("(define (domain pddldomain)", 0), 0u);
    EXPECT_EQ(read_file(dir.file("hard.pddl")).rfind("(define (problem pddlproblem)", 0), 0u);
    EXPECT_EQ(read_file(problem), "old problem");
    EXPECT_EQ(fs::status(dir.file("hard.pddl")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(ruvel_dump_anml(p, dir.file("soft.pddl").c_str()), 0) << last_error();
    EXPECT_TRUE(fs::is_symlink(dir.file("soft.pddl")));
    EXPECT_NE(read_file(domain).find("action switch_on"), std::string::npos);
}

}  // namespace
}  // namespace capi_test
