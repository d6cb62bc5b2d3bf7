/*
 * Builds the texts and bytes the simulated portal serves and registers them on a server.
 * PublishSite ties them together: it digests the blob, writes size and digest into the task, and
 * returns the same figures with the URLs, so a caller can check what was transferred. The content
 * depends only on the options and the server's host and port.
 */
#include "PortalSite.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Sha256.h"

namespace PortalSim {
namespace {

std::string Hex4(std::uint16_t value) {
    // Four digits and the terminator; 0x0101 becomes "0101", with its leading zero.
    char text[5];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

nlohmann::json IdSet(const char* hostMode, std::uint16_t vendorId, std::uint16_t productId) {
    // The inner braces make "pid" an array holding one id.
    return {{"hostmode", hostMode}, {"vid", Hex4(vendorId)}, {"pid", {Hex4(productId)}}};
}

} // namespace

std::string DeviceListJson(const std::vector<SupportedCamera>& cameras) {
    nlohmann::json idset = nlohmann::json::array();
    for (const SupportedCamera& camera : cameras) {
        idset.push_back(IdSet("mtp", camera.vendorId, camera.mtpProductId));
        idset.push_back(IdSet("mtpapptransfer", camera.vendorId, camera.applicationProductId));
        idset.push_back(IdSet("massstorage", camera.vendorId, camera.massStorageProductId));
    }
    return nlohmann::json{{"idset", idset}}.dump(2);
}

std::string BlobBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // xorshift64: cheap, fixed, and nothing along the road can shrink it.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // The state must not start at zero: these steps map 0 to 0, and each byte would be 0.
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[i] = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

std::string CameraUploadBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Runs 7, 38, 69 and first wraps at i = 9, where 286 & 0xFF is 30. As 31 is odd, the
        // pattern repeats only after 256 bytes.
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

std::string DownloadTask(const TaskPlan& plan) {
    const std::string where = plan.host + " " + std::to_string(plan.port) + " ";
    std::string task = "korvex-sim-task 1\n"
                       "# The portal's download: fetch the blob through the tunnel and check it,\n"
                       "# work on it, upload the report.\n"
                       "fetch " +
                       where + kBlobPath + " " + std::to_string(plan.blobSize) + " " +
                       plan.blobSha256 + "\nprogress processing 0\n";
    // With no processing time the wait line is left out, not written as 0.
    if (plan.processingMs != 0) {
        task += "wait " + std::to_string(plan.processingMs) + "\n";
    }
    task += "progress processing 100\n"
            "upload " +
            where + kUploadPath + " " + std::to_string(plan.uploadSize) + "\ncomplete 0\n";
    return task;
}

PublishedSite PublishSite(PortalServer& server, const SiteOptions& options) {
    PublishedSite site;
    std::string blob = BlobBytes(options.blobSize);
    site.blobSize = options.blobSize;
    site.blobSha256 = Sha256Hex(blob);
    site.uploadSize = options.uploadSize;
    site.uploadSha256 = Sha256Hex(CameraUploadBytes(options.uploadSize));
    // Moved only now, after the digest has been taken from it.
    server.SetDocument(kBlobPath, std::move(blob));
    server.SetDocument(kDeviceListPath, DeviceListJson(options.cameras), "application/json");
    // The port is written into the task text, so the server must be listening by now; before Start
    // it reads 0. The braces fill TaskPlan in the order its fields are declared.
    server.SetDocument(kTaskPath,
                       DownloadTask({server.Host(), server.Port(), site.blobSize, site.blobSha256,
                                     site.uploadSize, options.processingMs}),
                       "text/plain; charset=utf-8");
    server.SetStalled(kStalledTaskPath);
    server.AcceptUploads(kUploadPath);
    site.taskUrl = server.Url(kTaskPath);
    site.deviceListUrl = server.Url(kDeviceListPath);
    site.stalledTaskUrl = server.Url(kStalledTaskPath);
    return site;
}

} // namespace PortalSim
