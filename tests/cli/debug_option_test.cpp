// -D (--debug) lets an error of the library end `ruvel` by abort where it
// was raised, after the same "ruvel:" line as without it; what the front
// end answers or reports itself keeps its status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_runner.h"

namespace {

using cli_test::FilesTest;

class DebugOption : public FilesTest {
protected:
    // Runs `ruvel` with the words, without a core file; its wait status,
    // with standard error in `err`.
    int run(const std::vector<std::string>& words, std::string& err) {
        std::vector<std::string> line{std::string(RUVEL_BINARY_DIR) + "/ruvel"};
        line.insert(line.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : line) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::string err_path = path("err"), out_path = path("out");
        const pid_t child = ::fork();
        if (child == 0) {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
            ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        err = cli_test::slurp(err_path);
        return status;
    }
};

TEST_F(DebugOption, AnErrorOfTheLibraryEndsByAbortAfterItsLine) {
    const std::string ok = file("ok.anml", "fluent boolean g := false;\naction zz() { duration := 1; [end] g := true; };\n"
                                           "goal [end] g;\n");
    const std::string decrease = file("decrease.anml", "fluent integer n := 5;\nfluent boolean g := false;\n"
                                                       "action a() { duration := 1; [end] n :-= 1; [end] g := true; };\n"
                                                       "goal [end] g;\n");
    const std::string no_plan = file("none.anml", "fluent boolean g := false;\ngoal [end] g;\n");
    const std::string cut = file("cut.plan", "0: zz(\n");
    const std::string wrong = file("wrong.plan", "0: zz() [2]\n");
    struct Case {
        std::vector<std::string> words;
        // The exit status, or -1 for an end by SIGABRT.
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"validate", "--plan", cut, ok},
         -1,
         "ruvel: ParserError: " + cut + ": The arguments of 'zz' are not closed by ')' at line 1\n"},
        // A planner's refusal too.
        {{"solve", "-a", "smt", decrease}, -1,
         "ruvel: InternalError: Decrease operator is not supported by the SMT planner: [end] (n :-= 1) (in action "
         "a); write it as [end] (n := (n - 1))\n"},
        {{"solve", ok}, 0, ""},
        {{"solve", no_plan}, 1, "ruvel: solve: no plan found\n"},
        {{"validate", "--plan", wrong, ok}, 1,
         "ruvel: validate: the plan is not valid: The duration 2 of step zz() at time 0 is not the action's duration "
         "1!\n"},
        // What the front end reports itself.
        {{"solve", path("missing.anml")}, 2, "ruvel: File '" + path("missing.anml") + "' does not exist!\n"},
        {{"solve", "-o", "1", ok}, 2,
         "ruvel: option --smt-optimization-rounds (-o) is not read by solve -a ftp; it is read by solve -a smt with "
         "-O\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"-D"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::string err;
        const int status = run(words, err);
        if (c.status < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.err << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.err << "status " << status;
        }
        EXPECT_EQ(err, c.err);
        // Without -D an error gives status 2 and the same line.
        const int plain = run(c.words, err);
        EXPECT_TRUE(WIFEXITED(plain) && WEXITSTATUS(plain) == (c.status < 0 ? 2 : c.status)) << c.err;
        EXPECT_EQ(err, c.err);
    }
}

}  // namespace
