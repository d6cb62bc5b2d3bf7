/*
 * Checks how REST-like requests are numbered and how an answer finds its request. The creator
 * gives a request the next number and records its type under it. Decoding an answer through the
 * factory looks that record up, chooses the response command from it and removes it. Both sides
 * share these records, so the creator used here has to be the one the factory hands out. An answer
 * without a record ends in CorruptedDataException.
 */
#include "IdcpCommandCreator.h"
#include "IdcpExceptions.h"
#include "RestLikeCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string JSON_HEADER = "Content-type: application/json\r\n\r\n";

class RequestIds : public testing::Test {
protected:
    std::uint16_t Start() {
        return creator_->CreateStartTaskRequestCommand(TextBytes("t"))->GetRequestID();
    }
    std::uint16_t Cancel() { return creator_->CreateCancelTaskRequestCommand("")->GetRequestID(); }

    // The command name of the decoded answer, or the class of the exception.
    std::string Answer(std::uint16_t requestID) {
        // Stays null when Decode throws, which is how the return below tells a command from an
        // exception.
        XpSharedPtr<IIdcpCommand> command;
        const std::string outcome =
            ExceptionName([&] { command = Decode(factory_, RestLikeAnswer(requestID, 0)); });
        return command.get() != nullptr ? std::string(command->GetCommandName()) : outcome;
    }

    IdcpCommandCreator factory_{CURRENT_IDCP_PROTOCOL_VERSION};
    XpSharedPtr<RestLikeCommandCreator> creator_ = factory_.GetRestLikeCommandCreator();
};

TEST_F(RequestIds, AreNumberedFromOneAndAnsweredByTheirKind) {
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(Cancel(), 2);
    EXPECT_EQ(Answer(2), "CancelTask Response command");
    EXPECT_EQ(Answer(1), "StartTask Response command");
}

TEST_F(RequestIds, AnswerRemovesTheRequestSoASecondAnswerIsRefused) {
    Start();
    EXPECT_EQ(Answer(1), "StartTask Response command");
    EXPECT_EQ(Answer(1), "CorruptedDataException");
}

TEST_F(RequestIds, AnswerThatFailsToReadStillRemovesTheRequest) {
    Start();
    // Refusing version 2.0 still uses up the record, so the well-formed answer that follows finds
    // none.
    EXPECT_THROW(Decode(factory_, RestLikeFrame(1, "REST/2.0 200 OK\r\n" + JSON_HEADER + "{}")),
                 IDCP::NonSupportedProtocolException);
    EXPECT_EQ(Answer(1), "CorruptedDataException");
}

TEST_F(RequestIds, AnswerToARequestNeverMadeIsRefused) {
    EXPECT_EQ(Answer(1), "CorruptedDataException");
    EXPECT_EQ(Answer(0xFFFF), "CorruptedDataException");
}

TEST_F(RequestIds, FactoryHandsOutOneCreatorWithOneNumbering) {
    EXPECT_EQ(Start(), 1);
    EXPECT_EQ(factory_.GetRestLikeCommandCreator().get(), creator_.get());
    EXPECT_EQ(
        factory_.GetRestLikeCommandCreator()->CreateCancelTaskRequestCommand("")->GetRequestID(),
        2);
}

TEST_F(RequestIds, FreeIdentifierIsSkippedButNotRecorded) {
    EXPECT_EQ(creator_->getFreeRequestID(), 1);
    EXPECT_EQ(Start(), 2);
    EXPECT_EQ(Answer(1), "CorruptedDataException");
}

TEST_F(RequestIds, RecordingAnIdentifierTellsHowItsAnswerIsRead) {
    creator_->setRequestIDCommandType(40, REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST);
    EXPECT_EQ(Answer(40), "CancelTask Response command");
}

// Numbers have 16 bits. The request after 65535 throws, the next two take 1 and 2, and so the last
// one gets 3.
TEST_F(RequestIds, WrapAfter65535RefusesOneRequestAndStartsAgainAtOne) {
    for (unsigned expected = 1; expected <= 65535; ++expected)
        ASSERT_EQ(Cancel(), expected);
    EXPECT_THROW(Start(), IDCP::SerializeDataException);
    try {
        Cancel();
        Start();
    } catch (const IDCP::SerializeDataException&) {
        FAIL() << "numbering did not start again";
    }
    EXPECT_EQ(Cancel(), 3);
}

// The loop uses up 2 to 65535 without recording them, so the StartTask record for 1 still exists
// when Cancel is given 1 and replaces it.
TEST_F(RequestIds, NewestRequestDecidesHowAReusedIdentifierIsAnswered) {
    EXPECT_EQ(Start(), 1); // never answered
    for (unsigned i = 2; i <= 65535; ++i)
        creator_->getFreeRequestID();
    EXPECT_THROW(Start(), IDCP::SerializeDataException);
    EXPECT_EQ(Cancel(), 1);
    EXPECT_EQ(Answer(1), "CancelTask Response command");
}

} // namespace
