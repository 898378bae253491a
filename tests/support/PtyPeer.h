// A pseudo-terminal pair whose slave end stands in for a COM port; the test is the peer and
// talks on the master end.
#pragma once

#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

struct PtyPeer {
    int master = -1;
    int slave = -1;
    std::string path;

    PtyPeer() = default;
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;
    ~PtyPeer() { Close(); }

    // Opens the pair and makes COM port `com` open the slave end.
    bool Open(int com)
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            return false;
        }
        path = name;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        plat::SerialPort_ConfigurePath(com, path);
        return true;
    }
    void Close()
    {
        if (slave >= 0) {
            ::close(slave);
            slave = -1;
        }
        if (master >= 0) {
            ::close(master);
            master = -1;
        }
    }
    void Write(const std::vector<uint8_t>& bytes) const
    {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads until the line has been quiet for a while.
    std::vector<uint8_t> Read() const
    {
        std::vector<uint8_t> out;
        uint8_t buffer[4096];
        for (int idle = 0; idle < 50;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                idle = 0;
            } else {
                ++idle;
                ::usleep(2000);
            }
        }
        return out;
    }
};
