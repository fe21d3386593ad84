// Who owns the nodes of a node manager, told by a node's address: the C
// interface finds so the environment of an expression handle, whose gate a
// call on it passes (capi_frame.cpp).
#pragma once

#include <memory>
#include <optional>

namespace ruvel {

class Node;
class NodeManager;

// Names `owner` as the owner of the nodes `manager` makes, until the manager
// dies.
void set_node_owner(const NodeManager& manager, std::weak_ptr<void> owner);

// The owner of the live manager whose memory holds `node`: nullopt when no
// live manager holds that address, an empty reference when the manager was
// given none. Reads nothing of the node, so it may be asked about any
// address, on any thread, also while the manager is being destroyed.
std::optional<std::weak_ptr<void>> node_owner(const Node* node);

}  // namespace ruvel
