// The body of the reader fuzz targets: reads the input as problem text with
// the given reader in a fresh environment and prints a problem that reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem_instance.h"

template <typename Reader>
void read_and_print(const std::uint8_t* data, std::size_t size) {
    ruvel::Environment env;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.unsetf(std::ios::skipws);
    try {
        Reader reader(env);
        std::ostringstream out;
        out << reader.parse(in);
    } catch (const std::exception&) {
        // A refused text is an answer, not a fault.
    }
}
