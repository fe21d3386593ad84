// Two writers of one pair of files (a PDDL domain and its problem) at once:
// each renames its two files back to back under a lock of their folder, so
// the pair left is the pair of the writer that renamed last, never one
// file of each. A writer killed while it holds the lock leaves none.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

// The pipe on which a writer in a child process says that it renamed its
// first file, and how long it then waits before the second.
int renamed_first_pipe = -1;
int pause_before_second_ms = 0;

bool pause_between_renames(OutputStep step, std::size_t index) {
    if (step != OutputStep::rename || index != 1) return true;
    const char done = 1;
    if (::write(renamed_first_pipe, &done, 1) != 1) std::_Exit(5);
    if (pause_before_second_ms < 0) {
        for (;;) ::pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_before_second_ms));
    return true;
}

class OutputFilePairs : public OutputFolderTest {
protected:
    OutputFilePairs() : OutputFolderTest("ruvel_output_pairs_") {}

    std::vector<OutputText> pair(const std::string& whose) const {
        return {{path("d.pddl"), "domain of " + whose + "\n"}, {path("p.pddl"), "problem of " + whose + "\n"}};
    }

    // Starts a child process that writes the pair of `whose` and stops
    // between its two renames for `pause_ms` (for ever when negative);
    // returns once it renamed its first file.
    pid_t start_writer(const std::string& whose, int pause_ms) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(fds[0]);
            renamed_first_pipe = fds[1];
            pause_before_second_ms = pause_ms;
            set_output_step_hook(pause_between_renames);
            std::_Exit(write_text_files(pair(whose)).empty() ? 0 : 1);
        }
        ::close(fds[1]);
        char done = 0;
        EXPECT_EQ(::read(fds[0], &done, 1), 1) << "the writer ended before its first rename";
        ::close(fds[0]);
        return child;
    }

    static int exit_status(pid_t child) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// The first writer stops between its renames; the second, started then,
// waits for it and renames after it: both files are the second's.
TEST_F(OutputFilePairs, TheWriterThatRenamesLastLeavesBothFiles) {
    ASSERT_EQ(write_text_files(pair("neither")), "");
    const pid_t first = start_writer("the first", 300);
    EXPECT_EQ(write_text_files(pair("the second")), "");
    EXPECT_EQ(exit_status(first), 0);
    EXPECT_EQ(read(dir / "d.pddl"), "domain of the second\n");
    EXPECT_EQ(read(dir / "p.pddl"), "problem of the second\n");
}

// A writer killed between its renames leaves its domain beside the old
// problem (a kill cannot be held off), and no lock: the next writer writes
// both files at once.
TEST_F(OutputFilePairs, AWriterKilledBetweenItsRenamesLeavesNoLock) {
    ASSERT_EQ(write_text_files(pair("neither")), "");
    const pid_t killed = start_writer("the killed", -1);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    EXPECT_EQ(exit_status(killed), 128 + SIGKILL);
    EXPECT_EQ(read(dir / "d.pddl"), "domain of the killed\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(write_text_files(pair("the next")), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(read(dir / "d.pddl"), "domain of the next\n");
    EXPECT_EQ(read(dir / "p.pddl"), "problem of the next\n");
}

}  // namespace
}  // namespace ruvel
