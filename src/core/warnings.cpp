/*
 * A single set insert both detects and remembers repeats, before any logging or storing.
 */
#include "core/warnings.h"

#include "core/log.h"

namespace ruvel {

void WarningManager::warn(const std::string& text) {
    if (!given_.insert(text).second) return;
    if (Log::reporting_level_ > 1) log_line(LogLevel::WARNING, text);
    warnings_.push_back(text);
}

}  // namespace ruvel
