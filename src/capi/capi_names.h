// Names given to the makers of the C interface.
#pragma once

#include <string>
#include <vector>

#include "capi/capi_frame.h"
#include "core/errors.h"

namespace ruvel::capi {

// The name as a library string; a null name fails as every null text does,
// an empty one with InvalidParameterError naming what it was to name.
inline std::string checked_name(const char* name, const char* what) {
    std::string text = to_string(name);
    if (text.empty()) throw InvalidParameterError("The name of a ") << what << " must not be empty";
    return text;
}

// The names of a path (count <= 0: none); an empty one fails as above.
inline std::vector<std::string> checked_path(const char* const* path, int count, const char* what) {
    std::vector<std::string> names = to_strings(path, count);
    for (const std::string& name : names) {
        if (name.empty()) throw InvalidParameterError("The path of a ") << what << " must not hold an empty name";
    }
    return names;
}

}  // namespace ruvel::capi
