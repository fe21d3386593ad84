#include "export/signal_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

namespace ruvel {

namespace signal_cleanup_detail {

constexpr std::size_t kPathBytes = 4096;

enum SlotState : int {
    kFree = 0,
    kFilling = 1,   // claimed, its file being made: a removal waits
    kRemove = 2,    // remove `path`
    kHandling = 3,  // a removal (on a signal or at exit) reads the slot and its set
    kHandled = 4,   // the removal is done with the slot
};

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
    ReplacementSet* set = nullptr;  // null: removed whenever a fatal signal comes
    pthread_t owner{};              // the thread that guards the file
};

}  // namespace signal_cleanup_detail

namespace {

using namespace signal_cleanup_detail;

// The table of guarded files: a first chunk of slots, and more chunks
// chained to it as more files are guarded at once. A chunk is added by a
// thread that makes a file, never by the handler, and is never freed, so
// that the handler can walk the chain whenever it runs; slots are reused.
constexpr int kSlotsPerChunk = 64;

struct Chunk {
    Slot slots[kSlotsPerChunk];
    std::atomic<Chunk*> next{nullptr};
};

Chunk first_chunk;

// The signals whose default action ends the process and that a user or the
// system sends to stop it; faults (SIGSEGV, SIGABRT, ...) are left alone.
const int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);

std::mutex install_mutex;
int guards = 0;                      // guards alive, under install_mutex
bool installed[kSignalCount] = {};   // our handler was installed for the signal

// The removal of the registered files: not begun, under way on the thread
// that took the first fatal signal, done. A second signal, on another
// thread, waits for it before it ends the process.
constexpr int kNotCleaned = 0;
constexpr int kCleaning = 1;
constexpr int kCleaned = 2;
std::atomic<int> cleanup{kNotCleaned};

// The process is exiting: the files of the writes under way were removed,
// and the other threads, which go on until the exit ends them, make no
// file and rename nothing. The exiting thread itself (the one that ran the
// removal) writes on as before: the host's later exit handlers may write.
std::atomic<bool> exiting{false};
pthread_t exiting_thread;  // set before `exiting`

// A short wait that a signal handler may make.
void nap() {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

void hold_fatal_signals(sigset_t* saved) {
    sigset_t fatal;
    ::sigemptyset(&fatal);
    for (const int signal_number : kFatalSignals) ::sigaddset(&fatal, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &fatal, saved);
}

bool removed(Slot& slot) { return slot.set == nullptr || slot.set->remove_now(); }

// Removes the file of every slot in use, for the signal handler or at
// exit. Each slot is taken over before it is read, so that the thread that
// owns it cannot free it (nor end its set) meanwhile. A chunk chained after
// the walk began holds only slots claimed after `cleanup` or `exiting`
// changed, which make no file.
void remove_guarded_files() {
    for (Chunk* chunk = &first_chunk; chunk != nullptr; chunk = chunk->next.load()) {
        for (Slot& slot : chunk->slots) {
            int state = kRemove;
            while (!slot.state.compare_exchange_strong(state, kHandling)) {
                // A file being made, on a thread that holds the signals off,
                // or one that the other removal (at exit, or on a signal)
                // is removing: it is gone once that removal is done with it.
                if (state != kFilling && state != kHandling) break;
                nap();
                state = kRemove;
            }
            if (state != kRemove) continue;
            if (removed(slot)) ::unlink(slot.path);
            slot.state.store(kHandled, std::memory_order_release);
        }
    }
}

void on_fatal_signal(int signal_number) {
    const int saved_errno = errno;
    int expected = kNotCleaned;
    if (cleanup.compare_exchange_strong(expected, kCleaning)) {
        remove_guarded_files();
        cleanup.store(kCleaned);
    } else {
        while (cleanup.load() != kCleaned) nap();
    }
    // The signal's own action, once this handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    ::raise(signal_number);
    errno = saved_errno;
}

void on_exit_of_the_process() { remove_guarded_files_at_exit(); }

// A child forked while threads of the parent write has only the thread
// that forked: the other threads' files are the parent's, and the child's
// exit or a signal to it must not remove them. The forking thread's own
// guards (a fork from a callback of a write) stay.
void before_fork() { install_mutex.lock(); }
void after_fork_in_parent() { install_mutex.unlock(); }
void after_fork_in_child() {
    install_mutex.unlock();
    const pthread_t self = ::pthread_self();
    for (Chunk* chunk = &first_chunk; chunk != nullptr; chunk = chunk->next.load()) {
        for (Slot& slot : chunk->slots) {
            // A slot being filled is another thread's, whatever its owner says.
            const int state = slot.state.load();
            if (state == kFilling || !::pthread_equal(slot.owner, self)) slot.state.store(kFree);
            else if (state == kHandling) slot.state.store(kHandled);
        }
    }
    cleanup.store(kNotCleaned);
    exiting.store(false);
}

// The removal at exit is registered as the library is loaded, so that it
// runs after the exit handlers that the host registers later, which may
// still write files or wait for threads that write.
[[maybe_unused]] const bool exit_handlers_registered = [] {
    std::atexit(on_exit_of_the_process);
    std::at_quick_exit(on_exit_of_the_process);
    ::pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
    return true;
}();

// Installs the handler for each fatal signal whose action is still the
// default one, when the first guard comes.
void add_guard() {
    std::lock_guard lock(install_mutex);
    if (guards++ > 0) return;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        installed[i] = false;
        if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = on_fatal_signal;
        ::sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[i] = ::sigaction(kFatalSignals[i], &action, nullptr) == 0;
    }
}

