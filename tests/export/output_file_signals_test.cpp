// Every writer leaves each target whole, its old text or its new one, at
// each step of the write (a chunk of the first or the second new text, the
// rename of the first or the second target), whatever ends it: a fatal
// signal taken by the writing thread or by another one, SIGKILL, a full
// disk, an interruption. A signal before the renames leaves every target as
// it was and nothing beside them; one that comes while the targets are
// renamed is held off until all of them are; SIGKILL can leave only the
// writer's hidden temporary files beside them, readable by their owner only.
// The process's exit while a thread writes removes its temporary files as a
// signal does; a writer that goes on afterwards renames nothing and makes
// no new file.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/interruption.h"
#include "export/output_file.h"
#include "export/output_folder_test.h"
#include "export/signal_cleanup.h"
#include "folder_snapshot.h"
#include "output_signals_support.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// New texts fill one chunk of a write and spill into a second one.
const std::string kNewText = std::string((64 << 10) + 4096, 'n');
const char* const kOldFirst = "OLD FIRST\n";
const char* const kOldSecond = "OLD SECOND\n";

constexpr int kFullDisk = -1;
constexpr int kInterruption = -2;
constexpr int kSignalToTheMainThread = -3;
constexpr int kHold = -4;
constexpr int kStall = -5;
constexpr int kExitHere = -6;

// The step of the write (counted from 1 over chunks and renames) at which it
// is stopped, and how: a signal number or one of the constants above.
std::atomic<int> steps{0};
std::atomic<int> stop_at{0};
std::atomic<int> stop_with{0};
std::atomic<bool> interruption_requested{false};
std::atomic<bool> held{false};
std::atomic<bool> released{false};
// A chunk was written into a temporary file made after the writer was let go.
std::atomic<bool> made_after_release{false};
pthread_t main_thread;
fs::path watched_folder;

int temporary_files_in(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".ruvel-", 0) == 0) ++count;
    return count;
}

