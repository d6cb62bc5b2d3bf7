#pragma once

#include "BulkOnlyTransport.h"
#include "BulkOnlyWrappers.h"

#include <cstdint>
#include <vector>

// The device end of Bulk-Only Transport on two bulk pipes: it reads command block wrappers,
// takes or sends the data phase and answers with a status wrapper, with the faults a test
// asks for. REQUEST SENSE answers with the sense data it holds.
class FakeBulkDevice : public BulkOnlyPipes {
public:
    struct Faults {
        bool commandWrapperTimesOut = false;
        bool stallDataIn = false;
        bool stallStatusOnce = false;
        bool noStatus = false;
        bool wrongTag = false;
        bool wrongSignature = false;
        bool shortStatus = false;
        bool phaseError = false;
    };

    // How the device answers commands other than REQUEST SENSE.
    std::uint8_t status = kCommandStatusPassed;
    std::vector<std::uint8_t> dataIn;
    // The residue the device reports after taking host-to-device data.
    std::uint32_t outResidue = 0;
    std::vector<std::uint8_t> senseData;
    Faults faults;

    std::vector<CommandBlockWrapper> commands;
    std::vector<std::uint8_t> dataOut;
    int resets = 0;
    int clearedHalts = 0;

    BulkPipeResult BulkOut(const std::uint8_t* data, std::size_t length,
                           std::uint32_t timeoutMs) override;
    BulkPipeResult BulkIn(std::uint8_t* data, std::size_t length, std::uint32_t timeoutMs) override;
    bool ClearHalt(BulkPipe pipe) override;
    bool ResetRecovery() override;

private:
    enum class Phase {
        kCommand,
        kDataOut,
        kDataIn,
        kStatus,
    };

    void Answer(const CommandBlockWrapper& command);

    Phase phase_ = Phase::kCommand;
    std::vector<std::uint8_t> pendingIn_;
    CommandStatusWrapper pendingStatus_;
    bool statusStalled_ = false;
};
