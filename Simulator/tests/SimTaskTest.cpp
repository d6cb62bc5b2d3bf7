/*
 * Gives task texts to ParseSimTask and checks its two outcomes: typed steps in the order of the
 * text, or a refusal whose message names the line and which leaves no steps behind. The refusals
 * are a table of one-fault texts around the limits of the fields, and the last test covers the
 * smallest text that is accepted.
 */
#include "SimTask.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Simulator::ParseSimTask;
using Simulator::SimTask;
using Simulator::SimTaskStep;
using Kind = SimTaskStep::Kind;

// A SHA-256 digest is written as 64 hexadecimal digits; the parser takes them in lower case only.
const std::string kDigest(64, 'a');

TEST(SimTaskTest, ReadsEveryStepWithItsFields) {
    // Mixes in what the parser has to skip: a comment and an empty line before the header, a
    // carriage return at the end of a line, and a comment behind the last field.
    const std::string text = "# a comment before the header\n"
                             "\n"
                             "korvex-sim-task 1\r\n"
                             "fetch 127.0.0.1 8080 /photo.jpg 33554432 " +
                             kDigest +
                             "  # trailing comment\n"
                             "progress processing 50\n"
                             "upload example.test 443 /up 1048576\n"
                             "wait 60000\n"
                             "on-failure 700\n"
                             "complete 0\n";
    SimTask task;
    std::string error;
    ASSERT_TRUE(ParseSimTask(text, task, error)) << error;
    ASSERT_EQ(6u, task.steps.size());
    const SimTaskStep& fetch = task.steps[0];
    EXPECT_EQ(Kind::Fetch, fetch.kind);
    EXPECT_EQ("127.0.0.1", fetch.host);
    EXPECT_EQ(8080, fetch.port);
    EXPECT_EQ("/photo.jpg", fetch.path);
    EXPECT_EQ(33554432u, fetch.size);
    EXPECT_EQ(kDigest, fetch.sha256);
    EXPECT_EQ(Kind::Progress, task.steps[1].kind);
    // The word "processing" is stored as the number 1.
    EXPECT_EQ(1, task.steps[1].progressStatus);
    EXPECT_EQ(50, task.steps[1].percent);
    EXPECT_EQ(Kind::Upload, task.steps[2].kind);
    EXPECT_EQ(443, task.steps[2].port);
    // 60000 is the longest wait accepted; the table below has 60001 refused.
    EXPECT_EQ(60000u, task.steps[3].milliseconds);
    EXPECT_EQ(Kind::OnFailure, task.steps[4].kind);
    EXPECT_EQ(700, task.steps[4].code);
    EXPECT_EQ(Kind::Complete, task.steps[5].kind);
}

// One text that must be refused, with the complete message expected for it.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* error;
};

TEST(SimTaskTest, RefusesWhatIsNotATaskWithTheLineAndNoSteps) {
    const std::string header = "korvex-sim-task 1\n";
    // The numeric cases lie one past a limit: 65536 for a port, 18446744073709551616 (2 to the
    // power of 64) for a size, 2147483648 (2 to the power of 31) for a code, and 101 for a
    // percentage. The field count is checked separately from the field contents and has its own
    // message.
    const std::vector<RefusedCase> cases = {
        {"empty", "", "line 1: not a korvex-sim-task 1 task"},
        {"other version", "korvex-sim-task 2\nwait 1\n", "line 1: not a korvex-sim-task 1 task"},
        {"header with extra", "korvex-sim-task 1 x\n", "line 1: not a korvex-sim-task 1 task"},
        {"unknown step", header + "wait 1\nreboot now\n", "line 3: unknown step reboot"},
        {"missing field", header + "upload 127.0.0.1 80 /up\n", "line 2: upload takes 4 fields"},
        {"extra field", header + "wait 1 2\n", "line 2: wait takes 1 fields"},
        {"port 0", header + "upload 127.0.0.1 0 /up 1\n", "line 2: bad field in upload"},
        {"port too big", header + "upload 127.0.0.1 65536 /up 1\n", "line 2: bad field in upload"},
        {"relative path", header + "upload 127.0.0.1 80 up 1\n", "line 2: bad field in upload"},
        {"negative size", header + "upload 127.0.0.1 80 /up -1\n", "line 2: bad field in upload"},
        {"size beyond 64 bits", header + "upload 127.0.0.1 80 /up 18446744073709551616\n",
         "line 2: bad field in upload"},
        {"short digest", header + "fetch 127.0.0.1 80 /f 1 abc\n", "line 2: bad field in fetch"},
        {"upper-case digest", header + "fetch 127.0.0.1 80 /f 1 " + std::string(64, 'A') + "\n",
         "line 2: bad field in fetch"},
        {"unknown progress", header + "progress resting 5\n", "line 2: bad field in progress"},
        {"percent over 100", header + "progress uploading 101\n", "line 2: bad field in progress"},
        {"wait too long", header + "wait 60001\n", "line 2: bad field in wait"},
        {"code not a number", header + "complete ok\n", "line 2: bad field in complete"},
        {"code beyond int", header + "on-failure 2147483648\n", "line 2: bad field in on-failure"},
    };
    for (const RefusedCase& refused : cases) {
        SCOPED_TRACE(refused.name);
        SimTask task;
        // Puts a stale step into the task, so the empty list afterwards shows that the parser
        // cleared it and not just that it added nothing.
        task.steps.resize(1);
        std::string error;
        EXPECT_FALSE(ParseSimTask(refused.text, task, error));
        EXPECT_EQ(refused.error, error);
        EXPECT_TRUE(task.steps.empty());
    }
}

TEST(SimTaskTest, AHeaderAloneIsATaskWithoutSteps) {
    SimTask task;
    std::string error;
    // The header needs no line end behind it. Unlike the empty text in the table above, this is a
    // valid task.
    EXPECT_TRUE(ParseSimTask("korvex-sim-task 1", task, error));
    EXPECT_TRUE(task.steps.empty());
}

} // namespace
