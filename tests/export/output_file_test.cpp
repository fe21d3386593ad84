// Writing texts to files without ever leaving a file half written, through
// links, and never over an input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public OutputFolderTest {
protected:
    OutputFileTest() : OutputFolderTest("ruvel_output_file_") {}

    // The names in the folder: a text streamed leaves nothing beside its file.
    std::size_t entries() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

// The mode a file made by an ordinary write gets under the process's umask.
fs::perms new_file_mode(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    std::ofstream{probe};
    const fs::perms mode = fs::status(probe).permissions();
    fs::remove(probe);
    return mode;
}

// Files larger than `bytes` cannot be written while it lives (a full disk
// for the files of a test); writes past the limit fail instead of raising
// SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

TEST_F(OutputFileTest, AStreamedTextReplacesTheFileOnlyWhenWhole) {
    const fs::path file = dir / "model.smv";
    std::ofstream(file) << "old";
    EXPECT_EQ(stream_text_file(file.string(), [](std::ostream& out) { out << "new text\n"; }), "");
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
    EXPECT_EQ(stream_text_file((dir / "fresh.smv").string(), [](std::ostream& out) { out << "x"; }), "");
    EXPECT_EQ(read(dir / "fresh.smv"), "x");
    EXPECT_EQ(stream_text_file("/dev/null", [](std::ostream& out) { out << "to no file"; }), "");
    bool printed = false;
    EXPECT_EQ(stream_text_file((dir / "no" / "m.smv").string(), [&](std::ostream&) { printed = true; }),
              "Unable to open file '" + (dir / "no" / "m.smv").string() +
                  "' for writing! No such file or directory: there is no folder '" + path("no") + "'");
    EXPECT_FALSE(printed);
}

