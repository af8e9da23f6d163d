#include "process/signals_ignored_afterwards.h"

#include <csignal>
#include <utility>

namespace quellary {

SignalsIgnoredAfterwards::SignalsIgnoredAfterwards(std::vector<int> signals)
    : m_signals(std::move(signals))
{
}

SignalsIgnoredAfterwards::~SignalsIgnoredAfterwards()
{
    for (const int signal : m_signals)
        std::signal(signal, SIG_IGN);
}

} // namespace quellary
