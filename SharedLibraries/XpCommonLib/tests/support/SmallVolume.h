#pragma once

#include <string>

// A memory file system of a given size, mounted on a fresh temporary folder for the object's
// lifetime: a volume of its own that fills up quickly. Mounting needs the right to mount;
// Mounted() tells whether it worked.
class SmallVolume {
public:
    explicit SmallVolume(const std::string& size);
    ~SmallVolume();

    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool Mounted() const { return mounted_; }
    // Why mounting failed, for the skip message.
    const std::string& Failure() const { return failure_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string failure_;
};
