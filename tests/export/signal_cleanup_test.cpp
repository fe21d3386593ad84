// The fatal-signal handler and a thread that makes or renames guarded files
// at the same moment: the handler waits for a file being made and removes
// it, and the thread keeps what the handler reads alive until it is done.
#include <gtest/gtest.h>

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

namespace ruvel {
namespace {

namespace fs = std::filesystem;

class SignalCleanup : public OutputFolderTest {
protected:
    SignalCleanup() : OutputFolderTest("ruvel_signal_cleanup_") {}
};

int make_file(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600); }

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
