// A burst of 100,000 and of 1,000,000 scans from a loopback TCP peer, sent without a
// pause: the link cuts them at the terminator, posts each to a window whose queue the
// benchmark serves, and is closed once the last has come. The time per scan stays flat
// as the burst grows tenfold, since the burst is cut by position (each scan used to copy
// the rest of the burst: 56.9 s for 800,000 scans, and a burst of ten million never
// let the close return).
#include "devices/links/DeviceLink.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace {

class Counter : public ui::Window {
public:
    Counter() { CreateEx(0, u"DeviceLinkCounter", u"", 0, ui::RECT{0, 0, 0, 0}, ui::HWND(), 0); }
    ~Counter() override { DestroyWindow(); }
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override
    {
        if (message == links::kDeviceLinkMessage) {
            ++count;
            return 0;
        }
        return ui::Window::WindowProc(message, wParam, lParam);
    }
    int64_t count = 0;
};

int Listen(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0)
            return;
        sent += static_cast<size_t>(wrote);
    }
}

void BM_DeviceLinkBurstThenClose(benchmark::State& state)
{
    const auto scans = state.range(0);
    std::string burst;
    burst.reserve(static_cast<size_t>(scans) * 11);
    for (int64_t scan = 0; scan < scans; ++scan)
        burst += std::to_string(1000000000 + scan) + "\r";
    int port = 0;
    const int listener = Listen(port);
    for (auto _ : state) {
        Counter window;
        links::DeviceLink link;
        if (link.OpenTcp(u"127.0.0.1", port, u"\r", false) != 0) {
            state.SkipWithError("the link did not connect");
            break;
        }
        const int peer = ::accept(listener, nullptr, nullptr);
        link.StartDelivery(window, u"LVAR(1)");
        std::thread writer([&] { SendAll(peer, burst); });
        while (window.count < scans) {
            ui::MSG msg;
            if (!ui::PeekMessage(&msg, ui::HWND(), 0, 0, ui::PM_REMOVE)) {
                ui::WaitMessage();
                continue;
            }
            ui::DispatchMessage(&msg);
        }
        writer.join();
        link.Close();
        ::close(peer);
    }
    ::close(listener);
    state.SetItemsProcessed(state.iterations() * scans);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(burst.size()));
}
BENCHMARK(BM_DeviceLinkBurstThenClose)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
