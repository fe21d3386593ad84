#include "core/log.h"

#include <cstdio>
#include <iostream>

namespace ruvel {

int Log::reporting_level_ = 1;
std::ostream* Log::stream_ = nullptr;

const std::string& Log::to_string(LogLevel level) {
    static const std::string names[6] = {"NONE", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
    int i = static_cast<int>(level);
    return names[(i < 0 || i > 5) ? 0 : i];
}

void Log::write_prefix(std::ostream& out, const std::tm& when, LogLevel level) {
    // Formatted apart from the stream so that its flags (base, width) cannot
    // change the date and time.
    char stamp[96];
    const int n = std::snprintf(stamp, sizeof stamp, "- %d/%02d/%02d %02d:%02d:%02d ", when.tm_year + 1900,
                                when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    out.write(stamp, n);
    const std::string& name = to_string(level);
    out.write(name.data(), static_cast<std::streamsize>(name.size()));
    out.write(": ", 2);
}

Log::Log(LogLevel level) : level_(level), out_(stream_) {
    // A record needs a stream; with none set no record is made.
    if (!out_) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    write_prefix(*out_, local, level_);
}

Log::~Log() {
    if (out_) *out_ << std::endl;
}

void log_line(LogLevel level, const std::string& text) {
    if (Log::enabled(level)) Log(level) << text;
}

void log_to_standard_error(long level) {
    Log::stream_ = &std::cerr;
    Log::reporting_level_ = static_cast<int>(level < 0 ? 0 : (level > 5 ? 5 : level));
}

}  // namespace ruvel
