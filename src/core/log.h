// One-line log records written to a process-wide stream when the process-wide
// reporting level admits them. Call sites test the level first:
//
//   if (Log::reporting_level_ >= LogLevel::DEBUG) Log(LogLevel::DEBUG) << "text";
#pragma once

#include <ostream>
#include <string>

namespace ruvel {

enum LogLevel { NONE = 0, ERROR = 1, WARNING = 2, INFO = 3, DEBUG = 4, TRACE = 5 };

class Log {
public:
    explicit Log(LogLevel level);
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    static const std::string& to_string(LogLevel level);
    // True when a record of `level` would be written.
    static bool enabled(LogLevel level) { return stream_ != nullptr && reporting_level_ >= level; }

    template <typename T>
    Log& operator<<(const T& value) {
        if (stream_) *stream_ << value;
        return *this;
    }

    static int reporting_level_;
    static std::ostream* stream_;

private:
    LogLevel level_;
};

// Writes a complete record of `level` with `text`, when admitted.
void log_line(LogLevel level, const std::string& text);

}  // namespace ruvel

#define RUVEL_LOG(level) \
    if (!::ruvel::Log::enabled(::ruvel::LogLevel::level)) {} else ::ruvel::Log(::ruvel::LogLevel::level)
