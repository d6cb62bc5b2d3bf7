/*
 * Drives the whole message loop with files or a pipe in place of the browser's streams and
 * compares the frames it wrote. Input is built frame by frame, often with a version query next to
 * the frame under test, because its known answer shows that the loop was still reading. The
 * handler and its databases come from the fixture, and its count of host starts shows how many
 * messages reached the handler.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "NativeMessagingHost.h"
#include "NativeMessagingStream.h"
#include "support/Frames.h"
#include "support/HandlerFixture.h"

namespace {

const nlohmann::json kVersionQuery = {{"page", 5}, {"name", "korvex_get_appversion"}};

class Relay : public HandlerFixture {
protected:
    // What the handler wrote for this input, read from files so that a frame of any size
    // goes in whole without a second thread.
    std::vector<nlohmann::json> Answers(const std::string& input) {
        // The input is complete before the loop starts, so the loop meets the end of the file and
        // returns by itself.
        WriteWholeFile(container / "in", input);
        const int in = open((container / "in").c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC empties the output of an earlier call, as some tests call this many times in one
        // container.
        const int out =
            open((container / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        RunNativeMessagingHost(in, out, handler);
        close(in);
        close(out);
        return ParseFrames(ReadWholeFile(container / "out"));
    }

    // The result is compared as text, so the key order matters: nlohmann's objects sort their
    // keys, which puts "cmd" before "korvex_result" and "version". The number must equal the
    // version that the fixture gives the handler.
    static nlohmann::json VersionReply(const nlohmann::json& page) {
        return {{"page", page},
                {"name", "korvep_result"},
                {"userInfo",
                 {{"type", "cmd"},
                  {"result", R"({"cmd":"korvex_get_appversion","korvex_result":"success",)"
                             R"("version":"2.3.4"})"}}}};
    }
};

TEST_F(Relay, ABadFrameIsAnsweredWithAnErrorAndTheNextFrameIsRead) {
    // The cases follow the order of the checks: frame size, JSON, object, page, name. The byte
    // \xff is not valid UTF-8 and so fails as JSON. 9223372036854775808 is one above the largest
    // signed 64-bit value and is refused both as text and as a number. An error names the page
    // only where the page itself was usable, in the form it came in.
    const struct {
        std::string frame;
        nlohmann::json error;
    } cases[] = {
        {Header(NativeMessagingStream::kMaxFrameSize + 1) +
             std::string(NativeMessagingStream::kMaxFrameSize + 1, '{'),
         {{"error", "frame_too_large"}}},
        {Frame(std::string()), {{"error", "not_json"}}},
        {Frame(std::string("{\"page\": 1, ")), {{"error", "not_json"}}},
        {Frame(std::string("{\"page\":\"\xff\",\"name\":\"n\"}")), {{"error", "not_json"}}},
        {Frame(nlohmann::json::array({1, 2})), {{"error", "not_an_object"}}},
        {Frame(std::string("\"korvex_get_result\"")), {{"error", "not_an_object"}}},
        {Frame(nlohmann::json{{"name", "korvex_get_result"}}), {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", nullptr}, {"name", "n"}}), {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", "12a"}, {"name", "n"}}), {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", ""}, {"name", "n"}}), {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", 1.5}, {"name", "n"}}), {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", "9223372036854775808"}, {"name", "n"}}),
         {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", 9223372036854775808ull}, {"name", "n"}}),
         {{"error", "missing_page"}}},
        {Frame(nlohmann::json{{"page", 4}}), {{"error", "missing_name"}, {"page", 4}}},
        {Frame(nlohmann::json{{"page", "4"}, {"name", 3}}),
         {{"error", "missing_name"}, {"page", "4"}}},
    };
    for (const auto& each : cases) {
        // The query behind the bad frame is answered only if exactly the bad frame's bytes were
        // consumed; one byte too many or too few would spoil its header.
        const std::vector<nlohmann::json> answers = Answers(each.frame + Frame(kVersionQuery));
        ASSERT_EQ(answers.size(), 2u) << each.error;
        EXPECT_EQ(answers[0], each.error);
        EXPECT_EQ(answers[1], VersionReply(5));
    }
    // One start per case: the version query reaches the handler, the bad frame before it does not.
    EXPECT_EQ(host.opened, static_cast<int>(std::size(cases)));
}

TEST_F(Relay, AnInputThatEndsInsideAFrameIsAnsweredOnceAndEndsTheLoop) {
    // The tails break off in three places: 4 bytes of a body that promises 10, 2 bytes of a 4-byte
    // header, and an oversized frame of which 2 bytes follow. The last counts as truncated, not as
    // too large, because skipping it runs out of input. The explicit length 2 keeps the zero byte
    // in the string.
    for (const std::string& tail : {Header(10) + "{\"pa", std::string("\x02\x00", 2),
                                    Header(NativeMessagingStream::kMaxFrameSize + 8) + "{}"}) {
        const std::vector<nlohmann::json> answers = Answers(Frame(kVersionQuery) + tail);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_EQ(answers[0], VersionReply(5));
        EXPECT_EQ(answers[1], (nlohmann::json{{"error", "frame_truncated"}}));
    }
}

TEST_F(Relay, RepliesCarryThePageAsItCameAndTheDatabasesKeepItsDecimalText) {
    const nlohmann::json cmd = {{"korvex_cmd", "{}"}};
    // The version query has to come first, because it removes the command database and would take
    // later rows with it. The last frame's userInfo is a text, so it counts as missing and stores
    // nothing.
    const std::vector<nlohmann::json> answers = Answers(
        Frame(nlohmann::json{{"page", "-0042"}, {"name", "korvex_get_appversion"}}) +
        Frame(nlohmann::json{
            {"page", -7}, {"name", "korvex_request_sequence_start"}, {"userInfo", cmd}}) +
        Frame(nlohmann::json{
            {"page", "0012"}, {"name", "korvex_request_sequence_cancel"}, {"userInfo", cmd}}) +
        Frame(nlohmann::json{
            {"page", 3}, {"name", "korvex_request_sequence_cancel"}, {"userInfo", "{}"}}));
    // Forwarded commands get no reply of their own, so the one answer belongs to the version
    // query.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], VersionReply("-0042"));
    TakenRows<CommandRow> rows = CommandDatabase(CommandFile()).Take();
    // Two rows from three commands, with "0012" stored as "12"; the reply above kept "-0042" as it
    // was written.
    ASSERT_EQ(rows.Rows().size(), 2u);
    EXPECT_EQ(rows.Rows()[0].page, "-7");
    EXPECT_EQ(rows.Rows()[1].page, "12");
}

TEST_F(Relay, AResultTooLargeForTheBrowserIsReplacedByAnErrorForItsPage) {
    const ResultDatabase results(ResultFile());
    // The text alone fills the limit, so the frame around it pushes the reply over.
    results.Insert("1", "callback", std::string(NativeMessagingStream::kMaxFrameSize, 'x'));
    results.Insert("1", "return", "{}");
    const std::vector<nlohmann::json> answers =
        Answers(Frame(nlohmann::json{{"page", 8}, {"name", "korvex_get_result"}}));
    // The oversized row costs only itself: its error frame is written without a failure, and the
    // row after it still arrives. Both go to page 8, which asked, although the rows were inserted
    // with "1".
    const std::vector<nlohmann::json> expected = {
        {{"error", "reply_too_large"}, {"page", 8}},
        {{"page", 8}, {"name", "korvep_result"}, {"userInfo", {{"type", "cmd"}, {"result", "{}"}}}},
    };
    EXPECT_EQ(answers, expected);
}

TEST_F(Relay, AResultThatIsNotUtf8ReachesThePageWithReplacementCharacters) {
    ResultDatabase(ResultFile()).Insert("1", "callback", "{\"pr_text\":\"a\xff\"}");
    const std::vector<nlohmann::json> answers = Answers(
        Frame(nlohmann::json{{"page", 8}, {"name", "korvex_get_result"}}) + Frame(kVersionQuery));
    ASSERT_EQ(answers.size(), 2u);
    // The bytes ef bf bd are U+FFFD in UTF-8. The quotes inside the result come back unchanged, as
    // the text is carried as a string.
    EXPECT_EQ(answers[0]["userInfo"]["result"], "{\"pr_text\":\"a\xef\xbf\xbd\"}");
    // Shows that the invalid byte did not end the loop through an exception.
    EXPECT_EQ(answers[1], VersionReply(5));
}

TEST_F(Relay, TheLoopEndsWhenTheRepliesCannotBeWritten) {
    // As in the program: a write to a reader that is gone fails instead of ending us.
    signal(SIGPIPE, SIG_IGN);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    // With the read end closed before the loop starts, the very first reply fails with EPIPE.
    close(pipeEnds[0]);
    WriteWholeFile(container / "in", Frame(kVersionQuery) + Frame(kVersionQuery));
    const int in = open((container / "in").c_str(), O_RDONLY | O_CLOEXEC);
    RunNativeMessagingHost(in, pipeEnds[1], handler);
    close(in);
    close(pipeEnds[1]);
    // The input holds two queries, but the loop stops after the first failed reply; handling the
    // second would have raised the count to 2.
    EXPECT_EQ(host.opened, 1);
}

} // namespace
