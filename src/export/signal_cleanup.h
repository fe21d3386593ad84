// The temporary files a write makes beside its targets must not outlive a
// process that a signal ends in the middle: while one of the guards below
// lives, a signal whose action ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, ...) first removes the files registered, then ends the process
// as it would have. Only signals that would end the process are caught, and
// only while a guard lives: a handler of the host (the interpreter's SIGINT,
// an ignored SIGPIPE) is left as it is.
//
// The handler works from a table that the guards fill (chunks of entries
// chained as more files are guarded at once, allocated by the guards and
// never freed, so the handler allocates nothing) and with system calls
// only; whichever thread takes the signal, it leaves a set of files that
// replace their targets together (ReplacementSet) either wholly unreplaced
// or wholly replaced (unless its renames stall: its waits for other threads
// are bounded). Every file made through a guard is guarded.
//
// An ordinary end of the process (exit(), a return from main, quick_exit())
// while other threads write removes their files too: the process's exit
// runs remove_guarded_files_at_exit(), after the exit handlers registered
// once the library was loaded. _exit() runs nothing, as SIGKILL.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <string>

namespace ruvel {

namespace signal_cleanup_detail {
struct Slot;
}

// Ties the guards of the temporary files of one write together: until
// begin_replacing(), a fatal signal removes every one of them; from then on,
// none of them, since they are being renamed over their targets.
class ReplacementSet {
public:
    ReplacementSet() = default;
    ReplacementSet(const ReplacementSet&) = delete;
    ReplacementSet& operator=(const ReplacementSet&) = delete;

    // Holds the fatal signals off on the calling thread and tells the
    // handler, on whichever thread it runs, to wait until end_replacing()
    // (two seconds at most) instead of removing the set's files; true.
    // Should a handler on another thread be removing them already, the
    // process is about to end, and this call waits for it and never
    // returns. Should the process's exit have removed them, false: nothing
    // is to be renamed, and the signals are as before.
    [[nodiscard]] bool begin_replacing();
    // The renames are over: the signals held off come now. After renames
    // that were all made, they end the process with the targets replaced;
    // after one that failed, they remove the temporary files left, as
    // before begin_replacing().
    void end_replacing(bool replaced);

    // For the removal on a signal or at exit: whether the set's files are
    // to be removed, decided for the whole set at once. `remove` when no
    // rename has begun (and from then on none will), `keep` once the
    // renames were all made, `renaming` while they run.
    enum class Removal { remove, keep, renaming };
    Removal decide_removal();

private:
    std::atomic<int> state_{0};
    sigset_t saved_mask_{};
};

// Removes the file the path names if a fatal signal arrives while it lives
// (and, when tied to a set, before the set's renames begin).
class RemovedOnFatalSignal {
public:
    RemovedOnFatalSignal() = default;
    ~RemovedOnFatalSignal();
    RemovedOnFatalSignal(const RemovedOnFatalSignal&) = delete;
    RemovedOnFatalSignal& operator=(const RemovedOnFatalSignal&) = delete;

    // Makes the file with `create` (which returns a descriptor, or -1 with
    // errno set) and guards the path from then on, releasing what was
    // guarded before. The fatal signals are held off on the calling thread
    // while the file is made, and a handler on another thread waits for it
    // to be made (two seconds at most: then it removes the path as it
    // stands, and the file, once made, goes and the call fails with
    // ECANCELED) and then removes it; once a handler has begun, no file is
    // made and the call waits for the process to end. Once the process
    // exits, no file is made on any thread but the exiting one: -1, errno
    // ECANCELED. -1 with ENOMEM when the table cannot grow (nothing made).
    int make(const std::string& path, ReplacementSet* set, const std::function<int()>& create);
    // Stops guarding: the file stays.
    void release();

private:
    signal_cleanup_detail::Slot* slot_ = nullptr;
};

// What the process's exit runs (registered with atexit and at_quick_exit as
// the library is loaded): removes the files guarded on every thread, as the
// signal handler does, and from then on the other threads make no guarded
// file and rename no set (make() fails, begin_replacing() returns false);
// the calling thread guards its files as before. Like the handler, it
// waits for files being made and renames under way on other threads, two
// seconds in all at most: a thread that is stuck or frozen for good does
// not keep the process from ending, and its files not yet renamed are
// removed all the same. Tests call it to look at the threads that go on
// after it.
void remove_guarded_files_at_exit();

}  // namespace ruvel
