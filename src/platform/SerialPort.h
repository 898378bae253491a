// A serial port in raw mode: 38400 baud, 8 data bits, no parity, one stop bit, no flow
// control, reads that never block. COM port n is /dev/ttyS<n-1> unless a path has been
// configured for that port (a USB adapter, or a pseudo-terminal in tests).
//
// Bytes arrive without telling the reader, so a reader that sleeps between passes asks the port
// to watch for them: a thread of the port's own waits in poll(2) until bytes arrive or the port
// fails or hangs up, tells the reader once, and then waits until the reader has read before it
// looks again, so bytes waiting for a reader that is still on its way do not keep it spinning.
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

struct SerialWatcher;
// Called on the watching thread; it must only hand the work over (wake the reader).
using SerialNotify = void (*)(void* context);

struct SerialOpenResult {
    SerialOpenStage stage = SerialOpenStage::Open;
    int error = 0;  // negative errno, 0 when opened
    bool Ok() const { return stage == SerialOpenStage::Opened; }
};

class SerialPort {
public:
    SerialPort();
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

    // Closes the port; a watching thread is stopped and joined before the descriptor goes.
    void Close();

    // Starts watching the open port: notify(context) is called from the watching thread when the
    // port has something for the reader. False when the port is closed or no thread could start
    // (the reader then has to poll). Watching stops when the port closes. A port that hangs up is
    // told of once and then no longer watched: a tty never comes back from a hang-up.
    bool Watch(SerialNotify notify, void* context);
    // True while a thread watches the port for the reader; false again if the thread had to give
    // up (it tells the reader then, which polls from there on).
    bool Watched() const;
    // The reader, before it reads: true when the watcher has told of the port since the last
    // call. The watcher looks at the port again only after WatchAgain, which the reader calls
    // once it has read everything that was there.
    bool TakeNotice();
    void WatchAgain();

private:
    int fd_ = -1;
    std::string path_;
    // Owned; a plain pointer keeps the port a standard-layout member of the records that hold it
    // (a unique_ptr is not one with every compiler).
    SerialWatcher* watcher_ = nullptr;
};

}  // namespace plat
