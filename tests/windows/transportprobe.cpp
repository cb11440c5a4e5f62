// transportprobe: one GetUpdateInfo call through the update-service client as
// the program configures it, for the Wine tests of the client's transport.
// Prints "result N", the fault detail when the call failed, and how long the
// call took; with --stop-after, interrupts the call from another thread after
// that many milliseconds and prints how long the call went on after that.
//
// Usage: transportprobe ENDPOINT [--stop-after MS] [--receive-timeout S]
#include "clienttransport.h"
#include "updateservice.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: transportprobe ENDPOINT [--stop-after MS] "
                             "[--receive-timeout S]\n");
        return 2;
    }
    int stopAfterMs = -1;
    int receiveTimeout = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--stop-after") == 0)
            stopAfterMs = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--receive-timeout") == 0)
            receiveTimeout = std::atoi(argv[i + 1]);
    }
    UpdateServiceProxy client;
    if (configureUpdateService(client) != 0) {
        std::printf("configuration failed\n");
        return 1;
    }
    setServiceEndpoint(client, argv[1]);
    if (receiveTimeout > 0)
        client.recv_timeout = receiveTimeout;

    using Clock = std::chrono::steady_clock;
    Clock::time_point stoppedAt{};
    std::thread stopper;
    if (stopAfterMs >= 0) {
        stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            stoppedAt = Clock::now();
            interruptClientTransport(&client);
        });
    }
    const Clock::time_point start = Clock::now();
    _xUpdateServiceNS2__UpdateInfoResponse response;
    const int result =
        client.GetUpdateInfo(soap_new__xUpdateServiceNS2__UpdateInfoRequest(&client), response);
    const Clock::time_point end = Clock::now();
    if (stopper.joinable())
        stopper.join();

    std::printf("result %d\n", result);
    if (result != 0) {
        const char **detail = soap_faultdetail(&client);
        std::printf("detail %s\n", detail && *detail ? *detail : "");
    }
    std::printf("elapsed %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count()));
    if (stopAfterMs >= 0 && stoppedAt != Clock::time_point{})
        std::printf(
            "after stop %lld ms\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - stoppedAt).count()));
    std::fflush(stdout);
    return 0;
}
