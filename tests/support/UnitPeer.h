// A small cluster for end-to-end tests of the station programs: network namespaces joined to the
// test's own by a bridge, and a unit peer in the test's namespace that answers searches as a unit
// would, so that the stations see channels present.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SocketWire.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/services/VQMGlobMsg.h"
#include "support/ChildProcess.h"
#include "support/SearchFrames.h"
#include "support/StationFrames.h"
#include "support/UdpTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// The bridge br0 in the test's namespace with the address 10.99.0.1; hosts join it.
inline bool Bridge_Up()
{
    return Shell("ip link add br0 type bridge") && Shell("ip addr add 10.99.0.1/24 brd + dev br0") &&
           Shell("ip link set br0 up");
}

// A network namespace held by a sleeping child of ours, joined to the test's bridge by a veth
// pair, with the address 10.99.0.<host>.
class Host {
public:
    bool Up(int host)
    {
        if (!holder_.Spawn({"unshare", "-n", "sleep", "600"})) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((pid_ = HolderPid()) <= 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::string n = std::to_string(host);
        const std::string in = "nsenter -t " + std::to_string(pid_) + " -n ";
        return pid_ > 0 && Shell("ip link add v" + n + " type veth peer name e" + n) &&
               Shell("ip link set e" + n + " netns " + std::to_string(pid_)) &&
               Shell("ip link set v" + n + " master br0") && Shell("ip link set v" + n + " up") &&
               Shell(in + "ip link set lo up") && Shell(in + "ip addr add 10.99.0." + n + "/24 brd + dev e" + n) &&
               Shell(in + "ip link set e" + n + " up");
    }
    std::vector<std::string> Enter() const { return {"nsenter", "-t", std::to_string(pid_), "-n", "--"}; }

private:
    // Our child named sleep that is not yet another host's holder.
    pid_t HolderPid()
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // Any process on the machine may end while its file is read (the read then throws);
            // such a one is not a holder, which lives as long as we do.
            std::string text;
            try {
                std::ifstream stat(entry.path() / "stat");
                text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
            } catch (const std::exception&) {
                continue;
            }
            const size_t close = text.rfind(')');
            if (close == std::string::npos || text.find("(sleep)") == std::string::npos) {
                continue;
            }
            const auto pid = static_cast<pid_t>(std::stol(name));
            if (std::stol(text.substr(close + 4, text.find(' ', close + 4) - close - 4)) == ::getpid() &&
                std::find(Taken().begin(), Taken().end(), pid) == Taken().end()) {
                Taken().push_back(pid);
                return pid;
            }
        }
        return -1;
    }
    static std::vector<pid_t>& Taken()
    {
        static std::vector<pid_t> taken;
        return taken;
    }
    ChildProcess holder_;
    pid_t pid_ = -1;
};

// A unit (kind 1) of cluster A with all eight inputs in use on eight channels in a row (from
// index firstChannel, 0-based). It answers searches on the port with its map as a ">" service
// text, and takes a map command for its first input to channel 1 as a real unit would: its text
// then names the new channel.
class PeerUnit {
public:
    static constexpr uint32_t kSerial = 777;
    static constexpr uint32_t kProductId = 0x0101FF41;

