#include "cli/messages.h"

#include <ostream>

namespace ruvel::cli {

void report(std::ostream& err, std::string_view text) {
    err << "ruvel: " << text;
    if (text.empty() || text.back() != '\n') err << '\n';
    err.flush();
}

bool output_written(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return true;
    report(err, "Unable to write the standard output");
    return false;
}

}  // namespace ruvel::cli
