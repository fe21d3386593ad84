#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "core/errors.h"
#include "core/interruption.h"
#include "export/signal_cleanup.h"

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
// scope (or when a fatal signal ends the process meanwhile): made in the
// folder given or, failing that, in the temporary folder.
class Spool {
public:
    explicit Spool(const fs::path& folder) {
        if (!folder.empty() && make_in(folder)) return;
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (!error) make_in(temporary);
    }
    ~Spool() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty() && !kept_) ::unlink(path_.c_str());
    }
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    const fs::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Leaves the file where it is.
    void keep() {
        kept_ = true;
        removed_on_signal_.release();
    }

private:
    bool make_in(const fs::path& folder) {
        for (int n = 0; n < 100; ++n) {
            fs::path candidate = folder / (".ruvel-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part");
            // The mode of any new file, so that a spool that becomes the
            // target has the mode the user's umask gives new files.
            const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(candidate);
                removed_on_signal_.guard(path_.string());
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    fs::path path_;
    int fd_ = -1;
    bool kept_ = false;
    RemovedOnFatalSignal removed_on_signal_;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::atomic<TargetWriteFault> target_write_fault{nullptr};

// Writes the bytes at `offset` of the file (at its current position when
// `offset` is negative); false when the system refuses them.
bool write_all(int fd, const char* data, std::size_t size, off_t offset = -1) {
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

enum class Copied { done, read_failed, write_failed };

// Copies the whole content of `from` over `to` from offset 0. The writes of
// a new text into its target ask the interruption check between chunks,
// and the test fault; a restore asks neither.
Copied copy_content(int from, int to, bool new_text) {
    std::string buffer(1 << 20, '\0');
    off_t at = 0;
    for (;;) {
        if (new_text) stop_if_interrupted();
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Copied::read_failed;
        if (got == 0) return Copied::done;
        const auto size = static_cast<std::size_t>(got);
        if (new_text) {
            if (const TargetWriteFault fault = target_write_fault.load(); fault != nullptr && !fault(size))
                return Copied::write_failed;
        }
        if (!write_all(to, buffer.data(), size, at)) return Copied::write_failed;
        at += got;
    }
}

bool restore_content(int target, int backup) {
    return ::ftruncate(target, 0) == 0 && copy_content(backup, target, false) == Copied::done;
}

// An output stream into a file descriptor, which raises as soon as a write
// fails (the file named `path` in the message) and asks the interruption
// check between chunks, so that a long print stops early.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer(int fd, std::string path) : fd_(fd), path_(std::move(path)), buffer_(1 << 16) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }

protected:
    int_type overflow(int_type c) override {
        flush_buffer();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        flush_buffer();
        return 0;
    }

private:
    void flush_buffer() {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (size > 0 && !write_all(fd_, buffer_.data(), size)) write_failed(path_);
        stop_if_interrupted();
    }

    int fd_;
    std::string path_;
    std::vector<char> buffer_;
};

// Prints into the open file; an error of `print`, of a write (InternalError
// naming `path`) or an interruption propagates.
void print_into(int fd, const std::string& path, const std::function<void(std::ostream&)>& print) {
    DescriptorBuffer buffer(fd, path);
    std::ostream out(&buffer);
    // A failure of the buffer raises its own error through the stream.
    out.exceptions(std::ios::badbit);
    print(out);
    out.flush();
}

// Gives an existing regular file the content of the spool, in place: its old
// content is copied aside first, and put back when the new one cannot be
// written whole or the write is interrupted (by the check or by a fatal
// signal), so that the file is never left cut short.
void replace_content(const std::string& path, const fs::path& folder, const Spool& spool) {
    FileDescriptor target(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (target.get() < 0) write_failed(path);
    Spool backup(folder);
    if (backup.path().empty() || copy_content(target.get(), backup.fd(), false) != Copied::done) write_failed(path);
    Copied copied = Copied::write_failed;
    {
        RestoredOnFatalSignal restored_on_signal(target.get(), backup.fd());
        try {
            if (::ftruncate(target.get(), 0) == 0) copied = copy_content(spool.fd(), target.get(), true);
        } catch (...) {
            if (!restore_content(target.get(), backup.fd())) backup.keep();
            throw;
        }
        if (copied != Copied::done && !restore_content(target.get(), backup.fd())) {
            // The old content stays in the backup rather than be lost.
            backup.keep();
        }
    }
    if (copied != Copied::done) write_failed(path);
}

// Makes the file with the spool's content, where the spool could not become
// it: removed again when the content cannot be written whole.
void make_from(const std::string& path, const fs::path& target, const Spool& spool) {
    FileDescriptor made(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (made.get() < 0) {
        // The name was taken meanwhile: the file is written in place.
        if (errno == EEXIST && kind_of(path) == Kind::regular) return replace_content(path, target.parent_path(), spool);
        write_failed(path);
    }
    RemovedOnFatalSignal removed_on_signal(target.string());
    bool copied = false;
    try {
        copied = copy_content(spool.fd(), made.get(), true) == Copied::done;
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
    if (!copied) {
        ::unlink(target.c_str());
        write_failed(path);
    }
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
        FileDescriptor device(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (device.get() < 0) return false;
        print_into(device.get(), path, print);
        return true;
    }
    const fs::path target = written_path(path);
    const fs::path folder = target.empty() ? fs::path() : target.parent_path();
    Spool spool(folder);
    if (spool.path().empty()) write_failed(path);
    print_into(spool.fd(), path, print);
    if (kind == Kind::missing && !target.empty()) {
        // A new file takes the spool's content under its name, unless the
        // spool lies in another folder or the name was taken meanwhile.
        if (::link(spool.path().c_str(), target.c_str()) == 0) return true;
        make_from(path, target, spool);
        return true;
    }
    replace_content(path, folder, spool);
    return true;
}

void set_target_write_fault(TargetWriteFault fault) { target_write_fault.store(fault); }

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