bool stop_at_step(OutputStep step, std::size_t) {
    if (released && step == OutputStep::chunk && temporary_files_in(watched_folder) > 0) made_after_release = true;
    if (++steps != stop_at) return true;
    switch (stop_with) {
        case kFullDisk:
            return false;
        case kInterruption:
            // The interruption check, asked next, stops the write.
            interruption_requested = true;
            return true;
        case kSignalToTheMainThread:
            ::pthread_kill(main_thread, SIGTERM);
            // Before the renames, the handler removes the temporary files
            // (and the process then ends); while they run, it waits for
            // them, which the pause gives every chance to go wrong.
            if (step == OutputStep::chunk) {
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (temporary_files_in(watched_folder) > 0 && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return true;
        case kHold:
            // Until let go; at a rename only for a moment, since a removal
            // at exit waits for the renames.
            held = true;
            if (step == OutputStep::rename) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } else {
                while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return true;
        case kStall:
            // For good, as a thread that an ending interpreter freezes.
            held = true;
            for (;;) ::pause();
        case kExitHere:
            // The writing thread itself ends the process (a host's handler
            // that calls exit()).
            std::exit(0);
        default:
            ::raise(stop_with);
            return true;
    }
}

int check_interruption(void*) { return interruption_requested ? 1 : 0; }

// Writers on many threads at once, each held in its last new text (the
// texts are one chunk each) until the signal ends the process.
std::atomic<int> writers_held{0};
int texts_per_writer = 1;
thread_local int texts_begun = 0;

bool hold_in_the_last_text(OutputStep step, std::size_t) {
    if (step != OutputStep::chunk || ++texts_begun != texts_per_writer) return true;
    ++writers_held;
    for (;;) ::pause();
}

// Where an output goes: into an existing file (the first through a symbolic
// link to it, the second through a name it shares by a hard link) or into a
// file the write makes.
enum class Target { existing, made };

// A writer returns its refusal or failure; empty once written.
struct Writer {
    const char* name;
    std::function<std::string(const std::vector<std::string>& paths)> write;
};

const Writer kPair{"a pair of texts", [](const std::vector<std::string>& paths) {
                       return write_text_files({{paths[0], kNewText}, {paths[1], kNewText}});
                   }};
const Writer kText{"one text",
                   [](const std::vector<std::string>& paths) { return write_text_file(paths[0], kNewText); }};
const Writer kStreamed{"a streamed text", [](const std::vector<std::string>& paths) {
                           return stream_text_file(paths[0], [](std::ostream& out) { out << kNewText; });
                       }};

// Whether the text is the failure of a write that found the disk full.
bool full_disk_failure(const std::string& text) {
    const std::string cause = "': No space left on device";
    return text.rfind("Unable to write to file '", 0) == 0 && text.size() > cause.size() &&
           text.compare(text.size() - cause.size(), cause.size(), cause) == 0;
}

struct Case {
    const Writer* writer;
    std::vector<Target> targets;
    int stop_at;
    const char* moment;
    // Stopped at a rename rather than at a chunk; the index of the target.
    int rename = -1;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    for (const std::vector<Target>& targets : std::vector<std::vector<Target>>{
             {Target::existing, Target::existing}, {Target::made, Target::existing}, {Target::made, Target::made}}) {
        all.push_back({&kPair, targets, 1, "the first text begun"});
        all.push_back({&kPair, targets, 2, "the first text half written"});
        all.push_back({&kPair, targets, 3, "the second text begun"});
        all.push_back({&kPair, targets, 4, "the second text half written"});
        all.push_back({&kPair, targets, 5, "the first target about to be renamed", 0});
        all.push_back({&kPair, targets, 6, "the second target about to be renamed", 1});
    }
    for (const Writer* writer : {&kText, &kStreamed}) {
        for (const Target target : {Target::existing, Target::made}) {
            all.push_back({writer, {target}, 1, "the text begun"});
            all.push_back({writer, {target}, 2, "the text half written"});
            all.push_back({writer, {target}, 3, "the target about to be renamed", 0});
        }
    }
    return all;
}

std::string describe(const Case& c, const std::string& how) {
    std::string text = std::string(c.writer->name) + " into";
    for (std::size_t i = 0; i < c.targets.size(); ++i)
        text += std::string(i == 0 ? "" : " and") +
                (c.targets[i] == Target::existing ? " an existing file" : " a new file");
    return text + ", " + how + " with " + c.moment;
}

class OutputFileSignals : public OutputFolderTest {
protected:
    OutputFileSignals() : OutputFolderTest("ruvel_output_signals_") {
        watched_folder = dir;
        main_thread = ::pthread_self();
    }

    // The old files, afresh; the paths the case writes.
    std::vector<std::string> old_files(const Case& c, int how) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        std::ofstream(dir / "first.txt") << kOldFirst;
        fs::create_symlink("first.txt", dir / "link.txt");
        std::ofstream(dir / "second.txt") << kOldSecond;
        fs::create_hard_link(dir / "second.txt", dir / "hard.txt");
        const char* existing[] = {"link.txt", "hard.txt"};
        const char* made[] = {"new-first.txt", "new-second.txt"};
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            paths.push_back((dir / (c.targets[i] == Target::existing ? existing[i] : made[i])).string());
        steps = 0;
        stop_at = c.stop_at;
        stop_with = how;
        interruption_requested = false;
        return paths;
    }

    // "old" or "new" for each target the case writes (a file not made is
    // old), or what else it holds.
    std::vector<std::string> targets_now(const std::vector<std::string>& paths) {
        std::vector<std::string> now;
        const char* olds[] = {kOldFirst, kOldSecond};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (!fs::exists(paths[i])) {
                now.push_back("old");
                continue;
            }
            const std::string text = read(paths[i]);
            now.push_back(text == kNewText ? "new" : text == olds[i] ? "old" : text.substr(0, 40) + "...");
        }
        return now;
    }

    // The names beside the targets that the write left.
    std::vector<std::string> left_beside() {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".ruvel-", 0) == 0) left.push_back(name);
        }
        return left;
    }

    // Starts the case's write on a thread of the child process and waits
    // until the write is held; `outcome` then gets kWritten or kFailed.
    static constexpr int kWritten = 1;
    static constexpr int kFailed = 2;
    static std::thread start_held_writer(const Case& c, const std::vector<std::string>& paths,
                                         std::atomic<int>* outcome = nullptr) {
        set_output_step_hook(stop_at_step);
        std::thread writer([&c, paths, outcome] {
            const bool written = c.writer->write(paths).empty();
            if (outcome != nullptr) *outcome = written ? kWritten : kFailed;
        });
        while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return writer;
    }

    // The links as they were made: the symbolic link is one still; the name
    // that shared the second file keeps the old text whether or not the
    // other name got the new one.
    void expect_links_kept(const std::string& what) {
        EXPECT_TRUE(fs::is_symlink(dir / "link.txt")) << what;
        EXPECT_EQ(read(dir / "second.txt"), kOldSecond) << what;
    }
};

