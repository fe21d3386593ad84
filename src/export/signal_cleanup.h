// What a write leaves on its way (a spool beside its target, a copy of the
// target's old content, a target cut short while it is rewritten) must not
// outlive a process that a signal ends in the middle: while one of the
// guards below lives, a signal whose action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, ...) first gives the targets being rewritten
// their old content back and removes the files registered, then ends the
// process as it would have. Only signals that would end the process are
// caught, and only while a guard lives: a handler of the host (the
// interpreter's SIGINT, an ignored SIGPIPE) is left as it is.
//
// The handler works from a fixed table and with system calls only. A guard
// that finds the table full, or a path too long for it, guards nothing.
#pragma once

#include <atomic>
#include <string>

namespace ruvel {

// Ties guards together, for files written as one: until commit(), a fatal
// signal undoes what every guard tied to it guards; from commit() on, none
// of it. Committing is one atomic step, so that a signal never finds one
// file of the set restored and another one new. It must outlive its guards.
class UndoUntilCommitted {
public:
    UndoUntilCommitted() = default;
    UndoUntilCommitted(const UndoUntilCommitted&) = delete;
    UndoUntilCommitted& operator=(const UndoUntilCommitted&) = delete;

    // From now on a fatal signal leaves the files as they are. Should a
    // signal handled on another thread be undoing them already, the process
    // is about to end and this call waits for it.
    void commit();

    // For the signal handler: whether the guarded changes are to be undone
    // (the set is not committed), deciding for the whole set at once.
    bool undo_now();

private:
    std::atomic<int> state_{0};
};

// Removes the file the path names if a fatal signal arrives while it lives
// (and, when tied to a set, before the set is committed).
class RemovedOnFatalSignal {
public:
    RemovedOnFatalSignal() = default;
    explicit RemovedOnFatalSignal(const std::string& path, UndoUntilCommitted* set = nullptr);
    ~RemovedOnFatalSignal();
    RemovedOnFatalSignal(const RemovedOnFatalSignal&) = delete;
    RemovedOnFatalSignal& operator=(const RemovedOnFatalSignal&) = delete;

    // Guards the path from now on (releasing what was guarded before).
    void guard(const std::string& path, UndoUntilCommitted* set = nullptr);
    // Stops guarding: the file stays.
    void release();

private:
    int slot_ = -1;
};

// Copies the whole content of the open file `backup_fd` over the open file
// `target_fd` (cut to that length) if a fatal signal arrives while it lives
// (and, when tied to a set, before the set is committed); the file
// descriptors must stay open meanwhile. Restoring comes before any file is
// removed, so a backup may be guarded by RemovedOnFatalSignal too.
class RestoredOnFatalSignal {
public:
    RestoredOnFatalSignal(int target_fd, int backup_fd, UndoUntilCommitted* set = nullptr);
    ~RestoredOnFatalSignal();
    RestoredOnFatalSignal(const RestoredOnFatalSignal&) = delete;
    RestoredOnFatalSignal& operator=(const RestoredOnFatalSignal&) = delete;

private:
    int slot_ = -1;
};

}  // namespace ruvel
