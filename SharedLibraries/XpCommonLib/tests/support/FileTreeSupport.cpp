/*
 * Implements the file helpers of the tests: reading, writing and listing files, and building and
 * describing a sample tree. A test can describe a tree and its copy and compare the two maps.
 * Links are examined and dated as links, without following them.
 */
#include "FileTreeSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ContentsOf(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream replaces earlier contents and is closed at the end of this statement,
    // so the text can be read back at once.
    std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error code overloads keep a missing folder from throwing: error is set and the loop does
    // not run.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        names.insert(entry->path().filename());
    }
    return names;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

std::map<std::string, std::string> DescribeTree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat status {};
        lstat(path.c_str(), &status);
        // The mode holds both the kind of entry and its permissions, so a change in either shows
        // up in the text.
        std::string text = std::to_string(status.st_mode) + " " +
                           std::to_string(status.st_mtim.tv_sec) + "." +
                           std::to_string(status.st_mtim.tv_nsec);
        if (S_ISLNK(status.st_mode)) {
            text += " -> " + fs::read_symlink(path).string();
        } else if (S_ISREG(status.st_mode)) {
            text += " = " + ContentsOf(path);
        }
        // Relative keys let trees in different places compare equal.
        tree[entry.path().lexically_relative(folder).string()] = text;
    }
    return tree;
}

namespace {

void setTime(const std::string& path, time_t seconds) {
    // The first time is for access, the second for modification. Its nanoseconds reveal a copy
    // that keeps whole seconds only.
    const timespec times[2] = {{seconds, 0}, {seconds, 123456789}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

void MakeSampleTree(const std::string& folder, const std::string& outside) {
    fs::create_directories(folder + "/sub/deeper");
    fs::create_directory(folder + "/empty");
    WriteFile(folder + "/a.txt", "alpha");
    // The explicit length keeps the zero byte and what follows it.
    WriteFile(folder + "/sub/b.bin", std::string("b\0e\xff", 4));
    WriteFile(folder + "/sub/deeper/c.txt", "gamma");
    chmod((folder + "/sub/b.bin").c_str(), 0750);
    fs::create_symlink("sub/b.bin", folder + "/relative");
    fs::create_symlink(outside, folder + "/absolute");
    fs::create_symlink("missing/nowhere", folder + "/dangling");
    fs::create_directory_symlink("sub", folder + "/folderlink");
    chmod((folder + "/empty").c_str(), 0711);
    // Dates last: folders before the entries inside would be changed again.
    for (const char* name : {"a.txt", "sub/b.bin", "sub/deeper/c.txt", "relative", "absolute",
                             "dangling", "folderlink", "sub/deeper", "sub", "empty"}) {
        setTime(folder + "/" + name, 1000000000);
    }
}
