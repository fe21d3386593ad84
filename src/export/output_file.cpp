#include "export/output_file.h"

#include <fstream>

#include "core/errors.h"

namespace ruvel {

bool can_open_for_writing(const std::string& path) {
    std::ofstream probe(path, std::ios::app);
    return probe.is_open();
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    if (!out.is_open()) return false;
    out << text;
    out.flush();
    // A write that failed (a full disk, say) is a failure, not a success.
    if (!out) throw InternalError("Unable to write to file '") << path << "'";
    return true;
}

}  // namespace ruvel
