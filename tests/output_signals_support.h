// What the tests of output files under signals share: a problem whose
// outputs are long enough to be cut in the middle, a way to end a child
// process by a real signal at a chosen point of a write, and a guard
// against a child that never ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ruvel_test {

// An ANML problem whose PDDL domain is some hundred bytes long and whose
// PDDL problem and ANML text run to some hundred kilobytes.
inline std::string boxes_anml() {
    std::string instances;
    for (int i = 0; i < 3000; ++i) instances += (i == 0 ? "" : ", ") + ("box_with_a_long_name_" + std::to_string(i));
    return "type Box;\ninstance Box " + instances + ";\nfluent boolean packed(Box b);\n"
           "action pack(Box b) { duration := 1; [end] packed(b) := true; };\n"
           "goal [end] packed(box_with_a_long_name_0);\n";
}

// The old outputs in the folder, afresh: "soft.pddl" a symbolic link to the
// domain "domain.pddl" (or, when the domain does not exist, neither: a
// writer makes "new.pddl"), "hard.pddl" a hard link to the problem
// "problem.pddl", and an ANML file "out.anml".
inline void make_old_outputs(const std::filesystem::path& dir, bool domain_exists) {
    namespace fs = std::filesystem;
    for (const char* name : {"domain.pddl", "soft.pddl", "problem.pddl", "hard.pddl", "out.anml", "new.pddl"})
        fs::remove(dir / name);
    if (domain_exists) {
        std::ofstream(dir / "domain.pddl") << "OLD DOMAIN\n";
        fs::create_symlink("domain.pddl", dir / "soft.pddl");
    }
    std::ofstream(dir / "problem.pddl") << "OLD PROBLEM\n";
    fs::create_hard_link(dir / "problem.pddl", dir / "hard.pddl");
    std::ofstream(dir / "out.anml") << "OLD ANML\n";
}

// Ends the calling process with status 9 should it still run a minute from
// now: a child that waits for a thread that never goes on then fails its
// test instead of never ending.
inline void end_if_still_running_in_a_minute() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::minutes(1));
        std::_Exit(9);
    }).detach();
}

// Files of the calling process cannot grow past `bytes` from now on: the
// kernel sends SIGXFSZ to the first write that goes further, as on a quota,
// and the signal ends the process.
inline void limit_file_sizes(rlim_t bytes) {
    const rlimit size{bytes, bytes};
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &size);
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGXFSZ, SIG_DFL);
}

// A write of the boxes problem's outputs (the PDDL pair into "soft.pddl" or
// "new.pddl" and "hard.pddl", or ANML into "out.anml") and the file size
// limit that ends it with an output half written.
struct HalfWrittenCase {
    const char* what;
    bool pddl;
    bool domain_exists;
    rlim_t limit;
};

inline const std::vector<HalfWrittenCase>& half_written_cases() {
    static const std::vector<HalfWrittenCase> cases = {
        {"the PDDL domain half written", true, true, 100},
        {"the PDDL problem half written", true, true, 64 << 10},
        {"the PDDL problem half written, the domain made", true, false, 64 << 10},
        {"the ANML file half written", false, true, 64 << 10},
    };
    return cases;
}

}  // namespace ruvel_test
