// A signal that ends the host while ruvel_dump_pddl or ruvel_dump_anml
// rewrites its files leaves them as they were: the PDDL domain and problem
// both old (a file the call made removed), the ANML file old, and nothing
// beside them. The signals come from the host's interruption check, asked
// between the chunks of a write, and from the kernel when a write goes past
// the process's limit on file sizes.
#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "capi_fixture.h"
#include "folder_snapshot.h"
#include "output_signals_support.h"
#include "temp_dir.h"

namespace capi_test {
namespace {

namespace fs = std::filesystem;

// The interruption check of the child: sends the signal once the watched
// file is empty, that is cut (or made) and about to take its new text.
struct SignalWhenEmpty {
    std::string watched;
    int signal_number;

    static int check(void* data) {
        const auto* self = static_cast<const SignalWhenEmpty*>(data);
        struct stat status {};
        if (::stat(self->watched.c_str(), &status) == 0 && status.st_size == 0) ::raise(self->signal_number);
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

TEST_F(OutputFilesSignals, ASignalWhileAFileIsCutLeavesTheFilesAsTheyWere) {
    struct Case {
        const char* what;
        bool pddl;
        bool domain_exists;
        const char* watched;
        int signal_number;
    };
    const Case cases[] = {
        {"the PDDL domain cut", true, true, "domain.pddl", SIGTERM},
        {"the PDDL domain made", true, false, "new.pddl", SIGINT},
        {"the PDDL problem cut", true, true, "problem.pddl", SIGHUP},
        {"the PDDL problem cut, the domain made", true, false, "problem.pddl", SIGTERM},
        {"the ANML file cut", false, true, "out.anml", SIGINT},
    };
    for (const Case& c : cases) {
        old_files(c.domain_exists);
        const auto before = snapshot();
        SignalWhenEmpty check{dir.file(c.watched), c.signal_number};
        EXPECT_EXIT(
            {
                ruvel_set_interruption_check(SignalWhenEmpty::check, &check);
                dump(c.pddl, c.domain_exists);
            },
            ::testing::KilledBySignal(c.signal_number), "")
            << c.what;
        EXPECT_EQ(snapshot(), before) << c.what << " (" << strsignal(c.signal_number) << ")";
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

}  // namespace
}  // namespace capi_test
