#include "export/signal_cleanup.h"

#include <fcntl.h>
#include <signal.h>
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
    kFilling = 1,  // claimed, not yet read by the handler
    kRemove = 2,   // remove `path`
    kRestore = 3,  // copy `backup_fd` over `target_fd`
};

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];
    int target_fd;
    int backup_fd;
    UndoUntilCommitted* set;  // null: undone whenever a fatal signal comes
};

Slot slots[kSlots];

// The signals whose default action ends the process and that a user or the
// system sends to stop it; faults (SIGSEGV, SIGABRT, ...) are left alone.
const int kFatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
constexpr std::size_t kSignalCount = std::size(kFatalSignals);

std::mutex install_mutex;
int guards = 0;                        // guards alive, under install_mutex
bool installed[kSignalCount] = {};     // our handler was installed for the signal
std::atomic<bool> cleaned_up{false};  // the first fatal signal cleans up, once

char copy_buffer[1 << 16];

void restore(int target_fd, int backup_fd) {
    if (::ftruncate(target_fd, 0) != 0) return;
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(backup_fd, copy_buffer, sizeof copy_buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        ssize_t put = 0;
        while (put < got) {
            const ssize_t n = ::pwrite(target_fd, copy_buffer + put, static_cast<std::size_t>(got - put), at + put);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            put += n;
        }
        at += got;
    }
}

bool undone(Slot& slot) { return slot.set == nullptr || slot.set->undo_now(); }

void on_fatal_signal(int signal_number) {
    const int saved_errno = errno;
    if (!cleaned_up.exchange(true)) {
        for (Slot& slot : slots)
            if (slot.state.load(std::memory_order_acquire) == kRestore && undone(slot))
                restore(slot.target_fd, slot.backup_fd);
        for (Slot& slot : slots)
            if (slot.state.load(std::memory_order_acquire) == kRemove && undone(slot)) ::unlink(slot.path);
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

int publish(int slot, SlotState state, UndoUntilCommitted* set) {
    slots[slot].set = set;
    add_guard();
    slots[slot].state.store(state, std::memory_order_release);
    return slot;
}

void free_slot(int slot) {
    if (slot < 0) return;
    slots[slot].state.store(kFree, std::memory_order_release);
    remove_guard();
}

// The states of a set of guards; the handler and commit() decide between
// undoing and keeping with one compare-and-swap.
constexpr int kOpen = 0;
constexpr int kUndoing = 1;
constexpr int kCommitted = 2;

}  // namespace

void UndoUntilCommitted::commit() {
    int expected = kOpen;
    if (state_.compare_exchange_strong(expected, kCommitted) || expected == kCommitted) return;
    // The handler, on another thread, is putting the old files back and
    // then ends the process: nothing may be written meanwhile.
    for (;;) ::pause();
}

bool UndoUntilCommitted::undo_now() {
    int expected = kOpen;
    return state_.compare_exchange_strong(expected, kUndoing) || expected == kUndoing;
}

RemovedOnFatalSignal::RemovedOnFatalSignal(const std::string& path, UndoUntilCommitted* set) { guard(path, set); }

RemovedOnFatalSignal::~RemovedOnFatalSignal() { release(); }

void RemovedOnFatalSignal::guard(const std::string& path, UndoUntilCommitted* set) {
    release();
    if (path.empty() || path.size() >= kPathBytes) return;
    const int slot = claim_slot();
    if (slot < 0) return;
    std::memcpy(slots[slot].path, path.c_str(), path.size() + 1);
    slot_ = publish(slot, kRemove, set);
}

void RemovedOnFatalSignal::release() {
    free_slot(slot_);
    slot_ = -1;
}

RestoredOnFatalSignal::RestoredOnFatalSignal(int target_fd, int backup_fd, UndoUntilCommitted* set) {
    const int slot = claim_slot();
    if (slot < 0) return;
    slots[slot].target_fd = target_fd;
    slots[slot].backup_fd = backup_fd;
    slot_ = publish(slot, kRestore, set);
}

RestoredOnFatalSignal::~RestoredOnFatalSignal() { free_slot(slot_); }

}  // namespace ruvel
