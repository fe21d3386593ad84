// A signal that ends the host while ruvel_dump_pddl or ruvel_dump_anml
// writes the new texts leaves the files as they were: the PDDL domain and
// problem both old (no file made), the ANML file old, and nothing beside
// them, whichever thread of the host takes the signal and however many of
// its threads write at once. The signals come
// from the host's interruption check, asked between the chunks of a write,
// and from the kernel when a write goes past the process's limit on file
// sizes. A host that ends normally (a return from main, exit() on any
// thread) while a thread writes leaves the files as they were too.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "capi_fixture.h"
#include "folder_snapshot.h"
#include "output_signals_support.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

namespace fs = std::filesystem;

// The hidden files the library writes new texts into, in the folder.
int temporary_files(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".ruvel-", 0) == 0) ++count;
    return count;
}

// The interruption check of the child: sends the signal once the folder
// holds `temporaries` new texts being written (1: the first output's, 2:
// the second's too), to the thread that writes or to the main thread. Sent
// to the main thread, the check waits until its handler removed them.
struct SignalWhileWritten {
    std::string folder;
    int temporaries;
    int signal_number;
    bool to_main_thread;
    pthread_t main_thread;

    static int check(void* data) {
        const auto* self = static_cast<const SignalWhileWritten*>(data);
        if (temporary_files(self->folder) != self->temporaries) return 0;
        if (!self->to_main_thread) {
            ::raise(self->signal_number);
            return 0;
        }
        ::pthread_kill(self->main_thread, self->signal_number);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (temporary_files(self->folder) > 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
};

class OutputFilesSignals : public CapiTest {
protected:
    void SetUp() override {
        CapiTest::SetUp();
        // The child forked shares the test's folder and handles.
        GTEST_FLAG_SET(death_test_style, "fast");
        problem = keep(ruvel_parse_anml(env, dir.write("boxes.anml", ruvel_test::boxes_anml()).c_str()));
        ASSERT_FALSE(ruvel_problem_is_error(problem)) << last_error();
    }

    void old_files(bool domain_exists) { ruvel_test::make_old_outputs(fs::path(dir.file("")), domain_exists); }
    int dump(bool pddl, bool domain_exists) {
        if (!pddl) return ruvel_dump_anml(problem, dir.file("out.anml").c_str());
        return ruvel_dump_pddl(problem, dir.file(domain_exists ? "soft.pddl" : "new.pddl").c_str(),
                               dir.file("hard.pddl").c_str());
    }
    std::map<std::string, std::string> snapshot() const {
        auto entries = ruvel_test::folder_snapshot(fs::path(dir.file("")));
        entries.erase("boxes.anml");
        return entries;
    }

    TempDir dir;
    ruvel_problem problem{nullptr};
};

// A host that writes on its main thread, and one whose worker thread writes
// while the main thread waits for it and takes the signal.
TEST_F(OutputFilesSignals, ASignalWhileANewTextIsWrittenLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        bool pddl;
        bool domain_exists;
        int temporaries;
        int signal_number;
    };
    const Case cases[] = {
        {"the PDDL domain written", true, true, 1, SIGTERM},
        {"the PDDL domain written, to be made", true, false, 1, SIGINT},
        {"the PDDL problem written", true, true, 2, SIGHUP},
        {"the PDDL problem written, the domain to be made", true, false, 2, SIGTERM},
        {"the ANML file written", false, true, 1, SIGINT},
    };
    for (const bool worker_thread : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = c.what + std::string(worker_thread ? " by a worker thread" : "") + " (" +
                                     strsignal(c.signal_number) + ")";
            old_files(c.domain_exists);
            const auto before = snapshot();
            SignalWhileWritten check{dir.file(""), c.temporaries, c.signal_number, worker_thread, ::pthread_self()};
            EXPECT_EXIT(
                {
                    const auto write = [&] {
                        ruvel_set_interruption_check(SignalWhileWritten::check, &check);
                        dump(c.pddl, c.domain_exists);
                    };
                    if (worker_thread) {
                        std::thread worker(write);
                        worker.join();
                    } else {
                        write();
                    }
                },
                ::testing::KilledBySignal(c.signal_number), "")
                << what;
            EXPECT_EQ(snapshot(), before) << what;
        }
    }
}

