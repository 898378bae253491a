// A serial port in raw mode: 38400 baud, 8 data bits, no parity, one stop bit, no flow
// control, reads that never block. COM port n is /dev/ttyS<n-1> unless a path has been
// configured for that port (a USB adapter, or a pseudo-terminal in tests).
//
// Calls answer a byte count or 0 on success and a negative errno on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat {

inline constexpr int SERIAL_BAUD = 38400;
// How long a write may wait for the driver to take more bytes before it gives up.
inline constexpr int SERIAL_WRITE_TIMEOUT_MS = 200;

// The device path of COM port n (n >= 1); empty for n < 1 without a configured path.
std::string SerialPort_PathFor(int comNumber);
// Maps COM port n to path; an empty path restores the default.
void SerialPort_ConfigurePath(int comNumber, std::string_view path);
void SerialPort_ResetPaths();

// Where an open failed, so the device can print its own line for that step.
enum class SerialOpenStage { Opened, Open, GetState, SetState };

struct SerialOpenResult {
    SerialOpenStage stage = SerialOpenStage::Open;
    int error = 0;  // negative errno, 0 when opened
    bool Ok() const { return stage == SerialOpenStage::Opened; }
};

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens COM port n (through SerialPort_PathFor) or a path, exclusively, and sets it raw
    // 38400 8N1. A port that is open is closed first. On failure the port stays closed.
    SerialOpenResult Open(int comNumber);
    SerialOpenResult OpenPath(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Whatever has arrived, up to buffer.size() bytes; 0 when nothing waits or the port is closed.
    ssize_t Read(std::span<uint8_t> buffer);
    // Writes all bytes, waiting for the driver at most timeoutMs in all. Returns the bytes
    // written (fewer on a time-out or when an error followed a partial write), a negative errno
    // when nothing could be written, 0 when the port is closed.
    ssize_t Write(std::span<const uint8_t> bytes, int timeoutMs = SERIAL_WRITE_TIMEOUT_MS);

    void Close();

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace plat
