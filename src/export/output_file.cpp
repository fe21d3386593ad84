#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

// What a path names, its links followed.
enum class Kind {
    missing,   // nothing yet: writing makes a file
    regular,   // a file, written in place and restorable
    device,    // a device, pipe or socket: written in place, not restorable
    unusable,  // a folder, or a path that cannot be looked at
};

Kind kind_of(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::missing : Kind::unusable;
    if (S_ISREG(status.st_mode)) return Kind::regular;
    if (S_ISDIR(status.st_mode)) return Kind::unusable;
    return Kind::device;
}

[[noreturn]] void write_failed(const std::string& path) {
    throw InternalError("Unable to write to file '") << path << "'";
}

enum class Put { done, unopened, failed };

// Replaces the content of the file the path names, in place.
Put put_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return Put::unopened;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return out ? Put::done : Put::failed;
}

std::optional<std::string> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

// A text on its way to its file, with what it takes to undo the write.
struct Pending {
    const OutputText* output;
    Kind kind;
    std::optional<std::string> old_text;  // a regular file's content before (when it could be read)
    fs::path made;                        // where a missing file is made
};

// Gives the files written their old content back and removes those made.
void restore(std::vector<Pending>::const_iterator begin, std::vector<Pending>::const_iterator end) {
    for (auto p = begin; p != end; ++p) {
        if (p->kind == Kind::regular && p->old_text) {
            put_text(p->output->first, *p->old_text);
        } else if (p->kind == Kind::missing && !p->made.empty()) {
            std::error_code ignored;
            fs::remove(p->made, ignored);
        }
    }
}

// A file of its own to stream a text into, removed when it goes out of
// scope: made in the folder given or, failing that, in the temporary folder.
class Spool {
public:
    explicit Spool(const fs::path& folder) {
        if (!folder.empty() && make_in(folder)) return;
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (!error) make_in(temporary);
    }
    ~Spool() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove(path_, ignored);
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    const fs::path& path() const { return path_; }

private:
    bool make_in(const fs::path& folder) {
        for (int n = 0; n < 100; ++n) {
            fs::path candidate = folder / (".ruvel-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part");
            // The mode of any new file, so that a spool that becomes the
            // target has the mode the user's umask gives new files.
            const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                path_ = std::move(candidate);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    fs::path path_;
};

bool copy_into(std::istream& in, std::ostream& out) {
    std::string buffer(1 << 16, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
    }
    return !in.bad() && static_cast<bool>(out);
}

}  // namespace

bool can_open_for_writing(const std::string& path) {
    if (path.empty()) return false;
    switch (kind_of(path)) {
        case Kind::regular: {
            // Opening without truncating or creating changes nothing.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return false;
            ::close(fd);
            return true;
        }
        case Kind::device:
            // Opening a pipe would wait for a reader.
            return ::access(path.c_str(), W_OK) == 0;
        case Kind::missing: {
            const fs::path target = written_path(path);
            if (target.empty()) return false;
            std::error_code error;
            return fs::is_directory(target.parent_path(), error) &&
                   ::access(target.parent_path().c_str(), W_OK | X_OK) == 0;
        }
        case Kind::unusable:
            return false;
    }
    return false;
}

std::string write_text_files(const std::vector<OutputText>& outputs) {
    std::vector<Pending> pending;
    pending.reserve(outputs.size());
    for (const OutputText& output : outputs) {
        if (!can_open_for_writing(output.first)) return output.first;
        Pending p{&output, kind_of(output.first), std::nullopt, {}};
        if (p.kind == Kind::regular) p.old_text = read_whole(output.first);
        if (p.kind == Kind::missing) p.made = written_path(output.first);
        pending.push_back(std::move(p));
    }
    std::stable_partition(pending.begin(), pending.end(), [](const Pending& p) { return p.kind == Kind::device; });
    for (auto p = pending.cbegin(); p != pending.cend(); ++p) {
        const Put put = put_text(p->output->first, p->output->second);
        if (put == Put::done) continue;
        // A file that did not open was not touched; one that failed while
        // written may be cut short and is restored with the others.
        restore(pending.cbegin(), put == Put::unopened ? p : p + 1);
        if (put == Put::unopened) return p->output->first;
        write_failed(p->output->first);
    }
    return {};
}

bool write_text_file(const std::string& path, const std::string& text) {
    return write_text_files({{path, text}}).empty();
}

bool stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print) {
    if (!can_open_for_writing(path)) return false;
    const Kind kind = kind_of(path);
    if (kind == Kind::device) {
        std::ofstream out(path);
        if (!out.is_open()) return false;
        print(out);
        out.flush();
        if (!out) write_failed(path);
        return true;
    }
    const fs::path target = written_path(path);
    Spool spool(target.empty() ? fs::path() : target.parent_path());
    if (spool.path().empty()) write_failed(path);
    {
        std::ofstream out(spool.path(), std::ios::binary | std::ios::trunc);
        if (!out.is_open()) write_failed(path);
        print(out);
        out.close();
        if (!out) write_failed(path);
    }
    // A new file takes the spool's content under its name, unless the file
    // appeared meanwhile or the spool lies in another folder.
    if (kind == Kind::missing && !target.empty() && ::link(spool.path().c_str(), target.c_str()) == 0) return true;
    std::ifstream in(spool.path(), std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    bool copied = in.is_open() && out.is_open() && copy_into(in, out);
    out.close();
    copied = copied && static_cast<bool>(out);
    if (!copied) {
        std::error_code ignored;
        if (kind == Kind::missing && !target.empty()) fs::remove(target, ignored);
        write_failed(path);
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

bool writes_over_input(const std::string& output, const std::string& input) {
    std::error_code error;
    if (!fs::is_regular_file(input, error)) return false;
    return fs::equivalent(output, input, error) && !error;
}

std::string refusal_to_write_over_inputs(const std::vector<std::string>& outputs,
                                         const std::vector<std::string>& inputs) {
    for (const std::string& output : outputs)
        for (const std::string& input : inputs)
            if (writes_over_input(output, input))
                return "The output file '" + output + "' would replace the input file '" + input + "'";
    return {};
}

void refuse_writing_over_inputs(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    if (std::string refusal = refusal_to_write_over_inputs(outputs, inputs); !refusal.empty())
        throw InvalidParameterError(refusal);
}

}  // namespace ruvel
