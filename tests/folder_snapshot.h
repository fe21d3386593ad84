// What a folder holds, to tell whether a write left it as it was: each
// entry by name with its kind, and for a file its inode, link count, mode,
// size and content (hashed), for a symbolic link its target. Two snapshots
// are equal when the folder holds the same files, the same names for them
// and nothing beside them.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace ruvel_test {

inline std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
            continue;
        }
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        if (!S_ISREG(status.st_mode)) {
            entries[name] = "mode " + std::to_string(status.st_mode);
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        entries[name] = "file " + std::to_string(status.st_ino) + ", " + std::to_string(status.st_nlink) +
                        " links, mode " + std::to_string(status.st_mode & 07777) + ", " +
                        std::to_string(content.size()) + " bytes, hash " +
                        std::to_string(std::hash<std::string>{}(content)) + ", " + content.substr(0, 12);
    }
    return entries;
}

}  // namespace ruvel_test
