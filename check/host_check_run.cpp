#include "check/host_check_run.h"

#include "check/handshake_step.h"
#include "check/probe_steps.h"
#include "check/server_probes.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>

namespace quellary::engine {
namespace {

// One host check: resolve once, then probe both servers of the address at once, each with its
// own connection, and hand over the result when both have ended. It holds a place among the
// checks running at once, except while it waits for another check of its address. The probes
// run on the check's probe loop, which may be another thread's: there they keep the sockets, the
// step results and a stop's failure, and the checker's loop keeps the rest; each hands over to
// the other by posting.
class OneHostCheck final : public HostCheck, public std::enable_shared_from_this<OneHostCheck> {
public:
    OneHostCheck(CheckLoop& checker, CheckId id, CheckLoop::Queued queued)
        : m_checker(checker)
        , m_id(id)
        , m_limits(queued.limits)
        , m_done(std::move(queued.done))
        , m_start(Clock::now())
        , m_end(deadlineAfter(queued.submitted, queued.limits.totalTimeout))
        , m_probeIo(checker.probeIoOfNextCheck(queued.askedOn))
        , m_loginSocket(m_probeIo)
        , m_gameSocket(m_probeIo)
        , m_waitTimer(*checker.io)
        , m_gameHandshake(std::move(queued.gameHandshake))
    {
        m_result.host = std::move(queued.host);
        m_result.places = std::move(queued.places);
        m_result.game.handshakeAsked = m_gameHandshake;
    }

    void start() override
    {
        m_cancelLookup = steps::lookUpAddress(
            m_checker.io, m_checker.options.resolver, m_result.host,
            earlier(m_start + m_limits.connectTimeout, m_end),
            [self = shared_from_this()](steps::Lookup lookup) { self->addressFound(lookup); });
    }

    void cancel() override { stop(notDone("The check was cancelled.")); }

private:
    enum class Phase { LookingUp, WaitingForAddress, Probing, Ended };

    // Ends the check where it is, the probes not yet ended failing with failure.
    void stop(const ProbeFailure& failure)
    {
        switch (m_phase) {
        case Phase::LookingUp:
            if (m_cancelLookup)
                m_cancelLookup();
            failUnended(m_result, failure, m_loginEnded, m_gameEnded);
            return finish();
        case Phase::WaitingForAddress:
            m_waitTimer.cancel();
            // Its turn may have come already: the address, and the place with it, go on.
            if (!m_checker.stopWaitingForAddress(m_heldAddress, m_id))
                m_checker.releaseAddress(m_heldAddress, m_id);
            failUnended(m_result, failure, m_loginEnded, m_gameEnded);
            return finish();
        case Phase::Probing:
            if (m_stopAsked)
                return;
            m_stopAsked = true;
            onProbeLoop([self = shared_from_this(), failure] { self->stopProbes(failure); });
            return;
        case Phase::Ended:
            return;
        }
    }

    void addressFound(const steps::Lookup& lookup)
    {
        if (m_phase != Phase::LookingUp)
            return;
        if (lookup.askedResolver)
            m_result.resolveSeconds = steps::secondsSince(m_start);
        const std::string& gameHost = m_result.places.gameHost;
        const bool gameOnTheLoginHost = gameHost.empty() || gameHost == m_result.host;
        if (lookup.failure) {
            m_result.login.failure = lookup.failure;
            if (gameOnTheLoginHost) {
                m_result.game.failure = lookup.failure;
                return finish();
            }
            // A game server elsewhere is probed all the same.
            m_loginEnded = true;
        } else {
            m_result.address = lookup.address;
        }
        if (gameOnTheLoginHost) {
            m_result.gameAddress = lookup.address;
            return takeTurn();
        }
        m_cancelLookup = steps::lookUpAddress(
            m_checker.io, m_checker.options.resolver, gameHost, earlier(m_start + m_limits.connectTimeout, m_end),
            [self = shared_from_this()](steps::Lookup lookup) { self->gameAddressFound(lookup); });
    }

    // The game host's own lookup: its failure ends the game probe only.
    void gameAddressFound(const steps::Lookup& lookup)
    {
        if (m_phase != Phase::LookingUp)
            return;
        if (lookup.askedResolver)
            m_result.resolveSeconds = steps::secondsSince(m_start);
        if (lookup.failure) {
            m_result.game.failure = lookup.failure;
            m_gameEnded = true;
            if (m_loginEnded)
                return finish(); // nothing left to probe, and no address held
        } else {
            m_result.gameAddress = lookup.address;
        }
        takeTurn();
    }

