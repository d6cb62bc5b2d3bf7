#include "support/IdcpCameraFrames.h"
#include "support/IdcpGoldenFrames.h"
#include "support/IdcpReadOutcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

const std::string CORPUS_DIR = IDCP_CORPUS_DIR;

Bytes ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::set<std::string> FilesInCorpus()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(IdcpCorpus, HoldsEveryGoldenFrameByteForByte)
{
    std::set<std::string> expected;
    for (const auto* corpus : {&GoldenFrames::CORPUS, &CameraFrames::CORPUS})
        for (const GoldenFrames::CorpusEntry& entry : *corpus) {
            expected.insert(entry.fileName);
            EXPECT_EQ(ReadFile(CORPUS_DIR + "/" + entry.fileName), *entry.bytes) << entry.fileName;
        }
    EXPECT_EQ(FilesInCorpus(), expected);
}

TEST(IdcpCorpus, IdbpFramesDecodeIntoCommands)
{
    for (const GoldenFrames::CorpusEntry& entry : GoldenFrames::CORPUS) {
        if (std::string(entry.fileName).rfind("idbp-", 0) == 0) {
            EXPECT_EQ(ReadOutcome(*entry.bytes).outcome, Outcome::Command) << entry.fileName;
        }
    }
}

} // namespace
