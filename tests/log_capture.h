// Collects the log records written while a test runs, for tests of every
// folder that check exact record texts.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"

namespace ruvel::testing {

// Collects the log records of the given level and above written while it
// lives, without their time-stamped prefix.
class LogCapture {
public:
    explicit LogCapture(LogLevel level = DEBUG) : level_(Log::reporting_level_), stream_(Log::stream_) {
        Log::reporting_level_ = level;
        Log::stream_ = &out_;
    }
    ~LogCapture() {
        Log::reporting_level_ = level_;
        Log::stream_ = stream_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // "LEVEL: text" per record.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) {
            // The prefix is "- YYYY/MM/DD hh:mm:ss "; a record's text may
            // span several lines, which are kept as they are.
            if (line.rfind("- ", 0) == 0 && line.size() > 22) line = line.substr(22);
            out.push_back(line);
        }
        return out;
    }

private:
    int level_;
    std::ostream* stream_;
    std::ostringstream out_;
};

}  // namespace ruvel::testing
