// A unit for measuring the desktop under meter traffic: it answers searches on the service port
// as a unit of cluster A with eight inputs on channels 1..8, acknowledges the station's meter
// requests, and from the first request on sends meter data for the channels asked for every
// 50 ms until it is stopped (SIGTERM or SIGINT).
//
//   meter-peer [--still]
//
// --still sends the same levels every time, so a station that repaints only what changed has
// nothing to convert after the first; without it the levels move on every send.
#include "device/services/VQMGlobMsg.h"
#include "device/services/VQMeter.h"
#include "support/SearchFrames.h"
#include "support/StationFrames.h"
#include "support/UdpTest.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr uint32_t kSerial = 779;
constexpr uint32_t kProductId = 0x0101FF41;
constexpr auto kPeriod = std::chrono::milliseconds(50);

volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }

// 'Q' to the station's meter endpoint carrying the payload.
std::vector<uint8_t> MeterDatagram(std::span<const uint8_t> payload)
{
    const uint8_t endpoint[] = {SrlzTag_Unsigned + 1, METER_ENDPOINT};
    return QueryDatagram(endpoint, endpoint, payload);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool still = argc > 1 && std::strcmp(argv[1], "--still") == 0;
    std::signal(SIGTERM, &Stop);
    std::signal(SIGINT, &Stop);
    std::string text = ">";
    for (int k = 0; k < 8; ++k) {
        text += std::to_string(k) + "_";
    }
    text += "5_1_2_1_2_1_2_1_2_";
    plat::UdpSocket service;
    plat::UdpSocket data;
    plat::UdpEndpoint dataAt;
    if (service.Open() != 0 || service.SetBroadcast(true) != 0 ||
        service.Bind(plat::UDP_ANY_ADDRESS, SOCKET_SERVICE_PORT) != 0 || data.Open() != 0 ||
        data.Bind(plat::UDP_ANY_ADDRESS, 0) != 0 || data.LocalEndpoint(&dataAt) != 0) {
        std::fprintf(stderr, "meter-peer: cannot open its sockets\n");
        return 1;
    }
    MeterRequest asked;
    plat::UdpEndpoint station;
    bool sending = false;
    uint64_t sent = 0;
    uint64_t requests = 0;
    const auto begin = std::chrono::steady_clock::now();
    auto next = begin;
    while (g_stop == 0) {
        std::vector<uint8_t> bytes;
        plat::UdpEndpoint from;
        while (ReceiveWithin(data, &bytes, &from, 0)) {
            const std::optional<std::vector<uint8_t>> payload = DatagramPayload(bytes);
            if (!payload || payload->empty() || bytes[SOCKET_HEADER_SIZE] != 'Q' ||
                (*payload)[0] != METER_CMD_REQUEST) {
                continue;
            }
            MeterRequest request;
            const int decoded = MeterMsg_DecodeRequest(std::span<const uint8_t>(*payload).subspan(1), &request);
            uint8_t answer[16];
            const int length = GlobMsg_EncodeResult(answer, GLOB_ACK, decoded == 0 ? 0 : -5);
            if (length > 0) {
                data.SendTo(AnswerDatagram(bytes, std::span<const uint8_t>(answer, static_cast<size_t>(length))), from);
            }
            if (decoded == 0) {
                std::printf("meter-peer: asked for %d channels at %.1f s\n", static_cast<int>(request.n),
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
                std::fflush(stdout);
                asked = request;
                station = from;
                sending = request.n > 0;
                ++requests;
            }
        }
        while (ReceiveWithin(service, &bytes, &from, 0)) {
            SocketSearchRequest parsed;
            if (SocketSearch_JudgeRequest(bytes, kSerial, &parsed) == SocketRequestVerdict::Answer) {
                service.SendTo(Reply(kSerial, dataAt.port, "MeterUnit", kProductId, text.c_str()), from);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (sending && now >= next) {
            MeterData meters;
            meters.count = asked.n;
            for (int i = 0; i < asked.n; ++i) {
                MeterEntry& e = meters.entries[i];
                e.channel = asked.channels[i];
                e.length = METER_BYTES;
                // Signed bytes: the levels (k 0 and 1) within -60..0 dB, no overload (k 2), the
                // gain reductions (k 3..8) within -40..0 dB.
                for (int k = 0; k < METER_BYTES; ++k) {
                    const int step = still ? 0 : static_cast<int>(sent % 1000);
                    const int range = k < 2 ? 61 : 41;
                    const int value = k == 2 ? 0 : -((step * 7 + i * 13 + k * 5) % range);
                    e.bytes[k] = static_cast<uint8_t>(static_cast<int8_t>(value));
                }
            }
            uint8_t payload[METER_PAYLOAD_CAPACITY];
            const int length = MeterMsg_EncodeData(payload, meters);
            if (length > 0) {
                data.SendTo(MeterDatagram(std::span<const uint8_t>(payload, static_cast<size_t>(length))), station);
                ++sent;
            }
            next += kPeriod;
            if (next < now) {
                next = now + kPeriod;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("meter-peer: %llu requests, %llu meter messages sent\n", static_cast<unsigned long long>(requests),
                static_cast<unsigned long long>(sent));
    return 0;
}
