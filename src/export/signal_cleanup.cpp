#include "export/signal_cleanup.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

namespace ruvel {

namespace {

constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int {
    kFree = 0,
    kFilling = 1,   // claimed, its file being made: the handler waits
    kRemove = 2,    // remove `path`
    kHandling = 3,  // the handler is reading the slot and its set
    kHandled = 4,   // the handler is done with the slot
};

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
    ReplacementSet* set;  // null: removed whenever a fatal signal comes
};

Slot slots[kSlots];

// The signals whose default action ends the process and that a user or the
// system sends to stop it; faults (SIGSEGV, SIGABRT, ...) are left alone.
const int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);

std::mutex install_mutex;
int guards = 0;                     // guards alive, under install_mutex
bool installed[kSignalCount] = {};  // our handler was installed for the signal

// The removal of the registered files: not begun, under way on the thread
// that took the first fatal signal, done. A second signal, on another
// thread, waits for it before it ends the process.
constexpr int kNotCleaned = 0;
constexpr int kCleaning = 1;
constexpr int kCleaned = 2;
std::atomic<int> cleanup{kNotCleaned};

// A short wait that a signal handler may make.
void nap() {
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

bool removed(Slot& slot) { return slot.set == nullptr || slot.set->remove_now(); }

void on_fatal_signal(int signal_number) {
    const int saved_errno = errno;
    int expected = kNotCleaned;
    if (cleanup.compare_exchange_strong(expected, kCleaning)) {
        // Each slot is taken over before it is read, so that the thread that
        // owns it cannot free it (nor end its set) while the handler reads.
        for (Slot& slot : slots) {
            int state = kRemove;
            while (!slot.state.compare_exchange_strong(state, kHandling, std::memory_order_acq_rel)) {
                if (state != kFilling) break;
                // A file being made, on a thread that holds the signals off.
                nap();
                state = kRemove;
            }
            if (state != kRemove) continue;
            if (removed(slot)) ::unlink(slot.path);
            slot.state.store(kHandled, std::memory_order_release);
        }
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

// A free slot, claimed; -1 when the table is full.
int claim_slot() {
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
    }
    return -1;
}

// Frees a slot of the calling thread. Should the handler, on another
// thread, have taken it over, the slot (and the set it names) stays until
// the handler is done with it; the process ends right after.
void free_slot(int slot) {
    if (slot < 0) return;
    int state = kRemove;
    if (!slots[slot].state.compare_exchange_strong(state, kFree, std::memory_order_acq_rel)) {
        while (slots[slot].state.load(std::memory_order_acquire) != kHandled) nap();
        slots[slot].state.store(kFree, std::memory_order_release);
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

void ReplacementSet::begin_replacing() {
    sigset_t fatal;
    ::sigemptyset(&fatal);
    for (const int signal_number : kFatalSignals) ::sigaddset(&fatal, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &fatal, &saved_mask_);
    int expected = kOpen;
    if (state_.compare_exchange_strong(expected, kReplacing)) return;
    // The handler, on another thread, is removing the files and then ends
    // the process: nothing may be renamed meanwhile.
    for (;;) ::pause();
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
    if (path.empty() || path.size() >= kPathBytes) return create();
    sigset_t fatal;
    sigset_t saved;
    ::sigemptyset(&fatal);
    for (const int signal_number : kFatalSignals) ::sigaddset(&fatal, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &fatal, &saved);
    const int slot = claim_slot();
    if (slot < 0) {
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return create();
    }
    if (cleanup.load() != kNotCleaned) {
        // A handler has begun and may have passed this slot: the process
        // is ending, and the file is not made.
        slots[slot].state.store(kFree, std::memory_order_release);
        for (;;) ::pause();
    }
    std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
    slots[slot].set = set;
    add_guard();
    const int fd = create();
    const int error = errno;
    if (fd >= 0) {
        slots[slot].state.store(kRemove, std::memory_order_release);
        slot_ = slot;
    } else {
        slots[slot].state.store(kFree, std::memory_order_release);
        remove_guard();
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return fd;
}

void RemovedOnFatalSignal::release() {
    free_slot(slot_);
    slot_ = -1;
}

}  // namespace ruvel
