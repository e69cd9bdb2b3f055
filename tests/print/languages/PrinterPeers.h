// Printers for the back-end tests: a loopback TCP listener that keeps each connection's
// bytes as one transmission, the far end of a socat pty pair read on a thread (the shared
// PtyReader), and the device settings that map a COM port to a host tty.
#pragma once

#include "support/BuildPaths.h"
#include "support/DeviceFolder.h"
#include "support/LoopbackListener.h"
#include "support/PtyReader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace printer_peers {

using testing_support::PtyReader;

// Accepts connections one after the other until destroyed; each connection's bytes,
// up to its close, are one transmission.
class LoopbackPrinter {
public:
    LoopbackPrinter()
    {
        testing_support::ListenOnLoopback(8, m_listener, m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackPrinter()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    int Port() const { return m_port; }

    // The transmissions once `count` of them have ended (or after 20 s, what there is).
    std::vector<std::string> Transmissions(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_done.size() >= count; });
        return m_done;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd entry{m_listener, POLLIN, 0};
            if (::poll(&entry, 1, 50) <= 0)
                continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            std::string bytes;
            char buffer[65536];
            for (;;) {
                pollfd data{connection, POLLIN, 0};
                if (::poll(&data, 1, 50) == 0) {
                    if (m_stop)
                        break;
                    continue;
                }
                const ssize_t n = ::read(connection, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                bytes.append(buffer, static_cast<size_t>(n));
            }
            ::close(connection);
            std::lock_guard<std::mutex> lock(m_lock);
            m_done.push_back(std::move(bytes));
            m_changed.notify_all();
        }
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_done;
    std::thread m_thread;
};

// The device settings map the device port name (such as "COM5:") to the host tty.
inline void MapSerialPort(const DeviceFolder& folder, const std::string& name, const std::string& tty)
{
    std::filesystem::create_directories(folder.Path() / "Windows");
    std::ofstream(folder.Path() / "Windows" / "qclient.ini", std::ios::binary)
        << "[SerialPorts]\r\n" + name + "=" + tty + "\r\n";
}

}  // namespace printer_peers
