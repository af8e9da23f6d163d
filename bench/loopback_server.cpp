/*
 * Each accepted socket goes to its own connection object, which answers with the one greeting held
 * in State and is given a pointer to the byte counter that bytesReceived reads. A separate helper
 * turns a line of hex text into such a greeting.
 */
#include "bench/loopback_server.h"

#include "bench/answering_connection.h"

#include "loopback/loopback_acceptor.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quellary::bench {
namespace {

constexpr std::chrono::minutes kLongestLife{10};

} // namespace

struct LoopbackServer::State {
    State(const std::string& address, std::uint16_t port, std::vector<std::uint8_t> givenGreeting)
        : greeting(std::move(givenGreeting))
        , acceptor(address, port, kLongestLife, [this](boost::asio::ip::tcp::socket socket) {
            // This handler's shared_ptr is gone once the statement ends, so the connection lives
            // on only through references taken inside answer.
            std::make_shared<AnsweringConnection>(std::move(socket))->answer(greeting, &received);
        })
    {
    }

    std::vector<std::uint8_t> greeting;
    std::atomic<std::uint64_t> received{0};
    loopback::LoopbackAcceptor acceptor; // last: it goes first
};

LoopbackServer::LoopbackServer(const std::string& address, std::uint16_t port,
                               std::vector<std::uint8_t> greeting)
    : m_state(std::make_unique<State>(address, port, std::move(greeting)))
{
}

LoopbackServer::~LoopbackServer() = default;

std::uint64_t LoopbackServer::bytesReceived() const
{
    return m_state->received;
}

std::vector<std::uint8_t> greetingFromHexFile(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        throw std::runtime_error("cannot read " + path);
    std::vector<std::uint8_t> bytes;
    // Takes two characters at a time and drops an odd last one: "ba00" plus a carriage return
    // gives 186 and 0. std::stoi throws on a pair without a number.
    for (std::size_t i = 0; i + 1 < line.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace quellary::bench