    bool Start(uint16_t port, int firstChannel)
    {
        for (int k = 0; k < 8; ++k) {
            inputs_ += std::to_string(firstChannel + k) + "_";
        }
        if (service_.Open() != 0 || service_.SetBroadcast(true) != 0 ||
            service_.Bind(plat::UDP_ANY_ADDRESS, port) != 0 || data_.Open() != 0 ||
            data_.Bind(plat::UDP_ANY_ADDRESS, 0) != 0 || data_.LocalEndpoint(&dataAt_) != 0) {
            return false;
        }
        // The command the panel sends to cluster A when input 1 of this unit goes to channel 1.
        const GlobMapPair pair{0, 0};
        mapCommand_.resize(VQM_MESSAGE_BUFFER_SIZE);
        const int n = GlobMsg_EncodeMap(mapCommand_, 'A', "PeerUnit", std::span<const GlobMapPair>(&pair, 1));
        if (n <= 0) {
            return false;
        }
        mapCommand_.resize(static_cast<size_t>(n));
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    ~PeerUnit()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    bool Mapped() const { return mapped_.load(); }
    // Sends a datagram from the unit's data socket, as the unit's own requests leave it.
    bool Send(const std::vector<uint8_t>& datagram, const plat::UdpEndpoint& to)
    {
        return !datagram.empty() && data_.SendTo(datagram, to) == static_cast<ssize_t>(datagram.size());
    }
    std::string Seen()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string hex;
        for (uint8_t b : mapCommand_) {
            char t[4];
            std::snprintf(t, sizeof t, "%02x", b);
            hex += t;
        }
        return "expected " + hex + "\n" + seen_;
    }

private:
    void Run()
    {
        while (!stop_.load()) {
            std::vector<uint8_t> bytes;
            plat::UdpEndpoint from;
            if (ReceiveWithin(data_, &bytes, &from, 20)) {
                if (std::search(bytes.begin(), bytes.end(), mapCommand_.begin(), mapCommand_.end()) != bytes.end()) {
                    mapped_.store(true);
                }
                std::lock_guard<std::mutex> lock(mutex_);
                std::string hex;
                for (uint8_t b : bytes) {
                    char t[4];
                    std::snprintf(t, sizeof t, "%02x", b);
                    hex += t;
                }
                seen_ += hex + "\n";
            }
            if (!ReceiveWithin(service_, &bytes, &from, 20)) {
                continue;
            }
            SocketSearchRequest parsed;
            if (SocketSearch_JudgeRequest(bytes, kSerial, &parsed) != SocketRequestVerdict::Answer) {
                continue;
            }
            const std::string map = mapped_.load() ? "0" + inputs_.substr(inputs_.find('_')) : inputs_;
            const std::string text = ">" + map + "5_1_2_1_2_1_2_1_2_";
            service_.SendTo(Reply(kSerial, dataAt_.port, "PeerUnit", kProductId, text.c_str()), from);
        }
    }
    plat::UdpSocket service_;
    plat::UdpSocket data_;
    plat::UdpEndpoint dataAt_;
    std::string inputs_;  // the channel index of each input, each followed by '_'
    std::vector<uint8_t> mapCommand_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> mapped_{false};
    std::mutex mutex_;
    std::string seen_;
};

// A unit (kind 1) of cluster A that runs values as a unit does: its eight inputs feed channels
// firstChannel.. in a row, it answers searches with that map, takes the stations' sets and
// updates (128..130) into its own values and acknowledges them, and answers gets (131) with its
// values. Its values are this process's device model, starting from the factory settings, so a
// test reads them with Glob_GetValue. Only one runs in a process.
class AnsweringUnit {
public:
    static constexpr uint32_t kSerial = 778;
    static constexpr uint32_t kProductId = 0x0101FF41;