    // The turns follow the login address alone (the game address when the login host was not
    // found): a check holds one address, so no two checks can each hold what the other waits for,
    // and the login server names the server a check is of. A game server elsewhere is then only
    // kept from overlapping checks of its own login server.
    void takeTurn()
    {
        m_heldAddress = m_loginEnded ? *m_result.gameAddress : *m_result.address;
        const Ipv4Address address = m_heldAddress;
        const Clock::time_point waitStart = Clock::now();
        const bool held =
            m_checker.holdAddress(address, m_id, [self = shared_from_this(), waitStart] {
                // The check that let go of the address passed its place on, and this one passes both
                // on again should it have ended meanwhile.
                if (self->m_phase == Phase::Ended)
                    return; // its stop passed the address and the place on

                self->m_queued = Clock::now() - waitStart;
                self->m_waitTimer.cancel();
                self->probeBothServers();
            });
        if (held)
            return probeBothServers();
        // Waiting for another check holds no place.
        m_phase = Phase::WaitingForAddress;
        m_checker.givePlaceBack(m_id);
        if (m_end != Clock::time_point::max()) {
            m_waitTimer.expires_at(m_end);
            m_waitTimer.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
                if (!error && self->m_phase == Phase::WaitingForAddress)
                    self->stop(
                        notDone("The time ran out while another check of the same address was under way."));
            });
        }
    }

    // Runs f on the probe loop: at once when that is the checker's own.
    template <typename F>
    void onProbeLoop(F f)
    {
        if (&m_probeIo == m_checker.io.get())
            return f();
        boost::asio::post(m_probeIo, std::move(f));
    }

    // Runs f on the checker's loop: at once when the probes run there too.
    template <typename F>
    void onCheckerLoop(F f)
    {
        if (&m_probeIo == m_checker.io.get())
            return f();
        boost::asio::post(*m_checker.io, std::move(f));
    }

    void probeBothServers()
    {
        m_phase = Phase::Probing;
        // The checker's loop has nothing of the check to run meanwhile, but must not run out.
        if (&m_probeIo != m_checker.io.get())
            m_checkerWork.emplace(m_checker.io->get_executor());
        onProbeLoop([self = shared_from_this()] { self->startProbes(); });
    }

    // On the probe loop, from here on.
    void startProbes()
    {
        // The name lookup counts against each server's connect limit, once.
        const Clock::duration lookupTime = m_result.resolveSeconds
            ? std::chrono::duration_cast<Clock::duration>(
                  std::chrono::duration<double>(*m_result.resolveSeconds))
            : Clock::duration::zero();
        const Clock::time_point connectStart = Clock::now();
        const Clock::time_point connectDeadline = earlier(
            connectStart + std::max(Clock::duration::zero(), m_limits.connectTimeout - lookupTime), m_end);
        m_probesLeft = (m_loginEnded ? 0 : 1) + (m_gameEnded ? 0 : 1);

        if (!m_loginEnded) {
            steps::connectSocket(
                m_loginSocket, {boost::asio::ip::address_v4(*m_result.address), m_result.places.loginPort},
                connectDeadline,
                [self = shared_from_this(), connectStart](std::optional<ProbeFailure> failure) {
                    self->loginConnected(connectStart, std::move(failure));
                },
                steps::LocalPort::AtConnect);
        }
        if (m_gameEnded)
            return;
        steps::connectSocket(
            m_gameSocket, {boost::asio::ip::address_v4(*m_result.gameAddress), m_result.places.gamePort},
            connectDeadline,
            [self = shared_from_this(), connectStart](std::optional<ProbeFailure> failure) {
                self->gameConnected(connectStart, std::move(failure));
            },
            steps::LocalPort::AtConnect);
    }

    // The one rule of a stop, for every step of both probes: it replaces the failure of a step it
    // cut short, and leaves what a step achieved before it.
    std::optional<ProbeFailure> afterStop(std::optional<ProbeFailure> failure) const
    {
        return failure && m_stopFailure ? m_stopFailure : failure;
    }

    void loginConnected(Clock::time_point connectStart, std::optional<ProbeFailure> failure)
    {
        failure = afterStop(std::move(failure));
        if (failure) {
            m_result.login.failure = std::move(failure);
            return probeEnded();
        }
        m_result.login.connectSeconds = steps::secondsSince(connectStart);
        if (m_stopFailure) {
            // Connected, but stopped before the greeting was read: that step never started.
            steps::closeSocket(m_loginSocket);
            m_result.login.failure = m_stopFailure;
            return probeEnded();
        }
        const Clock::time_point readStart = Clock::now();
        steps::readGreeting(m_loginSocket, earlier(readStart + m_limits.readTimeout, m_end),
                            [self = shared_from_this(), readStart](std::optional<ProbeFailure> failure,
                                                                   std::vector<std::uint8_t> greeting) {
                                self->greetingRead(readStart, std::move(failure), std::move(greeting));
                            });
    }

