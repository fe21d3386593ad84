#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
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

// The path a symbolic link at `link` leads to (a relative target read from
// the link's own folder); empty when `link` is no symbolic link.
fs::path link_target(const fs::path& link) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(link, error)) || error) return {};
    const fs::path target = fs::read_symlink(link, error);
    if (error) return {};
    return target.is_absolute() ? target : link.parent_path() / target;
}

// Where writing to `path` puts the file: its absolute path with each link
// at its end followed (also one whose target does not exist yet) and the
// rest resolved as far as it exists. Empty when that cannot be told.
fs::path written_path(const std::string& path) {
    std::error_code error;
    fs::path current = fs::absolute(path, error);
    if (error) return {};
    for (int links = 0; links < kMaxLinks; ++links) {
        fs::path next = link_target(current);
        if (next.empty()) break;
        current = std::move(next);
    }
    fs::path resolved = fs::weakly_canonical(current, error);
    if (error) return {};
    return resolved.lexically_normal();
}

// The descriptor a name spells: 1 for /dev/stdout, N for /dev/fd/N or
// /proc/self/fd/N; -1 for any other name.
int descriptor_in_name(const std::string& name) {
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (name.compare(0, folder.size(), folder) != 0) continue;
        const std::string number = name.substr(folder.size());
        if (number.empty() || number.size() > 9) return -1;
        for (const char c : number)
            if (std::isdigit(static_cast<unsigned char>(c)) == 0) return -1;
        return std::stoi(number);
    }
    return -1;
}

// The descriptor the path or a symbolic link on its way spells; -1 when none
// does.
int descriptor_spelled(const std::string& path) {
    fs::path current = path;
    for (int links = 0; links < kMaxLinks && !current.empty(); ++links) {
        if (const int fd = descriptor_in_name(current.lexically_normal().string()); fd >= 0) return fd;
        current = link_target(current);
    }
    return -1;
}

// The open descriptor that writing to the path is to go through: the one
// the path spells (/dev/stdout, /dev/fd/N, a link to either) or standard
// output or error, when it is open for writing on the very file the path
// names (so that a path naming the file standard output is redirected to
// writes through standard output, after what is there, appending under
// `>>`); -1 when the path names no such descriptor.
int open_descriptor_named(const std::string& path) {
    struct stat named {};
    if (path.empty() || ::stat(path.c_str(), &named) != 0) return -1;
    const auto writes_the_named_file = [&named](int fd) {
        struct stat open {};
        if (fd < 0 || ::fstat(fd, &open) != 0 || open.st_dev != named.st_dev || open.st_ino != named.st_ino)
            return false;
        const int flags = ::fcntl(fd, F_GETFL);
        return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
    };
    if (const int spelled = descriptor_spelled(path); writes_the_named_file(spelled)) return spelled;
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO})
        if (writes_the_named_file(standard)) return standard;
    return -1;
}

// What a path names, its links followed.
enum class Kind {
    missing,     // nothing yet: writing makes a file
    regular,     // a file, replaced by a new one
    device,      // a device, pipe or socket: written as it is
    descriptor,  // an open standard output or error, or /dev/fd/N: written through it
    unusable,    // a folder, or a path that cannot be looked at
};

Kind kind_of(const std::string& path) {
    if (open_descriptor_named(path) >= 0) return Kind::descriptor;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::missing : Kind::unusable;
    if (S_ISREG(status.st_mode)) return Kind::regular;
    if (S_ISDIR(status.st_mode)) return Kind::unusable;
    return Kind::device;
}

bool folder_takes_new_files(const fs::path& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

[[noreturn]] void write_failed(const std::string& path) {
    throw InternalError("Unable to write to file '") << path << "'";
}

std::atomic<OutputStepHook> step_hook{nullptr};

bool step_allowed(OutputStep step, std::size_t size_or_index) {
    const OutputStepHook hook = step_hook.load();
    return hook == nullptr || hook(step, size_or_index);
}

// The mode an ordinary write gives a new file under the process's umask.
// The umask is read where the system shows it, so that no other thread
// ever sees it changed; elsewhere it is read by setting it, to a mask that
// only makes files made meanwhile more private.
mode_t new_file_mode() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return 0666 & ~static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        } catch (const std::exception&) {
            break;
        }
    }
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return 0666 & ~mask;
}

