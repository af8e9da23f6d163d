#pragma once

#include "check/host_checker.h"
#include "check/tcp_client.h"
#include "tests/support/fake_resolver.h"

#include <chrono>
#include <memory>

namespace quellary::testkit {

// Loopback servers answer at once, so tests wait far less than a user would: long enough for a
// loaded machine, short enough that a test of a silent server ends soon.
inline constexpr std::chrono::milliseconds kQuickConnectTimeout{2000};
inline constexpr std::chrono::milliseconds kQuickReadTimeout{300};
inline constexpr std::chrono::milliseconds kQuickWaitSlice{10};

// Client options with the quick limits; names go to resolver only (by default one that knows
// none), never to the system's resolver.
inline TcpClientOptions
quickClientOptions(std::shared_ptr<Resolver> resolver = std::make_shared<FakeResolver>())
{
    TcpClientOptions options;
    options.connectTimeout = kQuickConnectTimeout;
    options.readTimeout = kQuickReadTimeout;
    options.waitSlice = kQuickWaitSlice;
    options.resolver = std::move(resolver);
    return options;
}

// Host checker options with the quick limits and resolver, as quickClientOptions.
inline HostCheckerOptions
quickCheckerOptions(std::shared_ptr<Resolver> resolver = std::make_shared<FakeResolver>())
{
    HostCheckerOptions options;
    options.limits.connectTimeout = kQuickConnectTimeout;
    options.limits.readTimeout = kQuickReadTimeout;
    options.resolver = std::move(resolver);
    return options;
}

} // namespace quellary::testkit
