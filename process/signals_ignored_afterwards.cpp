#include "process/signals_ignored_afterwards.h"

#include <utility> // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

namespace quellary {
namespace {

// A set of the process's own, on a loop nobody runs: its signals stay registered with Asio, so
// the service's own sets going never hands them back to their default action. Setting them to
// be ignored after those sets went would leave a moment in between.
struct LastSignalSet {
    boost::asio::io_context io;
    boost::asio::signal_set set{io};
};

} // namespace

SignalsIgnoredAfterwards::SignalsIgnoredAfterwards(const std::vector<int>& signals)
{
    // Never destroyed, on purpose: it must outlast every other set, up to the process's end.
    static LastSignalSet* const last = new LastSignalSet;
    for (const int signal : signals) {
        boost::system::error_code alreadyThere;
        last->set.add(signal, alreadyThere);
    }
}

} // namespace quellary
