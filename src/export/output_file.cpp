#include "export/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

#include "core/errors.h"
#include "core/interruption.h"
#include "export/access_list.h"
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

// The path that the links at the end of `path` lead to (also one whose
// target does not exist yet), each read from its link's folder.
fs::path links_followed(fs::path path) {
    for (int links = 0; links < kMaxLinks; ++links) {
        fs::path next = link_target(path);
        if (next.empty()) break;
        path = std::move(next);
    }
    return path;
}

// Where writing to `path` puts the file: its absolute path with each link
// at its end followed and the rest resolved as far as it exists. Empty
// when that cannot be told.
fs::path written_path(const std::string& path) {
    std::error_code error;
    const fs::path current = links_followed(fs::absolute(path, error));
    if (error) return {};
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

// What the path names; for an unusable one, errno tells why (EISDIR for a
// folder; ENOTDIR, ELOOP, EACCES... where the system cannot look at it).
Kind kind_of(const std::string& path) {
    if (open_descriptor_named(path) >= 0) return Kind::descriptor;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return errno == ENOENT ? Kind::missing : Kind::unusable;
    if (S_ISREG(status.st_mode)) return Kind::regular;
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return Kind::unusable;
    }
    return Kind::device;
}

// Whether the folder takes new files from this process; false, with errno
// set, when it does not (ENOENT where it does not exist, ENOTDIR where it is
// no folder, EROFS on a read-only file system).
bool folder_takes_new_files(const fs::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Why the path cannot be written (can_open_for_writing), found out without
// creating or changing anything: the system's error number, 0 when it can.
int why_not_writable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (open_descriptor_named(path) >= 0) return 0;
    // A descriptor named but closed, or open for reading only: whatever file
    // its number leads to now is not an output the caller opened.
    if (descriptor_spelled(path) >= 0) return EBADF;
    const Kind kind = kind_of(path);
    const int looked = errno;
    switch (kind) {
        case Kind::regular: {
            // Opening without truncating or creating changes nothing.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return errno;
            ::close(fd);
            return 0;
        }
        case Kind::device:
            // Opening a pipe would wait for a reader.
            return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
        case Kind::missing: {
            const fs::path target = written_path(path);
            if (target.empty()) return ENOENT;
            return folder_takes_new_files(target.parent_path()) ? 0 : errno;
        }
        case Kind::descriptor:
            return 0;
        case Kind::unusable:
            return looked;
    }
    return EINVAL;
}

