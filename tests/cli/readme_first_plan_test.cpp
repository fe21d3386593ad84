// The README's first plans run as printed. Each example the README shows
// stands in a fenced block after a marker `<!-- example: NAME -->`: the
// problem files are written from their blocks, the shell blocks are run with
// `scripts/run.sh` standing for the built `ruvel`, and what they print must
// be the text blocks that show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;
using cli_test::slurp;

// The marked blocks of a markdown text, by name. A block inside a list item
// is indented; the fence's indentation is taken off each of its lines.
std::map<std::string, std::string> marked_blocks(const std::string& text) {
    std::map<std::string, std::string> blocks;
    const std::string marker = "<!-- example: ";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t name_at = at + marker.size();
        const std::string name = text.substr(name_at, text.find(" -->", name_at) - name_at);
        const std::size_t fence = text.find("```", name_at);
        if (fence == std::string::npos) {
            ADD_FAILURE() << "the README block marked " << name << " has no fence";
            break;
        }
        const std::size_t line_start = text.rfind('\n', fence) + 1;
        const std::size_t indent = fence - line_start;
        std::size_t line = text.find('\n', fence) + 1;
        std::string body;
        while (line < text.size()) {
            const std::size_t end = text.find('\n', line);
            std::string content = text.substr(line, end - line);
            content.erase(0, std::min({indent, content.find_first_not_of(' '), content.size()}));
            if (content.rfind("```", 0) == 0) break;
            body += content + "\n";
            line = end + 1;
        }
        EXPECT_TRUE(blocks.emplace(name, body).second) << "two README blocks are named " << name;
    }
    return blocks;
}

// Replaces every `from` in `text` by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ReadmeFirstPlan : public FilesTest {
protected:
    ReadmeFirstPlan() : blocks(marked_blocks(slurp(cli_test::kSource + "/README.md"))) {
        for (const char* name : {"delivery.anml", "domain.pddl", "problem.pddl"}) file(name, block(name));
    }

    std::string block(const std::string& name) {
        const auto found = blocks.find(name);
        if (found == blocks.end()) {
            ADD_FAILURE() << "the README has no block marked " << name;
            return "";
        }
        return found->second;
    }

    // Runs a shell block of the README in the test's folder, the built ruvel
    // in place of scripts/run.sh, leaving out the lines that call `skip`.
    cli_test::Outcome run_block(const std::string& name, const std::string& skip = "") {
        std::string script;
        std::istringstream lines(block(name));
        for (std::string line; std::getline(lines, line);)
            if (skip.empty() || line.rfind(skip, 0) != 0) script += line + "\n";
        script = replaced(script, "scripts/run.sh", std::string(RUVEL_BINARY_DIR) + "/ruvel");
        file("block.sh", script);
        const std::string command = "cd " + dir.string() + " && sh -e block.sh >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out.txt"), slurp(dir / "err.txt")};
    }

    std::map<std::string, std::string> blocks;
};

TEST_F(ReadmeFirstPlan, SolvesTheProblemsAsShown) {
    for (const auto& [command, plan] : {std::pair{"solve-anml", "delivery.plan"},
                                        std::pair{"solve-pddl", "delivery-pddl.plan"}}) {
        const cli_test::Outcome r = run_block(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        EXPECT_EQ(r.out, block(plan)) << command;
    }
}

TEST_F(ReadmeFirstPlan, ValidatesThePlansItSolved) {
    for (const char* command : {"validate-anml", "validate-pddl"}) {
        const cli_test::Outcome r = run_block(command);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        EXPECT_EQ(r.out, "The plan is valid\n") << command;
    }
}

// The plan written for VAL (VAL itself is not run).
TEST_F(ReadmeFirstPlan, WritesThePlanForValAsShown) {
    const cli_test::Outcome r = run_block("to-val", "Validate ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "delivery.val"), block("delivery.val"));
}

// The two refusals a first PDDL domain meets, made by the change the README
// describes, give the messages it shows.
TEST_F(ReadmeFirstPlan, RefusesWhatTheReaderDoesNotReadWithTheMessagesShown) {
    struct Case {
        const char* shown;
        const char* from;
        const char* to;
    };
    const std::string domain = block("domain.pddl");
    for (const Case& c : {Case{"at-refused", "(at_ ?r - room)", "(at ?r - room)"},
                          Case{"decrease-refused", "(at start (assign (battery) (- (battery) 10)))",
                               "(at start (decrease (battery) 10))"}}) {
        ASSERT_NE(domain.find(c.from), std::string::npos) << c.shown;
        file("domain.pddl", replaced(domain, c.from, c.to));
        const cli_test::Outcome r = run_block("solve-pddl");
        EXPECT_EQ(r.status, 2) << c.shown;
        EXPECT_EQ(r.out, "") << c.shown;
        EXPECT_EQ(r.err, block(c.shown)) << c.shown;
    }
}

}  // namespace
