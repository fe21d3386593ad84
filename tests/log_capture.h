// Collects the log records written while it lives, at the level it is made
// with and above.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"

namespace ruvel::testing {

class LogCapture {
public:
    explicit LogCapture(LogLevel level = DEBUG)
        : level_(level), saved_level_(Log::reporting_level_), saved_stream_(Log::stream_) {
        Log::reporting_level_ = level;
        Log::stream_ = &out_;
    }
    ~LogCapture() {
        Log::reporting_level_ = saved_level_;
        Log::stream_ = saved_stream_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The records, one per line; those of the capture's own level without
    // their time-stamped prefix.
    std::vector<std::string> lines() const {
        const std::string mark = Log::to_string(level_) + ": ";
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) {
            auto at = line.find(mark);
            out.push_back(at == std::string::npos ? line : line.substr(at + mark.size()));
        }
        return out;
    }

    // Every record as "LEVEL: text", without its time-stamped prefix
    // ("- YYYY/MM/DD hh:mm:ss "); a record's further lines stay as they are.
    std::vector<std::string> records() const {
        std::vector<std::string> out;
        std::istringstream in(out_.str());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("- ", 0) == 0 && line.size() > 22) line = line.substr(22);
            out.push_back(line);
        }
        return out;
    }

private:
    LogLevel level_;
    int saved_level_;
    std::ostream* saved_stream_;
    std::ostringstream out_;
};

}  // namespace ruvel::testing
