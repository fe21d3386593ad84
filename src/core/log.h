// One-line log records written to a process-wide stream when the process-wide
// reporting level admits them. Call sites test the level first, which
// RUVEL_LOG does (it also skips the record when no stream is set):
//
//   RUVEL_LOG(DEBUG) << "text";
#pragma once

#include <ctime>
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
    // Writes the record prefix "- YYYY/MM/DD hh:mm:ss LEVEL: " for the local
    // time `when`; month, day and time fields always take two digits.
    static void write_prefix(std::ostream& out, const std::tm& when, LogLevel level);
    // True when a record of `level` would be written.
    static bool enabled(LogLevel level) { return stream_ != nullptr && reporting_level_ >= level; }

    template <typename T>
    Log& operator<<(const T& value) {
        if (out_) *out_ << value;
        return *this;
    }
    Log& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        if (out_) *out_ << manipulator;
        return *this;
    }

    static int reporting_level_;
    static std::ostream* stream_;

private:
    LogLevel level_;
    // The stream the record was started on (null when no stream was set), so
    // that a record is never split across streams.
    std::ostream* out_;
};

// Writes a complete record of `level` with `text`, when admitted.
void log_line(LogLevel level, const std::string& text);

// Sends log records to standard error from now on, at `level` clamped to
// 0..5.
void log_to_standard_error(long level);

}  // namespace ruvel

#define RUVEL_LOG(level) \
    if (!::ruvel::Log::enabled(::ruvel::LogLevel::level)) {} else ::ruvel::Log(::ruvel::LogLevel::level)