TEST_F(OutputFileSignals, AFatalSignalBeforeTheRenamesLeavesTheTargetsAsTheyWere) {
    // The child forked shares the test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        if (c.rename >= 0) continue;
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string what = describe(c, strsignal(signal_number));
            const std::vector<std::string> paths = old_files(c, signal_number);
            const auto before = ruvel_test::folder_snapshot(dir);
            EXPECT_EXIT(
                {
                    set_output_step_hook(stop_at_step);
                    c.writer->write(paths);
                },
                ::testing::KilledBySignal(signal_number), "")
                << what;
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        }
    }
}

// The renames run back to back: a signal that comes while they run ends the
// process once they are all done.
TEST_F(OutputFileSignals, AFatalSignalWhileTheTargetsAreRenamedComesAfterTheLastRename) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        if (c.rename < 0) continue;
        for (const int signal_number : {SIGINT, SIGTERM}) {
            const std::string what = describe(c, strsignal(signal_number));
            const std::vector<std::string> paths = old_files(c, signal_number);
            EXPECT_EXIT(
                {
                    set_output_step_hook(stop_at_step);
                    c.writer->write(paths);
                },
                ::testing::KilledBySignal(signal_number), "")
                << what;
            EXPECT_EQ(targets_now(paths), std::vector<std::string>(paths.size(), "new")) << what;
            EXPECT_EQ(left_beside(), std::vector<std::string>{}) << what;
            expect_links_kept(what);
        }
    }
}

// A host's thread writes while the signal goes to its main thread, which
// takes it: before the renames the handler removes the temporary files and
// the writing thread renames nothing; while they run, it waits for them.
TEST_F(OutputFileSignals, ASignalTakenByAnotherThreadLeavesEachTargetWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        const std::string what = describe(c, "a signal to the main thread");
        const std::vector<std::string> paths = old_files(c, kSignalToTheMainThread);
        const auto before = ruvel_test::folder_snapshot(dir);
        EXPECT_EXIT(
            {
                set_output_step_hook(stop_at_step);
                std::thread writer([&] { c.writer->write(paths); });
                writer.join();
            },
            ::testing::KilledBySignal(SIGTERM), "")
            << what;
        if (c.rename < 0) {
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        } else {
            EXPECT_EQ(targets_now(paths), std::vector<std::string>(paths.size(), "new")) << what;
            EXPECT_EQ(left_beside(), std::vector<std::string>{}) << what;
            expect_links_kept(what);
        }
    }
}

// However many writes are under way at once, more than one chunk of the
// handler's table holds, the signal removes every temporary file.
TEST_F(OutputFileSignals, ASignalRemovesTheTemporaryFilesOfEveryWriteUnderWay) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct ManyWriters {
        const char* what;
        int writers;
        bool pairs;
    };
    const ManyWriters cases[] = {
        {"130 threads writing a text each", 130, false},
        {"70 threads writing a pair each", 70, true},
    };
    for (const ManyWriters& c : cases) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        const auto target = [&](const char* kind, int writer) {
            return (dir / (kind + std::to_string(writer) + ".txt")).string();
        };
        for (int i = 0; i < c.writers; ++i) {
            std::ofstream(target("first", i)) << kOldFirst;
            std::ofstream(target("second", i)) << kOldSecond;
        }
        const auto before = ruvel_test::folder_snapshot(dir);
        EXPECT_EXIT(
            {
                texts_per_writer = c.pairs ? 2 : 1;
                set_output_step_hook(hold_in_the_last_text);
                std::vector<std::thread> writers;
                for (int i = 0; i < c.writers; ++i) {
                    writers.emplace_back([&, i] {
                        if (c.pairs) {
                            write_text_files({{target("first", i), "new"}, {target("second", i), "new"}});
                        } else {
                            write_text_file(target("first", i), "new");
                        }
                    });
                }
                while (writers_held < c.writers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (temporary_files_in(dir) != c.writers * texts_per_writer) std::abort();
                ::raise(SIGTERM);
                for (std::thread& writer : writers) writer.join();
            },
            ::testing::KilledBySignal(SIGTERM), "")
            << c.what;
        EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << c.what;
    }
}

