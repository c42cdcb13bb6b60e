/*
 * Boots a QEMU guest under TCG for the lab and drives it from the host through two channels: shell
 * scripts written into a shared folder, and QMP for plugging, pulling and ejecting devices. The
 * constructor builds every disk image (or mounts a FUSE fake stick), starts qemu, connects to QMP
 * and waits for the agent's ready file; if QMP or the wait fails, stop() tears down what was
 * started. Scripts are numbered: start() writes N.sh with a prelude of program paths, and wait()
 * polls for N.rc and then reads N.out and N.err beside it. stop(), which the destructor also runs,
 * asks the guest to quit, kills it if it does not, closes QMP and unmounts the fake sticks.
 */
#include "lab_guest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace calvora::lab {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// An unset variable reads as the empty string, so callers test with empty() and never see null.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A file that does not exist yet gives an empty string rather than an error, which wait() relies
// on when a script has written no output.
std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Written whole under a temporary name and renamed, so the agent never sees half a script.
void writeAtomically(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces the target in one step.
    const std::string part = path + ".part";
    std::ofstream(part, std::ios::binary) << text;
    fs::rename(part, path);
}

// Whether a child of ours has ended (reaped here).
bool childExited(pid_t pid) {
    // WNOHANG makes this a poll that never blocks; a child still running, or any waitpid error,
    // counts as not exited.
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Starts a program (found on PATH) with no input and its output into the file log; -1 when it
// cannot be.
pid_t startProgram(std::vector<std::string> arguments, const std::string& log) {
    // The pointers point into the by-value copy `arguments`, which lives until execvp in the
    // child, so they stay valid.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    // In the child, stdin comes from /dev/null and stdout and stderr both go to the truncated log;
    // O_CLOEXEC closes the original descriptors at exec while the dup2 copies stay open.
    if (pid == 0) {
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(nullFd, STDIN_FILENO);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, e.g. the program is not on PATH; the parent then sees an
        // early exit rather than -1, which comes only from a failed fork.
        _exit(127);
    }
    return pid;
}

// Keeps the last `bytes` bytes: a 5000-byte console log with bytes 3000 gives its final 3000, and
// shorter text comes back whole.
std::string tail(const std::string& text, std::size_t bytes) {
    return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

}  // namespace

// CALVORA_LAB_BUILD_DIR is fixed at compile time, so "clvra" becomes "<build dir>/clvra".
std::string buildProgram(const std::string& relativePath) {
    return std::string(CALVORA_LAB_BUILD_DIR) + "/" + relativePath;
}

// An empty answer means the lab can run; any other text is the reason given for skipping. The
// shell's `command -v` checks qemu on PATH before the kernel and initrd variables are checked for
// being set and naming existing files.
std::string LabGuest::unavailableReason() {
    if (std::system("command -v qemu-system-x86_64 >/dev/null 2>&1") != 0) {
        return "qemu-system-x86_64 is missing (Debian package qemu-system-x86)";
    }
    const std::string kernel = environment("CALVORA_LAB_KERNEL");
    const std::string initrd = environment("CALVORA_LAB_INITRD");
    if (kernel.empty() || initrd.empty() || !fs::exists(kernel) || !fs::exists(initrd)) {
        return "no guest kernel prepared: run the lab through scripts/lab";
    }
    return "";
}

std::string LabGuest::workFolder(const std::string& name) {
    const std::string base = environment("CALVORA_LAB_WORK");
    // CALVORA_LAB_WORK replaces the base folder; each guest name gets its own folder under it, so
    // suites keep their images apart.
    return (base.empty() ? std::string(CALVORA_LAB_BUILD_DIR) + "/lab-work" : base) + "/" + name;
}

LabGuest::LabGuest(const std::string& name, std::vector<LabDisk> disks)
    : m_name(name), m_work(workFolder(name)), m_disks(std::move(disks)) {
    fs::create_directories(m_work);
    // The share folder is emptied so that a ready, quit or command file from an earlier run is
    // never taken for this guest's; images in the work folder stay, and makeImage reuses them.
    fs::remove_all(m_work + "/share");
    fs::create_directories(m_work + "/share/commands");
    // A leftover socket file from an earlier run is removed, so connectQmp only finds the one this
    // qemu creates.
    fs::remove(qmpSocket());
    for (const LabDisk& disk : m_disks) {
        makeImage(disk);
    }

    m_qemu = startProgram(qemuArguments(), m_work + "/qemu.log");
    if (m_qemu < 0) {
        throw std::runtime_error("lab: qemu could not be started");
    }
    // Once qemu runs, a failure must stop it here before rethrowing, because the destructor does
    // not run for an object whose constructor throws.
    try {
        connectQmp();
        waitUntilReady();
    } catch (...) {
        stop();
        throw;
    }
}

// The agent says it is ready once udev has settled; a TCG boot takes 10 to 30 s.
void LabGuest::waitUntilReady() {
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (!fs::exists(m_work + "/share/ready")) {
        // The wait also ends as soon as qemu exits, with the last 3000 bytes of the console and
        // the whole qemu log in the error.
        if (childExited(m_qemu) || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("lab guest " + m_name + " did not become ready; console:\n" +
                                     tail(readFile(m_work + "/console.log"), 3000) + "\nqemu:\n" +
                                     readFile(m_work + "/qemu.log"));
        }
        std::this_thread::sleep_for(200ms);
    }
    // This flag decides whether stop() gives the guest 30 s to power off or kills it at once.
    m_ready = true;
}

LabGuest::~LabGuest() {
    stop();
}

// In the temporary folder: a socket's path holds at most 107 bytes, which a work folder deep in
// a CI checkout may pass.
std::string LabGuest::qmpSocket() const {
    // The host's process id and the guest's name keep parallel test processes and guests from
    // sharing a socket.
    return (fs::temp_directory_path() /
            ("calvora-lab-" + std::to_string(getpid()) + "-" + m_name + ".qmp"))
        .string();
}

std::string LabGuest::imagePath(const std::string& id) const {
    return m_work + "/" + id + ".img";
}

void LabGuest::makeImage(const LabDisk& disk) {
    const std::string path = imagePath(disk.id);
    // An existing image is reused as it is: hostPrepare is not run again and its size is not
    // changed.
    if (fs::exists(path)) {
        return;
    }
    if (disk.realBytes != 0) {
        mountFakeStick(disk);
        return;
    }
    // Creating the file and resizing it gives disk.size bytes that all read as zeros before
    // hostPrepare writes anything.
    std::ofstream(path, std::ios::binary);
    fs::resize_file(path, disk.size);
    // The shell sees the image path as IMAGE, and its output is discarded; a nonzero status throws
    // with the command in the message.
    if (!disk.hostPrepare.empty() &&
        std::system(
            ("IMAGE='" + path + "'; { " + disk.hostPrepare + "; } >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("lab: could not prepare " + path + ": " + disk.hostPrepare);
    }
}

// The image becomes a link to the FUSE file, whose program runs until the guest stops.
void LabGuest::mountFakeStick(const LabDisk& disk) {
    const std::string program = CALVORA_LAB_FAKE_STICK_FUSE;
    // The macro is empty when the FUSE program was not built, which is reported before anything is
    // started.
    if (program.empty() || !fs::exists(program)) {
        throw std::runtime_error("lab: the FUSE fake stick is not built (tests/storage, libfuse3)");
    }
    const std::string mountPoint = m_work + "/" + disk.id + ".fuse";
    fs::create_directories(mountPoint);
    // The program gets the mount point, the claimed size and the real bytes, e.g. 64 MiB claimed
    // and 24 MiB real.
    const pid_t pid = startProgram(
        {program, mountPoint, std::to_string(disk.size), std::to_string(disk.realBytes)},
        mountPoint + ".log");
    if (pid < 0) {
        throw std::runtime_error("lab: the FUSE fake stick could not be started");
    }
    m_fakeSticks.push_back({pid, mountPoint});
    const std::string file = mountPoint + "/stick";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code error;
    // The mount is taken as ready once its stick file reports the claimed size; an error such as
    // the file not existing yet just keeps the loop waiting.
    while (fs::file_size(file, error) != disk.size || error) {
        if (childExited(pid) || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("lab: the FUSE fake stick did not mount at " + mountPoint);
        }
        std::this_thread::sleep_for(50ms);
    }
    // qemu opens the image path, which now leads to the FUSE file.
    fs::create_symlink(file, imagePath(disk.id));
}

void LabGuest::unmountFakeSticks() {
    for (const FakeStick& stick : m_fakeSticks) {
        // Its program ends once its mount has gone.
        ::umount2(stick.mountPoint.c_str(), MNT_DETACH);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool exited = false;
        // Each stick gets up to 10 s to end after the lazy unmount before it is killed and reaped.
        while (!(exited = childExited(stick.pid)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
        }
        if (!exited) {
            kill(stick.pid, SIGKILL);
            waitpid(stick.pid, nullptr, 0);
        }
        // The image link is found from the mount point's stem: "<work>/fake.fuse" gives "fake" and
        // so "<work>/fake.img", and removing it makes the next run mount the stick anew.
        fs::remove(imagePath(fs::path(stick.mountPoint).stem().string()));
    }
    m_fakeSticks.clear();
}

std::vector<std::string> LabGuest::qemuArguments() const {
    const std::string agent = std::string(CALVORA_LAB_SOURCE_DIR) + "/guest-agent";
    // One CPU and 1024 MiB under TCG; the host's root is shared read-only as hostroot and the
    // share folder as lab; wait=off lets qemu boot without waiting for a QMP client; the xHCI
    // controller gets eight USB 2 and eight USB 3 ports.
    std::vector<std::string> arguments = {
        "qemu-system-x86_64",
        "-machine",
        "q35,accel=tcg",
        "-m",
        "1024",
        "-smp",
        "1",
        "-nodefaults",
        "-no-user-config",
        "-display",
        "none",
        "-no-reboot",
        "-kernel",
        environment("CALVORA_LAB_KERNEL"),
        "-initrd",
        environment("CALVORA_LAB_INITRD"),
        "-append",
        "console=ttyS0 panic=-1 no_timer_check mitigations=off calvora.agent=" + agent,
        "-serial",
        "file:" + m_work + "/console.log",
        "-virtfs",
        "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
        "-virtfs",
        "local,path=" + m_work + "/share,mount_tag=lab,security_model=none",
        "-qmp",
        "unix:" + qmpSocket() + ",server=on,wait=off",
        "-device",
        "qemu-xhci,id=xhci,p2=8,p3=8"};
    // The controller's port of each hub, by its number, and the hub's last port taken.
    std::map<int, int> hubPorts;
    for (const LabDisk& disk : m_disks) {
        // Every disk gets a drive named drive-<id>, which its device below refers to.
        const std::string drive =
            "if=none,id=drive-" + disk.id + ",format=raw,file=" + imagePath(disk.id) +
            (disk.readOnly ? ",readonly=on" : "") +
            (disk.writeBytesPerSecond != 0
                 ? ",throttling.bps-write=" + std::to_string(disk.writeBytesPerSecond)
                 : "");
        arguments.insert(arguments.end(), {"-drive", drive});
        switch (disk.bus) {
            case Bus::UsbHub:
                // A hub is added once per hub number, at controller port 9 minus the number: hub 1
                // at port 8, hub 2 at port 7.
                if (hubPorts.count(disk.hub) == 0) {
                    // On the last USB 2 ports, hub 1 on port 8: the sticks on the controller's
                    // own ports, and those plugged later, take the ports before them.
                    const std::string hubId =
                        disk.hub == 1 ? "hub" : "hub" + std::to_string(disk.hub);
                    arguments.insert(arguments.end(), {"-device", "usb-hub,bus=xhci.0,port=" +
                                                                      std::to_string(9 - disk.hub) +
                                                                      ",id=" + hubId});
                    hubPorts[disk.hub] = 0;
                }
                [[fallthrough]];
            case Bus::Usb: {
                // The pre-increment gives each stick on a hub the next hub port from 1, so hub 1's
                // sticks sit at "8.1", "8.2" and so on.
                const std::string port = disk.bus == Bus::UsbHub
                                             ? ",port=" + std::to_string(9 - disk.hub) + "." +
                                                   std::to_string(++hubPorts[disk.hub])
                                             : "";
                // A usb-bot device with its own scsi-hd, rather than usb-storage, lets the SCSI
                // vendor and product be set, which the drive tests read back.
                arguments.insert(
                    arguments.end(),
                    {"-device", "usb-bot,bus=xhci.0,id=" + disk.id + ",serial=" + disk.id + port,
                     "-device",
                     "scsi-hd,bus=" + disk.id + ".0,id=" + disk.id + "-disk,drive=drive-" +
                         disk.id + ",removable=on,vendor=" + disk.vendor +
                         ",product=" + disk.model});
                break;
            }
            case Bus::Virtio:
                arguments.insert(arguments.end(),
                                 {"-device", "virtio-blk-pci,id=" + disk.id + ",serial=" + disk.id +
                                                 ",drive=drive-" + disk.id});
                break;
            case Bus::Ahci:
                // ide.0 is the first port of the q35 machine's built-in AHCI controller.
                arguments.insert(arguments.end(),
                                 {"-device", "ide-hd,bus=ide.0,id=" + disk.id +
                                                 ",serial=" + disk.id + ",drive=drive-" + disk.id});
                break;
        }
    }
    return arguments;
}

void LabGuest::connectQmp() {
    const std::string path = qmpSocket();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the path is shorter than sun_path, so the copied path stays
    // NUL-terminated.
    if (path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("lab: the QMP socket's path is too long: " + path);
    }
    path.copy(address.sun_path, path.size());
    // About 10 s in all for qemu to create the socket; each failed attempt closes its socket and
    // makes a new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_qmp = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(m_qmp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            // QMP sends a greeting first and accepts other commands only after qmp_capabilities.
            readQmpAnswer();  // the greeting
            qmp("qmp_capabilities");
            return;
        }
        close(m_qmp);
        m_qmp = -1;
        std::this_thread::sleep_for(100ms);
    }
    throw std::runtime_error("lab: no QMP socket at " + path);
}

// The next line that is not an event (greetings, answers and errors are one line each).
std::string LabGuest::readQmpAnswer() {
    // The buffer persists across calls, so bytes read past one line stay for the next answer;
    // event lines are dropped.
    for (;;) {
        const auto end = m_qmpBuffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_qmpBuffer.substr(0, end);
            m_qmpBuffer.erase(0, end + 1);
            if (line.find("\"event\"") == std::string::npos) {
                return line;
            }
            continue;
        }
        pollfd wanted{m_qmp, POLLIN, 0};
        // No bytes within 30 s, or a poll error, throws.
        if (poll(&wanted, 1, 30000) <= 0) {
            throw std::runtime_error("lab: QMP did not answer");
        }
        char buffer[4096];
        const ssize_t got = read(m_qmp, buffer, sizeof buffer);
        if (got <= 0) {
            throw std::runtime_error("lab: QMP closed");
        }
        m_qmpBuffer.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string LabGuest::qmp(const std::string& execute, const std::string& arguments) {
    // `arguments` goes into the request as raw JSON text, so callers pass a complete JSON object.
    const std::string request =
        "{\"execute\":\"" + execute + "\",\"arguments\":" + arguments + "}\n";
    if (write(m_qmp, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        throw std::runtime_error("lab: QMP write failed");
    }
    std::string answer = readQmpAnswer();
    if (answer.find("\"error\"") != std::string::npos) {
        throw std::runtime_error("lab: QMP " + execute + " " + arguments + ": " + answer);
    }
    return answer;
}

void LabGuest::plug(const LabDisk& disk) {
    // The image is made first (an existing one is reused); then a raw block node named drive-<id>
    // over it, then a usb-storage device on the xHCI bus that uses that node.
    makeImage(disk);
    qmp("blockdev-add",
        "{\"node-name\":\"drive-" + disk.id +
            "\",\"driver\":\"raw\",\"read-only\":" + (disk.readOnly ? "true" : "false") +
            ",\"file\":{\"driver\":\"file\",\"filename\":\"" + imagePath(disk.id) + "\"}}");
    qmp("device_add", "{\"driver\":\"usb-storage\",\"bus\":\"xhci.0\",\"id\":\"" + disk.id +
                          "\",\"serial\":\"" + disk.id + "\",\"drive\":\"drive-" + disk.id +
                          "\",\"removable\":true}");
}

void LabGuest::pull(const std::string& id) {
    qmp("device_del", "{\"id\":\"" + id + "\"}");
}

int LabGuest::start(const std::string& script) {
    // Numbers rise for each guest, so every script has its own N.sh, N.out, N.err and N.rc.
    const int command = m_nextCommand++;
    // The prelude sources guest-lib.sh and sets the variables the tests' scripts use, such as
    // $clvra_format and $drive_box_watch.
    const std::string prelude =
        ". " + std::string(CALVORA_LAB_SOURCE_DIR) + "/guest-lib.sh\n" +
        "clvra_format=" + buildProgram("tools/clvra-format") + "\n" +
        "probe=" + buildProgram("tests/lab/calvora-lab-probe") + "\n" +
        "table_hold=" + buildProgram("tests/lab/calvora-lab-table-hold.so") + "\n" +
        "clvra=" + buildProgram("clvra") + "\n" +
        "policy_template=" + std::string(CALVORA_LAB_POLICY_TEMPLATE) + "\n" +
        "drive_box_watch=" + buildProgram("tests/lab/calvora-lab-drive-box-watch.so") + "\n";
    writeAtomically(m_work + "/share/commands/" + std::to_string(command) + ".sh",
                    prelude + script);
    return command;
}

bool LabGuest::shareHas(const std::string& name) const {
    return fs::exists(m_work + "/share/" + name);
}

std::string LabGuest::shareFile(const std::string& name) const {
    return readFile(m_work + "/share/" + name);
}

std::string LabGuest::errorSoFar(int command) const {
    return readFile(m_work + "/share/commands/" + std::to_string(command) + ".err");
}

GuestRun LabGuest::wait(int command, std::chrono::seconds timeout) {
    const std::string base = m_work + "/share/commands/" + std::to_string(command);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    GuestRun result;
    // The .rc file marks the script as done; until then only the deadline or qemu's exit ends the
    // wait.
    while (!fs::exists(base + ".rc")) {
        if (std::chrono::steady_clock::now() > deadline || m_qemu < 0 || childExited(m_qemu)) {
            // On timeout, or with qemu gone, the output so far comes back with the console's last
            // 2000 bytes and no exit code read from the guest.
            result.out = readFile(base + ".out");
            result.err = readFile(base + ".err") + "\n[lab: no end in time; console]\n" +
                         tail(readFile(m_work + "/console.log"), 2000);
            return result;
        }
        std::this_thread::sleep_for(100ms);
    }
    // atoi reads the leading number, so "1\n" gives 1.
    result.exitCode = std::atoi(readFile(base + ".rc").c_str());
    result.out = readFile(base + ".out");
    result.err = readFile(base + ".err");
    return result;
}

GuestRun LabGuest::run(const std::string& script, std::chrono::seconds timeout) {
    return wait(start(script), timeout);
}

void LabGuest::stop() {
    // stop() sets m_qemu and m_qmp to -1, so a second call skips them and only removes the socket
    // path again and finds no fake sticks left.
    if (m_qemu > 0) {
        // A ready guest powers off when its agent sees "quit"; one that never got there is
        // killed at once.
        std::ofstream(m_work + "/share/quit");
        const auto deadline = std::chrono::steady_clock::now() + (m_ready ? 30s : 0s);
        bool exited = false;
        while (!(exited = childExited(m_qemu)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(100ms);
        }
        if (!exited) {
            kill(m_qemu, SIGKILL);
            waitpid(m_qemu, nullptr, 0);
        }
        m_qemu = -1;
    }
    if (m_qmp >= 0) {
        close(m_qmp);
        m_qmp = -1;
    }
    // qemu may leave the socket file behind, so it is removed here.
    fs::remove(qmpSocket());
    unmountFakeSticks();
}

}  // namespace calvora::lab
