// One station for the multi-host tests: the middleware tree (Root, PathFind, the slots, test
// nodes at 1 and 5..10) with the UDP slot device, its main task ticking every 20 ms. Driven by
// lines on stdin, answering with lines on stdout:
//
//   link ADDR/LEN DEV  (after --unshare-net) loopback up, address on DEV, DEV up -> "linked"
//   start              builds the tree and starts the kernel                    -> "ready PORT"
//   refresh            one discovery; when the UDP slot's list has been merged  -> "node SERIAL NAME"... "end MS"
//   send SERIAL TEXT   node 5 sends 0x80 TEXT 0 to node 6 of that station        -> "sent RESULT"
//                      later "response HEX" when the answer is back; the far side prints "rx HEX"
//   drop on|off        (with --relay) the relay drops the search replies it carries
//   quit               stops the tasks and closes the tree                       -> "bye"
//
// Options: --serial N --name TEXT [--service-port P] [--unshare-net] [--join-net PID]
//          [--relay PORT]: answer searches on PORT through an in-process relay to our own
//          responder (on the service port), which can drop the replies.
//
// It refuses to run in the machine's own network namespace: it broadcasts.
#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SocketDev.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex outMutex;

void Print(const char* format, ...)
{
    std::lock_guard lock(outMutex);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string Hex(const Bytes& bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

bool InOwnNetworkNamespace()
{
    struct stat self {};
    struct stat init {};
    if (::stat("/proc/self/ns/net", &self) != 0) {
        return false;
    }
    if (::stat("/proc/1/ns/net", &init) != 0) {
        return true;
    }
    return self.st_ino != init.st_ino || self.st_dev != init.st_dev;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ---- The station ----------------------------------------------------------------------------

TestTree tree;
std::mutex commandMutex;
std::deque<std::string> commands;

struct Progress {
    bool refreshing = false;
    bool listRequested = false;
    uint32_t refreshStart = 0;
    size_t sends = 0;
    size_t responses = 0;
    size_t received = 0;
};
Progress progress;

void PrintSocketNodes()
{
    for (const VQM_RemoteNode* r = PathFind_ListHead(); r != nullptr; r = r->next) {
        if (r->slotEndpoint == 4) {
            Print("node %u %s %d", r->info.serial, r->info.name, r->stale);
        }
    }
}

void StartSend(uint32_t serial, const std::string& text)
{
    for (const VQM_RemoteNode* r = PathFind_ListHead(); r != nullptr; r = r->next) {
        if (r->slotEndpoint != 4 || r->info.serial != serial) {
            continue;
        }
        // [int slot endpoint 4][slot address of the station][int endpoint 6]
        Bytes to(64);
        SrlzCursor cursor{64, to.data()};
        Srlz_PutInt(&cursor, 4);
        std::memcpy(cursor.pos, r->info.address.data, static_cast<size_t>(r->info.address.length));
        cursor.pos += r->info.address.length;
        cursor.left -= r->info.address.length;
        Srlz_PutInt(&cursor, 6);
        to.resize(to.size() - static_cast<size_t>(cursor.left));
        Bytes payload{0x80};
        payload.insert(payload.end(), text.begin(), text.end());
        payload.push_back(0);
        tree.Send(5, -1, to, payload);
        return;
    }
    Print("sent unknown");
}

void RunCommand(const std::string& line)
{
    if (line == "refresh") {
        progress.refreshing = true;
        progress.listRequested = false;
        progress.refreshStart = Time_GetMs();
        PathFind_RequestRefresh();
    } else if (line.rfind("send ", 0) == 0) {
        const size_t space = line.find(' ', 5);
        const uint32_t serial = static_cast<uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10));
        StartSend(serial, space == std::string::npos ? "" : line.substr(space + 1));
    }
}

void Report()
{
    if (progress.refreshing) {
        const int state = Slot_Socket()->nodeListState;
        if (state != 0) {
            progress.listRequested = true;
        } else if (progress.listRequested) {
            progress.refreshing = false;
            PrintSocketNodes();
            Print("end %u", Time_GetMs() - progress.refreshStart);
        }
    }
    TestNode& client = tree.nodes[5];
    TestNode& server = tree.nodes[6];
    if (client.sends != static_cast<int>(progress.sends)) {
        progress.sends = static_cast<size_t>(client.sends);
        Print("sent %d", client.lastSendResult);
    }
    while (progress.responses < client.responses.size()) {
        Print("response %s", Hex(client.responses[progress.responses++]).c_str());
    }
    while (progress.received < server.rxPayloads.size()) {
        Print("rx %s", Hex(server.rxPayloads[progress.received++]).c_str());
    }
}

void MainTask()
{
    tree.Init();
    Print("ready %u", static_cast<unsigned>(SocketDev_Device()->dataPort));
    while (!Task_StopRequested()) {
        std::deque<std::string> pending;
        {
            std::lock_guard lock(commandMutex);
            pending.swap(commands);
        }
        for (const std::string& line : pending) {
            RunCommand(line);
        }
        tree.Tick();
        Report();
        Task_Sleep(20);
    }
}

// ---- The relay ------------------------------------------------------------------------------

struct Relay {
    plat::UdpSocket outside;
    plat::UdpSocket inside;
    uint16_t responderPort = 0;
    std::atomic<bool> drop{false};
    std::thread thread;

    bool Start(uint16_t port, uint16_t ourResponder)
    {
        responderPort = ourResponder;
        // The relay shares the service port with the station of this network on purpose.
        if (Socket_CreateResponderService(&outside, port, nullptr, true) != 0 || inside.Open() != 0 ||
            inside.Bind(plat::UDP_ANY_ADDRESS, 0) != 0) {
            return false;
        }
        thread = std::thread([this] { Run(); });
        return true;
    }

    void Run()
    {
        Bytes request(SOCKET_REQUEST_SIZE + 1);
        Bytes reply(SOCKET_REPLY_SIZE + 1);
        for (;;) {
            plat::UdpDatagram from;
            if (outside.Receive(request, &from) != 0) {
                return;
            }
            if (from.size != SOCKET_REQUEST_SIZE) {
                continue;
            }
            inside.SendTo(std::span<const uint8_t>(request.data(), SOCKET_REQUEST_SIZE),
                          plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, responderPort});
            // Our responder answers after (serial % 100) ms.
            plat::UdpDatagram answer;
            bool answered = false;
            for (int i = 0; i < 500 && !answered; ++i) {
                answered = inside.Receive(reply, &answer, plat::UdpWait::DontWait) == 0;
                if (!answered) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
            if (!answered) {
                continue;
            }
            if (drop.load()) {
                Print("dropped");
                continue;
            }
            outside.SendTo(std::span<const uint8_t>(reply.data(), answer.copied), from.from);
        }
    }

    void Stop()
    {
        outside.Close();
        if (thread.joinable()) {
            thread.join();
        }
        inside.Close();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // stdout carries the answers; the middleware's own lines go to stderr.
    Trace_SetOutputFlags(TRACE_OUT_STDERR);
    uint32_t serial = 0;
    std::string name = "Station";
    int servicePort = -1;
    int relayPort = -1;
    bool unshareNet = false;
    int joinPid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--serial") {
            serial = static_cast<uint32_t>(std::strtoul(next, nullptr, 10));
            ++i;
        } else if (a == "--name") {
            name = next;
            ++i;
        } else if (a == "--service-port") {
            servicePort = std::atoi(next);
            ++i;
        } else if (a == "--relay") {
            relayPort = std::atoi(next);
            ++i;
        } else if (a == "--unshare-net") {
            unshareNet = true;
        } else if (a == "--join-net") {
            joinPid = std::atoi(next);
            ++i;
        }
    }
    if (unshareNet && ::unshare(CLONE_NEWNET) != 0) {
        Print("error unshare");
        return 2;
    }
    if (joinPid > 0) {
        const std::string path = "/proc/" + std::to_string(joinPid) + "/ns/net";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            Print("error join");
            return 2;
        }
        ::close(fd);
    }
    if (!InOwnNetworkNamespace()) {
        Print("error not in a network namespace of its own");
        return 4;
    }
    Print("hello");

    LocalNode_SetInfo(serial, name.c_str());
    SocketDev_Reset();
    // A relay of another station may share this network's service port with ours.
    SocketDev_ShareServicePortForTests(true);
    if (servicePort >= 0) {
        SocketDev_SetServicePort(static_cast<uint16_t>(servicePort));
    }
    Relay relay;
    bool started = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("link ", 0) == 0) {
            const size_t space = line.find(' ', 5);
            const std::string address = line.substr(5, space - 5);
            const std::string dev = space == std::string::npos ? "" : line.substr(space + 1);
            const bool ok = Shell("ip link set lo up") && Shell("ip addr add " + address + " brd + dev " + dev) &&
                            Shell("ip link set " + dev + " up");
            Print(ok ? "linked" : "error link");
        } else if (line == "start" && !started) {
            started = true;
            if (relayPort >= 0 && !relay.Start(static_cast<uint16_t>(relayPort),
                                               static_cast<uint16_t>(SocketDev_Device()->device.port))) {
                Print("error relay");
            }
            tree.Build(false);
            Slot_AttachDevice(Slot_Socket(), &SocketDev_Device()->device);
            SlotDeviceTable_Add(&SocketDev_Device()->device);
            tree.nodes[6].rxResult = 2;
            tree.nodes[6].responsePayload = {0x81, 'p', 'o', 'n', 'g', 0};
            Task_InitTable();
            uint32_t handle = 0;
            if (Task_Create(&handle, &MainTask, 0, 0) != 0 || Task_Resume(handle) != 0) {
                Print("error task");
                return 3;
            }
            Task_StartAll();
        } else if (line == "drop on" || line == "drop off") {
            relay.drop.store(line == "drop on");
            Print("ok");
        } else if (line == "quit") {
            break;
        } else {
            std::lock_guard lock(commandMutex);
            commands.push_back(line);
        }
    }
    if (started) {
        Task_StopAll();
        Node_Call(Node_Creator(), enVQM_evtKill);
    }
    relay.Stop();
    Print("bye");
    return 0;
}
