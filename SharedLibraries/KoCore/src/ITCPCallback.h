#pragma once

#include <vector>

#include "XpError.h"
#include "XpSharedPtr.h"

// Reports of a tunnelled TCP connection, made on that connection's own thread.
class ITCPCallback {
public:
    virtual ~ITCPCallback() {}

    virtual XpError OnTcpResultConnect(unsigned int id, int result) = 0;
    virtual XpError OnTcpResultDisconnect(unsigned int id, int result) = 0;
    virtual XpError OnTcpResultSendData(unsigned int id, int result) = 0;
    // Blocks the connection's thread until the camera thread has sent the data on. The data
    // are the receiver's: it may move them out.
    virtual XpError OnTcpRecvData(unsigned int id,
                                  XpSharedPtr<std::vector<unsigned char>> data) = 0;
    virtual XpError OnTcpError(unsigned int id, int code) = 0;
};
