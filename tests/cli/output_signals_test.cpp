// A signal that ends `ruvel` while `convert-to` or `transform --output`
// writes its outputs leaves them whole: before the renames the PDDL domain
// and problem both old (no domain made), the transformed problem's file
// old, and nothing beside them; once the renames begin, both new.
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

TEST_F(OutputSignals, AnOutputCutShortByTheSignalOfAFullFileLeavesTheOldOne) {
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
    EXPECT_EQ(cli_test::slurp(dir / "hard.pddl").rfind("(define (problem pddlproblem)", 0), 0u);
}

// The step of a write (a chunk of a new text, or a rename) at which the
// test's signal comes, counted from 1 among the steps of its kind.
std::atomic<int> steps{0};
std::atomic<ruvel::OutputStep> signal_at_step_kind{ruvel::OutputStep::chunk};
std::atomic<int> signal_at_step{0};
std::atomic<int> signal_to_send{0};

bool signal_at_chosen_step(ruvel::OutputStep step, std::size_t) {
    if (step == signal_at_step_kind && ++steps == signal_at_step) ::raise(signal_to_send);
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
// service manager or a closed session, while a new text is written or, for
// the PDDL problem, once the domain's was written whole; and while the
// targets are renamed, which ends with both renamed.
TEST_F(OutputSignals, ASignalThatEndsTheFrontEndLeavesTheOutputsWhole) {
    // The child forked shares the test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        bool pddl;
        bool domain_exists;
        ruvel::OutputStep step;
        int at;
        int signal_number;
    };
    using ruvel::OutputStep;
    const Case cases[] = {
        {"the PDDL domain begun", true, true, OutputStep::chunk, 1, SIGINT},
        {"the PDDL domain begun, to be made", true, false, OutputStep::chunk, 1, SIGHUP},
        {"the PDDL problem begun", true, true, OutputStep::chunk, 2, SIGTERM},
        {"the PDDL problem half written, the domain to be made", true, false, OutputStep::chunk, 3, SIGINT},
        {"the transformed problem begun", false, true, OutputStep::chunk, 1, SIGTERM},
        {"the transformed problem half written", false, true, OutputStep::chunk, 2, SIGHUP},
        {"the PDDL domain about to be renamed", true, true, OutputStep::rename, 1, SIGINT},
        {"the PDDL problem about to be renamed, the domain made", true, false, OutputStep::rename, 2, SIGTERM},
        {"the transformed problem about to be renamed", false, true, OutputStep::rename, 1, SIGHUP},
    };
    for (const Case& c : cases) {
        old_outputs(c.domain_exists);
        const auto before = ruvel_test::folder_snapshot(dir);
        steps = 0;
        signal_at_step_kind = c.step;
        signal_at_step = c.at;
        signal_to_send = c.signal_number;
        const std::string args = c.pddl ? convert_to_pddl(c.domain_exists) : transform();
        EXPECT_EXIT(
            {
                ruvel::set_output_step_hook(signal_at_chosen_step);
                run_front_end(args);
            },
            ::testing::KilledBySignal(c.signal_number), "")
            << c.what;
        const std::string what = c.what + std::string(" (") + strsignal(c.signal_number) + ")";
        if (c.step == OutputStep::chunk) {
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
            continue;
        }
        if (c.pddl) {
            const std::string domain = c.domain_exists ? "soft.pddl" : "new.pddl";
            EXPECT_EQ(cli_test::slurp(dir / domain).rfind("(define (domain", 0), 0u) << what;
            EXPECT_EQ(cli_test::slurp(dir / "hard.pddl").rfind("(define (problem", 0), 0u) << what;
        } else {
            EXPECT_NE(cli_test::slurp(dir / "out.anml").find("action pack(Box b)"), std::string::npos) << what;
        }
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().filename().string().rfind(".ruvel-", 0), 0u) << what << ": " << entry.path();
    }
}

}  // namespace
