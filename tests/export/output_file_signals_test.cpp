// Every writer leaves its targets as they were when it does not finish: a
// fatal signal that ends the process (in a child process), an interruption
// or a full disk, at each moment of the write (a target just cut, a target
// half written, the second of two targets cut or half written after the
// first was written whole), leaves every target with its old content and
// links, removes the targets it made, and leaves nothing beside them.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interruption.h"
#include "export/output_file.h"
#include "folder_snapshot.h"

namespace ruvel {
namespace {

namespace fs = std::filesystem;

// New texts fill one chunk of a write and spill into a second one.
const std::string kNewText = std::string((1 << 20) + 4096, 'n');

constexpr int kFullDisk = -1;
constexpr int kInterruption = -2;

// The chunk written into a target at which the write is stopped, and how:
// a signal number, kFullDisk or kInterruption.
std::atomic<int> chunks{0};
std::atomic<int> stop_at{0};
std::atomic<int> stop_with{0};
std::atomic<bool> interruption_requested{false};

bool stop_at_chunk(std::size_t) {
    if (++chunks != stop_at) return true;
    if (stop_with == kFullDisk) return false;
    // The interruption check, asked next, stops the write.
    if (stop_with == kInterruption) {
        interruption_requested = true;
        return true;
    }
    ::raise(stop_with);
    return true;
}

int check_interruption(void*) { return interruption_requested ? 1 : 0; }

// Where an output goes: into an existing file (through a link to it) or
// into a file the write makes.
enum class Target { existing, made };

struct Writer {
    const char* name;
    std::size_t outputs;
    std::function<void(const std::vector<std::string>& paths)> write;
};

const Writer kWriters[] = {
    {"a pair of texts", 2,
     [](const std::vector<std::string>& paths) {
         write_text_files({{paths[0], kNewText}, {paths[1], kNewText}});
     }},
    {"one text", 1, [](const std::vector<std::string>& paths) { write_text_file(paths[0], kNewText); }},
    {"a streamed text", 1,
     [](const std::vector<std::string>& paths) {
         stream_text_file(paths[0], [](std::ostream& out) { out << kNewText; });
     }},
};

struct Case {
    const Writer* writer;
    std::vector<Target> targets;
    int stop_at;
    const char* moment;
};

std::vector<Case> cases() {
    const Writer& pair = kWriters[0];
    const Writer& text = kWriters[1];
    const Writer& streamed = kWriters[2];
    std::vector<Case> all;
    for (const std::vector<Target>& targets : std::vector<std::vector<Target>>{
             {Target::existing, Target::existing}, {Target::made, Target::existing}, {Target::made, Target::made}}) {
        all.push_back({&pair, targets, 1, "the first target cut"});
        all.push_back({&pair, targets, 2, "the first target half written"});
        all.push_back({&pair, targets, 3, "the second target cut"});
        all.push_back({&pair, targets, 4, "the second target half written"});
    }
    for (const Target target : {Target::existing, Target::made}) {
        all.push_back({&text, {target}, 1, "the target cut"});
        all.push_back({&text, {target}, 2, "the target half written"});
    }
    // A streamed text that makes its target links its spool there at once.
    all.push_back({&streamed, {Target::existing}, 1, "the target cut"});
    all.push_back({&streamed, {Target::existing}, 2, "the target half written"});
    return all;
}

std::string describe(const Case& c, const char* how) {
    std::string text = std::string(c.writer->name) + " into";
    for (std::size_t i = 0; i < c.targets.size(); ++i)
        text += std::string(i == 0 ? "" : " and") +
                (c.targets[i] == Target::existing ? " an existing file" : " a new file");
    return text + ", " + how + " with " + c.moment;
}

class OutputFileSignals : public ::testing::Test {
protected:
    OutputFileSignals() {
        std::random_device seed;
        do dir = fs::temp_directory_path() / ("ruvel_output_signals_" + std::to_string(seed()));
        while (!fs::create_directory(dir));
    }
    ~OutputFileSignals() override {
        set_target_write_fault(nullptr);
        set_interruption_check(nullptr, nullptr);
        fs::remove_all(dir);
    }

    // The old files, afresh: the first target is reached through a symbolic
    // link, the second is hard-linked; the paths the case writes.
    std::vector<std::string> old_files(const Case& c) {
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        std::ofstream(dir / "first.txt") << "OLD FIRST\n";
        fs::create_symlink("first.txt", dir / "link.txt");
        std::ofstream(dir / "second.txt") << "OLD SECOND\n";
        fs::create_hard_link(dir / "second.txt", dir / "hard.txt");
        const char* existing[] = {"link.txt", "hard.txt"};
        const char* made[] = {"new-first.txt", "new-second.txt"};
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.targets.size(); ++i)
            paths.push_back((dir / (c.targets[i] == Target::existing ? existing[i] : made[i])).string());
        chunks = 0;
        stop_at = c.stop_at;
        interruption_requested = false;
        return paths;
    }

    fs::path dir;
};

TEST_F(OutputFileSignals, AFatalSignalAtAnyMomentLeavesTheTargetsAsTheyWere) {
    // The child forked shares the test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const Case& c : cases()) {
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string what = describe(c, strsignal(signal_number));
            const std::vector<std::string> paths = old_files(c);
            const auto before = ruvel_test::folder_snapshot(dir);
            stop_with = signal_number;
            EXPECT_EXIT(
                {
                    set_target_write_fault(stop_at_chunk);
                    c.writer->write(paths);
                },
                ::testing::KilledBySignal(signal_number), "")
                << what;
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        }
    }
}

TEST_F(OutputFileSignals, AFullDiskOrAnInterruptionAtAnyMomentLeavesTheTargetsAsTheyWere) {
    set_target_write_fault(stop_at_chunk);
    set_interruption_check(check_interruption, nullptr);
    for (const Case& c : cases()) {
        for (const bool full_disk : {true, false}) {
            const std::string what = describe(c, full_disk ? "stopped by a full disk" : "interrupted");
            const std::vector<std::string> paths = old_files(c);
            const auto before = ruvel_test::folder_snapshot(dir);
            stop_with = full_disk ? kFullDisk : kInterruption;
            if (full_disk) {
                EXPECT_THROW(c.writer->write(paths), InternalError) << what;
            } else {
                EXPECT_THROW(c.writer->write(paths), CallInterrupted) << what;
            }
            EXPECT_EQ(ruvel_test::folder_snapshot(dir), before) << what;
        }
    }
}

}  // namespace
}  // namespace ruvel