// SIGKILL cannot be caught: it leaves each target whole, the pair both old
// or, killed between the two renames, the first new and the second old; and
// beside them only the writer's temporary files, hidden, named after the
// process, readable by their owner only until they are given their targets'
// modes just before the renames.
TEST_F(OutputFileSignals, SigkillLeavesEachTargetWholeAndOnlyPrivateTemporaryFilesBeside) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        const std::string what = describe(c, "SIGKILL");
        const std::vector<std::string> paths = old_files(c, SIGKILL);
        EXPECT_EXIT(
            {
                set_output_step_hook(stop_at_step);
                c.writer->write(paths);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << what;
        std::vector<std::string> expected(paths.size(), "old");
        if (c.rename == 1) expected[0] = "new";
        EXPECT_EQ(targets_now(paths), expected) << what;
        expect_links_kept(what);
        const std::vector<std::string> left = left_beside();
        // The temporary files are made one after the other, each before its
        // first chunk, and each rename takes one away.
        const std::size_t made = c.rename >= 0 ? paths.size() : static_cast<std::size_t>((c.stop_at + 1) / 2);
        EXPECT_EQ(left.size(), made - static_cast<std::size_t>(std::max(c.rename, 0))) << what;
        for (const std::string& name : left) {
            // .ruvel-PID-N.part
            EXPECT_EQ(name.substr(name.size() - 5), ".part") << what << ": " << name;
            EXPECT_EQ(name.find_first_not_of("0123456789-", 7), name.size() - 5) << what << ": " << name;
            struct stat status {};
            ASSERT_EQ(::stat((dir / name).c_str(), &status), 0);
            // Every target has the mode the umask gives.
            const auto target_mode = static_cast<unsigned>(fs::status(dir / "first.txt").permissions());
            EXPECT_EQ(status.st_mode & 07777, c.rename >= 0 ? target_mode : 0600u) << what << ": " << name;
        }
    }
}

TEST_F(OutputFileSignals, AFullDiskOrAnInterruptionBeforeTheRenamesLeavesTheTargetsAsTheyWere) {
    set_output_step_hook(stop_at_step);
    set_interruption_check(check_interruption, nullptr);
    for (const Case& c : cases()) {
        if (c.rename > 0) continue;
        for (const bool full_disk : {true, false}) {
            // The interruption check is asked last before the renames.
            if (c.rename == 0 && !full_disk) continue;
            const std::string what = describe(c, full_disk ? "stopped by a full disk" : "interrupted");
            const std::vector<std::string> paths = old_files(c, full_disk ? kFullDisk : kInterruption);
            const auto before = ruvel_test::folder_snapshot(dir);
            if (full_disk) {
                const std::string failure = c.writer->write(paths);
                EXPECT_TRUE(full_disk_failure(failure)) << what << ": " << failure;
            } else {
                EXPECT_THROW(c.writer->write(paths), CallInterrupted) << what;
            }
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        }
    }
}

// The system refuses the second rename, after the first was made (the
// limit of a pair of renames): the first target is new, the second old, the
// call fails naming the second, and nothing is left beside them.
TEST_F(OutputFileSignals, ARefusedSecondRenameLeavesTheFirstTargetNew) {
    set_output_step_hook(stop_at_step);
    const Case c{&kPair, {Target::existing, Target::existing}, 6, "the second rename refused", 1};
    const std::vector<std::string> paths = old_files(c, kFullDisk);
    EXPECT_EQ(c.writer->write(paths), "Unable to write to file '" + paths[1] + "': No space left on device");
    EXPECT_EQ(targets_now(paths), (std::vector<std::string>{"new", "old"}));
    EXPECT_EQ(left_beside(), std::vector<std::string>{});
}

// The process ends normally while a thread writes (exit() on another
// thread, as when main returns, or on a third one; quick_exit()): the
// targets stay as they were and nothing is left beside them.
TEST_F(OutputFileSignals, AnExitWhileAThreadWritesLeavesTheTargetsAsTheyWere) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::vector<std::pair<const char*, std::function<void()>>> exits = {
        {"exit()", [] { std::exit(0); }},
        {"exit() on a third thread", [] { std::thread([] { std::exit(0); }).join(); }},
        {"quick_exit()", [] { std::quick_exit(0); }},
    };
    // Each way of ending, in turn, for the next case; the writer is held as
    // a text is begun, with one or two temporary files made.
    std::size_t next_exit = 0;
    for (const Case& c : cases()) {
        if (c.rename >= 0 || c.stop_at % 2 == 0) continue;
        const auto& [how, end] = exits[next_exit++ % exits.size()];
        const std::string what = describe(c, how);
        const std::vector<std::string> paths = old_files(c, kHold);
        const auto before = ruvel_test::folder_snapshot(dir);
        EXPECT_EXIT(
            {
                std::thread writer = start_held_writer(c, paths);
                end();
            },
            ::testing::ExitedWithCode(0), "")
            << what;
        EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
    }
}

