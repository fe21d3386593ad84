#include "core/log.h"

#include <ctime>
#include <iomanip>

namespace ruvel {

int Log::reporting_level_ = 1;
std::ostream* Log::stream_ = nullptr;

const std::string& Log::to_string(LogLevel level) {
    static const std::string names[6] = {"NONE", "ERROR", "WARNING", "INFO", "DEBUG", "TRACE"};
    int i = static_cast<int>(level);
    return names[(i < 0 || i > 5) ? 0 : i];
}

Log::Log(LogLevel level) : level_(level) {
    // A record needs a stream; with none set no record is made.
    if (!stream_) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostream& out = *stream_;
    auto two = [&out](int v) {
        if (v < 10) out << '0';
        out << v;
    };
    out << "- " << (local.tm_year + 1900) << '/';
    two(local.tm_mon + 1);
    out << '/';
    two(local.tm_mday);
    out << ' ';
    two(local.tm_hour);
    out << ':';
    two(local.tm_min);
    out << ':';
    two(local.tm_sec);
    out << ' ' << to_string(level_) << ": ";
}

Log::~Log() {
    if (stream_) *stream_ << std::endl;
}

void log_line(LogLevel level, const std::string& text) {
    if (Log::enabled(level)) Log(level) << text;
}

}  // namespace ruvel
