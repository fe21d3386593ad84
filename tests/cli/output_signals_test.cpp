// A signal that ends `ruvel` while `convert-to` or `transform --output`
// rewrites its outputs leaves them as they were: the PDDL domain and problem
// both old (a domain `ruvel` made removed), the transformed problem's file
// old, and nothing beside them, whenever the signal comes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/actions.h"
#include "cli/cli_runner.h"
#include "export/output_file.h"
#include "folder_snapshot.h"
#include "model/command_line.h"
#include "model/environment.h"
#include "output_signals_support.h"

namespace {

namespace fs = std::filesystem;
using cli_test::FilesTest;

class OutputSignals : public FilesTest {
protected:
    OutputSignals() { input = file("boxes.anml", ruvel_test::boxes_anml()); }

    void old_outputs(bool domain_exists) { ruvel_test::make_old_outputs(dir, domain_exists); }
    std::string convert_to_pddl(bool domain_exists) const {
        return "convert-to --target pddl --output-domain " + path(domain_exists ? "soft.pddl" : "new.pddl") +
               " --output-problem " + path("hard.pddl") + " " + input;
    }
    std::string transform() const { return "transform --output " + path("out.anml") + " " + input; }

    std::string input;
};

// The words of a command line without quotes.
std::vector<std::string> words_of(const std::string& args) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < args.size();) {
        const std::size_t end = std::min(args.find(' ', at), args.size());
        words.push_back(args.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Runs the `ruvel` executable with the arguments and a limit on the size of
// the files it writes (the kernel ends it with SIGXFSZ when a write goes
// past the limit); its wait status.
int run_with_file_size_limit(const std::string& args, rlim_t bytes) {
    std::vector<std::string> words = words_of(args);
    words.insert(words.begin(), std::string(RUVEL_BINARY_DIR) + "/ruvel");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ruvel_test::limit_file_sizes(bytes);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST_F(OutputSignals, AnOutputCutShortByTheSignalOfAFullFileGetsItsOldTextBack) {
    for (const ruvel_test::HalfWrittenCase& c : ruvel_test::half_written_cases()) {
        old_outputs(c.domain_exists);
        const auto before = ruvel_test::folder_snapshot(dir);
        const int status = run_with_file_size_limit(c.pddl ? convert_to_pddl(c.domain_exists) : transform(), c.limit);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << c.what << ": status " << status;
        EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << c.what;
    }
    // Without the limit, both are written.
    old_outputs(true);
    EXPECT_EQ(run_with_file_size_limit(convert_to_pddl(true), RLIM_INFINITY), 0);
    EXPECT_EQ(cli_test::slurp(dir / "domain.pddl").rfind("(define (domain pddldomain)", 0), 0u);
    EXPECT_EQ(cli_test::slurp(dir / "problem.pddl").rfind("(define (problem pddlproblem)", 0), 0u);
}

// The chunk written into an output at which the test's signal comes.
std::atomic<int> chunks{0};
std::atomic<int> signal_at_chunk{0};
std::atomic<int> signal_to_send{0};

bool signal_at_chosen_chunk(std::size_t) {
    if (++chunks == signal_at_chunk) ::raise(signal_to_send);
    return true;
}

// Runs the front end's action for the command line, as `ruvel` does.
int run_front_end(const std::string& args) {
    ruvel::Environment env;
    ruvel::testing::CommandLine line(words_of(args));
    std::vector<std::string> input_files;
    if (env.configuration.parse_from_command_line(line.argc(), line.argv(), input_files) != 0) return -1;
    return ruvel::cli::run_action(env.configuration.get_string_value("function"), env, input_files, std::cerr);
}

// Ctrl-C, SIGTERM and SIGHUP, as they come to `ruvel` from a terminal, a
// service manager or a closed session, while an output is cut or, for the
// PDDL problem, once the domain was written whole.
TEST_F(OutputSignals, AnOutputRewrittenWhenASignalEndsTheFrontEndKeepsItsOldText) {
    // The child forked shares the test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        bool pddl;
        bool domain_exists;
        int chunk;
        int signal_number;
    };
    const Case cases[] = {
        {"the PDDL domain cut", true, true, 1, SIGINT},
        {"the PDDL domain made", true, false, 1, SIGHUP},
        {"the PDDL problem cut", true, true, 2, SIGTERM},
        {"the PDDL problem cut, the domain made", true, false, 2, SIGINT},
        {"the transformed problem cut", false, true, 1, SIGTERM},
        {"the transformed problem cut", false, true, 1, SIGHUP},
    };
    for (const Case& c : cases) {
        old_outputs(c.domain_exists);
        const auto before = ruvel_test::folder_snapshot(dir);
        chunks = 0;
        signal_at_chunk = c.chunk;
        signal_to_send = c.signal_number;
        const std::string args = c.pddl ? convert_to_pddl(c.domain_exists) : transform();
        EXPECT_EXIT(
            {
                ruvel::set_target_write_fault(signal_at_chosen_chunk);
                run_front_end(args);
            },
            ::testing::KilledBySignal(c.signal_number), "")
            << c.what;
        EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << c.what << " (" << strsignal(c.signal_number) << ")";
    }
}

}  // namespace
