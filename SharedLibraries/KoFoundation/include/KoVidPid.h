#pragma once

#include "XpSharedPtr.h"

#include <cstdint>
#include <vector>

// The USB modes in which a camera presents itself, as a set of flags.
enum KoUsbMode : uint32_t {
    KoUsbModeNone = 0, // the device list named a mode we do not know
    KoUsbModeMtp = 1,
    KoUsbModeMassStorage = 2,
    KoUsbModeAppTransfer = 4, // the camera's application mode
    KoUsbModeAuto = 8,
};

inline KoUsbMode operator|(KoUsbMode left, KoUsbMode right) {
    return static_cast<KoUsbMode>(static_cast<uint32_t>(left) | static_cast<uint32_t>(right));
}

// A USB vendor and product identifier pair.
class KoVidPid {
public:
    KoVidPid(uint16_t vid, uint16_t pid) : vid_(vid), pid_(pid) {}
    virtual ~KoVidPid() = default;

    uint16_t GetVid() const { return vid_; }
    uint16_t GetPid() const { return pid_; }

private:
    uint16_t vid_;
    uint16_t pid_;
};

// One supported product and the USB mode it is listed for.
class KoVidPidInfo : public KoVidPid {
public:
    KoVidPidInfo(uint16_t vid, uint16_t pid, KoUsbMode mode) : KoVidPid(vid, pid), mode_(mode) {}

    KoUsbMode GetMode() const { return mode_; }

private:
    KoUsbMode mode_;
};

// The supported-device list, in the order of the downloaded document.
class KoVidPidInfoList : public std::vector<KoVidPidInfo> {
public:
    // Reads the device list document; any failure is logged and gives an empty list.
    static KoVidPidInfoList
    AnalyzeVidPidInfo(const XpSharedPtr<std::vector<unsigned char>>& document);

    // Replaces selected with the pairs, in list order, whose mode shares a bit with mask.
    void SelectVidPidList(KoUsbMode mask, std::vector<KoVidPid>& selected) const;
};
