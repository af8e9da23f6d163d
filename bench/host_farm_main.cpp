// quellary_bench_host_farm: a login server on 0.0.0.0:2106 sending a captured 186-byte greeting
// and a game server on 0.0.0.0:7777 that accepts and answers a client's first packet with an
// Interlude server's 28-byte key packet, answering for every 127.x.y.z address, for
// scripts/bench-many-hosts. Prints "listening" once both listen; on SIGINT or SIGTERM (or after
// an hour) prints what it served and the processor time it took, and ends. It resets each
// connection once the client has closed; --orderly-close closes it in order instead.
// --thread-per-port serves each port on a thread of its own, so that clients that make it work
// harder (a handshake on the game port) are not held back by it.
//
//   quellary_bench_host_farm [--orderly-close] [--thread-per-port] [GREETING_HEX_FILE]
#include "bench/host_farm.h"
#include "bench/loopback_server.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace quellary::bench;
    try {
        int next = 1;
        FarmClose close = FarmClose::Reset;
        if (next < argc && std::strcmp(argv[next], "--orderly-close") == 0) {
            close = FarmClose::Orderly;
            ++next;
        }
        FarmThreads threads = FarmThreads::One;
        if (next < argc && std::strcmp(argv[next], "--thread-per-port") == 0) {
            threads = FarmThreads::OnePerPort;
            ++next;
        }
        const char* greetingFile = next < argc ? argv[next] : QUELLARY_GREETING_FILE;
        // What an Interlude server answers the ProtocolVersion it accepts.
        const std::vector<std::uint8_t> keyPacket{0x1C, 0x00, 0x00, 0x01, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                                  0x07, 0x08, 0xC8, 0x27, 0x93, 0x01, 0xA1, 0x6C, 0x31, 0x97,
                                                  0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
        HostFarm farm({{2106, greetingFromHexFile(greetingFile), {}}, {7777, {}, keyPacket}}, close, threads);
        std::printf("listening\n");
        std::fflush(stdout);
        farm.run(std::chrono::hours(1));
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("accepted %llu, received %llu bytes, user %.3f s, system %.3f s\n",
                    static_cast<unsigned long long>(farm.accepted()),
                    static_cast<unsigned long long>(farm.bytesReceived()), seconds(usage.ru_utime),
                    seconds(usage.ru_stime));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quellary_bench_host_farm: %s\n", error.what());
        return 1;
    }
}