// Puts the default actions back when the last guard goes, unless the host
// set another action meanwhile.
void remove_guard() {
    std::lock_guard lock(install_mutex);
    if (--guards > 0) return;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
        if (!installed[i]) continue;
        installed[i] = false;
        struct sigaction current {};
        if (::sigaction(kFatalSignals[i], nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != on_fatal_signal) continue;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(kFatalSignals[i], &action, nullptr);
    }
}

// A free slot, claimed; a new chunk is chained when every slot is in use.
// Null only when no memory is left for a new chunk.
Slot* claim_slot() {
    Chunk* chunk = &first_chunk;
    for (;;) {
        for (Slot& slot : chunk->slots) {
            int expected = kFree;
            if (slot.state.compare_exchange_strong(expected, kFilling)) return &slot;
        }
        Chunk* next = chunk->next.load();
        if (next == nullptr) {
            auto* added = new (std::nothrow) Chunk;
            if (added == nullptr) return nullptr;
            // Claimed before the handler can see it.
            added->slots[0].state.store(kFilling, std::memory_order_relaxed);
            if (chunk->next.compare_exchange_strong(next, added)) return &added->slots[0];
            // Another thread chained one first: that one is walked on.
            delete added;
        }
        chunk = next;
    }
}

// Frees a slot of the calling thread. Should the handler, on another
// thread, have taken it over, the slot (and the set it names) stays until
// the handler is done with it; after a signal the process ends right after.
void free_slot(Slot* slot) {
    if (slot == nullptr) return;
    int state = kRemove;
    if (!slot->state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) {
        while (slot->state.load(std::memory_order_acquire) != kHandled) nap();
        slot->state.store(kFree, std::memory_order_release);
    }
    remove_guard();
}

// The states of a set; the handler and begin_replacing() decide between
// removing and renaming with one compare-and-swap.
constexpr int kOpen = 0;
constexpr int kRemoving = 1;
constexpr int kReplacing = 2;
constexpr int kReplaced = 3;

}  // namespace

void remove_guarded_files_at_exit() {
    // A signal taken by this thread meanwhile would wait for this very
    // removal: it comes once the removal is done.
    sigset_t saved;
    hold_fatal_signals(&saved);
    exiting_thread = ::pthread_self();
    exiting.store(true);
    remove_guarded_files();
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

bool ReplacementSet::begin_replacing() {
    hold_fatal_signals(&saved_mask_);
    int expected = kOpen;
    if (state_.compare_exchange_strong(expected, kReplacing)) return true;
    // The process is ending and the files are being removed: nothing may be
    // renamed. After a signal, the process ends as soon as they are gone;
    // at exit, this thread goes on, and its write fails.
    if (!exiting.load())
        for (;;) ::pause();
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    return false;
}

void ReplacementSet::end_replacing(bool replaced) {
    state_.store(replaced ? kReplaced : kOpen);
    ::pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
}

bool ReplacementSet::remove_now() {
    for (;;) {
        int expected = kOpen;
        if (state_.compare_exchange_strong(expected, kRemoving) || expected == kRemoving) return true;
        if (expected == kReplaced) return false;
        // The renames run on another thread, which holds the signals off.
        nap();
    }
}

RemovedOnFatalSignal::~RemovedOnFatalSignal() { release(); }

int RemovedOnFatalSignal::make(const std::string& path, ReplacementSet* set, const std::function<int()>& create) {
    release();
    if (path.empty() || path.size() >= kPathBytes) {
        // No file could have such a name anyway.
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    sigset_t saved;
    hold_fatal_signals(&saved);
    Slot* const slot = claim_slot();
    if (slot == nullptr) {
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        errno = ENOMEM;
        return -1;
    }
    // Once a removal has begun, it may have passed this slot: the process
    // is ending, and the file is not made. After a signal, the call waits
    // for the end; at exit, it fails on every thread but the exiting one.
    const bool signalled = cleanup.load() != kNotCleaned;
    if (signalled || (exiting.load() && !::pthread_equal(exiting_thread, ::pthread_self()))) {
        slot->state.store(kFree, std::memory_order_release);
        if (signalled)
            for (;;) ::pause();
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        errno = ECANCELED;
        return -1;
    }
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->set = set;
    slot->owner = ::pthread_self();
    add_guard();
    const int fd = create();
    const int error = errno;
    if (fd >= 0) {
        slot->state.store(kRemove, std::memory_order_release);
        slot_ = slot;
    } else {
        slot->state.store(kFree, std::memory_order_release);
        remove_guard();
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return fd;
}

void RemovedOnFatalSignal::release() {
    free_slot(slot_);
    slot_ = nullptr;
}

}  // namespace ruvel
