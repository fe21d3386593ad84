// Writing texts to files without ever leaving a file half written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "export/output_file.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
protected:
    OutputFileTest() {
        std::random_device seed;
        do dir = fs::temp_directory_path() / ("ruvel_output_file_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~OutputFileTest() override { fs::remove_all(dir); }

    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The names in the folder: a text streamed leaves nothing beside its file.
    std::size_t entries() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(OutputFileTest, AStreamedTextReplacesTheFileOnlyWhenWhole) {
    const fs::path file = dir / "model.smv";
    std::ofstream(file) << "old";
    EXPECT_TRUE(stream_text_file(file.string(), [](std::ostream& out) { out << "new text\n"; }));
    EXPECT_EQ(read(file), "new text\n");
    EXPECT_EQ(entries(), 1u);

    // A failure while printing leaves the file as it was, and no part of the
    // new text behind.
    EXPECT_THROW(stream_text_file(file.string(),
                                  [](std::ostream& out) {
                                      out << "half";
                                      throw std::runtime_error("refused");
                                  }),
                 std::runtime_error);
    EXPECT_EQ(read(file), "new text\n");
    EXPECT_EQ(entries(), 1u);

    // A new file is made; a path that is no regular file is written
    // directly; a folder that does not exist is no place for a file.
    EXPECT_TRUE(stream_text_file((dir / "fresh.smv").string(), [](std::ostream& out) { out << "x"; }));
    EXPECT_EQ(read(dir / "fresh.smv"), "x");
    EXPECT_TRUE(stream_text_file("/dev/null", [](std::ostream& out) { out << "to no file"; }));
    bool printed = false;
    EXPECT_FALSE(stream_text_file((dir / "no" / "m.smv").string(), [&](std::ostream&) { printed = true; }));
    EXPECT_FALSE(printed);
}

// Two outputs are one file however their paths are spelled; relative paths
// are read from the test's folder.
TEST_F(OutputFileTest, SameOutputFileComparesWhatPathsNameNotHowTheyAreSpelled) {
    std::ofstream(dir / "a.pddl") << "a";
    fs::create_hard_link(dir / "a.pddl", dir / "hard.pddl");
    fs::create_symlink("a.pddl", dir / "soft.pddl");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink("sub", dir / "linked");
    fs::create_directory(dir / "sub" / "inner");
    fs::create_directory_symlink("sub/inner", dir / "deep");
    fs::create_symlink("target.pddl", dir / "later.pddl");
    fs::create_symlink("later.pddl", dir / "chain.pddl");
    fs::create_symlink("loop.pddl", dir / "loop.pddl");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    struct Case {
        std::string first, second;
        bool same;
    };
    const Case cases[] = {
        // Neither exists yet: the paths they resolve to.
        {"x.pddl", "./x.pddl", true},
        {"x.pddl", "sub/../x.pddl", true},
        {"x.pddl", (dir / "x.pddl").string(), true},
        {"sub/x.pddl", "linked/x.pddl", true},
        // ".." after a link leaves the link's target, not the link.
        {"deep/../x.pddl", "sub/x.pddl", true},
        {"deep/../x.pddl", "x.pddl", false},
        {"later.pddl", "target.pddl", true},
        {"chain.pddl", "./target.pddl", true},
        {"x.pddl", "y.pddl", false},
        {"sub/x.pddl", "x.pddl", false},
        {"later.pddl", "later2.pddl", false},
        {"loop.pddl", "x.pddl", false},
        // Both exist: the file itself.
        {"a.pddl", "hard.pddl", true},
        {"a.pddl", "soft.pddl", true},
        {"a.pddl", "sub/../a.pddl", true},
        {"a.pddl", "sub", false},
        // One exists, the other will be made.
        {"a.pddl", "x.pddl", false},
        {"later.pddl", "a.pddl", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_output_file(c.first, c.second), c.same) << c.first << " / " << c.second;
        EXPECT_EQ(same_output_file(c.second, c.first), c.same) << c.second << " / " << c.first;
    }
    fs::current_path(before);
    // Asking made nothing.
    EXPECT_FALSE(fs::exists(dir / "x.pddl"));
    EXPECT_FALSE(fs::exists(dir / "target.pddl"));
}

}  // namespace
}  // namespace ruvel