    bool Start(uint16_t port, int firstChannel)
    {
        Setting_FactoryDefaults();
        text_ = ">";
        for (int k = 0; k < 8; ++k) {
            text_ += std::to_string(firstChannel + k) + "_";
        }
        text_ += "5_1_2_1_2_1_2_1_2_";
        if (service_.Open() != 0 || service_.SetBroadcast(true) != 0 ||
            service_.Bind(plat::UDP_ANY_ADDRESS, port) != 0 || data_.Open() != 0 ||
            data_.Bind(plat::UDP_ANY_ADDRESS, 0) != 0 || data_.LocalEndpoint(&dataAt_) != 0) {
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    ~AnsweringUnit()
    {
        stop_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    int Updates() const { return updates_.load(); }
    int Gets() const { return gets_.load(); }
    // While silent, whatever reaches its data socket is lost on the way: nothing is taken in or
    // answered. Searches are still answered, so discovery keeps finding it.
    void SetSilent(bool silent) { silent_.store(silent); }
    // Every n-th datagram that reaches its data socket is lost on the way (0: none).
    void SetLoseEvery(int n) { loseEvery_.store(n); }
    int Lost() const { return lost_.load(); }
    // A get is answered with the values the unit runs when the get arrives, but the answer
    // reaches the station only after ms (0: at once). Other answers are not held back.
    void SetGetAnswerDelay(int ms) { getAnswerDelayMs_.store(ms); }

private:
    void Run()
    {
        int received = 0;
        while (!stop_.load()) {
            std::vector<uint8_t> bytes;
            plat::UdpEndpoint from;
            if (ReceiveWithin(data_, &bytes, &from, 5) && !silent_.load()) {
                const int every = loseEvery_.load();
                if (every > 0 && ++received % every == 0) {
                    lost_.fetch_add(1);
                } else {
                    Take(bytes, from);
                }
            }
            const auto now = std::chrono::steady_clock::now();
            while (!held_.empty() && held_.front().due <= now) {
                data_.SendTo(held_.front().datagram, held_.front().to);
                held_.erase(held_.begin());
            }
            if (ReceiveWithin(service_, &bytes, &from, 10)) {
                SocketSearchRequest parsed;
                if (SocketSearch_JudgeRequest(bytes, kSerial, &parsed) == SocketRequestVerdict::Answer) {
                    service_.SendTo(Reply(kSerial, dataAt_.port, "ModelUnit", kProductId, text_.c_str()), from);
                }
            }
        }
    }
    void Take(const std::vector<uint8_t>& datagram, const plat::UdpEndpoint& from)
    {
        const std::optional<std::vector<uint8_t>> payload = DatagramPayload(datagram);
        if (!payload || payload->empty() || datagram[SOCKET_HEADER_SIZE] != 'Q') {
            return;
        }
        const uint8_t command = (*payload)[0];
        const std::span<const uint8_t> body = std::span<const uint8_t>(*payload).subspan(1);
        uint8_t answer[VQM_MESSAGE_BUFFER_SIZE];
        int length = 0;
        if (command == GLOB_CMD_SET || command == GLOB_CMD_SET_NO_ANSWER || command == GLOB_CMD_UPDATE) {
            SrlzCursor cursor{static_cast<int>(body.size()), const_cast<uint8_t*>(body.data())};
            int32_t counter = 0;
            std::vector<GlobItem> items;
            const int32_t result = GlobMsg_ReadItems(&cursor, &counter, items) < 0 ? -5 : 0;
            for (const GlobItem& item : items) {
                const int32_t channel = GlobAddress_Channel(item.address);
                const uint32_t id = GlobAddress_Id(item.address);
                if (item.isString) {
                    Glob_SetString(channel, id, item.text);
                } else if ((id & 0xF00) != MODEL_CLASS_PRESENT) {
                    Glob_SetValue(channel, id, item.value);
                }
            }
            updates_.fetch_add(1);
            if (command != GLOB_CMD_SET_NO_ANSWER) {
                length = GlobMsg_EncodeResult(answer, GLOB_ACK, result);
            }
        } else if (command == GLOB_CMD_GET) {
            GlobGetRequest get;
            if (GlobMsg_DecodeGetRequest(body, &get) != 0 || get.channel >= MODEL_CHANNELS) {
                return;
            }
            answer[0] = GLOB_CMD_GET;
            SrlzCursor head{VQM_MESSAGE_BUFFER_SIZE - 1, answer + 1};
            Srlz_PutInt(&head, 1);
            uint8_t items[VQM_MESSAGE_BUFFER_SIZE];
            SrlzCursor cursor{static_cast<int>(sizeof items) - 16, items};
            int count = 0;
            {
                ModelLockGuard lock;
                if (get.n == 0) {
                    count = Glob_PutChannel(&cursor, get.channel) < 0 ? 0 : GLOB_CHANNEL_VALUES;
                }
                for (int i = 0; i < get.n; ++i) {
                    Glob_PutClassCounted(&cursor, get.channel, get.ids[i], &count);
                }
            }
            Srlz_PutInt(&head, count);
            const int itemBytes = static_cast<int>(cursor.pos - items);
            std::memcpy(head.pos, items, static_cast<size_t>(itemBytes));
            length = static_cast<int>(head.pos - answer) + itemBytes;
            gets_.fetch_add(1);
            if (const int delay = getAnswerDelayMs_.load(); delay > 0) {
                held_.push_back(
                    {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay),
                     AnswerDatagram(datagram, std::span<const uint8_t>(answer, static_cast<size_t>(length))), from});
                return;
            }
        }
        if (length > 0) {
            data_.SendTo(AnswerDatagram(datagram, std::span<const uint8_t>(answer, static_cast<size_t>(length))), from);
        }
    }
    plat::UdpSocket service_;
    plat::UdpSocket data_;
    plat::UdpEndpoint dataAt_;
    std::string text_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> silent_{false};
    std::atomic<int> updates_{0};
    std::atomic<int> gets_{0};
    std::atomic<int> loseEvery_{0};
    std::atomic<int> lost_{0};
    std::atomic<int> getAnswerDelayMs_{0};
    // Answers held back, in the order they are due (one delay for all).
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> datagram;
        plat::UdpEndpoint to;
    };
    std::vector<Held> held_;
};