// A streamed text replaces the file the path names: a symbolic link stays a
// link to the file, which keeps its mode; a name that shared the file through
// a hard link keeps the old text, since the new text is a new file.
TEST_F(OutputFileTest, AStreamedTextReplacesTheFileThroughLinks) {
    const auto model = [](std::ostream& out) { out << "MODULE main\n"; };
    write("real.smv", "old");
    fs::create_symlink("real.smv", dir / "link.smv");
    ASSERT_EQ(stream_text_file(path("link.smv"), model), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link.smv"));
    EXPECT_EQ(read(dir / "real.smv"), "MODULE main\n");

    write("one.smv", "old");
    fs::permissions(dir / "one.smv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(dir / "one.smv", dir / "two.smv");
    const ino_t before = inode(dir / "one.smv");
    ASSERT_EQ(stream_text_file(path("two.smv"), model), "");
    EXPECT_NE(inode(dir / "two.smv"), before);
    EXPECT_EQ(read(dir / "two.smv"), "MODULE main\n");
    EXPECT_EQ(read(dir / "one.smv"), "old");
    EXPECT_EQ(fs::hard_link_count(dir / "one.smv"), 1u);
    EXPECT_EQ(fs::status(dir / "two.smv").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A link to a file not made yet makes the file; a new file gets the
    // mode an ordinary write gives it.
    fs::create_symlink("later.smv", dir / "ahead.smv");
    ASSERT_EQ(stream_text_file(path("ahead.smv"), model), "");
    EXPECT_TRUE(fs::is_symlink(dir / "ahead.smv"));
    EXPECT_EQ(read(dir / "later.smv"), "MODULE main\n");
    EXPECT_EQ(fs::status(dir / "later.smv").permissions(), new_file_mode(dir));

    // A pipe is written as it is.
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read(dir / "pipe"); });
    EXPECT_EQ(stream_text_file(path("pipe"), model), "");
    // A reader still waiting for a writer gets one, and then the end.
    if (const int writer = ::open(path("pipe").c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
    reader.join();
    EXPECT_EQ(received, "MODULE main\n");
    EXPECT_EQ(fs::status(dir / "pipe").type(), fs::file_type::fifo);
}

// Several texts are written all or nothing: a path that cannot be written is
// found before any file is touched, a device that fails is written before
// the files, and a text that does not fit replaces no file.
TEST_F(OutputFileTest, TextsAreWrittenAllOrNothing) {
    const std::string domain = write("domain.pddl", "old domain");
    fs::create_directory(dir / "folder");
    const std::pair<std::string, std::string> unwritable[] = {
        {path("folder"), " Is a directory"},
        {path("no/folder/p.pddl"), " No such file or directory: there is no folder '" + path("no") + "'"},
        {"", ""},
    };
    for (const auto& [problem, cause] : unwritable) {
        const std::string refusal = "Unable to open file '" + problem + "' for writing!" + cause;
        EXPECT_EQ(write_text_files({{domain, "new domain"}, {problem, "new problem"}}), refusal);
        EXPECT_EQ(write_text_files({{path("fresh.pddl"), "new domain"}, {problem, "new problem"}}), refusal);
        EXPECT_EQ(read(domain), "old domain") << problem;
        EXPECT_FALSE(fs::exists(dir / "fresh.pddl")) << problem;
    }
    // A link to a file in a folder that does not exist cannot be written.
    fs::create_symlink("no/folder/x.pddl", dir / "astray.pddl");
    EXPECT_EQ(write_text_files({{domain, "new domain"}, {path("astray.pddl"), "p"}}),
              "Unable to open file '" + path("astray.pddl") +
                  "' for writing! No such file or directory: there is no folder '" + path("no") + "'");
    EXPECT_EQ(read(domain), "old domain");

    EXPECT_EQ(write_text_files({{domain, "new domain"}, {"/dev/full", "new problem"}}),
              "Unable to write to file '/dev/full': No space left on device");
    EXPECT_EQ(read(domain), "old domain");

    // The second file cannot take its text: neither file is replaced or
    // made, and nothing is left beside them.
    const std::string problem = write("problem.pddl", "old problem");
    const std::string large(4096, 'x');
    {
        FileSizeLimit limit(1024);
        const std::string too_large = "Unable to write to file '" + problem + "': File too large";
        EXPECT_EQ(write_text_files({{domain, "new domain"}, {problem, large}}), too_large);
        EXPECT_EQ(write_text_files({{path("made.pddl"), "new domain"}, {problem, large}}), too_large);
    }
    EXPECT_EQ(read(domain), "old domain");
    EXPECT_EQ(read(problem), "old problem");
    EXPECT_FALSE(fs::exists(dir / "made.pddl"));
    EXPECT_EQ(entries(), 4u);  // the two files, the folder and the link

    // Written through links.
    fs::create_symlink("domain.pddl", dir / "soft.pddl");
    fs::create_hard_link(problem, dir / "hard.pddl");
    fs::permissions(problem, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(write_text_files({{path("soft.pddl"), "new domain"}, {path("hard.pddl"), "new problem"}}), "");
    EXPECT_TRUE(fs::is_symlink(dir / "soft.pddl"));
    EXPECT_EQ(read(domain), "new domain");
    EXPECT_EQ(read(dir / "hard.pddl"), "new problem");
    EXPECT_EQ(read(problem), "old problem");
    EXPECT_EQ(fs::status(dir / "hard.pddl").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A path that cannot be opened for writing is refused with the system's
// cause, as the shell's `>` gives it, and, where a folder on its way is
// missing or no folder, that folder as the path (or its link) spells it;
// whichever way it is written, nothing is made or changed.
TEST_F(OutputFileTest, ARefusedPathNamesTheSystemsCause) {
    fs::create_directory(dir / "folder");
    write("afile", "text");
    fs::create_symlink("folder", dir / "to-folder");
    fs::create_symlink("../nowhere/t.anml", dir / "folder" / "dangling.anml");
    fs::create_symlink("b.anml", dir / "a.anml");
    fs::create_symlink("a.anml", dir / "b.anml");
    struct Case {
        std::string path;
        std::string cause;
    };
    const Case cases[] = {
        {path("folder"), "Is a directory"},
        {path("to-folder"), "Is a directory"},
        {path("no/such/t.anml"), "No such file or directory: there is no folder '" + path("no") + "'"},
        {path("afile/t.anml"), "Not a directory: '" + path("afile") + "' is no folder"},
        {path("afile/deeper/t.anml"), "Not a directory: '" + path("afile") + "' is no folder"},
        {path("folder/dangling.anml"),
         "No such file or directory: there is no folder '" + path("folder/../nowhere") + "'"},
        {path("a.anml"), "Too many levels of symbolic links"},
        {"folder/../no/t.anml", "No such file or directory: there is no folder 'folder/../no'"},
    };
    const fs::path working = fs::current_path();
    fs::current_path(dir);
    for (const Case& c : cases) {
        const std::string refusal = "Unable to open file '" + c.path + "' for writing! " + c.cause;
        EXPECT_EQ(write_text_file(c.path, "new"), refusal);
        EXPECT_EQ(stream_text_file(c.path, [](std::ostream& out) { out << "new"; }), refusal);
        EXPECT_EQ(write_text_files({{path("d.pddl"), "domain"}, {c.path, "problem"}}), refusal);
    }
    fs::current_path(working);
    EXPECT_EQ(read(dir / "afile"), "text");
    EXPECT_FALSE(fs::exists(dir / "d.pddl"));
    EXPECT_EQ(entries(), 5u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "folder"), fs::directory_iterator()), 1);
}

// Finding out whether a path can be written makes and changes nothing.
TEST_F(OutputFileTest, CheckingAPathLeavesItAsItWas) {
    fs::create_directory(dir / "folder");
    write("kept.txt", "kept");
    fs::create_symlink("not-yet.txt", dir / "ahead.txt");
    struct Case {
        std::string path;
        bool writable;
    };
    const Case cases[] = {
        {path("kept.txt"), true},       {path("new.txt"), true},   {path("ahead.txt"), true},
        {path("folder"), false},        {path("no/new.txt"), false}, {path("kept.txt/x"), false},
        {"", false},                    {"/dev/null", true},
    };
    for (const Case& c : cases) EXPECT_EQ(can_open_for_writing(c.path), c.writable) << c.path;
    EXPECT_EQ(read(dir / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_FALSE(fs::exists(dir / "not-yet.txt"));
}

// An output replaces an input when both name one existing regular file,
// however they are spelled; relative paths are read from the test's folder.
TEST_F(OutputFileTest, AnOutputOverAnInputIsFoundThroughEverySpelling) {
    write("in.anml", "input");
    fs::create_symlink("in.anml", dir / "soft.anml");
    fs::create_hard_link(dir / "in.anml", dir / "hard.anml");
    fs::create_directory(dir / "sub");
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    struct Case {
        std::string output, input;
        bool replaces;
    };
    const Case cases[] = {
        {"in.anml", "in.anml", true},
        {"./in.anml", "in.anml", true},
        {"sub/../in.anml", "in.anml", true},
        {(dir / "in.anml").string(), "in.anml", true},
        {"soft.anml", "in.anml", true},
        {"in.anml", "soft.anml", true},
        {"hard.anml", "in.anml", true},
        {"out.anml", "in.anml", false},
        {"in.anml", "missing.anml", false},
        {"sub", "sub", false},
        {"/dev/null", "/dev/null", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writes_over_input(c.output, c.input), c.replaces) << c.output << " / " << c.input;
    EXPECT_EQ(refusal_to_write_over_inputs({"out.anml", "./soft.anml"}, {"x.anml", "in.anml"}),
              "The output file './soft.anml' would replace the input file 'in.anml'");
    EXPECT_EQ(refusal_to_write_over_inputs({"out.anml"}, {"in.anml"}), "");
    fs::current_path(before);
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