// The interruption check of a writer: once its folder holds `temporaries`
// new texts being written, it counts itself held and waits there until the
// process ends.
struct HeldWriter {
    std::string folder;
    int temporaries;
    std::atomic<int>* held;

    static int check(void* data) {
        const auto* self = static_cast<const HeldWriter*>(data);
        if (temporary_files(self->folder) != self->temporaries) return 0;
        ++*self->held;
        for (;;) ::pause();
    }
};

// A host whose threads, each with its own environment, write at once: the
// signal removes every new text under way, however many.
TEST_F(OutputFilesSignals, ASignalWhileManyThreadsWriteLeavesEveryFileAsItWas) {
    struct Case {
        const char* what;
        int writers;
        bool pddl;
    };
    const Case cases[] = {
        {"34 threads writing PDDL pairs", 34, true},
        {"80 threads writing ANML", 80, false},
    };
    const std::string lights = dir.write("lights.anml", kLights);
    for (const Case& c : cases) {
        std::vector<std::string> folders;
        for (int i = 0; i < c.writers; ++i) {
            folders.push_back(dir.file("w" + std::to_string(i)));
            fs::remove_all(folders.back());
            fs::create_directory(folders.back());
            for (const char* name : {"d.pddl", "p.pddl", "out.anml"})
                std::ofstream(folders.back() + "/" + name) << "OLD";
        }
        std::vector<std::map<std::string, std::string>> before;
        for (const std::string& folder : folders) before.push_back(ruvel_test::folder_snapshot(folder));
        EXPECT_EXIT(
            {
                std::atomic<int> held{0};
                std::vector<std::thread> writers;
                for (int i = 0; i < c.writers; ++i) {
                    writers.emplace_back([&, i] {
                        HeldWriter check{folders[i], c.pddl ? 2 : 1, &held};
                        ruvel_env own = ruvel_env_new();
                        ruvel_problem own_problem = ruvel_parse_anml(own, lights.c_str());
                        ruvel_set_interruption_check(HeldWriter::check, &check);
                        if (c.pddl) {
                            ruvel_dump_pddl(own_problem, (folders[i] + "/d.pddl").c_str(),
                                            (folders[i] + "/p.pddl").c_str());
                        } else {
                            ruvel_dump_anml(own_problem, (folders[i] + "/out.anml").c_str());
                        }
                        // Not held: the child ends without the signal.
                        std::_Exit(1);
                    });
                }
                while (held < c.writers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ::raise(SIGTERM);
                for (std::thread& writer : writers) writer.join();
            },
            ::testing::KilledBySignal(SIGTERM), "")
            << c.what;
        for (int i = 0; i < c.writers; ++i) EXPECT_EQ(ruvel_test::folder_snapshot(folders[i]), before[i]) << c.what;
    }
}

TEST_F(OutputFilesSignals, ASignalWhileAFileIsHalfWrittenLeavesTheFilesAsTheyWere) {
    for (const ruvel_test::HalfWrittenCase& c : ruvel_test::half_written_cases()) {
        old_files(c.domain_exists);
        const auto before = snapshot();
        EXPECT_EXIT(
            {
                ruvel_test::limit_file_sizes(c.limit);
                dump(c.pddl, c.domain_exists);
            },
            ::testing::KilledBySignal(SIGXFSZ), "")
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

// The host ends while a thread writes, by exit() on the main thread (as
// when main returns) or on a third thread.
TEST_F(OutputFilesSignals, AnExitWhileAThreadWritesLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        bool pddl;
        bool domain_exists;
        int temporaries;
        bool exit_on_a_third_thread;
    };
    const Case cases[] = {
        {"the PDDL domain written", true, true, 1, false},
        {"the PDDL problem written", true, true, 2, false},
        {"the PDDL problem written, the domain to be made", true, false, 2, true},
        {"the ANML file written", false, true, 1, true},
    };
    for (const Case& c : cases) {
        old_files(c.domain_exists);
        const auto before = snapshot();
        std::atomic<int> held{0};
        HeldWriter check{dir.file(""), c.temporaries, &held};
        EXPECT_EXIT(
            {
                std::thread writer([&] {
                    ruvel_set_interruption_check(HeldWriter::check, &check);
                    dump(c.pddl, c.domain_exists);
                    std::_Exit(1);
                });
                while (held == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (c.exit_on_a_third_thread) std::thread([] { std::exit(0); }).join();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
}

}  // namespace
}  // namespace capi_test
