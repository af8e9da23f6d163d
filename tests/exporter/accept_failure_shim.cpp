// Loaded with LD_PRELOAD into a program under test: the first QUELLARY_FAILED_ACCEPTS calls of
// accept() fail with ENOBUFS, as they do when the system runs short of buffers, and tell so on
// standard error. Every later call is the system's own.
#include <dlfcn.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using AcceptFunction = int (*)(int, sockaddr*, socklen_t*);

int failuresAsked()
{
    const char* text = std::getenv("QUELLARY_FAILED_ACCEPTS");
    return text ? std::atoi(text) : 0;
}

std::atomic<int>& failuresLeft()
{
    static std::atomic<int> left{failuresAsked()};
    return left;
}

} // namespace

extern "C" int accept(int socket, sockaddr* address, socklen_t* length)
{
    if (failuresLeft().fetch_sub(1) > 0) {
        std::fputs("accept_failure_shim: accept() fails with ENOBUFS\n", stderr);
        errno = ENOBUFS;
        return -1;
    }
    static const auto systemAccept = reinterpret_cast<AcceptFunction>(::dlsym(RTLD_NEXT, "accept"));
    return systemAccept(socket, address, length);
}
