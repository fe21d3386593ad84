/*
 * Keeps the live environments of the process in one registry and turns the numbers held by handles
 * back into environments. Each thread has a chain of call frames, and the innermost one records
 * which environments the running call has entered. Entering looks the environment up under the
 * registry's shared lock and counts the call in at its gate; the frame's destructor counts it out
 * again. Destroying takes the exclusive lock and succeeds only if the gate can be closed, so an
 * environment is not freed under a call counted in there.
 */
#include "capi/capi_environments.h"

#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "capi/capi_frame.h"
#include "core/errors.h"
#include "model/model_factory.h"

namespace ruvel::capi {

// The upper bits of the id choose the chunk and the lower ten the slot: id 2500 goes to chunk 2,
// slot 452. Growing the outer vector moves only the chunk pointers, never the slots.
void HandedNodes::remember(Node* node) {
    const std::uint64_t chunk = node->id >> kChunkBits;
    if (chunk >= chunks_.size()) chunks_.resize(chunk + 1);
    // make_unique sets the new slots to null, which is how recall tells an id that was never
    // remembered from one that was.
    if (!chunks_[chunk]) chunks_[chunk] = std::make_unique<Node*[]>(kChunkSize);
    chunks_[chunk][node->id & (kChunkSize - 1)] = node;
}

Node* HandedNodes::recall(std::uint64_t id) const {
    const std::uint64_t chunk = id >> kChunkBits;
    if (chunk >= chunks_.size() || !chunks_[chunk]) return nullptr;
    return chunks_[chunk][id & (kChunkSize - 1)];
}

namespace {

[[noreturn]] void throw_destroyed_environment() {
    throw InvalidParameterError("The environment of this handle was destroyed");
}

// The live environments by number and by address. Calls on several threads
// look environments up while others make and destroy them: a lookup and
// the count at the environment's gate happen under the shared lock, and a
// destroy closes the gate and forgets the environment under the exclusive
// one, so that no call counts itself in at a gate being freed. Made once
// and never freed, since environments may outlive the program's statics.
class Registry {
public:
    LiveEnvironment& add(std::unique_ptr<LiveEnvironment>&& made);
    // A null result has two meanings, told apart by `refused`: false for a number with no live
    // environment, true for a gate that would not close.
    std::unique_ptr<LiveEnvironment> remove(std::uint32_t serial, bool& refused);

    std::uint32_t next_serial() {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        // Checked before the increment, so the counter cannot wrap to 0 and start handing out old
        // numbers again.
        if (last_serial_ == std::numeric_limits<std::uint32_t>::max())
            throw InternalError("The process made as many environments as it can number");
        return ++last_serial_;
    }

    // Runs `use` on the live environment of the number (null: none) under
    // the shared lock.
    template <typename F>
    LiveEnvironment* find(std::uint32_t serial, F&& use) const {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto found = by_serial_.find(serial);
        LiveEnvironment* live = found == by_serial_.end() ? nullptr : found->second;
        use(live);
        // Once the lock is released, the pointer stays good only if `use` counted the call in at
        // the gate.
        return live;
    }

    // The address serves as a map key and is not followed, so looking up a stale one reads no
    // freed memory.
    template <typename F>
    LiveEnvironment* find(const Environment* address, F&& use) const {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto found = by_address_.find(address);
        LiveEnvironment* live = found == by_address_.end() ? nullptr : found->second;
        use(live);
        return live;
    }

private:
    mutable std::shared_mutex mutex_;
    std::uint32_t last_serial_ = 0;
    // Both maps hold the same environments. Their plain pointers stand for ownership, passed in by
    // add and taken back by remove.
    std::unordered_map<std::uint32_t, LiveEnvironment*> by_serial_;
    std::unordered_map<const Environment*, LiveEnvironment*> by_address_;
};

LiveEnvironment& Registry::add(std::unique_ptr<LiveEnvironment>&& made) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    by_serial_.emplace(made->serial, made.get());
    try {
        by_address_.emplace(&made->environment, made.get());
    } catch (...) {
        // Undoes the first insertion so that the maps agree. `made` still owns the environment
        // here, because release comes only after both insertions.
        by_serial_.erase(made->serial);
        throw;
    }
    return *made.release();
}

std::unique_ptr<LiveEnvironment> Registry::remove(std::uint32_t serial, bool& refused) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    refused = false;
    auto found = by_serial_.find(serial);
    if (found == by_serial_.end()) return nullptr;
    LiveEnvironment* live = found->second;
    if (!live->environment.model_factory->calls.close()) {
        refused = true;
        return nullptr;
    }
    by_serial_.erase(found);
    // The key lies inside the environment, so the entry goes while the object still exists.
    by_address_.erase(&live->environment);
    return std::unique_ptr<LiveEnvironment>(live);
}

