// UDP pieces the socket tests share: a port no other test holds, and a receive with a limit.
#pragma once

#include "platform/UdpSocket.h"

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

// Any free UDP port: the service port needs privilege and other tests may hold one.
inline uint16_t FreeUdpPort()
{
    plat::UdpSocket probe;
    probe.Open();
    probe.Bind(plat::UDP_ANY_ADDRESS, 0);
    plat::UdpEndpoint at;
    probe.LocalEndpoint(&at);
    probe.Close();
    return at.port;
}

// Receives one datagram, waiting up to ms.
inline bool ReceiveWithin(plat::UdpSocket& socket, std::vector<uint8_t>* out, plat::UdpEndpoint* from, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<uint8_t> buffer(4096);
    do {
        plat::UdpDatagram d;
        if (socket.Receive(buffer, &d, plat::UdpWait::DontWait) == 0) {
            out->assign(buffer.begin(), buffer.begin() + static_cast<long>(d.copied));
            if (from != nullptr) {
                *from = d.from;
            }
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}
