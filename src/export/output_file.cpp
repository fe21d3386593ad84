#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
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

// New texts go into their targets a chunk at a time.
constexpr std::size_t kChunkBytes = 1 << 20;

// Whether a chunk of `size` bytes of a new text may go into its target: the
// test fault and the calling thread's interruption check are asked.
bool chunk_allowed(std::size_t size) {
    const TargetWriteFault fault = target_write_fault.load();
    if (fault != nullptr && !fault(size)) return false;
    stop_if_interrupted();
    return true;
}

// Copies the whole content of `from` over `to` from offset 0. The writes of
// a new text into its target ask chunk_allowed before each chunk; a copy
// aside or a restore asks nothing.
Copied copy_content(int from, int to, bool new_text) {
    std::string buffer(kChunkBytes, '\0');
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Copied::read_failed;
        if (got == 0) return Copied::done;
        const auto size = static_cast<std::size_t>(got);
        if (new_text && !chunk_allowed(size)) return Copied::write_failed;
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

// One output on its way to its file, with what it takes to undo the write.
// Its new text is either in memory or printed by a function: into a spool
// beside a file, straight into a device.
struct Output {
    std::string path;
    const std::string* text = nullptr;
    const std::function<void(std::ostream&)>* print = nullptr;
    Kind kind = Kind::missing;
    fs::path target;                       // the file written, its links followed
    std::optional<Spool> spool;            // the printed text
    std::optional<FileDescriptor> opened;  // the existing file, open to be rewritten
    std::optional<Spool> backup;           // its old content
    bool touched = false;                  // cut, written or made
    // Tied to the write's UndoUntilCommitted, and released with it.
    std::optional<RestoredOnFatalSignal> restored_on_signal;
    RemovedOnFatalSignal removed_on_signal;

    fs::path folder() const { return target.empty() ? fs::path() : target.parent_path(); }
};

// Writes the output's new text into the open file from offset 0.
Copied write_new_text(const Output& output, int to) {
    if (output.spool) return copy_content(output.spool->fd(), to, true);
    const std::string& text = *output.text;
    for (std::size_t at = 0; at < text.size(); at += kChunkBytes) {
        const std::size_t size = std::min(kChunkBytes, text.size() - at);
        if (!chunk_allowed(size) || !write_all(to, text.data() + at, size, static_cast<off_t>(at)))
            return Copied::write_failed;
    }
    return Copied::done;
}

// The new text printed into a spool and the old content copied aside, for
// a file; nothing is touched yet.
void prepare(Output& output) {
    if (output.print != nullptr) {
        output.spool.emplace(output.folder());
        if (output.spool->path().empty()) write_failed(output.path);
        print_into(output.spool->fd(), output.path, *output.print);
    }
    if (output.kind != Kind::regular) return;
    output.opened.emplace(::open(output.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (output.opened->get() < 0) write_failed(output.path);
    output.backup.emplace(output.folder());
    if (output.backup->path().empty() ||
        copy_content(output.opened->get(), output.backup->fd(), false) != Copied::done)
        write_failed(output.path);
}

// Writes a device or a pipe as it is; false when it does not open.
bool write_device(const Output& output) {
    FileDescriptor device(::open(output.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (device.get() < 0) return false;
    if (output.print != nullptr) {
        print_into(device.get(), output.path, *output.print);
    } else {
        print_into(device.get(), output.path, [&](std::ostream& out) { out << *output.text; });
    }
    return true;
}

// Gives an existing file its new text in place; a fatal signal before the
// set is committed puts the old content back.
void rewrite(Output& output, UndoUntilCommitted& undo) {
    const int fd = output.opened->get();
    output.restored_on_signal.emplace(fd, output.backup->fd(), &undo);
    output.touched = true;
    if (::ftruncate(fd, 0) != 0 || write_new_text(output, fd) != Copied::done) write_failed(output.path);
}

// Makes the file with the new text; a fatal signal before the set is
// committed removes it. A printed text's spool becomes the file at once
// where it can; a file that appears meanwhile is left alone.
void make(Output& output, UndoUntilCommitted& undo) {
    output.removed_on_signal.guard(output.target.string(), &undo);
    if (output.spool && ::link(output.spool->path().c_str(), output.target.c_str()) == 0) {
        output.touched = true;
        return;
    }
    FileDescriptor made(::open(output.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    if (made.get() < 0) {
        output.removed_on_signal.release();
        write_failed(output.path);
    }
    output.touched = true;
    if (write_new_text(output, made.get()) != Copied::done) write_failed(output.path);
}

// Gives the files touched their old content back and removes those made.
// An old content that cannot be put back stays in its copy rather than be
// lost.
void undo_writes(std::vector<Output>& outputs) {
    for (Output& output : outputs) {
        if (!output.touched) continue;
        if (output.kind == Kind::regular) {
            if (!restore_content(output.opened->get(), output.backup->fd())) output.backup->keep();
        } else {
            ::unlink(output.target.c_str());
        }
    }
}

// Writes every output, all or nothing: every path is checked before any
// file is touched; the new texts are printed and the old contents copied
// aside next; devices and pipes are written then, since what they take
// cannot be taken back; the files last, tied together so that a failure,
// an interruption or a fatal signal leaves them all as they were. Returns
// the first path that cannot be written (nothing written), or an empty
// text once everything is written.
std::string write_outputs(std::vector<Output>& outputs) {
    for (Output& output : outputs) {
        if (!can_open_for_writing(output.path)) return output.path;
        output.kind = kind_of(output.path);
        if (output.kind != Kind::device) output.target = written_path(output.path);
    }
    for (Output& output : outputs)
        if (output.kind != Kind::device) prepare(output);
    for (const Output& output : outputs)
        if (output.kind == Kind::device && !write_device(output)) return output.path;
    UndoUntilCommitted undo;
    // The guards tied to `undo` go before it does.
    const auto release_guards = [&outputs] {
        for (Output& output : outputs) {
            output.restored_on_signal.reset();
            output.removed_on_signal.release();
        }
    };
    try {
        for (Output& output : outputs) {
            if (output.kind == Kind::regular) rewrite(output, undo);
            if (output.kind == Kind::missing) make(output, undo);
        }
    } catch (...) {
        undo_writes(outputs);
        release_guards();
        throw;
    }
    undo.commit();
    release_guards();
    return {};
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

std::string write_text_files(const std::vector<OutputText>& texts) {
    std::vector<Output> outputs(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        outputs[i].path = texts[i].first;
        outputs[i].text = &texts[i].second;
    }
    return write_outputs(outputs);
}

bool write_text_file(const std::string& path, const std::string& text) {
    return write_text_files({{path, text}}).empty();
}

bool stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print) {
    std::vector<Output> outputs(1);
    outputs[0].path = path;
    outputs[0].print = &print;
    return write_outputs(outputs).empty();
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
