// Ends the life of a reentrant scanner with the parse call that made it,
// whatever way the call ends, and clears the parser's handle to it.
#pragma once

namespace ruvel {

class ScannerOwner {
public:
    using Destroy = int (*)(void*);
    ScannerOwner(void*& handle, Destroy destroy) : handle_(handle), destroy_(destroy) {}
    ~ScannerOwner() {
        if (handle_ != nullptr) destroy_(handle_);
        handle_ = nullptr;
    }
    ScannerOwner(const ScannerOwner&) = delete;
    ScannerOwner& operator=(const ScannerOwner&) = delete;

private:
    void*& handle_;
    Destroy destroy_;
};

}  // namespace ruvel
