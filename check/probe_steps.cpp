#include "check/probe_steps.h"

#include "check/lookup_threads.h"
#include "check/probe_socket.h"
#include "check/socket_failure.h"
#include "check/timed_step.h"

#ifndef _WIN32
#include "check/ares_lookup.h"
#endif

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace quellary::steps {
namespace {

// Gives a missed deadline the same failure as a connection that the system itself timed out.
ProbeFailure timedOut()
{
    return probeFailureOfNumber(kConnectionTimedOut);
}

// The server closing its end shows up as these on some systems; with bytes still waiting they
// mean the same as an orderly close.
bool isAbortOrShutdown(const boost::system::error_code& error)
{
    const std::optional<int> number = winsockNumberOf(error);
    return number == 10053 || number == 10058;
}

// Connects socket to server and calls handler with the result. On POSIX systems the result is
// the socket's pending error once it turns writable: Asio's own connect asks the system once more
// whether the connect has ended, a call more for each of thousands of connections.
template <typename Handler>
void startConnect(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::endpoint& server, Handler handler)
{
#ifdef _WIN32
    socket.async_connect(server, std::move(handler));
#else
    boost::system::error_code error;
    if (::connect(socket.native_handle(), server.data(), static_cast<socklen_t>(server.size())) != 0 &&
        errno != EINPROGRESS)
        error = boost::system::error_code(errno, boost::asio::error::get_system_category());
    if (error) {
        boost::asio::post(socket.get_executor(), [handler = std::move(handler), error]() mutable { handler(error); });
        return;
    }
    socket.async_wait(boost::asio::socket_base::wait_write,
                      [&socket, handler = std::move(handler)](boost::system::error_code error) mutable {
                          if (!error) {
                              int pending = 0;
                              socklen_t size = sizeof pending;
                              if (::getsockopt(socket.native_handle(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0)
                                  pending = errno;
                              error = boost::system::error_code(pending, boost::asio::error::get_system_category());
                          }
                          handler(error);
                      });
#endif
}

ProbeFailure greetingReadFailure(boost::asio::ip::tcp::socket& socket, const boost::system::error_code& error)
{
    if (error == boost::asio::error::eof)
        return probeFailureWithMessage(ProbeState::Closed, kConnectionClosedGracefully);
    if (isAbortOrShutdown(error)) {
        boost::system::error_code ignored;
        if (socket.available(ignored) > 0)
            return probeFailureWithMessage(ProbeState::Closed, kConnectionClosedGracefully);
    }
    return probeFailureOf(error);
}

// The longest greeting the length byte can announce.
constexpr std::size_t kLongestGreeting = 255;

// A greeting almost always arrives whole: it is read with one receive into room for the longest,
// instead of one for the length byte and one for the rest. Bytes beyond the greeting are dropped
// with the connection, which nothing reads again.
struct GreetingRead {
    std::shared_ptr<TimedStep> step;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kLongestGreeting);
    std::size_t got = 0;
    std::function<void(std::optional<ProbeFailure>, std::vector<std::uint8_t>)> done;

    // The greeting's length once its first byte is in: 0 and 1 announce nothing beyond it.
    std::size_t wanted() const { return got == 0 ? 1 : std::max<std::size_t>(bytes.front(), 1); }

    void fail(const boost::system::error_code& error)
    {
        closeSocket(step->socket);
        done(step->timedOut ? timedOut() : greetingReadFailure(step->socket, error), {});
    }
};

void readMoreOfGreeting(const std::shared_ptr<GreetingRead>& read)
{
    read->step->socket.async_read_some(
        boost::asio::buffer(read->bytes.data() + read->got, kLongestGreeting - read->got),
        [read](const boost::system::error_code& error, std::size_t count) {
            if (read->step->finished)
                return;
            if (error || read->step->timedOut) {
                read->step->finish();
                return read->fail(error);
            }
            read->got += count;
            if (read->got < read->wanted())
                return readMoreOfGreeting(read);
            read->step->finish();
            read->bytes.resize(read->wanted());
            read->done(std::nullopt, std::move(read->bytes));
        });
}

// What the timer, the lookup's answer and the cancel function share. Whichever sets finished first
// settles the lookup; the others then find it set, or the state gone.
struct LookupState {
    explicit LookupState(boost::asio::io_context& io)
        : timer(io)
    {
    }
    boost::asio::steady_timer timer;
    // Read by the lookup threads too: a lookup that has ended is not started.
    std::atomic<bool> finished{false};
    std::function<void(Lookup)> done;
    // Ends a lookup that runs on the loop itself; called from io.
    std::function<void()> endQuery;

    void finish(Lookup lookup)
    {
        // The exchange lets one caller through, so done runs at most once even when the answer and
        // the deadline are both queued.
        if (finished.exchange(true))
            return;
        // Cancelling makes the timer's handler run with an error and drop its hold on the state.
        timer.cancel();
        // Emptied before it is called, so the query is ended once only, even if ending it leads
        // back here.
        if (endQuery)
            std::exchange(endQuery, nullptr)();
        done(std::move(lookup));
    }
};

// The lookup thread holds the io_context and the state only weakly: a lookup that outlives its
// client must find nothing to post to rather than touch what is gone. The timer's pending wait
// keeps the state alive until one of the two finishes it. False when the lookup cannot start.
bool startLookup(std::weak_ptr<boost::asio::io_context> weakIo, std::shared_ptr<Resolver> resolver, const std::string& hostText,
                 std::weak_ptr<LookupState> weakState)
{
    // Runs on a lookup thread, hence the atomic flag; the timer and done are left to the loop's
    // thread.
    const auto stillWanted = [weakState] {
        const std::shared_ptr<LookupState> state = weakState.lock();
        return state && !state->finished;
    };
    return runOnLookupThread([weakIo, resolver = std::move(resolver), hostText, weakState] {
        boost::system::error_code error;
        std::vector<Ipv4Address> addresses;
        try {
            // Exceptions become error codes here because one that escaped a detached thread's
            // function would end the program.
            addresses = resolver->resolve(hostText, error);
        } catch (const std::bad_alloc&) {
            error = boost::system::errc::make_error_code(boost::system::errc::not_enough_memory);
        } catch (...) {
            error = boost::asio::error::no_recovery;
        }
        // Held only long enough to post the answer, not during the lookup, which may take long.
        const std::shared_ptr<boost::asio::io_context> io = weakIo.lock();
        if (!io)
            return;
        boost::asio::post(*io, [weakState, addresses = std::move(addresses), error] {
            const std::shared_ptr<LookupState> state = weakState.lock();
            if (!state)
                return;
            if (error)
                return state->finish(Lookup{std::nullopt, probeFailureOf(error), true});
            // A resolver may report success with no address; without this check front() would read
            // from an empty vector.
            if (addresses.empty())
                return state->finish(Lookup{std::nullopt, probeFailureOf(boost::asio::error::host_not_found), true});
            state->finish(Lookup{addresses.front(), std::nullopt, true});
        });
    }, stillWanted);
}

} // namespace

// The returned function cancels the lookup without running done, so the caller must report the
// cancellation itself. Call it on the loop's thread, since it touches a timer or an unguarded
// flag.
std::function<void()> lookUpAddress(const std::shared_ptr<boost::asio::io_context>& io, std::shared_ptr<Resolver> resolver,
                                    const std::string& hostText, Clock::time_point deadline,
                                    std::function<void(Lookup)> done)
{
    if (const std::optional<Ipv4Address> literal = literalAddressOf(hostText)) {
        auto cancelled = std::make_shared<bool>(false);
        // Posted, so that done never runs within this call and the caller has the cancel function
        // first. The last Lookup field is false for a literal address and true wherever a name had
        // to be looked up.
        boost::asio::post(*io, [done = std::move(done), address = *literal, cancelled] {
            if (!*cancelled)
                done(Lookup{address, std::nullopt, false});
        });
        return [cancelled] { *cancelled = true; };
    }

    auto state = std::make_shared<LookupState>(*io);
    state->done = std::move(done);
    state->timer.expires_at(deadline);
    // This handler's strong pointer keeps the state alive while the lookup is pending. A cancelled
    // wait arrives with an error and reports nothing.
    state->timer.async_wait([state](const boost::system::error_code& error) {
        if (!error)
            state->finish(Lookup{std::nullopt, timedOut(), true});
    });

#ifndef _WIN32
    if (!resolver) {
        // The system's lookups go to the name servers from this loop: no thread waits for them.
        state->endQuery = lookUpWithAres(
            *io, hostText,
            [weakState = std::weak_ptr<LookupState>(state)](std::vector<Ipv4Address> addresses,
                                                            boost::system::error_code error) {
                const std::shared_ptr<LookupState> state = weakState.lock();
                if (!state)
                    return;
                // The query has ended by itself, so finish() must not try to end it again.
                state->endQuery = nullptr;
                if (error)
                    return state->finish(Lookup{std::nullopt, probeFailureOf(error), true});
                // Relies on a success bringing at least one address.
                state->finish(Lookup{addresses.front(), std::nullopt, true});
            });
        return [weakState = std::weak_ptr<LookupState>(state)] {
            if (const std::shared_ptr<LookupState> state = weakState.lock()) {
                // Set directly instead of through finish(), which would call done.
                state->finished = true;
                state->timer.cancel();
                if (state->endQuery)
                    std::exchange(state->endQuery, nullptr)();
            }
        };
    }
#else
    if (!resolver)
        resolver = systemResolver();
#endif
    std::weak_ptr<boost::asio::io_context> weakIo = io;
    try {
        // A refused lookup is still reported from the loop, not from within this call. finish()
        // drops the report if the deadline or a cancellation came first.
        if (!startLookup(weakIo, std::move(resolver), hostText, state)) {
            boost::asio::post(*io, [state] {
                state->finish(Lookup{std::nullopt,
                                     probeFailureWithMessage(ProbeState::NotDone,
                                                             "Cannot start a name lookup: too many lookups wait"),
                                     true});
            });
        }
    } catch (const std::exception& error) {
        // No thread or memory for the lookup: the name was never asked.
        boost::asio::post(*io, [state, message = std::string("Cannot start a name lookup: ") + error.what()] {
            state->finish(Lookup{std::nullopt, probeFailureWithMessage(ProbeState::NotDone, message), true});
        });
    }
    // Cannot interrupt a lookup that a thread has already begun; its answer later finds the state
    // finished or gone and is dropped.
    return [weakState = std::weak_ptr<LookupState>(state)] {
        if (const std::shared_ptr<LookupState> state = weakState.lock()) {
            state->finished = true;
            state->timer.cancel();
        }
    };
}

void connectSocket(boost::asio::ip::tcp::socket& socket, const boost::asio::ip::tcp::endpoint& server,
                   Clock::time_point deadline, std::function<void(std::optional<ProbeFailure>)> done,
                   LocalPort localPort)
{
    closeSocket(socket);
    boost::system::error_code error;
    openProbeSocket(socket, error);
    if (error) {
        // The log says only that no socket came; a shortage of the program's own says why.
        ProbeFailure failure = probeFailureWithMessage(ProbeState::Error, kCannotAllocateSocket);
        if (isResourceShortage(error)) {
            failure.state = ProbeState::NotDone;
            failure.code = winsockNumberOf(error);
            failure.reason = failure.code ? winsockErrorText(*failure.code) : error.message();
        }
        boost::asio::post(socket.get_executor(), [done = std::move(done), failure = std::move(failure)] { done(failure); });
        return;
    }
    if (localPort == LocalPort::AtBind) {
        socket.bind(boost::asio::ip::tcp::endpoint(boost::asio::ip::address_v4::any(), 0), error);
        if (error) {
            closeSocket(socket);
            ProbeFailure failure = error == boost::asio::error::address_in_use
                                       ? probeFailureWithMessage(ProbeState::Error, kCouldNotBindSocket)
                                       : probeFailureOf(error);
            boost::asio::post(socket.get_executor(),
                       [done = std::move(done), failure = std::move(failure)] { done(failure); });
            return;
        }
    }

    auto step = std::make_shared<TimedStep>(socket);
    TimedStep::arm(step, deadline);
    startConnect(socket, server, [step, done = std::move(done)](const boost::system::error_code& error) {
        if (!step->finish())
            return;
        if (!error && !step->timedOut)
            return done(std::nullopt);
        closeSocket(step->socket);
        done(step->timedOut ? timedOut() : probeFailureOf(error));
    });
}

void readGreeting(boost::asio::ip::tcp::socket& socket, Clock::time_point deadline,
                  std::function<void(std::optional<ProbeFailure>, std::vector<std::uint8_t>)> done)
{
    auto read = std::make_shared<GreetingRead>();
    read->step = std::make_shared<TimedStep>(socket);
    read->done = std::move(done);
    TimedStep::arm(read->step, deadline);
    readMoreOfGreeting(read);
}

// Leaves the socket open but aborts what is pending on it, so the done of a connect or read under
// way still runs.
void cancelSocket(boost::asio::ip::tcp::socket& socket) noexcept
{
    boost::system::error_code ignored;
    socket.cancel(ignored);
}

// Harmless on a socket that is already closed; errors are dropped because nothing is left to do
// about them.
void closeSocket(boost::asio::ip::tcp::socket& socket) noexcept
{
    boost::system::error_code ignored;
    socket.close(ignored);
}

void shutDownAndClose(boost::asio::ip::tcp::socket& socket) noexcept
{
    if (!socket.is_open())
        return;
    boost::system::error_code ignored;
    // Ends the sending direction first, which tells the server that no more data will come.
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    socket.close(ignored);
}

// Keeps the fraction: 1500 ms gives 1.5.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace quellary::steps
