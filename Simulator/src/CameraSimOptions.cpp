/*
 * Turns the command line into a CameraSimOptions: server address, cameras, faults, task script and
 * trace path. One loop reads the arguments in order and stores most values at once, but camera
 * descriptions are kept as text until the loop ends, because they depend on the switch delay,
 * which may come later. Parsing stops at the first bad argument with a message in error, and
 * options may then be partly filled. The helpers report failure by returning false, and the caller
 * words the message.
 */
#include "CameraSimOptions.h"

#include "ProgramOptions.h"

#include <algorithm>
#include <sstream>

namespace Simulator {
namespace {

// Compares the name with what MassStorageFaultName gives for each candidate, so the spellings are
// kept in one place. None is not a candidate and cannot be asked for by name. On failure fault is
// left as it was.
bool MassStorageFaultNamed(const std::string& name, CameraFaults::MassStorageFault& fault) {
    using MassStorageFault = CameraFaults::MassStorageFault;
    for (const MassStorageFault candidate :
         {MassStorageFault::Stall, MassStorageFault::PhaseError, MassStorageFault::WrongTag,
          MassStorageFault::WrongSignature, MassStorageFault::NoAnswer}) {
        if (name == MassStorageFaultName(candidate)) {
            fault = candidate;
            return true;
        }
    }
    return false;
}

// "SERIAL[,mode=mtp|application|mass-storage][,vid=N][,mtp-pid=N][,app-pid=N][,msc-pid=N]
//  [,scsi-vendor=TEXT][,scsi-product=TEXT]"
bool Camera(const std::string& text, unsigned switchDelayMs, CameraConfig& camera) {
    std::stringstream parts(text);
    std::string part;
    // The serial number is the one required field and has to come first; an empty text or one such
    // as ",mode=mtp" is refused.
    if (!std::getline(parts, part, ',') || part.empty()) {
        return false;
    }
    camera.serialNumber = part;
    camera.switchDelayMs = switchDelayMs;
    // A key given twice takes its last value. An empty field between two commas has an empty key
    // and is refused, while a single comma at the very end adds no field.
    while (std::getline(parts, part, ',')) {
        // Split at the first '=', so a value may itself contain one. Without '=' the whole field
        // is the key and the value is empty: "mode" alone matches no mode and ends in the refusing
        // branch, as does "mode=other".
        const auto equals = part.find('=');
        const std::string key = part.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : part.substr(equals + 1);
        bool ok = true;
        if (key == "mode" && value == "mtp") {
            camera.mode = CameraMode::Mtp;
        } else if (key == "mode" && value == "application") {
            camera.mode = CameraMode::Application;
        } else if (key == "mode" && value == "mass-storage") {
            camera.mode = CameraMode::MassStorage;
        } else if (key == "msc-pid") {
            ok = ParseOptionNumber(value, 0xFFFF, camera.massStorageProductId);
        } else if (key == "scsi-vendor") {
            // Taken as written, whatever its length; the INQUIRY answer pads or cuts it to its
            // field. A comma cannot be part of it, since it ends the field.
            camera.scsiVendor = value;
        } else if (key == "scsi-product") {
            camera.scsiProduct = value;
        } else if (key == "vid") {
            ok = ParseOptionNumber(value, 0xFFFF, camera.vendorId);
        } else if (key == "mtp-pid") {
            ok = ParseOptionNumber(value, 0xFFFF, camera.mtpProductId);
        } else if (key == "app-pid") {
            ok = ParseOptionNumber(value, 0xFFFF, camera.applicationProductId);
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "10,10,0": result codes in order.
bool ResultCodes(const std::string& text, std::vector<int>& codes) {
    std::stringstream parts(text);
    std::string part;
    // Cleared first, so giving the option again replaces the earlier list instead of extending it.
    codes.clear();
    while (std::getline(parts, part, ',')) {
        int code = 0;
        // The limit is the largest value a 32-bit signed int holds.
        if (!ParseOptionNumber(part, 0x7FFFFFFF, code)) {
            return false;
        }
        codes.push_back(code);
    }
    // An empty text yields no codes and counts as a bad value.
    return !codes.empty();
}

} // namespace

// A single string literal, so the pointer stays valid for the whole run and nobody has to free it.
const char* CameraSimUsage() {
    return "usage: korvex-camera-sim [options]\n"
           "  --listen HOST:PORT          USB/IP server address (default 127.0.0.1:3240; port 0: "
           "any)\n"
           "  --camera SERIAL[,mode=mtp|application|mass-storage][,vid=N][,mtp-pid=N][,app-pid=N]"
           "[,msc-pid=N][,scsi-vendor=TEXT][,scsi-product=TEXT]\n"
           "                              a camera to plug in (repeatable; default one in MTP "
           "mode)\n"
           "  --switch-delay-ms N         time off the bus after a mode switch (default 200)\n"
           "  --fault-operation CODE      the operation the faults apply to (default: every vendor "
           "one)\n"
           "  --busy N                    answer the next N operations 0xA489\n"
           "  --no-response N             leave the next N operations unanswered\n"
           "  --zero-response N           answer the next N operations with code 0\n"
           "  --unplug-during-transaction unplug the camera at the next operation\n"
           "  --delay-ms N                wait N ms before every answer\n"
           "  --delay-us N                wait N microseconds more before every answer\n"
           "  --link-speed N              bulk transfers at N bytes per second\n"
           "  --msc-fault KIND            mass storage: answer the next command (or the next "
           "--msc-fault-count N) with stall, phase-error, wrong-tag, wrong-signature or "
           "no-answer\n"
           "  --not-ready N               mass storage: fail the next N commands with the "
           "camera's not-ready sense\n"
           "  --start-task-answers CODES  answer the next StartTask requests with these result "
           "codes, comma-separated (e.g. 10,10,0); 0 after them\n"
           "  --cancel-task-answers CODES answer the next CancelTask requests with these result "
           "codes; 0 (cancelled) after them\n"
           "  --bye-after-task            send the camera's own Bye after each task's Complete\n"
           "  --trace FILE                write the trace to FILE ('-': standard error)\n"
           "In application mode each camera runs the task the StartTask request carries (the "
           "\"korvex-sim-task 1\" format).\n"
           "The listening address is printed on standard output; SIGTERM or SIGINT ends the "
           "program.\n";
}

// Returns true when the whole line was understood. On false, error holds one line without a line
// break and options should not be used.
bool ParseCameraSimOptions(const std::vector<std::string>& arguments, CameraSimOptions& options,
                           std::string& error) {
    std::vector<std::string> cameras;
    // Held here until all arguments are read, so that it applies to every camera wherever it
    // stands: "--camera A --switch-delay-ms 500" gives camera A 500 ms too.
    unsigned switchDelayMs = 200;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Help does not end the parsing. A bad option after it still makes the call fail, and the
        // error is then reported instead of the help text.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        // Options without a value have to be handled before the check below, which would refuse
        // them as the last argument and otherwise take the next argument as their value.
        if (name == "--unplug-during-transaction") {
            options.faults.unplugDuringTransaction = true;
            continue;
        }
        if (name == "--bye-after-task") {
            options.script.byeAfterTask = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            // The test for rfind at position 0 means "starts with --". A final "--busy" gives
            // "--busy needs a value", a final "foo" gives "unknown argument foo".
            error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unknown argument " + name;
            return false;
        }
        // The extra increment steps over the value, so it is not read as an option in the next
        // round, even if it begins with "--".
        const std::string& value = arguments[++i];
        bool ok = true;
        if (name == "--listen") {
            // The last colon separates the port, so the host may contain colons: "::1:3240" gives
            // host "::1" and port 3240. A text without a host, such as ":3240", is refused, and
            // the host is stored only once the port is valid.
            const auto colon = value.rfind(':');
            ok = colon != std::string::npos && colon > 0 &&
                 ParseOptionNumber(value.substr(colon + 1), 0xFFFF, options.port);
            if (ok) {
                options.host = value.substr(0, colon);
            }
        } else if (name == "--camera") {
            cameras.push_back(value);
        } else if (name == "--switch-delay-ms") {
            ok = ParseOptionNumber(value, 600000, switchDelayMs);
        } else if (name == "--fault-operation") {
            ok = ParseOptionNumber(value, 0xFFFF, options.faults.operation);
        } else if (name == "--busy") {
            ok = ParseOptionNumber(value, 1000000, options.faults.busyAnswers);
        } else if (name == "--no-response") {
            ok = ParseOptionNumber(value, 1000000, options.faults.missingResponses);
        } else if (name == "--zero-response") {
            ok = ParseOptionNumber(value, 1000000, options.faults.zeroResponses);
        } else if (name == "--delay-us") {
            ok = ParseOptionNumber(value, 600000000, options.faults.delayPerTransactionUs);
        } else if (name == "--delay-ms") {
            ok = ParseOptionNumber(value, 600000, options.faults.delayPerTransactionMs);
        } else if (name == "--link-speed") {
            // No upper limit beyond the range of the 64-bit field.
            ok = ParseOptionNumber(value, UINT64_MAX, options.faults.linkBytesPerSecond);
        } else if (name == "--msc-fault") {
            ok = MassStorageFaultNamed(value, options.faults.massStorageFault);
            // Naming a fault means at least one faulty answer, yet a count given earlier survives:
            // "--msc-fault-count 5 --msc-fault stall" keeps 5, and "--msc-fault stall" alone gives
            // 1 if no count was set.
            options.faults.massStorageFaultCount =
                std::max(1u, options.faults.massStorageFaultCount);
        } else if (name == "--msc-fault-count") {
            ok = ParseOptionNumber(value, 1000000, options.faults.massStorageFaultCount);
        } else if (name == "--not-ready") {
            ok = ParseOptionNumber(value, 1000000, options.faults.notReadyCommands);
        } else if (name == "--start-task-answers") {
            ok = ResultCodes(value, options.script.startTaskAnswers);
        } else if (name == "--cancel-task-answers") {
            ok = ResultCodes(value, options.script.cancelTaskAnswers);
        } else if (name == "--trace") {
            options.tracePath = value;
        } else {
            error = "unknown option " + name;
            return false;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (cameras.empty()) {
        cameras.push_back("KX00000001");
    }
    // Emptied so that the result holds just the cameras of this command line, even if options was
    // used before.
    options.cameras.clear();
    for (const std::string& text : cameras) {
        // A fresh configuration per camera, so keys left out fall back to the defaults and not to
        // the previous camera's values.
        CameraConfig camera;
        if (!Camera(text, switchDelayMs, camera)) {
            error = "bad camera: " + text;
            return false;
        }
        options.cameras.push_back(camera);
    }
    return true;
}

} // namespace Simulator
