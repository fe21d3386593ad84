#include "export/output_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/errors.h"

namespace ruvel {

bool can_open_for_writing(const std::string& path) {
    std::ofstream probe(path, std::ios::app);
    return probe.is_open();
}

bool write_text_file(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    if (!out.is_open()) return false;
    out << text;
    out.flush();
    // A write that failed (a full disk, say) is a failure, not a success.
    if (!out) throw InternalError("Unable to write to file '") << path << "'";
    return true;
}

bool stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print) {
    namespace fs = std::filesystem;
    std::error_code error;
    const bool replace = !fs::exists(path, error) || fs::is_regular_file(path, error);
    if (!replace) {
        std::ofstream out(path);
        if (!out.is_open()) return false;
        print(out);
        out.flush();
        if (!out) throw InternalError("Unable to write to file '") << path << "'";
        return true;
    }
    const std::string partial = path + ".ruvel-" + std::to_string(::getpid()) + ".part";
    std::ofstream out(partial);
    if (!out.is_open()) return false;
    try {
        print(out);
        out.close();
        if (!out) throw InternalError("Unable to write to file '") << path << "'";
        fs::rename(partial, path, error);
        if (error) throw InternalError("Unable to write to file '") << path << "'";
    } catch (...) {
        out.close();
        fs::remove(partial, error);
        throw;
    }
    return true;
}

}  // namespace ruvel
