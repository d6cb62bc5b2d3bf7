#include "IdcpCommandCreator.h"
#include "RestLikeCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

namespace {

// Every frame of the fuzz corpus is a message the factory turns into a command, with the
// host's first two requests (StartTask 1, CancelTask 2) unanswered.
TEST(IdcpCorpusFrames, EveryOneDecodesIntoACommand)
{
    for (const auto* corpus : {&GoldenFrames::CORPUS, &CameraFrames::CORPUS})
        for (const GoldenFrames::CorpusEntry& entry : *corpus) {
            IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
            const XpSharedPtr<RestLikeCommandCreator> creator = factory.GetRestLikeCommandCreator();
            creator->CreateStartTaskRequestCommand(TextBytes("task"));
            creator->CreateCancelTaskRequestCommand("");
            EXPECT_EQ(ExceptionName([&] { Decode(factory, *entry.bytes); }), "none")
                << entry.fileName;
        }
}

} // namespace
