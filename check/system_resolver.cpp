/*
 * Looks up host names through Boost.Asio, blocking the calling thread until the answer is there,
 * and hands the same resolver object to each caller of systemResolver.
 */
#include "check/resolver.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace quellary {
namespace {

class SystemResolver : public Resolver {
public:
    std::vector<Ipv4Address> resolve(const std::string& hostName, boost::system::error_code& error) override
    {
        // A context per call leaves the class without state, so lookups share nothing.
        boost::asio::io_context io;
        boost::asio::ip::tcp::resolver resolver(io);
        // No flags: asking for configured addresses only would refuse "localhost" on a machine
        // whose only interface is loopback.
        const auto results =
            resolver.resolve(boost::asio::ip::tcp::v4(), hostName, "", boost::asio::ip::resolver_base::flags(), error);
        std::vector<Ipv4Address> addresses;
        // A failed lookup gives an empty list, and the reason stays in error.
        if (error)
            return addresses;
        for (const auto& entry : results) {
            const boost::asio::ip::address address = entry.endpoint().address();
            // to_v4 throws for an address of another family.
            if (address.is_v4())
                addresses.push_back(address.to_v4().to_bytes());
        }
        return addresses;
    }
};

} // namespace

std::shared_ptr<Resolver> systemResolver()
{
    static const std::shared_ptr<Resolver> resolver = std::make_shared<SystemResolver>();
    return resolver;
}

} // namespace quellary
