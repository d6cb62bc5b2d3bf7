/*
 * Checks the digest against known values and the server over real loopback sockets. The fixture
 * starts a server on a free port and fills it through PublishSite; the tests send raw request
 * texts, which lets them send incomplete requests too. Replies are compared with the figures in
 * PublishedSite, and the server's own records of uploads and requests are read back.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "KoVidPid.h"
#include "PortalServer.h"
#include "PortalSite.h"
#include "ScopedTestHome.h"
#include "Sha256.h"
#include "support/RawHttp.h"

namespace {

using namespace PortalSim;

class PortalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here makes the test framework skip the test body, so no test talks to a
        // server that did not start.
        ASSERT_TRUE(server_.Start("127.0.0.1", 0, error)) << error;
        SiteOptions options;
        options.blobSize = 300000;
        // Even if nearly 4096 bytes arrive along with the head, more than 65536 remain, so the
        // server needs at least two reads for the rest of the body.
        options.uploadSize = 70000;
        site_ = PublishSite(server_, options);
    }

    RawReply Send(const std::string& request) { return Exchange(server_.Port(), request); }

    PortalServer server_;
    PublishedSite site_;
};

TEST(Sha256Test, KnownDigests) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Split as 1 + 2 bytes, because the server digests an upload in whatever pieces arrive.
    Sha256 pieces;
    pieces.Update("a", 1);
    pieces.Update("bc", 2);
    EXPECT_EQ(pieces.HexDigest(), Sha256Hex("abc"));
}

TEST_F(PortalServerTest, AnswersEachRequestByPathAndMethod) {
    struct Case {
        std::string request;
        int status;
    };
    // The last two are written by hand: one lacks a length, the other announces more than the
    // limit of 2^30 = 1073741824 bytes and is refused from its head alone.
    const std::vector<Case> cases = {
        {Get(kTaskPath), 200},
        {Get(std::string(kTaskPath) + "?page=1"), 200},
        {Get(kDeviceListPath), 200},
        {Get("/nothing-here"), 404},
        {Post(kTaskPath, "x"), 405},
        {Get(kUploadPath), 405},
        {"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 411},
        {"POST /upload HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 413},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.request).status, c.status) << c.request;
    }
}

TEST_F(PortalServerTest, TheTaskNamesTheBlobThatIsServed) {
    const RawReply task = Send(Get(kTaskPath));
    const std::string fetch = "fetch 127.0.0.1 " + std::to_string(server_.Port()) + " /blob " +
                              std::to_string(site_.blobSize) + " " + site_.blobSha256 + "\n";
    // rfind from position 0 can match only at the very start.
    EXPECT_EQ(task.body.rfind("korvex-sim-task 1\n", 0), 0u) << task.body;
    EXPECT_NE(task.body.find(fetch), std::string::npos) << task.body;
    EXPECT_NE(task.body.find("upload 127.0.0.1 " + std::to_string(server_.Port()) + " /upload " +
                             std::to_string(site_.uploadSize) + "\n"),
              std::string::npos)
        << task.body;

    const RawReply blob = Send(Get(kBlobPath));
    ASSERT_EQ(blob.status, 200);
    EXPECT_EQ(blob.body.size(), site_.blobSize);
    EXPECT_EQ(Sha256Hex(blob.body), site_.blobSha256);
}

TEST_F(PortalServerTest, TheDeviceListReadsAsTheCameraInEachMode) {
    ScopedTestHome home;
    const std::string text = Send(Get(kDeviceListPath)).body;
    const KoVidPidInfoList list =
        KoVidPidInfoList::AnalyzeVidPidInfo(XpSharedPtr<std::vector<unsigned char>>(
            new std::vector<unsigned char>(text.begin(), text.end())));
    const SupportedCamera camera;
    // One default camera gives three entries, and the loop below relies on the order in which
    // DeviceListJson writes them.
    ASSERT_EQ(list.size(), 3u) << text;
    const std::vector<std::pair<KoUsbMode, std::uint16_t>> expected = {
        {KoUsbModeMtp, camera.mtpProductId},
        {KoUsbModeAppTransfer, camera.applicationProductId},
        {KoUsbModeMassStorage, camera.massStorageProductId}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].GetVid(), camera.vendorId);
        EXPECT_EQ(list[i].GetMode(), expected[i].first);
        EXPECT_EQ(list[i].GetPid(), expected[i].second);
    }
}

TEST_F(PortalServerTest, UploadsAreDigestedAndEarlyEndsNoted) {
    const std::string pattern = CameraUploadBytes(site_.uploadSize);
    EXPECT_EQ(Send(Post(kUploadPath, pattern)).status, 200);
    // Announces 1000 bytes and sends 10; Exchange then half-closes, which the server sees as an
    // early end.
    const std::string announced = "POST /upload HTTP/1.1\r\nContent-Length: 1000\r\n\r\n0123456789";
    EXPECT_EQ(Send(announced).status, 0) << "no answer to a body cut short";

    const std::vector<Upload> uploads = server_.Uploads();
    // Exchange reads until the server closes, and an upload is recorded before that, so both
    // entries are present, in order, without waiting.
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_TRUE(uploads[0].complete);
    EXPECT_EQ(uploads[0].bytes, site_.uploadSize);
    EXPECT_EQ(uploads[0].sha256, site_.uploadSha256);
    EXPECT_FALSE(uploads[1].complete);
    EXPECT_EQ(uploads[1].bytes, 10u);
    EXPECT_EQ(uploads[1].sha256, Sha256Hex("0123456789"));
}

TEST_F(PortalServerTest, AStalledRequestHoldsUpNoOtherAndEndsWithTheServer) {
    OpenConnection stalled(server_.Port(), Get(kStalledTaskPath));
    EXPECT_EQ(Send(Get(kTaskPath)).status, 200);
    EXPECT_FALSE(stalled.ClosedWithin(50));
    server_.Stop();
    // Stop joins the workers, so the socket is already closed; the 5000 ms is only an upper bound.
    EXPECT_TRUE(stalled.ClosedWithin(5000));
    const std::vector<std::string> requests = server_.Requests();
    // Searched for rather than indexed, since the two requests ran on separate threads and may be
    // recorded in either order.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /stalled-task"), requests.end());
}

} // namespace