    void greetingRead(Clock::time_point readStart, std::optional<ProbeFailure> failure,
                      std::vector<std::uint8_t> greeting)
    {
        steps::closeSocket(m_loginSocket);
        failure = afterStop(std::move(failure));
        if (failure) {
            m_result.login.failure = std::move(failure);
        } else {
            m_result.login.greetingSeconds = steps::secondsSince(readStart);
            m_result.login.greeting = std::move(greeting);
        }
        probeEnded();
    }

    void gameConnected(Clock::time_point connectStart, std::optional<ProbeFailure> failure)
    {
        failure = afterStop(std::move(failure));
        if (failure) {
            steps::closeSocket(m_gameSocket);
            m_result.game.failure = std::move(failure);
            return probeEnded();
        }
        m_result.game.connectSeconds = steps::secondsSince(connectStart);
        if (!m_gameHandshake) {
            steps::closeSocket(m_gameSocket);
            return probeEnded();
        }
        if (m_stopFailure) {
            // Connected, but stopped before the handshake was sent: it never started.
            steps::closeSocket(m_gameSocket);
            m_result.game.failure = m_stopFailure;
            return probeEnded();
        }
        const Clock::time_point readStart = Clock::now();
        steps::exchangeHandshake(m_gameSocket, protocolVersionPacket(*m_gameHandshake),
                                 earlier(readStart + m_limits.readTimeout, m_end),
                                 [self = shared_from_this(), readStart](AnswerRead read) {
                                     self->handshakeRead(readStart, std::move(read));
                                 });
    }

    void handshakeRead(Clock::time_point readStart, AnswerRead read)
    {
        steps::leavePolitely(m_gameSocket, read.moreMayWait);
        m_result.game.handshakeSeconds = steps::secondsSince(readStart);
        GameHandshakeOutcome outcome = gameHandshakeOutcome(*m_gameHandshake, read);
        if (read.end != AnswerEnd::WholeFrame && m_stopFailure) {
            outcome.result = HandshakeResult::Failed;
            outcome.summary = "The handshake was cut short: " + m_stopFailure->message;
            outcome.failure = m_stopFailure;
        }
        m_result.game.failure = outcome.failure;
        m_result.game.handshake = std::move(outcome);
        probeEnded();
    }

    // The steps under way end with errors of the cancel, and each such failure becomes failure
    // (see afterStop). The sockets stay open until their probes close them, so a step whose
    // success was already on its way still reads as a success. Probes that have ended stay as
    // they are.
    void stopProbes(const ProbeFailure& failure)
    {
        if (m_probesLeft == 0 || m_stopFailure)
            return;
        m_stopFailure = failure;
        steps::cancelSocket(m_loginSocket);
        steps::cancelSocket(m_gameSocket);
    }

    void probeEnded()
    {
        if (--m_probesLeft > 0)
            return;
        onCheckerLoop([self = shared_from_this()] {
            self->m_checkerWork.reset();
            self->m_checker.releaseAddress(self->m_heldAddress, self->m_id); // with its place, to a check that waited
            self->finish();
        });
    }

    void finish()
    {
        m_phase = Phase::Ended;
        m_result.queuedSeconds = std::chrono::duration<double>(m_queued).count();
        m_result.durationSeconds = steps::secondsSince(m_start) - m_result.queuedSeconds;
        m_done(std::move(m_result));
        m_checker.checkEnded(m_id);
    }

    CheckLoop& m_checker;
    CheckId m_id;
    CheckLimits m_limits;
    std::function<void(HostCheckResult)> m_done;
    Clock::time_point m_start;
    Clock::time_point m_end;
    boost::asio::io_context& m_probeIo;
    boost::asio::ip::tcp::socket m_loginSocket;
    boost::asio::ip::tcp::socket m_gameSocket;
    boost::asio::steady_timer m_waitTimer;
    std::function<void()> m_cancelLookup;
    std::optional<GameHandshake> m_gameHandshake;
    HostCheckResult m_result;
    Phase m_phase = Phase::LookingUp; // the checker's loop's
    bool m_stopAsked = false;         // the checker's loop's
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_checkerWork;
    std::optional<ProbeFailure> m_stopFailure; // the probe loop's
    int m_probesLeft = 0;                      // the probe loop's
    // A lookup failed: that server's probe ended before any connect (never both).
    bool m_loginEnded = false;
    bool m_gameEnded = false;
    Ipv4Address m_heldAddress{}; // the address whose turn the check takes (see takeTurn)
    Clock::duration m_queued{};
};

} // namespace

std::shared_ptr<HostCheck> makeHostCheck(CheckLoop& checker, CheckId id, CheckLoop::Queued queued)
{
    return std::make_shared<OneHostCheck>(checker, id, std::move(queued));
}

} // namespace quellary::engine
