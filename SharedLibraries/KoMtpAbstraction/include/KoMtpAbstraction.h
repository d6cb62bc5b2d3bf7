#pragma once

#include "CameraDevice.h"
#include "KoMtpResultCodes.h"
#include "KoVidPid.h"
#include "XpError.h"
#include "XpString.h"

#include <cstdint>
#include <list>
#include <vector>

struct RequiredComponent; // declared by the core, which asks for the missing ones

// The supported cameras that the image-capture stand-in sees, one PTP session on the first
// one found, and PTP operations on it with or without a data phase. Every entry is called on
// the camera request controller's thread only and returns 0 on success.
class KoMtpAbstraction {
public:
    struct MtpCmd {
        std::uint16_t operationCode = 0;
        std::vector<std::uint32_t> parameters; // at most five, sent in this order
    };
    struct MtpRsp {
        std::uint16_t operationCode = 0; // of the request that was run
        std::vector<std::uint32_t> parameters;
        std::uint16_t responseCode = 0; // 0x2001 success, 0xA489 busy
    };

    static XpError Initialize();
    static XpError Finalize(); // closes an open session first
    static XpError SetVidPid(const std::vector<KoVidPid>& vidPid);
    // Counts the browser's cameras of the VID/PID list; with update the found list becomes
    // what was counted, after an open session on the old first camera has been closed.
    static XpError GetDeviceCount(unsigned* count, bool update);
    // Opens a session on the first found camera, when it is still on the bus with the same
    // identifiers and serial number. A session that does not open leaves it closed.
    static XpError OpenDevice();
    static XpError CloseDevice();
    static bool IsOpened();

    // One operation; `data`, when not empty, is the host-to-camera data phase. A busy answer
    // or no readable response is sent again up to the retry count of the settings; 0xC103
    // then. 0xC105 when no camera is open or it left the bus. Any response the camera gives
    // is 0 here: the caller reads its code.
    static XpError ExecuteMTPCommandSend(const MtpCmd& command,
                                         const std::vector<unsigned char>* data, MtpRsp* response);
    // The camera's data phase replaces `data` when one came; bytes in `data` on entry go to
    // the camera first.
    static XpError ExecuteMTPCommandRecv(const MtpCmd& command, std::vector<unsigned char>* data,
                                         MtpRsp* response);
    static XpError ExecuteMTPCommand(const MtpCmd& command, MtpRsp* response);

    // No conflicting program and no missing component is detected on this platform.
    static XpError CheckExclusiveApplications(XpStringT<char>* name);
    static XpError CheckCapabilities(std::list<RequiredComponent>& missing);

    // The bounds of every wait on the camera; tests shorten them.
    static void SetWaitLimits(const CameraWaitLimits& limits);
};
