#include "KCCStateIDCPSequenceProcessing.h"

#include "KoCoreLog.h"

namespace KoCoreControllerState {

IDCPSequenceProcessing::IDCPSequenceProcessing() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing)");
}

DeviceOpenAsking::DeviceOpenAsking() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceOpenAsking)");
}

DeviceOpenWaiting::DeviceOpenWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceOpenWaiting)");
}

DeviceRetryRequestWaiting::DeviceRetryRequestWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - DeviceRetryRequestWaiting)");
}

IDBPProxyHelloSending::IDBPProxyHelloSending() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPProxyHelloSending)");
}

IDBPDeviceHelloWaiting::IDBPDeviceHelloWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPDeviceHelloWaiting)");
}

IDBPEstablished::IDBPEstablished() {
    KoCoreLog::Core(KoCoreLog::kInfo, "state(IDCPSequenceProcessing - IDBPEstablished)");
}

RESTLikeStartTaskSending::RESTLikeStartTaskSending() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - StartTaskSending)");
}

RESTLikeStartTaskResponseWaiting::RESTLikeStartTaskResponseWaiting() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - StartTaskResponseWaiting)");
}

} // namespace KoCoreControllerState
