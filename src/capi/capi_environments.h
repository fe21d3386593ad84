// The environments made through the interface, and how handles name them.
//
// A host keeps its handles after ruvel_env_destroy, and the memory the
// environment held soon serves other objects, other environments' nodes
// among them: no address tells whether a handle's environment still lives.
// So each environment gets a number that no other environment of the
// process ever gets, and every handle names its environment by that
// number: an environment handle is the number itself, an expression handle
// the number and its node's serial number (the node is found through the
// environment, HandedNodes), and the holder of a shared-object or iterator
// handle keeps the number beside the object. A number that no live
// environment has is a destroyed environment's, whatever lies at any
// address by then.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/environment.h"

namespace ruvel::capi {

// The nodes of an environment that expression handles were made for, by
// serial number (Node::id), so that a handle is turned back into its node
// without reading any address it holds. Kept in chunks, made as the
// handles need them.
class HandedNodes {
public:
    void remember(Node* node);
    // The node of that serial number; null when no handle was made for one.
    Node* recall(std::uint64_t id) const;

private:
    static constexpr unsigned kChunkBits = 10;
    static constexpr std::uint64_t kChunkSize = std::uint64_t(1) << kChunkBits;
    std::vector<std::unique_ptr<Node*[]>> chunks_;
};

// What an environment handle designates.
class LiveEnvironment {
public:
    explicit LiveEnvironment(std::uint32_t number) : serial(number) {}
    LiveEnvironment(const LiveEnvironment&) = delete;
    LiveEnvironment& operator=(const LiveEnvironment&) = delete;

    const std::uint32_t serial;
    Environment environment;
    HandedNodes nodes;
};

// A new environment under a new number; raises InternalError once the
// process made as many environments as numbers can name (about four
// billion), rather than give one a number used before.
LiveEnvironment& make_environment();

// Destroys the environment of that number: true when it was destroyed or
// had been already (or never lived); false, changing nothing, while a
// library call runs in it. The number is never given again.
bool destroy_environment(std::uint32_t serial);

}  // namespace ruvel::capi
