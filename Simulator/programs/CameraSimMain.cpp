// korvex-camera-sim: simulated cameras on a USB/IP server, as if plugged into this machine.

#include "CameraSimOptions.h"
#include "ProgramOptions.h"
#include "SimTrace.h"
#include "SimulatedCamera.h"
#include "TaskRunner.h"
#include "UsbIpServer.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// Exit status is 2 for bad arguments, 1 when the trace file, the server or the signal wait fails,
// and 0 after help or a normal stop.
int main(int argc, char** argv) {
    Simulator::CameraSimOptions options;
    std::string error;
    if (!Simulator::ParseCameraSimOptions(std::vector<std::string>(argv + 1, argv + argc), options,
                                          error)) {
        std::fprintf(stderr, "korvex-camera-sim: %s\n%s", error.c_str(),
                     Simulator::CameraSimUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(Simulator::CameraSimUsage(), stdout);
        return 0;
    }

    // Blocked before the server and the cameras exist, because threads started later inherit the
    // signal mask. A stop signal then stays pending for sigwait below instead of ending the
    // process.
    const sigset_t stopSignals = BlockStopSignals();

    auto trace = std::make_shared<Simulator::SimTrace>();
    std::ofstream traceFile;
    if (options.tracePath == "-") {
        trace->WriteTo(&std::cerr);
    } else if (!options.tracePath.empty()) {
        // Opened for appending, so the traces of earlier runs stay in the file.
        traceFile.open(options.tracePath, std::ios::app);
        if (!traceFile) {
            std::fprintf(stderr, "korvex-camera-sim: cannot write %s\n", options.tracePath.c_str());
            return 1;
        }
        trace->WriteTo(&traceFile);
    }

    int status = 0;
    {
        // The inner block ends the server's life before the trace is detached from its stream
        // below.
        Simulator::UsbIpServer server(trace);
        if (!server.Start(options.host, options.port, error)) {
            std::fprintf(stderr, "korvex-camera-sim: cannot listen on %s:%u: %s\n",
                         options.host.c_str(), options.port, error.c_str());
            return 1;
        }
        std::vector<std::shared_ptr<Simulator::SimulatedCamera>> cameras;
        for (const Simulator::CameraConfig& config : options.cameras) {
            auto camera = Simulator::SimulatedCamera::Create(
                config, trace, std::make_shared<Simulator::TaskRunner>(options.script));
            camera->SetFaults(options.faults);
            camera->PlugInto(server);
            cameras.push_back(camera);
        }
        // With port 0 the system picks the port, so the server is asked for the real one. The
        // flush matters when output goes to a pipe: the line would otherwise sit in the buffer
        // while sigwait blocks.
        std::printf("listening on %s:%u\n", options.host.c_str(), server.Port());
        std::fflush(stdout);

        int received = 0;
        if (sigwait(&stopSignals, &received) != 0) {
            status = 1;
        }
        cameras.clear();
        server.Stop();
    }
    // Declared after trace, traceFile is destroyed before it, so the trace gives up its pointer to
    // the stream first.
    trace->WriteTo(nullptr);
    return status;
}
