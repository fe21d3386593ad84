// Sends the log records up to a level into a string for the life of the
// object, then restores the previous stream and level.
#pragma once

#include <sstream>
#include <string>

#include "core/log.h"

namespace ruvel::smt::testing {

class CapturedLog {
public:
    explicit CapturedLog(LogLevel level) : stream_(Log::stream_), level_(Log::reporting_level_) {
        Log::stream_ = &text_;
        Log::reporting_level_ = level;
    }
    ~CapturedLog() {
        Log::stream_ = stream_;
        Log::reporting_level_ = level_;
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const { return text_.str(); }
    // How often `needle` occurs in the records.
    std::size_t count(const std::string& needle) const {
        std::string all = text();
        std::size_t n = 0;
        for (auto at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
        return n;
    }

private:
    std::ostringstream text_;
    std::ostream* stream_;
    int level_;
};

}  // namespace ruvel::smt::testing
