#include "KCCStateRESTLikeEstablished.h"

#include "KoCoreLog.h"

namespace KoCoreControllerState {

RESTLikeEstablished::RESTLikeEstablished() {
    KoCoreLog::Core(KoCoreLog::kInfo,
                    "state(IDCPSequenceProcessing - IDBPEstablished - Established)");
}

} // namespace KoCoreControllerState
