/*
 * Formats the front end's messages, with report as the one place that adds the prefix and the line
 * end; the other functions build their text and pass it on.
 */
#include "cli/messages.h"

#include <ostream>
#include <unordered_set>

namespace ruvel::cli {

void report(std::ostream& err, std::string_view text) {
    err << "ruvel: " << text;
    if (text.empty() || text.back() != '\n') err << '\n';
    err.flush();
}

std::string option_name(const char* option, char alias) {
    std::string name = std::string("--") + option;
    if (alias != 0) name += std::string(" (-") + alias + ")";
    return name;
}

void report_warnings(std::ostream& err, const std::vector<std::string>& warnings) {
    // The views point into `warnings`, which outlives this set, so no text is copied to detect
    // duplicates.
    std::unordered_set<std::string_view> shown;
    for (const std::string& text : warnings)
        if (shown.insert(text).second) report(err, "warning: " + text);
}

bool output_written(std::ostream& out, std::ostream& err) {
    out.flush();
    if (out) return true;
    report(err, "Unable to write the standard output");
    return false;
}

}  // namespace ruvel::cli
