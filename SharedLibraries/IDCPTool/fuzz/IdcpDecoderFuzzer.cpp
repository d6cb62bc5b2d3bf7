// Feeds arbitrary bytes to the IDCP decoder as the camera would send them. Only the IDCP
// exceptions and the byte reader's std::out_of_range may come out; a decoded command must
// hold values of its sets and fields no longer than the input, and a command that can be
// written again must decode to the same values.

#include "BinaryArchiverByte.h"
#include "IdcpCommandCreator.h"
#include "IdcpDecodedValues.h"
#include "IdcpExceptions.h"
#include "RestLikeCommandCreator.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The host's requests a camera may be answering: StartTask 1, CancelTask 2, StartTask 3.
void MakeRequestsOutstanding(IdcpCommandCreator& factory) {
    const XpSharedPtr<RestLikeCommandCreator> creator = factory.GetRestLikeCommandCreator();
    creator->CreateStartTaskRequestCommand(Bytes{'t', 'a', 's', 'k'});
    creator->CreateCancelTaskRequestCommand("");
    creator->CreateStartTaskRequestCommand(Bytes{'t', 'a', 's', 'k'});
}

// A response took its request out of the map; put it back so the written response can be
// read as the same command again.
void MakeOutstandingAgain(IdcpCommandCreator& factory, const IIdcpCommand& command) {
    const auto* response = dynamic_cast<const RestLikeResponseCommand*>(&command);
    if (response == nullptr)
        return;
    const RestLikeCommandType request =
        response->GetRestLikeCommandType() == REST_LIKE_COMMAND_TYPE_START_TASK_RESPONSE
            ? REST_LIKE_COMMAND_TYPE_START_TASK_REQUEST
            : REST_LIKE_COMMAND_TYPE_CANCEL_TASK_REQUEST;
    factory.GetRestLikeCommandCreator()->setRequestIDCommandType(response->GetRequestID(), request);
}

XpSharedPtr<IIdcpCommand> Decode(IdcpCommandCreator& factory, const Bytes& bytes) {
    BinaryArchiveDeserializerByte reader(bytes);
    return factory.Create(reader);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
    MakeRequestsOutstanding(factory);

    XpSharedPtr<IIdcpCommand> command;
    try {
        command = Decode(factory, input);
    } catch (const IDCP::IdcpException&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    Require(command.get() != nullptr, "the decoder returned no command");
    DescribeCheckedValues(*command, input.size());

    Bytes written;
    try {
        BinaryArchiveSerializerByte writer(written);
        command->Save(writer);
    } catch (const IDCP::IdcpException&) {
        // Some received commands cannot be sent on as they are (a SendData cut short).
        return 0;
    }
    MakeOutstandingAgain(factory, *command);
    const XpSharedPtr<IIdcpCommand> again = Decode(factory, written);
    Require(again.get() != nullptr, "the written command did not decode");
    Require(DescribeCheckedValues(*again, written.size()) ==
                DescribeCheckedValues(*command, written.size()),
            "the written command decoded to other values");
    Bytes writtenAgain;
    BinaryArchiveSerializerByte writer(writtenAgain);
    again->Save(writer);
    Require(writtenAgain == written, "the command was written differently the second time");
    return 0;
}
