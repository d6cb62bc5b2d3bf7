/*
 * Checks that the corpus directory and the frame tables in the test headers hold the same
 * messages, and that the decoder accepts each of them. Both tests walk the two CORPUS tables: the
 * first compares names and bytes with the files on disk, the second decodes the in-memory bytes.
 */
#include "IdcpCommandCreator.h"
#include "RestLikeCommandCreator.h"
#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpTestWire.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

const std::string CORPUS_DIR = IDCP_CORPUS_DIR;

Bytes ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives empty Bytes, not an error, so a missing one is reported
    // as a byte mismatch under its name.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::set<std::string> FilesInCorpus() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(IdcpCorpus, HoldsEveryGoldenFrameByteForByte) {
    std::set<std::string> expected;
    for (const auto* corpus : {&GoldenFrames::CORPUS, &CameraFrames::CORPUS})
        for (const GoldenFrames::CorpusEntry& entry : *corpus) {
            expected.insert(entry.fileName);
            EXPECT_EQ(ReadFile(CORPUS_DIR + "/" + entry.fileName), *entry.bytes) << entry.fileName;
        }
    // Comparing the sets also catches a stray file in the directory, which the loop over the
    // tables would not notice.
    EXPECT_EQ(FilesInCorpus(), expected);
}

// Each frame is a message the factory turns into a command, with the host's first two
// requests (StartTask 1, CancelTask 2) unanswered.
TEST(IdcpCorpus, EveryFrameDecodesIntoACommand) {
    for (const auto* corpus : {&GoldenFrames::CORPUS, &CameraFrames::CORPUS})
        for (const GoldenFrames::CorpusEntry& entry : *corpus) {
            // A new factory for each frame starts the ids at 1 again with both requests open, so
            // no response frame uses up the request a later frame answers.
            IdcpCommandCreator factory(CURRENT_IDCP_PROTOCOL_VERSION);
            const XpSharedPtr<RestLikeCommandCreator> creator = factory.GetRestLikeCommandCreator();
            creator->CreateStartTaskRequestCommand(TextBytes("task"));
            creator->CreateCancelTaskRequestCommand("");
            EXPECT_EQ(DecodeOutcome(factory, *entry.bytes), "none") << entry.fileName;
        }
}

} // namespace
