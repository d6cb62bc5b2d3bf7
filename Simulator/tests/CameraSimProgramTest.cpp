/*
 * Runs the camera simulator as a separate process and checks it from outside, then checks its
 * option parser in-process. A SimProgram starts the binary with a pipe on its standard output. The
 * tests ask for port 0, so ListeningPort has to read the announced port before a client can
 * connect, and StopWith then ends the process and gives its exit status. The option tests start no
 * process: they hand argument lists to ParseCameraSimOptions and look at the filled structure or
 * at the error text.
 */
#include "CameraSimOptions.h"
#include "UsbIpBackend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

using Simulator::CameraMode;

// The program started as its own process, like a camera plugged into the machine.
class SimProgram {
public:
    // Reports no error itself. After a failed pipe or spawn pid_ stays or becomes -1 and
    // ListeningPort gives 0, which the tests assert against before they go on.
    explicit SimProgram(std::vector<std::string> arguments) {
        int out[2];
        // Close-on-exec keeps both original descriptors out of the child. The copy that dup2 makes
        // on standard output does not carry the flag, so the child has just that one.
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The program path becomes argv[0]. It has to go in before the pointers below are taken,
        // because inserting moves the strings.
        arguments.insert(arguments.begin(), KORVEX_CAMERA_SIM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        // posix_spawn finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, KORVEX_CAMERA_SIM, &actions, nullptr, argv.data(), environ) != 0) {
            // After an error the value in pid_ is unspecified, so it is set back to the value the
            // destructor takes as no process.
            pid_ = -1;
        }
        // The parent's write end has to go once the child has its copy. If it stayed open, reading
        // would never reach end of file, and ListeningPort would hang when the program ends
        // without a line.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The stream takes over the descriptor, so the fclose in the destructor closes the pipe as
        // well.
        output_ = ::fdopen(out[0], "r");
    }
    ~SimProgram() {
        // StopWith sets pid_ to -1 once the process is reaped. The check matters because kill with
        // -1 addresses every process the test may signal, not none.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) {
            std::fclose(output_);
        }
    }

    // The port from the line "listening on HOST:PORT"; 0 when the program ended first.
    std::uint16_t ListeningPort() {
        char line[128];
        unsigned port = 0;
        if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) {
            std::sscanf(line, "listening on 127.0.0.1:%u", &port);
        }
        return static_cast<std::uint16_t>(port);
    }

    // Sends the signal and waits (bounded) for the end; the exit status, or -1.
    int StopWith(int signal) {
        ::kill(pid_, signal);
        // A pidfd becomes readable when its process ends, so poll can wait for the end with a
        // limit of 10 seconds, which waitpid alone does not offer.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        pollfd entry{pidfd, POLLIN, 0};
        const bool ended = pidfd >= 0 && ::poll(&entry, 1, 10000) == 1;
        if (pidfd >= 0) {
            ::close(pidfd);
        }
        int status = 0;
        // On a timeout pid_ keeps its value, so the destructor still kills and reaps the process.
        if (!ended || ::waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        pid_ = -1;
        // A process that the signal itself killed has no exit status and gives -1. A result of 0
        // therefore shows that the program handled the signal and left by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// Runs the command through the shell and gives its standard output, or an empty string when it
// cannot be started. Longer lines arrive in pieces of up to 511 characters and are joined again.
std::string OutputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

TEST(CameraSimProgramTest, ServesItsCamerasAndEndsCleanlyOnSigterm) {
    // Port 0 lets the system pick a free port, so the test does not collide with another server on
    // the machine.
    SimProgram program({"--listen", "127.0.0.1:0", "--camera", "KX-ONE", "--camera",
                        "KX-TWO,mode=application,app-pid=0x0203"});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(0, port);
    Usb::UsbIpBackend client({{"127.0.0.1", port}});
    std::vector<Usb::UsbDeviceInfo> devices;
    ASSERT_EQ(Usb::UsbResult::Success, client.ListDevices(devices));
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ("KX-ONE", devices[0].serialNumber);
    EXPECT_EQ(0x0101, devices[0].productId);
    EXPECT_EQ("KX-TWO", devices[1].serialNumber);
    // app-pid replaces the product id that application mode has without it, 0x0103 in the next
    // test.
    EXPECT_EQ(0x0203, devices[1].productId);
    EXPECT_EQ(0, program.StopWith(SIGTERM));
}

// Debian's own USB/IP client lists the simulator's devices with their identifiers. It needs
// no kernel module for a remote list.
TEST(CameraSimProgramTest, DebiansUsbipClientListsTheDevices) {
    if (::access("/usr/sbin/usbip", X_OK) != 0) {
        GTEST_SKIP() << "usbip is not installed (scripts/setup installs it)";
    }
    SimProgram program(
        {"--listen", "127.0.0.1:0", "--camera", "KX-ONE", "--camera", "KX-TWO,mode=application"});
    const std::uint16_t port = program.ListeningPort();
    ASSERT_NE(0, port);
    // The port has to be given because the simulator did not take the client's default one. Error
    // output is merged in so that a failed expectation prints it too.
    const std::string listing =
        OutputOf("/usr/sbin/usbip --tcp-port " + std::to_string(port) + " list -r 127.0.0.1 2>&1");
    EXPECT_NE(std::string::npos, listing.find("1-1: ")) << listing;
    EXPECT_NE(std::string::npos, listing.find("(3a10:0101)")) << listing;
    EXPECT_NE(std::string::npos, listing.find("1-2: ")) << listing;
    EXPECT_NE(std::string::npos, listing.find("(3a10:0103)")) << listing;
    EXPECT_NE(std::string::npos, listing.find("(06/01/01)")) << listing;
    EXPECT_EQ(0, program.StopWith(SIGINT));
}

TEST(CameraSimOptionsTest, ReadsCamerasAddressAndFaults) {
    Simulator::CameraSimOptions options;
    std::string error;
    // The switch delay stands before the camera it applies to and still reaches it, as the check
    // for 5 below shows. Values are read in decimal and, with 0x in front, in hexadecimal.
    ASSERT_TRUE(Simulator::ParseCameraSimOptions({"--listen", "0.0.0.0:4000", "--switch-delay-ms",
                                                  "5", "--camera", "S1,mode=application,vid=0x1234",
                                                  "--busy", "3", "--fault-operation", "0x9489",
                                                  "--unplug-during-transaction", "--link-speed",
                                                  "1000000", "--delay-us", "300", "--trace", "-"},
                                                 options, error))
        << error;
    EXPECT_EQ("0.0.0.0", options.host);
    EXPECT_EQ(4000, options.port);
    ASSERT_EQ(1u, options.cameras.size());
    EXPECT_EQ("S1", options.cameras[0].serialNumber);
    EXPECT_EQ(CameraMode::Application, options.cameras[0].mode);
    EXPECT_EQ(0x1234, options.cameras[0].vendorId);
    EXPECT_EQ(5u, options.cameras[0].switchDelayMs);
    EXPECT_EQ(3u, options.faults.busyAnswers);
    EXPECT_EQ(0x9489, options.faults.operation);
    EXPECT_TRUE(options.faults.unplugDuringTransaction);
    EXPECT_EQ(1000000u, options.faults.linkBytesPerSecond);
    EXPECT_EQ(300u, options.faults.delayPerTransactionUs);

    Simulator::CameraSimOptions disk;
    // Camera fields are split at commas alone, so the space in "DSC-RX Camera" stays part of the
    // product text.
    ASSERT_TRUE(Simulator::ParseCameraSimOptions(
        {"--camera", "S2,mode=mass-storage,scsi-vendor=QUOR,scsi-product=DSC-RX Camera",
         "--msc-fault", "wrong-tag", "--msc-fault-count", "2", "--not-ready", "4"},
        disk, error))
        << error;
    ASSERT_EQ(1u, disk.cameras.size());
    EXPECT_EQ(CameraMode::MassStorage, disk.cameras[0].mode);
    EXPECT_EQ("QUOR", disk.cameras[0].scsiVendor);
    EXPECT_EQ("DSC-RX Camera", disk.cameras[0].scsiProduct);
    EXPECT_EQ(Simulator::CameraFaults::MassStorageFault::WrongTag, disk.faults.massStorageFault);
    EXPECT_EQ(2u, disk.faults.massStorageFaultCount);
    EXPECT_EQ(4u, disk.faults.notReadyCommands);

    Simulator::CameraSimOptions answers;
    ASSERT_TRUE(Simulator::ParseCameraSimOptions(
        {"--start-task-answers", "10,10,0", "--cancel-task-answers", "10", "--bye-after-task"},
        answers, error))
        << error;
    EXPECT_EQ((std::vector<int>{10, 10, 0}), answers.script.startTaskAnswers);
    EXPECT_EQ((std::vector<int>{10}), answers.script.cancelTaskAnswers);
    EXPECT_TRUE(answers.script.byeAfterTask);

    Simulator::CameraSimOptions defaults;
    // No arguments at all is valid and gives one camera in MTP mode on port 3240, the registered
    // USB/IP port.
    ASSERT_TRUE(Simulator::ParseCameraSimOptions({}, defaults, error));
    EXPECT_TRUE(defaults.script.startTaskAnswers.empty());
    EXPECT_FALSE(defaults.script.byeAfterTask);
    ASSERT_EQ(1u, defaults.cameras.size());
    EXPECT_EQ(CameraMode::Mtp, defaults.cameras[0].mode);
    EXPECT_EQ(3240, defaults.port);
}

TEST(CameraSimOptionsTest, RefusesWhatDoesNotParse) {
    // Several cases sit just outside a limit or a form: 70000 is above the highest port 65535,
    // 0x10000 needs 17 bits where an id has 16, and "10,,0" has an empty item in the middle of the
    // list.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen", "nohost"},
        {"--listen", "h:70000"},
        {"--busy", "-1"},
        {"--busy"},
        {"--camera", ""},
        {"--camera", "S,mode=usb"},
        {"--msc-fault", "fire"},
        {"--camera", "S,vid=0x10000"},
        {"--frobnicate", "1"},
        {"stray"},
        {"--start-task-answers", ""},
        {"--start-task-answers", "10,,0"},
        {"--cancel-task-answers", "-10"},
    };
    for (const auto& arguments : cases) {
        Simulator::CameraSimOptions options;
        std::string error;
        // On failure the message shows the option and its value; the size check is there for cases
        // with a single argument, such as "stray".
        EXPECT_FALSE(Simulator::ParseCameraSimOptions(arguments, options, error))
            << arguments[0] << (arguments.size() > 1 ? " " + arguments[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
