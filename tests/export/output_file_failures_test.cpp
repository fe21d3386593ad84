// A streamed text that cannot be written whole, or whose write is
// interrupted or ended by a signal, leaves its target as it was and no file
// beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "core/errors.h"
#include "core/interruption.h"
#include "export/output_file.h"
#include "export/output_folder_test.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// Writes of new texts fail once they have taken this many bytes (negative:
// never).
std::atomic<long long> target_room{-1};
// Set when the first chunk of a new text is written.
std::atomic<bool> target_touched{false};

bool limited_room(OutputStep step, std::size_t bytes) {
    if (step != OutputStep::chunk) return true;
    target_touched = true;
    const long long room = target_room.load();
    if (room < 0) return true;
    if (static_cast<long long>(bytes) > room) return false;
    target_room = room - static_cast<long long>(bytes);
    return true;
}

bool terminated_after_first_chunk(OutputStep step, std::size_t) {
    if (step == OutputStep::chunk && target_touched.exchange(true)) ::raise(SIGTERM);
    return true;
}

int stop_once_target_touched(void*) { return target_touched ? 1 : 0; }

class OutputFileFailures : public OutputFolderTest {
protected:
    OutputFileFailures() : OutputFolderTest("ruvel_output_failures_") {
        std::ofstream(dir / "model.smv") << kOld;
        fs::create_symlink("model.smv", dir / "link.smv");
        fs::create_hard_link(dir / "model.smv", dir / "hard.smv");
        target_room = -1;
        target_touched = false;
    }

    // The target and its links as they were made, and nothing beside them.
    void expect_as_it_was(const std::string& what) {
        EXPECT_EQ(read(dir / "model.smv"), kOld) << what;
        EXPECT_TRUE(fs::is_symlink(dir / "link.smv")) << what;
        EXPECT_EQ(inode(dir / "hard.smv"), inode(dir / "model.smv")) << what;
        std::size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            ++entries;
            EXPECT_EQ(entry.path().filename().string().find(".ruvel"), std::string::npos) << what << entry.path();
        }
        EXPECT_EQ(entries, 3u) << what;
    }

    static constexpr const char* kOld = "MODULE main -- the old model\n";
};

// A model of `bytes` bytes, printed in lines.
std::function<void(std::ostream&)> model_of(std::size_t bytes) {
    return [bytes](std::ostream& out) {
        const std::string line(99, 'x');
        for (std::size_t written = 0; written < bytes; written += line.size() + 1) out << line << '\n';
    };
}

// The disk fills up while the model is written: the target keeps its old
// text, whichever name it is written through, and the part written is
// removed.
TEST_F(OutputFileFailures, AModelThatDoesNotFitLeavesTheTargetAsItWas) {
    set_output_step_hook(limited_room);
    for (const char* name : {"model.smv", "link.smv", "hard.smv"}) {
        for (const long long room : {0LL, 1LL << 20}) {
            target_room = room;
            EXPECT_EQ(stream_text_file(path(name), model_of(3 << 20)),
                      "Unable to write to file '" + path(name) + "': No space left on device");
            expect_as_it_was(name + std::string(" with room ") + std::to_string(room));
        }
    }
    // With room enough, the model is written.
    target_room = 4 << 20;
    ASSERT_EQ(stream_text_file(path("link.smv"), model_of(3 << 20)), "");
    std::ostringstream model;
    model_of(3 << 20)(model);
    EXPECT_EQ(read(dir / "model.smv"), model.str());
    EXPECT_TRUE(fs::is_symlink(dir / "link.smv"));
}

// The system refuses the new text past 4 KiB (a quota): the target is not
// touched, and the part written is removed.
TEST_F(OutputFileFailures, ANewTextTheSystemRefusesLeavesTheTargetAsItWas) {
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (const char* name : {"model.smv", "new.smv"})
        EXPECT_EQ(stream_text_file(path(name), model_of(1 << 20)),
                  "Unable to write to file '" + path(name) + "': File too large");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    expect_as_it_was("refused");
}

// The calling thread's interruption check is asked between the chunks of the
// model: the write stops with the interruption at the first chunk or at a
// later one, and nothing changes.
TEST_F(OutputFileFailures, AnInterruptedWriteLeavesTheTargetAsItWas) {
    struct Case {
        const char* what;
        int (*check)(void*);
    };
    const Case cases[] = {
        {"while printed", [](void*) { return 1; }},
        {"after the first chunk", stop_once_target_touched},
    };
    set_output_step_hook(limited_room);
    for (const Case& c : cases) {
        target_touched = false;
        std::size_t printed = 0;
        set_interruption_check(c.check, nullptr);
        EXPECT_THROW(stream_text_file(path("link.smv"),
                                      [&](std::ostream& out) {
                                          model_of(3 << 20)(out);
                                          printed = 3 << 20;
                                      }),
                     CallInterrupted)
            << c.what;
        set_interruption_check(nullptr, nullptr);
        expect_as_it_was(c.what);
        // Interrupted while printed, the print stopped at its first chunk.
        if (c.check != stop_once_target_touched) {
            EXPECT_EQ(printed, 0u);
        }
    }
    // A new file is not made.
    set_interruption_check([](void*) { return 1; }, nullptr);
    EXPECT_THROW(stream_text_file(path("new.smv"), model_of(1 << 10)), CallInterrupted);
    set_interruption_check(nullptr, nullptr);
    expect_as_it_was("new file");
}

// A fatal signal ends the process while the model is printed: the process
// ends by that signal as it would have, with the part written removed and
// the target as it was.
TEST_F(OutputFileFailures, AFatalSignalLeavesNoFileBehind) {
    // The child forked shares the test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(stream_text_file(path("link.smv"),
                                 [](std::ostream& out) {
                                     model_of(1 << 20)(out);
                                     ::raise(SIGTERM);
                                 }),
                ::testing::KilledBySignal(SIGTERM), "");
    expect_as_it_was("printing");
    EXPECT_EXIT(
        {
            set_output_step_hook(terminated_after_first_chunk);
            stream_text_file(path("hard.smv"), model_of(3 << 20));
        },
        ::testing::KilledBySignal(SIGTERM), "");
    expect_as_it_was("second chunk");
    EXPECT_EXIT(stream_text_file(path("new.smv"),
                                 [](std::ostream& out) {
                                     model_of(1 << 20)(out);
                                     ::raise(SIGHUP);
                                 }),
                ::testing::KilledBySignal(SIGHUP), "");
    expect_as_it_was("new file");

    // The process's own actions are back once the write is done, and a
    // handler of the host is never replaced.
    void (*const host_handler)(int) = [](int) {};
    ::signal(SIGUSR1, host_handler);
    ASSERT_EQ(stream_text_file(path("model.smv"), [&](std::ostream& out) {
        struct sigaction during {};
        ::sigaction(SIGUSR1, nullptr, &during);
        EXPECT_EQ(during.sa_handler, host_handler);
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_DFL);
        out << "new";
    }),
              "");
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    ::sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, host_handler);
    ::signal(SIGUSR1, SIG_DFL);
    EXPECT_EQ(read(dir / "model.smv"), "new");
}

}  // namespace
}  // namespace ruvel
