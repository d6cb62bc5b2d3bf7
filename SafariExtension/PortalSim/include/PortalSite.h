#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PortalServer.h"

// What the portal publishes for one download: the task the page hands to the system, the
// supported-device list the library reads, the blob the camera fetches through its tunnel
// and the place it uploads to.
namespace PortalSim {

constexpr char kTaskPath[] = "/task";
constexpr char kDeviceListPath[] = "/portal/pcapp/pidlist.json";
constexpr char kBlobPath[] = "/blob";
constexpr char kUploadPath[] = "/upload";
// A task address whose server never answers.
constexpr char kStalledTaskPath[] = "/stalled-task";

// A camera model in each of its USB modes; the defaults are those of korvex-camera-sim.
struct SupportedCamera {
    std::uint16_t vendorId = 0x3A10;
    std::uint16_t mtpProductId = 0x0101;
    std::uint16_t applicationProductId = 0x0103;
    std::uint16_t massStorageProductId = 0x0102;
};

struct SiteOptions {
    std::size_t blobSize = 8 * 1024 * 1024;
    std::size_t uploadSize = 1024 * 1024;
    std::vector<SupportedCamera> cameras = {SupportedCamera{}};
    // How long the camera works on the blob between download and upload.
    unsigned processingMs = 0;
};

struct PublishedSite {
    std::string taskUrl;
    std::string deviceListUrl;
    std::string stalledTaskUrl;
    std::size_t blobSize = 0;
    std::string blobSha256;
    std::size_t uploadSize = 0;
    // The digest of what the camera uploads when it follows the task.
    std::string uploadSha256;
};

// The supported-device list: one "idset" entry per camera and mode.
std::string DeviceListJson(const std::vector<SupportedCamera>& cameras);
// Bytes that are the same on every run and do not compress.
std::string BlobBytes(std::size_t size);
// What the simulated camera uploads: byte i is (i * 31 + 7) & 0xFF.
std::string CameraUploadBytes(std::size_t size);

struct TaskPlan {
    std::string host;
    std::uint16_t port = 0;
    std::size_t blobSize = 0;
    std::string blobSha256;
    std::size_t uploadSize = 0;
    unsigned processingMs = 0;
};
// The task in the simulated camera's format: fetch and check the blob, report the
// processing, upload, complete.
std::string DownloadTask(const TaskPlan& plan);

// Sets the documents, the stalled task address and the upload path on a started server.
PublishedSite PublishSite(PortalServer& server, const SiteOptions& options);

} // namespace PortalSim
