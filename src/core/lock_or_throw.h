// Locking the weak references that model objects keep to their types and
// that expression payloads keep to model objects: such an object is used only
// while its owner keeps it alive, so an expired reference is an internal
// fault, reported rather than dereferenced.
#pragma once

#include <memory>

#include "core/errors.h"

namespace ruvel {

// The object `w` refers to; InternalError when it no longer lives.
template <typename T>
std::shared_ptr<T> lock_or_throw(const std::weak_ptr<T>& w) {
    std::shared_ptr<T> s = w.lock();
    if (!s) throw InternalError("Trying to lock an expired weak_ptr!");
    return s;
}

}  // namespace ruvel
