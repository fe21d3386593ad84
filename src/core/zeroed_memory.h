// Zero-filled memory for the large hash tables of the library (node
// interning, walker results). A large table is read at random places, so on
// Linux it asks for huge pages: with ordinary pages nearly every lookup in a
// table of tens of megabytes also misses the address translation cache.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace ruvel {

// `bytes` zero bytes, or null when memory is short; release with
// release_zeroed_memory and the same size.
void* allocate_zeroed_memory(std::size_t bytes);
void release_zeroed_memory(void* memory, std::size_t bytes);

// A fixed number of value-initialised slots of a type whose all-zero bytes
// are its empty value.
template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t size) : size_(size) {
        if (size == 0) return;
        data_ = static_cast<T*>(allocate_zeroed_memory(size * sizeof(T)));
        if (data_ == nullptr) throw std::bad_alloc();
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ZeroedArray& operator=(ZeroedArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ~ZeroedArray() {
        if (data_ != nullptr) release_zeroed_memory(data_, size_ * sizeof(T));
    }

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace ruvel
