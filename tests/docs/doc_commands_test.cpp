// The commands the README and the pages under docs/ give for running tests
// name test programs and test cases that exist: a command that builds or
// runs a program no selection builds, or a filter that matches no test case
// (which GoogleTest runs as "0 tests", status 0), fails here. A program this
// build has is asked for its test cases (--gtest_list_tests); a build folder
// that scripts/test.sh configures with a selection must build the program
// the command names there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The words of a command line, quotes taken off.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    char quote = 0;
    bool in_word = false;
    for (char c : line) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) out.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) out.push_back(word);
    return out;
}

// The lines of a shell text, a line ending with a backslash joined to the
// next, comments left out.
std::vector<std::string> joined_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> joined;
    std::string pending;
    for (const std::string& line : lines) {
        const std::string text = line.substr(0, line.find(" #"));
        if (!text.empty() && text.back() == '\\') {
            pending += text.substr(0, text.size() - 1) + " ";
            continue;
        }
        joined.push_back(pending + text);
        pending.clear();
    }
    return joined;
}

struct Command {
    std::string file;
    std::string text;
};

// The commands of the shell blocks (```sh) of the documentation.
std::vector<Command> documented_commands(const fs::path& source) {
    std::vector<fs::path> files = {source / "README.md"};
    if (fs::is_directory(source / "docs"))
        for (const auto& entry : fs::recursive_directory_iterator(source / "docs"))
            if (entry.path().extension() == ".md") files.push_back(entry.path());
    std::vector<Command> commands;
    for (const auto& file : files) {
        bool shell = false;
        std::vector<std::string> block;
        for (const std::string& line : split(read_file(file), '\n')) {
            if (line.rfind("```", 0) != 0) {
                if (shell) block.push_back(line);
                continue;
            }
            for (const std::string& text : joined_lines(block))
                commands.push_back({fs::relative(file, source).string(), text});
            block.clear();
            shell = !shell && line.find("sh") != std::string::npos;
        }
    }
    return commands;
}

// The test programs a selection builds (CMakeLists.txt: LARGE only the
// largest tables, SMALL every other, ALL both); the documentation builder
// of this check is built by every selection.
std::set<std::string> built_by(const std::string& selection, const std::set<std::string>& programs) {
    std::set<std::string> built;
    for (const auto& p : programs)
        if (selection == "ALL" || p == "docs_tests" || (p == "planner_tables_tests") == (selection == "LARGE"))
            built.insert(p);
    return built;
}

// The build folders scripts/test.sh configures with a selection written
// out (LARGE, SMALL or ALL), by the folder's path from the project's root.
std::map<std::string, std::string> scripted_selections(const fs::path& source) {
    std::map<std::string, std::string> selections;
    for (const std::string& line : joined_lines(split(read_file(source / "scripts" / "test.sh"), '\n'))) {
        std::string folder, selection;
        const auto w = words(line);
        for (std::size_t i = 0; i < w.size(); ++i) {
            if (w[i] == "-B" && i + 1 < w.size() && w[i + 1].find("build/") != std::string::npos)
                folder = w[i + 1].substr(w[i + 1].find("build/"));
            if (w[i].rfind("-DRUVEL_TEST_SELECTION=", 0) == 0) selection = w[i].substr(23);
        }
        if (!folder.empty() && (selection == "LARGE" || selection == "SMALL" || selection == "ALL"))
            selections[folder] = selection;
    }
    return selections;
}

// The test cases a program lists for a filter.
int listed_tests(const fs::path& program, const std::string& filter) {
    const std::string command = "'" + program.string() + "' --gtest_list_tests '--gtest_filter=" + filter + "' 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> out(popen(command.c_str(), "r"), pclose);
    if (!out) return -1;
    int count = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, out.get()) != nullptr)
        if (line[0] == ' ' && line[1] == ' ' && line[2] != ' ') ++count;
    return count;
}

struct ProgramUse {
    std::string folder;
    std::string program;
};

// The test program a word names (build/FOLDER/NAME_tests), or none.
std::optional<ProgramUse> program_in(const std::string& word) {
    const auto build = word.find("build/");
    if (build == std::string::npos) return std::nullopt;
    const auto slash = word.find('/', build + 6);
    if (slash == std::string::npos) return std::nullopt;
    const std::string name = word.substr(slash + 1);
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "_tests") != 0) return std::nullopt;
    return ProgramUse{word.substr(build, slash - build), name};
}

TEST(DocumentedCommands, NameTestProgramsAndCasesThatExist) {
    const fs::path source = RUVEL_SOURCE_DIR;
    const fs::path binaries = RUVEL_BINARY_DIR;
    std::set<std::string> programs;
    for (const std::string& p : split(RUVEL_TEST_PROGRAMS, ',')) programs.insert(p + "_tests");
    const auto selections = scripted_selections(source);
    ASSERT_FALSE(selections.empty()) << "scripts/test.sh configures no build folder with a selection";
    int programs_named = 0;
    for (const auto& command : documented_commands(source)) {
        SCOPED_TRACE(command.file + ": " + command.text);
        const auto w = words(command.text);
        for (std::size_t i = 0; i < w.size(); ++i) {
            // cmake --build FOLDER --target NAME_tests
            if (w[i] == "--target" && i + 1 < w.size() && w[i + 1].find("_tests") != std::string::npos) {
                std::string folder;
                for (std::size_t j = 0; j < i; ++j)
                    if (w[j] == "--build" && j + 1 < w.size()) folder = w[j + 1];
                const std::string program = w[i + 1];
                ++programs_named;
                EXPECT_EQ(programs.count(program), 1u) << "no test program " << program;
                if (auto it = selections.find(folder); it != selections.end()) {
                    EXPECT_EQ(built_by(it->second, programs).count(program), 1u)
                        << folder << " is configured by scripts/test.sh with RUVEL_TEST_SELECTION=" << it->second
                        << ", which does not build " << program;
                }
            }
            const auto use = program_in(w[i]);
            if (!use) continue;
            ++programs_named;
            EXPECT_EQ(programs.count(use->program), 1u) << "no test program " << use->program;
            if (auto it = selections.find(use->folder); it != selections.end()) {
                EXPECT_EQ(built_by(it->second, programs).count(use->program), 1u)
                    << use->folder << " is configured by scripts/test.sh with RUVEL_TEST_SELECTION=" << it->second
                    << ", which does not build " << use->program;
            }
            std::string filter = "*";
            for (std::size_t j = i + 1; j < w.size(); ++j)
                if (w[j].rfind("--gtest_filter=", 0) == 0) filter = w[j].substr(15);
            const fs::path built = binaries / use->program;
            if (!fs::exists(built)) continue;
            // Each pattern of the filter names some test case.
            for (const std::string& pattern : split(filter.substr(0, filter.find('-')), ':'))
                EXPECT_GT(listed_tests(built, pattern), 0)
                    << use->program << " has no test case that --gtest_filter=" << pattern << " selects";
        }
    }
    EXPECT_GT(programs_named, 0) << "the documentation names no test program: the check found no command";
}

}  // namespace
