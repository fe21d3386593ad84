// The entry point every fuzz target defines: libFuzzer calls it with each
// generated input, and the replay program with each stored one. A target
// must never crash, leak or hang on any input; errors of the library are
// expected answers and are caught inside.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