// The system's own text for an error number ("No space left on device").
std::string error_text(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

// The folder on the way to the file the path names (its links followed)
// that keeps it from being made, as the path or its link spells it: the
// first that does not exist or is no folder, with what is wrong with it;
// empty when there is none.
std::string folder_in_the_way(const std::string& path) {
    fs::path folder;
    for (const fs::path& part : links_followed(path).parent_path()) {
        folder /= part;
        struct stat status {};
        // The texts are appended piece by piece: GCC 12 takes a literal +
        // string for an insertion of any size and warns (-Wstringop-overflow).
        if (::stat(folder.c_str(), &status) != 0) {
            if (errno != ENOENT) return {};
            return std::string("there is no folder '").append(folder.string()).append(1, '\'');
        }
        if (!S_ISDIR(status.st_mode)) return std::string(1, '\'').append(folder.string()).append("' is no folder");
    }
    return {};
}

// The refusal of a path that cannot be opened for writing, with the
// system's cause and, where a folder on its way is missing or no folder,
// that folder; an empty path names no file, which is all there is to say.
std::string open_refusal(const std::string& path, int error) {
    std::string refusal = std::string("Unable to open file '").append(path).append("' for writing!");
    if (path.empty()) return refusal;
    refusal.append(1, ' ').append(error_text(error));
    if (error == ENOENT || error == ENOTDIR)
        if (const std::string folder = folder_in_the_way(path); !folder.empty()) refusal.append(": ").append(folder);
    return refusal;
}

// A write, flush, mode or rename of an output that the system refused:
// raised through the printing and returned by write_outputs as the output's
// refusal, which names the cause.
class WriteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void write_failed(const std::string& path, int error) {
    throw WriteFailure("Unable to write to file '" + path + "': " + error_text(error));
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
// The name is read from the folder `at` (AT_FDCWD: the working folder).
int open_above_standard(const char* path, int flags, mode_t mode = 0, int at = AT_FDCWD) {
    const int fd = ::openat(at, path, flags | O_CLOEXEC, mode);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Numbers the temporary files of the process, so that threads that write
// at once never try one name.
std::atomic<unsigned long> temporary_number{0};

// A path by which the file `name` in the open folder can be reached: its
// path in the folder when that is short enough for the system, else the
// path through the folder's open descriptor.
std::string reachable(int folder, const fs::path& folder_path, const std::string& name) {
    std::string path = (folder_path / name).string();
    if (path.size() < PATH_MAX) return path;
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// A new file beside a target, for its new text: hidden, named after the
// process, readable and writable by its owner only, and removed when it
// goes out of scope unless it replaced its target (or when a fatal signal
// ends the process before the renames of its set begin). It is made, and
// renamed, relative to the open folder, so that only the length of its
// name counts, not that of the folder's path.
class Temporary {
public:
    Temporary(int folder, const fs::path& folder_path, ReplacementSet& set) : folder_(folder) {
        for (int tries = 0; tries < 100; ++tries) {
            std::string candidate =
                ".ruvel-" + std::to_string(::getpid()) + "-" + std::to_string(temporary_number++) + ".part";
            // Guarded as it is made, so that no signal finds it unguarded.
            const int fd =
                removed_on_signal_.make(reachable(folder, folder_path, candidate), &set, [&candidate, folder] {
                    const int made = open_above_standard(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                                         S_IRUSR | S_IWUSR, folder);
                    if (made < 0 && errno != EEXIST) {
                        // The name is this process's own: should the file
                        // have been made before a failure, it goes.
                        const int error = errno;
                        ::unlinkat(folder, candidate.c_str(), 0);
                        errno = error;
                    }
                    return made;
                });
            if (fd >= 0) {
                fd_ = fd;
                name_ = std::move(candidate);
                return;
            }
            if (errno != EEXIST) break;
        }
        error_ = errno;
    }
    ~Temporary() {
        if (fd_ >= 0) ::close(fd_);
        if (!name_.empty() && !renamed_) ::unlinkat(folder_, name_.c_str(), 0);
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    bool made() const { return fd_ >= 0; }
    // Why it was not made.
    int error() const { return error_; }
    int fd() const { return fd_; }
    // Renames it over the file `target` of its folder; false, with errno
    // set, when the system refuses.
    bool replace(const std::string& target) {
        renamed_ = ::renameat(folder_, name_.c_str(), folder_, target.c_str()) == 0;
        return renamed_;
    }

private:
    int folder_;
    std::string name_;
    int fd_ = -1;
    int error_ = 0;
    bool renamed_ = false;
    RemovedOnFatalSignal removed_on_signal_;
};

// Writes the bytes at the file's current position; false, with errno set,
// when the system refuses them.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// An output stream into a file descriptor, which raises WriteFailure as
// soon as a write fails (the file named `path` in the message) and asks the interruption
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
        if (temporary_ && !step_allowed(OutputStep::chunk, size)) write_failed(path_, ENOSPC);
        stop_if_interrupted();
        if (!write_all(fd_, buffer_.data(), size)) write_failed(path_, errno);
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
    std::string name;                   // a file: the target's name in its folder
    FileDescriptor folder_fd;           // a file: its folder, open
    std::optional<Temporary> temporary; // a file: its new text (goes before its folder)

    bool is_file() const { return kind == Kind::regular || kind == Kind::missing; }
    fs::path folder() const { return target.parent_path(); }
    // A path to the target or its folder that the system takes, however
    // long the folder's path.
    std::string target_path() const { return reachable(folder_fd.get(), folder(), name); }
    std::string folder_path() const { return reachable(folder_fd.get(), folder(), "."); }
};

// Writes the output's new text into the open file descriptor; an error of
// `print`, of a write (WriteFailure naming the path) or an interruption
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

std::string file_refusal(const Output& output, const std::string& reason) {
    return "Unable to write to file '" + output.path + "': " + reason;
}

// Whether the open folder takes new files from this process; false, with
// errno set, when it does not.
bool folder_takes_new_files(int folder) {
    return folder >= 0 && ::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// The refusal of a file that its folder cannot take, for the system's
// `error`: a read-only file system is named as such, since the folder's
// permissions are not what keeps the file out there.
std::string no_new_file_refusal(const Output& output, int error) {
    if (error == EROFS) return file_refusal(output, error_text(error));
    return folder_refusal(output, "takes no new file");
}

// Whether the folder lets the writer replace the file: a folder with the
// sticky bit (/tmp) lets only the owner of a file, or of the folder,
// remove or replace it.
bool replaceable(int folder, const std::string& name) {
    struct stat file {};
    struct stat in {};
    if (::fstatat(folder, name.c_str(), &file, 0) != 0 || ::fstat(folder, &in) != 0) return true;
    const uid_t me = ::geteuid();
    return (in.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || in.st_uid == me;
}

// Whether the file is a mount point (a file bind-mounted over it, as a
// container mounts one file), which no rename can replace: it lies on
// another mount than its folder. Where the system does not tell the mounts
// (before Linux 5.8), the devices would not do (a file of an overlay lies
// on the device of its layer), so the rename tells.
bool is_mount_point(int folder, const std::string& name) {
    struct statx file {};
    struct statx in {};
    if (::statx(folder, name.c_str(), 0, STATX_MNT_ID, &file) != 0 ||
        ::statx(folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &in) != 0)
        return false;
    return (file.stx_mask & in.stx_mask & STATX_MNT_ID) != 0 && file.stx_mnt_id != in.stx_mnt_id;
}

// Looks at the path, without creating or changing anything; the refusal
// when it cannot be written, empty when it can. Everything that would stop
// the rename is found here, before any file of a set is touched.
std::string check(Output& output) {
    output.kind = kind_of(output.path);
    if (output.kind == Kind::missing && descriptor_spelled(output.path) < 0) {
        // A new file in a folder that exists but takes no new file: the
        // refusal names the folder, as it does for a file that exists.
        output.target = written_path(output.path);
        std::error_code error;
        if (!output.target.empty() && fs::is_directory(output.folder(), error) &&
            !folder_takes_new_files(output.folder()))
            return no_new_file_refusal(output, errno);
    }
    if (const int error = why_not_writable(output.path); error != 0)
        return error == EROFS ? file_refusal(output, error_text(error)) : open_refusal(output.path, error);
    if (output.kind == Kind::descriptor) output.descriptor = open_descriptor_named(output.path);
    if (!output.is_file()) return {};
    output.target = written_path(output.path);
    output.name = output.target.filename().string();
    if (!output.target.empty())
        output.folder_fd.reset(open_above_standard(output.folder().c_str(), O_PATH | O_DIRECTORY));
    if (output.name.empty()) return folder_refusal(output, "takes no new file");
    if (!folder_takes_new_files(output.folder_fd.get())) return no_new_file_refusal(output, errno);
    if (output.name.size() > NAME_MAX) return file_refusal(output, error_text(ENAMETOOLONG));
    if (output.kind == Kind::missing) return {};
    if (!replaceable(output.folder_fd.get(), output.name))
        return folder_refusal(output, "lets only the file's owner replace it");
    if (is_mount_point(output.folder_fd.get(), output.name))
        return file_refusal(output, "it is a mount point and cannot be replaced");
    return {};
}

// The extended attributes that hold a file's access control list and a
// folder's default list (access_list.h).
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";

// The value of the extended attribute `name` of the file at `path`; nullopt,
// with errno set, when the system refuses it (ENODATA: the file has none).
std::optional<std::vector<char>> read_attribute(const std::string& path, const char* name) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) return std::nullopt;
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t read = ::getxattr(path.c_str(), name, bytes.data(), bytes.size());
        if (read >= 0) {
            bytes.resize(static_cast<std::size_t>(read));
            return bytes;
        }
        // ERANGE: the value grew between the two calls.
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

// The names of the extended attributes of the file at `path` that this
// process may see, none where its file system keeps none; nullopt, with
// errno set, when the system refuses to tell.
std::optional<std::vector<std::string>> attribute_names(const std::string& path) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0 && errno == ENOTSUP) return std::vector<std::string>{};
        if (size < 0) return std::nullopt;
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t read = ::listxattr(path.c_str(), list.data(), list.size());
        if (read < 0 && errno == ERANGE) continue;
        if (read < 0) return std::nullopt;
        // The names, each ended by a NUL.
        std::vector<std::string> names;
        const char* const last = list.data() + read;
        for (const char* name = list.data(); name < last;) {
            const char* const end = std::find(name, last, '\0');
            names.emplace_back(name, end);
            name = end + 1;
        }
        return names;
    }
    return std::nullopt;
}

// The ACL `attribute` of the file at `path`, empty when it has none (the
// permissions are its mode's) or its file system keeps none; nullopt, with
// errno set, when the system refuses to tell.
std::optional<std::vector<char>> read_acl(const std::string& path, const char* attribute) {
    std::optional<std::vector<char>> acl = read_attribute(path, attribute);
    if (!acl && (errno == ENODATA || errno == ENOTSUP)) return std::vector<char>{};
    return acl;
}

// Gives the open file the ACL (none when empty); false, with errno set, when
// the system refuses. A file system without ACLs takes none.
bool give_acl(int fd, const std::vector<char>& acl) {
    if (!acl.empty()) return ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0;
    return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The refusal of a write whose new file cannot keep `what` of its target,
// for the system's `error`. ENOSPC where the file system has room left is
// the room it gives one file's extended attributes (ext4: one block), not
// a full disk, and is named so.
std::string kept_refusal(const Output& output, const std::string& what, int error) {
    std::string cause = error_text(error);
    struct statvfs room {};
    if (error == ENOSPC && ::fstatvfs(output.temporary->fd(), &room) == 0 && room.f_bavail > 0)
        cause += ": the file's extended attributes fill the room its file system gives them";
    return file_refusal(output, what + " cannot be kept: " + cause);
}

// Gives a new file what an ordinary write (open with mode 0666) would give
// it: in a folder with a default ACL, that ACL, limited to 0666 (the umask
// does not count there); elsewhere the mode the umask gives.
bool give_new_file_mode(const Output& output) {
    const int fd = output.temporary->fd();
    std::optional<std::vector<char>> inherited = read_acl(output.folder_path(), kDefaultAcl);
    if (!inherited) return false;
    if (inherited->empty()) return ::fchmod(fd, new_file_mode()) == 0;
    limit_acl(*inherited, 0666);
    return give_acl(fd, *inherited);
}

// The target's extended attributes that its new file takes, in the order
// the system lists them: its `user.` attributes (tags, checksums and notes
// that other tools keep there), as a write into the file itself keeps them,
// and the place of its ACL among them. The other namespaces are not copied:
// `system.` holds the ACL, given apart; `security.` the labels,
// capabilities and signatures that the system gives or refuses a new file
// of new content; `trusted.` what only the system's administrator sees.
// Raises WriteFailure, naming the attribute and the system's cause, when
// one cannot be read (a writer who may write the target but not read it),
// so that the target stays as it was rather than lose it.
struct TargetAttributes {
    struct Attribute {
        std::string name;  // empty: the place of the ACL
        std::vector<char> value;
    };
    std::vector<Attribute> listed;
    bool acl_listed = false;
};

TargetAttributes target_attributes(const Output& output) {
    TargetAttributes attributes;
    if (output.kind != Kind::regular) return attributes;
    const auto refuse = [&output](const std::string& what) {
        throw WriteFailure(kept_refusal(output, what, errno));
    };
    const std::string target = output.target_path();
    const std::optional<std::vector<std::string>> names = attribute_names(target);
    if (!names) refuse("its extended attributes");
    for (const std::string& name : *names) {
        if (name == kAccessAcl) {
            attributes.listed.push_back({});
            attributes.acl_listed = true;
            continue;
        }
        if (name.rfind("user.", 0) != 0) continue;
        std::optional<std::vector<char>> value = read_attribute(target, name.c_str());
        // One removed since the names were read is gone from the target too.
        if (!value && errno == ENODATA) continue;
        if (!value) refuse("its extended attribute '" + name + "'");
        attributes.listed.push_back({name, std::move(*value)});
    }
    return attributes;
}

// What the system refused while a new file took its attributes and ACL:
// its error number and what it refused ("its access control list", "its
// extended attribute 'NAME'"); no error when everything was taken.
struct Refused {
    int error = 0;
    std::string what;
};

// Gives the open file the attributes and then, or where `acl_in_place` at
// the place the target's list has among them, the ACL. The order counts:
// ext4 keeps the first that fit in the inode and the others in one block,
// so the same attributes and list may fit in one order and not in another.
// The target's own order fits, as the target shows.
Refused give_attributes(int fd, const TargetAttributes& attributes, const std::vector<char>& acl,
                        bool acl_in_place) {
    const auto give_list = [&]() -> Refused {
        if (give_acl(fd, acl)) return {};
        return {errno, "its access control list"};
    };
    for (const TargetAttributes::Attribute& attribute : attributes.listed) {
        if (attribute.name.empty()) {
            if (!acl_in_place) continue;
            if (Refused refused = give_list(); refused.error != 0) return refused;
            continue;
        }
        if (::fsetxattr(fd, attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0)
            return {errno, "its extended attribute '" + attribute.name + "'"};
    }
    if (acl_in_place && attributes.acl_listed) return {};
    return give_list();
}

// Takes back what give_attributes gave, so that another order may be tried:
// the file is made private first, since without its list the mode's group
// bits (the list's mask) would stand for the owning group.
bool take_attributes_back(int fd, const TargetAttributes& attributes) {
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !give_acl(fd, {})) return false;
    for (const TargetAttributes::Attribute& attribute : attributes.listed)
        if (!attribute.name.empty() && ::fremovexattr(fd, attribute.name.c_str()) != 0 && errno != ENODATA)
            return false;
    return true;
}

// Gives the new file the owner, group, `user.` attributes, ACL and mode of
// the target it replaces (a new target what an ordinary write gives it),
// just before the rename; raises WriteFailure with the system's cause when
// it refuses, naming the attribute or the ACL that the new file cannot
// take. Root gives any owner and group; another writer owns the new
// file, and gives it the target's group where it is one of the writer's.
// The new file must never be readable by more users than its target, at no
// step: where the owner or the group cannot be given, its ACL names them,
// or it takes less (permissions_for_replacement, or permissions_by_mode
// where the list that names them does not fit); it is private until it has
// its owner and group, then it takes its attributes and ACL, which sets its
// permissions, and last the mode's other bits.
//
// The list goes where the target's is among its attributes, so that they
// take the room they take in the target. Where the room is too small
// (ENOSPC, E2BIG) for them so, the list comes after the attributes; and
// where the list that names the old owner or group (longer than the
// target's) fits in neither order, the new file takes less, as where the
// list is not read, with the target's own list, which fitted beside them.
void give_target_attributes(const Output& output) {
    const int fd = output.temporary->fd();
    if (output.kind == Kind::missing) {
        if (!give_new_file_mode(output)) write_failed(output.path, errno);
        return;
    }
    // The ACL the file took from its folder's default is not the target's,
    // and would take the room of the target's attributes.
    if (!give_acl(fd, {})) write_failed(output.path, errno);
    const TargetAttributes attributes = target_attributes(output);
    struct stat old {};
    struct stat made {};
    if (::fstatat(output.folder_fd.get(), output.name.c_str(), &old, 0) != 0 || ::fstat(fd, &made) != 0)
        write_failed(output.path, errno);
    std::optional<std::vector<char>> acl = read_acl(output.target_path(), kAccessAcl);
    if (!acl) write_failed(output.path, errno);
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Neither could be given: the writer's own stay.
        }
        // What the new file has now tells what was given.
        if (::fstat(fd, &made) != 0) write_failed(output.path, errno);
    }
    const Owners was{old.st_uid, old.st_gid};
    const Owners now{made.st_uid, made.st_gid};
    const FilePermissions kept = permissions_for_replacement(old.st_mode, *acl, was, now);
    const FilePermissions less = permissions_by_mode(old.st_mode, *acl, was, now);
    struct Try {
        const FilePermissions* permissions;
        bool acl_in_place;
    };
    std::vector<Try> tries{{&kept, true}};
    if (attributes.acl_listed) tries.push_back({&kept, false});
    if (less.acl.size() < kept.acl.size()) {
        tries.push_back({&less, true});
        if (attributes.acl_listed) tries.push_back({&less, false});
    }
    Refused refused;
    for (std::size_t i = 0; i < tries.size(); ++i) {
        if (i > 0 && !take_attributes_back(fd, attributes)) write_failed(output.path, errno);
        refused = give_attributes(fd, attributes, tries[i].permissions->acl, tries[i].acl_in_place);
        if (refused.error == 0) {
            if (::fchmod(fd, tries[i].permissions->mode) != 0) write_failed(output.path, errno);
            return;
        }
        if (refused.error != ENOSPC && refused.error != E2BIG) break;
    }
    throw WriteFailure(kept_refusal(output, refused.what, refused.error));
}

// The new text of a file, in its temporary file beside the target and on
// the disk; nothing is touched yet. The refusal when the folder takes no new
// file after all.
std::string prepare(Output& output, ReplacementSet& set) {
    output.temporary.emplace(output.folder_fd.get(), output.folder(), set);
    if (!output.temporary->made()) {
        const int error = output.temporary->error();
        if (error == EACCES || error == EPERM) return folder_refusal(output, "takes no new file");
        write_failed(output.path, error);
    }
    print_into(output.temporary->fd(), output, true);
    if (::fsync(output.temporary->fd()) != 0) write_failed(output.path, errno);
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
    std::set<fs::path> flushed;
    for (const Output& output : outputs) {
        if (!output.is_file() || !flushed.insert(output.folder()).second) continue;
        FileDescriptor opened(::openat(output.folder_fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (opened.get() >= 0) ::fsync(opened.get());
    }
}

// The renames of two writers of one set of files (a PDDL domain and its
// problem) could interleave and leave one writer's domain beside the
// other's problem. A write of several files therefore holds an advisory
// lock (flock) on each folder it renames into, from before its first rename
// to after its last, so that the writer that renames last leaves all its
// files. The system drops the lock with the process however it ends, so a
// writer killed meanwhile leaves none behind. The locks are taken in one
// order (by device and inode) so that writers of files in two folders
// never wait for each other in turn; a folder that cannot be opened to be
// locked (one the writer may not read) is written without its lock.
class FolderLocks {
public:
    // Waits this long at most for a lock that another writer holds: one
    // holds it for its renames alone.
    static constexpr auto kPatience = std::chrono::seconds(10);

    // Locks the folders of the files among `outputs`, when there are two or
    // more; raises WriteFailure where a folder stays locked for longer than
    // kPatience, and CallInterrupted when the interruption check asks to
    // stop meanwhile.
    explicit FolderLocks(const std::vector<Output>& outputs) {
        std::vector<const Output*> files;
        for (const Output& output : outputs)
            if (output.is_file()) files.push_back(&output);
        if (files.size() < 2) return;
        std::vector<std::pair<std::pair<dev_t, ino_t>, const Output*>> folders;
        for (const Output* output : files) {
            struct stat status {};
            if (::fstat(output->folder_fd.get(), &status) == 0)
                folders.push_back({{status.st_dev, status.st_ino}, output});
        }
        std::sort(folders.begin(), folders.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (i > 0 && folders[i].first == folders[i - 1].first) continue;
            lock(*folders[i].second);
        }
    }

private:
    void lock(const Output& output) {
        auto& held = held_.emplace_back(open_above_standard(".", O_RDONLY | O_DIRECTORY, 0, output.folder_fd.get()));
        if (held.get() < 0) return;
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        auto pause = std::chrono::microseconds(100);
        while (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            // A file system that locks nothing: written without the lock.
            if (errno != EWOULDBLOCK) return;
            if (std::chrono::steady_clock::now() > give_up)
                throw WriteFailure(folder_refusal(output, "stays locked by another writer"));
            stop_if_interrupted();
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(20000));
        }
    }

    // A deque, whose elements never move: a descriptor is not copied.
    std::deque<FileDescriptor> held_;
};

// Gives the temporary files their targets' modes, then renames them over
// the targets, back to back, with the fatal signals held off meanwhile, so
// that no signal (whichever thread takes it) comes between two of them.
void replace_targets(std::vector<Output>& outputs, ReplacementSet& set) {
    for (const Output& output : outputs) {
        if (!output.is_file()) continue;
        give_target_attributes(output);
    }
    stop_if_interrupted();
    const FolderLocks locks(outputs);
    if (!set.begin_replacing()) {
        // The process is exiting, and its exit removed the temporary files.
        for (const Output& output : outputs)
            if (output.is_file()) write_failed(output.path, ECANCELED);
    }
    std::size_t index = 0;
    for (Output& output : outputs) {
        if (!output.is_file()) continue;
        const bool allowed = step_allowed(OutputStep::rename, index++);
        if (!allowed) errno = ENOSPC;
        if (!allowed || !output.temporary->replace(output.name)) {
            const int error = errno;
            // The temporary files left are removed on a signal again.
            set.end_replacing(false);
            write_failed(output.path, error);
        }
    }
    set.end_replacing(true);
}

// Writes every output, all or nothing: every path is checked before any
// file is touched; the new texts of files are written into their temporary
// files next; devices, pipes and descriptors are written then, since what
// they take cannot be taken back; the targets are replaced last. Returns
// the refusal of the first path that cannot be written (nothing written),
// the failure of a write (with its cause), or an empty text once everything
// is written.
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
    try {
        for (Output& output : outputs)
            if (output.is_file())
                if (std::string refusal = prepare(output, set); !refusal.empty()) return refusal;
        for (const Output& output : outputs)
            if (!output.is_file() && !write_in_place(output)) return open_refusal(output.path, errno);
        replace_targets(outputs, set);
    } catch (const WriteFailure& failure) {
        return failure.what();
    }
    flush_folders(outputs);
    return {};
}

}  // namespace

bool can_open_for_writing(const std::string& path) { return why_not_writable(path) == 0; }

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