// Opens the path as ::open does, but never on a standard descriptor: when
// the process started with standard output or error closed, the file
// opened must not take its number, or what is printed to it would go into
// the file and the file could pass for the standard output.
int open_above_standard(const char* path, int flags, mode_t mode = 0) {
    const int fd = ::open(path, flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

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

// Numbers the temporary files of the process, so that threads that write
// at once never try one name.
std::atomic<unsigned long> temporary_number{0};

// A new file beside a target, for its new text: hidden, named after the
// process, readable and writable by its owner only, and removed when it
// goes out of scope unless it replaced its target (or when a fatal signal
// ends the process before the renames of its set begin).
class Temporary {
public:
    Temporary(const fs::path& folder, ReplacementSet& set) {
        for (int tries = 0; tries < 100; ++tries) {
            fs::path candidate = folder / (".ruvel-" + std::to_string(::getpid()) + "-" +
                                           std::to_string(temporary_number++) + ".part");
            // Guarded as it is made, so that no signal finds it unguarded.
            const int fd = removed_on_signal_.make(candidate.string(), &set, [&candidate] {
                const int made =
                    open_above_standard(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
                if (made < 0 && errno != EEXIST) {
                    // The name is this process's own: should the file have
                    // been made before a failure, it goes.
                    const int error = errno;
                    ::unlink(candidate.c_str());
                    errno = error;
                }
                return made;
            });
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST) break;
        }
        error_ = errno;
    }
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty() && !renamed_) ::unlink(path_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool made() const { return fd_ >= 0; }
    // Why it was not made.
    int error() const { return error_; }
    int fd() const { return fd_; }
    // Renames it over the target; false when the system refuses.
    bool replace(const fs::path& target) {
        renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    fs::path path_;
    int fd_ = -1;
    int error_ = 0;
    bool renamed_ = false;
    RemovedOnFatalSignal removed_on_signal_;
};

// Writes the bytes at the file's current position; false when the system
// refuses them.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An output stream into a file descriptor, which raises as soon as a write
// fails (the file named `path` in the message) and asks the interruption
// check between chunks, so that a long print stops early; into a temporary
// file, the test hook too.
class DescriptorBuffer : public std::streambuf {
public:
    DescriptorBuffer(int fd, std::string path, bool temporary)
        : fd_(fd), path_(std::move(path)), temporary_(temporary), buffer_(1 << 16) {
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
        if (size == 0) return;
        if (temporary_ && !step_allowed(OutputStep::chunk, size)) write_failed(path_);
        stop_if_interrupted();
        if (!write_all(fd_, buffer_.data(), size)) write_failed(path_);
    }

    int fd_;
    std::string path_;
    bool temporary_;
    std::vector<char> buffer_;
};

// One output on its way to its file. Its new text is either in memory or
// printed by a function.
struct Output {
    std::string path;
    const std::string* text = nullptr;
    const std::function<void(std::ostream&)>* print = nullptr;
    Kind kind = Kind::missing;
    int descriptor = -1;                // Kind::descriptor: the open one
    fs::path target;                    // a file: the file written, its links followed
    std::optional<Temporary> temporary; // a file: its new text

    bool is_file() const { return kind == Kind::regular || kind == Kind::missing; }
    fs::path folder() const { return target.parent_path(); }
};

// Writes the output's new text into the open file descriptor; an error of
// `print`, of a write (InternalError naming the path) or an interruption
// propagates.
void print_into(int fd, const Output& output, bool temporary) {
    DescriptorBuffer buffer(fd, output.path, temporary);
    std::ostream out(&buffer);
    // A failure of the buffer raises its own error through the stream.
    out.exceptions(std::ios::badbit);
    if (output.print != nullptr) {
        (*output.print)(out);
    } else {
        out << *output.text;
    }
    out.flush();
}

// The folder as the user would name it in a message: as the path spells it,
// or, when the path is a symbolic link, the folder of the file it leads to.
std::string shown_folder(const Output& output) {
    if (!link_target(output.path).empty()) return output.folder().string();
    const fs::path folder = fs::path(output.path).parent_path();
    return folder.empty() ? "." : folder.string();
}

std::string folder_refusal(const Output& output, const std::string& reason) {
    return "Unable to write to file '" + output.path + "': its folder '" + shown_folder(output) + "' " + reason;
}

// Whether the folder lets the writer replace the file: a folder with the
// sticky bit (/tmp) lets only the owner of a file, or of the folder,
// remove or replace it.
bool replaceable(const fs::path& target, const fs::path& folder) {
    struct stat file {};
    struct stat in {};
    if (::stat(target.c_str(), &file) != 0 || ::stat(folder.c_str(), &in) != 0) return true;
    const uid_t me = ::geteuid();
    return (in.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || in.st_uid == me;
}

// Looks at the path, without creating or changing anything; the refusal
// when it cannot be written, empty when it can.
std::string check(Output& output) {
    if (!can_open_for_writing(output.path)) return "Unable to open file '" + output.path + "' for writing!";
    output.kind = kind_of(output.path);
    if (output.kind == Kind::descriptor) output.descriptor = open_descriptor_named(output.path);
    if (!output.is_file()) return {};
    output.target = written_path(output.path);
    if (!folder_takes_new_files(output.folder())) return folder_refusal(output, "takes no new file");
    if (!replaceable(output.target, output.folder()))
        return folder_refusal(output, "lets only the file's owner replace it");
    return {};
}

// Gives the new file the owner, group and mode of the target it replaces
// (a new target the mode the umask gives), just before the rename. Where
// the target's group cannot be given, the group has no permissions: the
// new file must never be readable by more users than its target.
bool give_mode(const Output& output) {
    const int fd = output.temporary->fd();
    if (output.kind == Kind::missing) return ::fchmod(fd, new_file_mode()) == 0;
    struct stat old {};
    struct stat made {};
    if (::stat(output.target.c_str(), &old) != 0 || ::fstat(fd, &made) != 0) return false;
    mode_t mode = old.st_mode & 07777;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && made.st_gid != old.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    return ::fchmod(fd, mode) == 0;
}

// The new text of a file, in its temporary file beside the target and on
// the disk; nothing is touched yet. The refusal when the folder takes no new
// file after all.
std::string prepare(Output& output, ReplacementSet& set) {
    output.temporary.emplace(output.folder(), set);
    if (!output.temporary->made()) {
        const int error = output.temporary->error();
        if (error == EACCES || error == EPERM || error == EROFS) return folder_refusal(output, "takes no new file");
        write_failed(output.path);
    }
    print_into(output.temporary->fd(), output, true);
    if (::fsync(output.temporary->fd()) != 0) write_failed(output.path);
    return {};
}

// Writes a device or a pipe as it is, or an open descriptor at its
// position; false when the device does not open.
bool write_in_place(const Output& output) {
    if (output.kind == Kind::descriptor) {
        // What the host buffered for the same descriptor goes first.
        if (output.descriptor == STDOUT_FILENO) std::fflush(stdout);
        if (output.descriptor == STDERR_FILENO) std::fflush(stderr);
        print_into(output.descriptor, output, false);
        return true;
    }
    FileDescriptor device(open_above_standard(output.path.c_str(), O_WRONLY | O_NOCTTY));
    if (device.get() < 0) return false;
    print_into(device.get(), output, false);
    return true;
}

// Flushes the folders' new names to the disk; a folder that cannot be
// flushed is left as the system keeps it.
void flush_folders(const std::vector<Output>& outputs) {
    std::set<fs::path> folders;
    for (const Output& output : outputs)
        if (output.is_file()) folders.insert(output.folder());
    for (const fs::path& folder : folders) {
        FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (opened.get() >= 0) ::fsync(opened.get());
    }
}

// Gives the temporary files their targets' modes, then renames them over
// the targets, back to back, with the fatal signals held off meanwhile, so
// that no signal (whichever thread takes it) comes between two of them.
void replace_targets(std::vector<Output>& outputs, ReplacementSet& set) {
    for (const Output& output : outputs)
        if (output.is_file() && !give_mode(output)) write_failed(output.path);
    stop_if_interrupted();
    if (!set.begin_replacing()) {
        // The process is exiting, and its exit removed the temporary files.
        for (const Output& output : outputs)
            if (output.is_file()) write_failed(output.path);
    }
    std::size_t index = 0;
    for (Output& output : outputs) {
        if (!output.is_file()) continue;
        if (!step_allowed(OutputStep::rename, index++) || !output.temporary->replace(output.target)) {
            // The temporary files left are removed on a signal again.
            set.end_replacing(false);
            write_failed(output.path);
        }
    }
    set.end_replacing(true);
}

// Writes every output, all or nothing: every path is checked before any
// file is touched; the new texts of files are written into their temporary
// files next; devices, pipes and descriptors are written then, since what
// they take cannot be taken back; the targets are replaced last. Returns
// the refusal of the first path that cannot be written (nothing written), or
// an empty text once everything is written.
std::string write_outputs(std::vector<Output>& outputs) {
    for (Output& output : outputs)
        if (std::string refusal = check(output); !refusal.empty()) return refusal;
    ReplacementSet set;
    // The temporary files go (removed, unless renamed) before the set they
    // are tied to, however the write ends.
    struct ReleaseTemporaries {
        std::vector<Output>& outputs;
        ~ReleaseTemporaries() {
            for (Output& output : outputs) output.temporary.reset();
        }
    } release{outputs};
    for (Output& output : outputs)
        if (output.is_file())
            if (std::string refusal = prepare(output, set); !refusal.empty()) return refusal;
    for (const Output& output : outputs)
        if (!output.is_file() && !write_in_place(output))
            return "Unable to open file '" + output.path + "' for writing!";
    replace_targets(outputs, set);
    flush_folders(outputs);
    return {};
}

}  // namespace

bool can_open_for_writing(const std::string& path) {
    if (path.empty()) return false;
    if (open_descriptor_named(path) >= 0) return true;
    // A descriptor named but closed, or open for reading only: whatever file
    // its number leads to now is not an output the caller opened.
    if (descriptor_spelled(path) >= 0) return false;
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
            return !target.empty() && folder_takes_new_files(target.parent_path());
        }
        case Kind::descriptor:
            return true;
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

std::string write_text_file(const std::string& path, const std::string& text) {
    return write_text_files({{path, text}});
}

std::string stream_text_file(const std::string& path, const std::function<void(std::ostream&)>& print) {
    std::vector<Output> outputs(1);
    outputs[0].path = path;
    outputs[0].print = &print;
    return write_outputs(outputs);
}

void set_output_step_hook(OutputStepHook hook) { step_hook.store(hook); }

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
