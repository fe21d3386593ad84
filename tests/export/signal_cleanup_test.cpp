// The fatal-signal handler and a thread that makes or renames guarded files
// at the same moment: the handler waits for a file being made and removes
// it, and the thread keeps what the handler reads alive until it is done.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "export/output_folder_test.h"
#include "export/signal_cleanup.h"
#include "output_signals_support.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class SignalCleanup : public OutputFolderTest {
protected:
    SignalCleanup() : OutputFolderTest("ruvel_signal_cleanup_") {}
};

int make_file(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600); }

// A worker whose file is made but whose making never ends (a file system
// that does not answer, a thread frozen for good): the removal, at exit or
// on a signal, gives up waiting for it, removes the file as it stands, and
// the process ends.
TEST_F(SignalCleanup, AFileWhoseMakingNeverEndsIsRemovedAndTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        const char* what;
        int signal_number;  // 0: exit()
    };
    const Case cases[] = {{"exit()", 0}, {"SIGTERM", SIGTERM}};
    for (const Case& c : cases) {
        const std::string path = (dir / "stuck.part").string();
        const auto run = [&] {
            ruvel_test::end_if_still_running_in_a_minute();
            std::atomic<bool> made{false};
            std::thread([&] {
                RemovedOnFatalSignal guard;
                guard.make(path, nullptr, [&] {
                    const int fd = make_file(path);
                    made = true;
                    for (;;) ::pause();
                    return fd;
                });
            }).detach();
            while (!made) std::this_thread::yield();
            if (c.signal_number == 0) std::exit(0);
            ::raise(c.signal_number);
            for (;;) ::pause();
        };
        if (c.signal_number == 0) {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << c.what;
        } else {
            EXPECT_EXIT(run(), ::testing::KilledBySignal(c.signal_number), "") << c.what;
        }
        EXPECT_FALSE(fs::exists(path)) << c.what;
    }
}

// The removal at exit gave up waiting for a file being made; when its
// making ends after all, the thread removes it itself and the call fails.
TEST_F(SignalCleanup, AFileMadeAfterTheRemovalAtExitGaveUpGoes) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = (dir / "late.part").string();
    EXPECT_EXIT(
        {
            ruvel_test::end_if_still_running_in_a_minute();
            std::atomic<bool> made{false};
            std::atomic<bool> go_on{false};
            int result = 0;
            int error = 0;
            std::thread worker([&] {
                RemovedOnFatalSignal guard;
                result = guard.make(path, nullptr, [&] {
                    const int fd = make_file(path);
                    made = true;
                    while (!go_on) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return fd;
                });
                error = errno;
            });
            while (!made) std::this_thread::yield();
            remove_guarded_files_at_exit();
            go_on = true;
            worker.join();
            std::_Exit(result == -1 && error == ECANCELED && !fs::exists(path) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(path));
}

// A signal taken by the main thread while a worker is making a guarded file
// (it exists, its guard is not yet armed): the handler waits for the guard
// and then removes the file.
TEST_F(SignalCleanup, AFileBeingMadeWhenTheSignalComesIsRemoved) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string path = (dir / "made.part").string();
    EXPECT_EXIT(
        {
            std::atomic<bool> making{false};
            std::thread worker([&] {
                RemovedOnFatalSignal guard;
                guard.make(path, nullptr, [&] {
                    const int fd = make_file(path);
                    making = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    return fd;
                });
                for (;;) ::pause();
            });
            while (!making) std::this_thread::yield();
            ::raise(SIGTERM);
            worker.join();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_FALSE(fs::exists(path));
}

// The handler waits while a worker renames a set; the worker then ends the
// set and its guards at once. The handler must neither read the ended set
// nor remove the renamed file, and the process ends by the signal.
TEST_F(SignalCleanup, ASetEndedWhileTheHandlerWaitsForItsRenames) {
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string part = (dir / "new.part").string();
    const std::string target = (dir / "target.txt").string();
    std::ofstream(target) << "old";
    EXPECT_EXIT(
        {
            std::atomic<bool> replacing{false};
            std::thread worker([&] {
                {
                    auto set = std::make_unique<ReplacementSet>();
                    RemovedOnFatalSignal guard;
                    const int fd = guard.make(part, set.get(), [&] { return make_file(part); });
                    if (::write(fd, "new", 3) != 3) std::abort();
                    ::close(fd);
                    if (!set->begin_replacing()) std::abort();
                    replacing = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    if (::rename(part.c_str(), target.c_str()) != 0) std::abort();
                    set->end_replacing(true);
                    guard.release();
                    // The set's memory goes back and is written over at once.
                    ReplacementSet* raw = set.release();
                    delete raw;
                    auto other = std::make_unique<unsigned char[]>(sizeof(ReplacementSet));
                    std::fill_n(other.get(), sizeof(ReplacementSet), 0x7f);
                }
                for (;;) ::pause();
            });
            while (!replacing) std::this_thread::yield();
            ::raise(SIGTERM);
            worker.join();
        },
        ::testing::KilledBySignal(SIGTERM), "");
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace ruvel
