/*
 * Starts openssl's own test server with a fresh self-signed certificate and expects the downloader
 * to refuse it. The key and certificate must exist before the server starts, and the download
 * waits until the port accepts connections, so the refusal is not merely a server that is not up
 * yet.
 */
#include "HttpDownloader.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "SpawnedProgram.h"
#include "TempFolder.h"
#include "support/LoopbackPorts.h"
#include "support/ProxyFreeEnvironment.h"

namespace {

int RunShell(const std::string& command) {
    return std::system(command.c_str());
}

// An HTTPS server on loopback whose certificate no authority signed: it answers every
// GET with a page and status 200, so only certificate verification refuses it.
TEST(HttpDownloaderTlsTest, AServerWithAnUnverifiableCertificateIsRefused) {
    ProxyFreeEnvironment environment;
    TempFolder folder;
    const std::string key = folder / "key.pem";
    const std::string certificate = folder / "certificate.pem";
    // The alternative name matches the address in the URL, which leaves the unknown issuer as the
    // ground for refusal. With -nodes the key has no passphrase, so the server starts without
    // asking for one.
    ASSERT_EQ(RunShell(std::string(OPENSSL_PROGRAM) +
                       " req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                       " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                       key + " -out " + certificate + " >/dev/null 2>&1"),
              0);
    const unsigned int port = FreeLoopbackPort();
    SpawnedProgram server({OPENSSL_PROGRAM, "s_server", "-accept",
                           "127.0.0.1:" + std::to_string(port), "-cert", certificate, "-key", key,
                           "-www"});
    ASSERT_TRUE(server.Started() && WaitUntilAccepting(port));

    HttpTransferLimits limits;
    limits.totalTimeoutMs = 5000;
    std::vector<unsigned char> data{'x'};
    EXPECT_FALSE(HttpDownloader(limits).GetHttpData(
        "https://127.0.0.1:" + std::to_string(port) + "/", data));
    EXPECT_TRUE(data.empty());
}

} // namespace