// The writer is let go once the removal at exit is done, as a thread that
// the exit has not ended yet goes on: it fails without renaming anything or
// making another file. Held at a rename, it is not waited for: the removal
// waits for the renames, and the targets are new. The exiting thread itself
// writes on, as the host's exit handlers may.
TEST_F(OutputFileSignals, AWriterThatGoesOnAfterTheExitRemovedItsFilesRenamesNothing) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        const std::string what = describe(c, "going on after the exit");
        const std::vector<std::string> paths = old_files(c, kHold);
        const auto before = ruvel_test::folder_snapshot(dir);
        EXPECT_EXIT(
            {
                std::atomic<int> outcome{0};
                std::thread writer = start_held_writer(c, paths, &outcome);
                remove_guarded_files_at_exit();
                released = true;
                writer.join();
                set_output_step_hook(nullptr);
                if (!write_text_file(path("after.txt"), "after").empty()) std::_Exit(3);
                std::_Exit(made_after_release ? 4 : outcome.load());
            },
            ::testing::ExitedWithCode(c.rename >= 0 ? kWritten : kFailed), "")
            << what;
        EXPECT_EQ(read(dir / "after.txt"), "after") << what;
        fs::remove(dir / "after.txt");
        if (c.rename < 0) {
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        } else {
            EXPECT_EQ(targets_now(paths), std::vector<std::string>(paths.size(), "new")) << what;
            EXPECT_EQ(left_beside(), std::vector<std::string>{}) << what;
        }
    }
}

// The renames stall for good when the process exits: on another thread (a
// thread that an ending interpreter freezes, a file system that does not
// answer) or on the exiting thread itself. The exit waits for them a
// moment, not for ever: the targets renamed already are new, the others
// old, and no temporary file is left beside them.
TEST_F(OutputFileSignals, AnExitWhileTheRenamesStallEndsWithEachTargetWhole) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        if (c.rename < 0 || c.targets.front() != Target::existing || c.writer == &kStreamed) continue;
        for (const int how : {kStall, kExitHere}) {
            const std::string what = describe(c, how == kStall ? "exit() while stalled" : "exit() by the writer");
            const std::vector<std::string> paths = old_files(c, how);
            EXPECT_EXIT(
                {
                    ruvel_test::end_if_still_running_in_a_minute();
                    if (how == kExitHere) {
                        set_output_step_hook(stop_at_step);
                        c.writer->write(paths);
                        std::_Exit(3);
                    }
                    std::thread writer = start_held_writer(c, paths);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), "")
                << what;
            std::vector<std::string> expected(paths.size(), "old");
            if (c.rename == 1) expected[0] = "new";
            EXPECT_EQ(targets_now(paths), expected) << what;
            EXPECT_EQ(left_beside(), std::vector<std::string>{}) << what;
            expect_links_kept(what);
        }
    }
}

// A child forked while a thread of the parent writes, which then exits: the
// parent's temporary files are not the child's to remove, and the parent's
// write goes through.
TEST_F(OutputFileSignals, AChildForkedWhileAThreadWritesLeavesTheParentsFilesAtItsExit) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const Case c{&kPair, {Target::existing, Target::existing}, 3, "the second text begun"};
    const std::vector<std::string> paths = old_files(c, kHold);
    EXPECT_EXIT(
        {
            std::atomic<int> outcome{0};
            std::thread writer = start_held_writer(c, paths, &outcome);
            const pid_t child = ::fork();
            if (child == 0) std::quick_exit(0);
            int status = 0;
            ::waitpid(child, &status, 0);
            if (left_beside().size() != 2) std::_Exit(4);
            released = true;
            writer.join();
            std::_Exit(outcome);
        },
        ::testing::ExitedWithCode(kWritten), "");
    EXPECT_EQ(targets_now(paths), (std::vector<std::string>{"new", "new"}));
    EXPECT_EQ(left_beside(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ruvel
