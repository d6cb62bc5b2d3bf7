#pragma once

#include "DAMountTable.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A mount table of a test's own: the volumes it lists, the errno each mount point answers
// an unmount with (0 when not named), and the unmounts it was asked for, in order. Held
// unmounts wait until the test lets them go.
class FakeMountTable : public DAMountTable {
public:
    explicit FakeMountTable(std::vector<DAMountedVolume> volumes,
                            std::map<std::string, int> errors = {});

    bool ReadVolumes(std::vector<DAMountedVolume>& volumes) override;
    int Unmount(const std::string& mountPoint) override;

    void SetReadable(bool readable);
    void Hold();
    void Release();
    // Waits (at most ten seconds) until this many unmounts have returned.
    bool WaitForUnmounts(std::size_t count);
    std::vector<std::string> Unmounted() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DAMountedVolume> volumes_;
    const std::map<std::string, int> errors_;
    bool readable_ = true;
    bool held_ = false;
    std::vector<std::string> unmounted_;
    std::size_t returned_ = 0;
};