Registry& registry() {
    static Registry* made = new Registry();
    return *made;
}

// Head of this thread's stack of frames, linked through outer_; null outside a library call.
thread_local CallFrame* innermost_call = nullptr;

}  // namespace

LiveEnvironment& make_environment() {
    // The registry's lock is not held while the environment is built. If building fails, the
    // number is simply skipped.
    const std::uint32_t serial = registry().next_serial();
    return registry().add(std::make_unique<LiveEnvironment>(serial));
}

bool destroy_environment(std::uint32_t serial) {
    bool refused = false;
    // The environment is freed when `gone` leaves scope, after remove has let go of the lock, so
    // lookups on other threads do not wait for it.
    std::unique_ptr<LiveEnvironment> gone = registry().remove(serial, refused);
    return !refused;
}

// ---------------------------------------------------------------------------
// The environments of a call

CallFrame::CallFrame() : outer_(innermost_call) { innermost_call = this; }

// Gives back one count for each recorded environment, then makes the outer frame current again.
// Frames must therefore end in reverse order on the thread that made them.
CallFrame::~CallFrame() {
    for (int i = 0; i < count_; ++i) entered_[i]->environment.model_factory->calls.leave();
    innermost_call = outer_;
}

LiveEnvironment* CallFrame::entered(std::uint32_t serial) {
    CallFrame* frame = innermost_call;
    if (frame == nullptr) return nullptr;
    for (int i = 0; i < frame->count_; ++i)
        if (frame->entered_[i]->serial == serial) return frame->entered_[i];
    return nullptr;
}

template <typename Key>
LiveEnvironment& CallFrame::enter_found(const Key& key) {
    CallFrame* frame = innermost_call;
    bool counted = false;
    LiveEnvironment* live = registry().find(key, [&](LiveEnvironment* found) {
        if (found == nullptr) return;
        model::CallGate& gate = found->environment.model_factory->calls;
        // With no frame, or no place left in it, nobody would give a count back later, so the gate
        // is only asked whether it is open.
        if (frame == nullptr || frame->count_ == kPlaces) {
            counted = !gate.closed();
        } else if (gate.enter()) {
            // Recorded only after enter succeeded, which pairs each recorded place with one leave
            // in the destructor.
            frame->entered_[frame->count_++] = found;
            counted = true;
        }
    });
    if (live == nullptr || !counted) throw_destroyed_environment();
    return *live;
}

LiveEnvironment& CallFrame::enter(std::uint32_t serial) {
    // An environment this call has already entered is returned without a lock and without a second
    // count.
    if (LiveEnvironment* live = entered(serial)) return *live;
    return enter_found(serial);
}

LiveEnvironment& CallFrame::enter(const Environment& env) {
    if (CallFrame* frame = innermost_call) {
        for (int i = 0; i < frame->count_; ++i)
            if (&frame->entered_[i]->environment == &env) return *frame->entered_[i];
    }
    return enter_found(&env);
}

LiveEnvironment* CallFrame::working() {
    CallFrame* frame = innermost_call;
    return frame == nullptr || frame->count_ == 0 ? nullptr : frame->entered_[0];
}

LiveEnvironment* CallFrame::working_for(const Node* node) {
    CallFrame* frame = innermost_call;
    if (frame == nullptr || frame->count_ == 0) return nullptr;
    // With a single environment entered there is nothing to choose, so ownership is not asked;
    // with several, the factory that owns the node decides, and null means none of them does.
    if (frame->count_ == 1) return frame->entered_[0];
    for (int i = 0; i < frame->count_; ++i)
        if (frame->entered_[i]->environment.expression_factory.owns(node)) return frame->entered_[i];
    return nullptr;
}

}  // namespace ruvel::capi
