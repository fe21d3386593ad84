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
    kFilling = 1,   // claimed, its path not yet recorded: no file is made before kMaking
    kMaking = 2,    // path, set and owner recorded, the file being made: a removal waits
    kRemove = 3,    // remove `path`
    kHandling = 4,  // a removal (on a signal or at exit) reads the slot and its set
    kHandled = 5,   // the removal is done with the slot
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

// How long a removal waits, in all, for other threads to finish making a
// file or renaming a set. Both take moments; a thread that takes longer is
// stuck (a file system that does not answer) or frozen for good (an
// interpreter ending stops its daemon threads where they are), and the
// process must end all the same.
constexpr long long kLongestWaitNs = 2'000'000'000;

long long monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The time up to which a removal waits for other threads (clock_gettime is
// async-signal-safe); once it has passed, each wait is given up at once.
class WaitLimit {
public:
    WaitLimit() : until_ns_(monotonic_ns() + kLongestWaitNs) {}
    // Naps and returns true while there is time left.
    bool nap_if_time_left() const {
        if (monotonic_ns() >= until_ns_) return false;
        nap();
        return true;
    }

private:
    long long until_ns_;
};

void hold_fatal_signals(sigset_t* saved) {
    sigset_t fatal;
    ::sigemptyset(&fatal);
    for (const int signal_number : kFatalSignals) ::sigaddset(&fatal, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &fatal, saved);
}

// Whether the file of a slot that a removal took over is to be removed:
// always, but for a set whose renames began (ReplacementSet::decide_removal).
// Renames under way on another thread are waited for, until `limit`;
// after that, as for those of the removing thread itself (a host's handler
// that ends the process in the middle of them), the files not yet renamed
// are removed, and the targets renamed already stay new.
bool to_be_removed(const Slot& slot, const WaitLimit& limit, bool own) {
    if (slot.set == nullptr) return true;
    for (;;) {
        switch (slot.set->decide_removal()) {
            case ReplacementSet::Removal::remove:
                return true;
            case ReplacementSet::Removal::keep:
                return false;
            case ReplacementSet::Removal::renaming:
                if (own || !limit.nap_if_time_left()) return true;
                break;
        }
    }
}

// Removes the file of every slot in use, for the signal handler or at
// exit. Each slot is taken over before it is read, so that the thread that
// owns it cannot free it (nor end its set) meanwhile. A slot still being
// filled records no path yet: its owner, once it has, finds the removal
// begun and makes no file; so does the owner of a slot in a chunk chained
// after the walk began. Waits for other threads (a file being made, a set
// being renamed, a slot that the other removal, at exit or on a signal, is
// removing) are bounded, so that the process always ends: a file still
// being made after that is removed as it stands.
void remove_guarded_files() {
    const WaitLimit limit;
    const pthread_t self = ::pthread_self();
    for (Chunk* chunk = &first_chunk; chunk != nullptr; chunk = chunk->next.load()) {
        for (Slot& slot : chunk->slots) {
            int state = slot.state.load();
            for (;;) {
                if (state == kFree || state == kFilling || state == kHandled) break;
                if (state == kRemove && slot.state.compare_exchange_strong(state, kHandling)) break;
                if (state == kMaking && (::pthread_equal(slot.owner, self) || !limit.nap_if_time_left()) &&
                    slot.state.compare_exchange_strong(state, kHandling))
                    break;
                if (state == kHandling && !limit.nap_if_time_left()) break;
                state = slot.state.load();
            }
            if (state != kRemove && state != kMaking) continue;
            if (to_be_removed(slot, limit, ::pthread_equal(slot.owner, self) != 0)) ::unlink(slot.path);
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

// Waits until the removal that took over a slot of the calling thread is
// done with it (and with the set it names), then frees it. The removal
// runs on, its own waits bounded; after a signal the process ends right
// after.
void free_when_handled(Slot* slot) {
    while (slot->state.load(std::memory_order_acquire) != kHandled) nap();
    slot->state.store(kFree, std::memory_order_release);
}

// Frees a slot of the calling thread, once a removal that took it over is
// done with it.
void free_slot(Slot* slot) {
    if (slot == nullptr) return;
    int state = kRemove;
    if (!slot->state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) free_when_handled(slot);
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

ReplacementSet::Removal ReplacementSet::decide_removal() {
    int expected = kOpen;
    if (state_.compare_exchange_strong(expected, kRemoving) || expected == kRemoving) return Removal::remove;
    return expected == kReplaced ? Removal::keep : Removal::renaming;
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
    std::memcpy(slot->path, path.c_str(), path.size() + 1);
    slot->set = set;
    slot->owner = ::pthread_self();
    slot->state.store(kMaking);
    // A removal that began before the slot was marked may have passed it:
    // the process is ending, and the file is not made. After a signal, the
    // call waits for the end; at exit, it fails on every thread but the
    // exiting one. A removal that begins later waits for the file.
    const bool signalled = cleanup.load() != kNotCleaned;
    if (signalled || (exiting.load() && !::pthread_equal(exiting_thread, ::pthread_self()))) {
        int state = kMaking;
        if (!slot->state.compare_exchange_strong(state, kFree)) free_when_handled(slot);
        if (signalled)
            for (;;) ::pause();
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        errno = ECANCELED;
        return -1;
    }
    add_guard();
    int fd = create();
    int error = errno;
    int state = kMaking;
    if (slot->state.compare_exchange_strong(state, fd >= 0 ? kRemove : kFree)) {
        if (fd >= 0) slot_ = slot;
    } else {
        // A removal gave up waiting and removed the path, maybe before the
        // file was made: the file, if made, goes now.
        free_when_handled(slot);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            fd = -1;
            error = ECANCELED;
        }
        if (cleanup.load() != kNotCleaned)
            for (;;) ::pause();
    }
    if (fd < 0) remove_guard();
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return fd;
}

void RemovedOnFatalSignal::release() {
    free_slot(slot_);
    slot_ = nullptr;
}

}  // namespace ruvel
