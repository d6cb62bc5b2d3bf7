/*
 * Moves IDCP commands between objects and bytes, reading through the creator and writing through
 * the command's own Save, and turns exceptions thrown on the way into result codes.
 */
#include "IdcpAnalyzer.h"

#include "BinaryArchiverByte.h"
#include "IdcpFailureCode.h"
#include "KoCoreResultCodes.h"

IdcpAnalyzer::IdcpAnalyzer(IdcpCommandCreator& creator) : creator_(creator) {}

IdcpAnalyzer::~IdcpAnalyzer() {}

XpError IdcpAnalyzer::GetIdcpCommand(XpSharedPtr<IIdcpCommand>& command,
                                     XpSharedPtr<std::vector<unsigned char>> bytes) {
    if (bytes.get() == nullptr) {
        return kXpErrMissingArgument;
    }
    // An empty message counts as success although no command was read, so a caller must look at
    // the command and not just at the code.
    if (bytes->empty()) {
        return kXpErrSuccess;
    }
    try {
        BinaryArchiveDeserializerByte reader(*bytes);
        XpSharedPtr<IIdcpCommand> read = creator_.Create(reader);
        // Assigned only once Create has returned, so a throw leaves the caller's command
        // untouched.
        command = read;
    } catch (...) {
        return IdcpReadFailureCode(std::current_exception());
    }
    return command.get() != nullptr ? kXpErrSuccess : kXpErrOutOfMemory;
}

XpError IdcpAnalyzer::GetSerializedBytes(XpSharedPtr<std::vector<unsigned char>> bytes,
                                         const XpSharedPtr<IIdcpCommand>& command) {
    if (command.get() == nullptr || bytes.get() == nullptr) {
        return kXpErrMissingArgument;
    }
    try {
        bytes->clear();
        BinaryArchiveSerializerByte writer(*bytes);
        static_cast<IIDCPObject&>(*command).Save(writer);
    } catch (...) {
        return IdcpWriteFailureCode(std::current_exception());
    }
    return kXpErrSuccess;
}
