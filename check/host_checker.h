#pragma once

#include "check/check_id.h"
#include "check/host_check.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace quellary {

// The message of a check that got no place among the checks in flight within its limits.
inline constexpr const char* kNoPlaceInTime = "No place among the checks under way came free in time.";

struct HostCheckerOptions {
    CheckLimits limits;
    // Host checks running at once; further ones wait their turn.
    std::size_t maxInFlight = 256;
    // Resolves host names that are not literal addresses; null means the system's resolver.
    std::shared_ptr<Resolver> resolver;
    // Threads of the checker's own whose loops run the probes' connections, each check's on one
    // of them, so that the system's TCP work of many checks spreads over processors; 0 runs
    // them on the checker's loop. What is queued, held and looked up stays on that loop.
    std::size_t probeThreads = 0;
    // With probe threads of the checker's own: its loop takes its turn with theirs, for a program
    // whose loop has time to spare. A check whose connections run there hands nothing over
    // between threads, which costs more processor time than the check's own work.
    bool probesOnCheckersLoopToo = false;
    // Loops of the caller's, each run by a thread of its own until the checker is gone, that run
    // the probes' connections in place of probe threads of the checker's own: a check asked for
    // on one of them runs there, other checks on each in turn.
    std::vector<boost::asio::io_context*> probeLoops;
    // When set, the game probe sends this chronicle's ProtocolVersion on its one connection and
    // reads the answer within the read time-out; otherwise it sends nothing.
    std::optional<GameHandshake> gameHandshake;
    // Where the checks that name no places of their own look for the two servers.
    ServerPlaces places;
};

// How many probe threads suit a program that keeps to mostThreads threads in all and has
// threadsOfItsOwn besides them: as many as fit, one fewer than the processors at most, and none
// on a machine of two processors or fewer, where the hand-over between threads costs more than
// spreading the work gains.
std::size_t probeThreadsFor(std::size_t threadsOfItsOwn, std::size_t mostThreads);

// Runs host checks concurrently on one event loop: its own thread's, or a loop of the caller's
// (and, when asked, their connections on a few probe threads).
// A host check resolves the host text once, then probes the login server on port 2106 (connect, read the greeting, close)
// and the game server on port 7777 of the same address (connect, close), sending nothing unless
// a game handshake is asked for (connect, send ProtocolVersion, read one frame, close); its
// ServerPlaces may name other ports and another game host, looked up after the login host. Two
// checks of the same login address never overlap: the later one waits until the earlier has
// ended, and holds no place among the checks in flight meanwhile.
class HostChecker {
public:
    // Checks on a thread of its own.
    explicit HostChecker(HostCheckerOptions options = {});
    // Checks on io, which the caller runs on one thread: no thread of its own, and no hand-over
    // between threads per check. Then done runs on io's thread, and io outlives the checker.
    HostChecker(boost::asio::io_context& io, HostCheckerOptions options);
    // Waits for the checks in flight to end (each is bounded by its limits). On a caller's loop,
    // destroy it on the loop's thread outside its handlers: it cancels every check and runs the
    // loop until they have ended.
    ~HostChecker();
    HostChecker(const HostChecker&) = delete;
    HostChecker& operator=(const HostChecker&) = delete;

    // Queues a check of host with the given limits. Safe from any thread while the checker lives.
    // done runs once, on the checker's loop's thread and never within this call, when the check
    // has ended; it must not block for long.
    CheckId check(std::string host, CheckLimits limits, std::function<void(HostCheckResult)> done);
    // Queues a check with its own game handshake, or none, in place of the options'.
    CheckId check(std::string host, CheckLimits limits, std::optional<GameHandshake> gameHandshake,
                  std::function<void(HostCheckResult)> done);
    // Queues a check of the servers where places says, the login server's on host.
    CheckId check(std::string host, ServerPlaces places, CheckLimits limits,
                  std::optional<GameHandshake> gameHandshake, std::function<void(HostCheckResult)> done);
    // Queues a check with the options' limits.
    CheckId check(std::string host, std::function<void(HostCheckResult)> done);

    // Ends the check soon, wherever it is: waiting for a place (it never starts), looking up its
    // name (a lookup not yet started never starts), waiting for its address, or probing (its
    // sockets close). Its done runs then, the probes that had not ended failed as
    // ProbeState::NotDone ("The check was cancelled."). Nothing happens once it has ended. Safe
    // from any thread while the checker lives; done never runs within this call.
    void cancel(CheckId id);
    // Cancels every check asked for so far. Safe from any thread while the checker lives.
    void cancelAll();
    // Checks holding a place now: started, and not waiting for another check of their address.
    std::size_t inFlight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quellary
