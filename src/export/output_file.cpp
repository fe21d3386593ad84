#include "export/output_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/errors.h"

namespace ruvel {

namespace fs = std::filesystem;

namespace {

// The links followed at most from one name, as the system does before it
// gives up with ELOOP.
constexpr int kMaxLinks = 40;

// Where writing to `path` puts the file: its absolute path with each link
// at its end followed (also one whose target does not exist yet) and the
// rest resolved as far as it exists. Empty when that cannot be told.
fs::path written_path(const std::string& path) {
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return {};
    for (int links = 0; links < kMaxLinks; ++links) {
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error) break;
        const fs::path target = fs::read_symlink(current, error);
        if (error) break;
        // A relative target is read from the link's own folder.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(current, error);
    if (error) return {};
    return resolved.lexically_normal();
}

}  // namespace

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

bool same_output_file(const std::string& first, const std::string& second) {
    if (first == second) return true;
    std::error_code error;
    const bool first_exists = fs::exists(first, error);
    const bool second_exists = fs::exists(second, error);
    if (first_exists != second_exists) return false;
    if (first_exists) return fs::equivalent(first, second, error) && !error;
    const fs::path target = written_path(first);
    return !target.empty() && target == written_path(second);
}

}  // namespace ruvel
