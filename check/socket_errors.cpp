/*
 * Turns error codes from sockets and name lookups into WinSock numbers, the message text quoted in
 * the log, and a ProbeFailure with a state. An error code is first translated to a number through
 * the Asio table and then a table for the platform; that number selects both the fixed text and
 * the state. An error with no number keeps its own value and the system's wording. Shortage of
 * local resources is tested on the original error code afterwards and overrides the state. The
 * tables are constant, and the functions keep no state between calls.
 */
#include "check/socket_failure.h"

#include <boost/asio/error.hpp>

#include <array>
#include <cerrno>
#include <utility>

#ifdef _WIN32
#include <winerror.h>
#endif

namespace quellary {
namespace {

// The text points at a string literal, so entries can be copied freely and nothing has to be
// released.
struct WinsockText {
    int number;
    const char* text;
};

// Texts go into messages unchanged, so editing one changes the log. Keep the array size equal to
// the number of entries: a larger size still compiles and leaves a blank entry with number 0 and a
// null text, which must not be turned into a std::string.
constexpr std::array<WinsockText, 39> kWinsockTexts{{
    {10004, "Interrupted system call."},
    {10009, "Bad file number."},
    {10013, "Access denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Operation would block. "},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on non-socket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported on socket."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Net dropped connection or reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send or receive after socket is closed."},
    {10059, "Too many references, cannot splice."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Too many levels of symbolic links."},
    {10063, "File name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty"},
    {11001, "Host not found."},
}};

// Asio's portable error constants: on Windows they are the WinSock numbers themselves, elsewhere
// the system's errors with the same meaning.
const std::array<std::pair<boost::system::error_code, int>, 33>& asioCounterparts()
{
    // Built on the first call and then shared; the language makes that first construction safe
    // between threads. The size must match the entries here too, because a spare one would hold a
    // default error code, which means success, paired with 0.
    static const std::array<std::pair<boost::system::error_code, int>, 33> table{{
        {boost::asio::error::interrupted, 10004},
        {boost::asio::error::bad_descriptor, 10009},
        {boost::asio::error::access_denied, 10013},
        {boost::asio::error::fault, 10014},
        {boost::asio::error::invalid_argument, 10022},
        {boost::asio::error::no_descriptors, 10024},
        {boost::asio::error::would_block, 10035},
        {boost::asio::error::try_again, 10035},
        {boost::asio::error::in_progress, 10036},
        {boost::asio::error::already_started, 10037},
        {boost::asio::error::not_socket, 10038},
        {boost::asio::error::message_size, 10040},
        {boost::asio::error::no_protocol_option, 10042},
        {boost::asio::error::socket_type_not_supported, 10044},
        {boost::asio::error::operation_not_supported, 10045},
        {boost::asio::error::address_family_not_supported, 10047},
        {boost::asio::error::address_in_use, 10048},
        {boost::asio::error::network_down, 10050},
        {boost::asio::error::network_unreachable, 10051},
        {boost::asio::error::network_reset, 10052},
        {boost::asio::error::connection_aborted, 10053},
        {boost::asio::error::connection_reset, 10054},
        {boost::asio::error::no_buffer_space, 10055},
        {boost::asio::error::already_connected, 10056},
        {boost::asio::error::not_connected, 10057},
        {boost::asio::error::shut_down, 10058},
        {boost::asio::error::timed_out, 10060},
        {boost::asio::error::connection_refused, 10061},
        {boost::asio::error::host_unreachable, 10065},
        {boost::asio::error::host_not_found, 11001},
        {boost::asio::error::host_not_found_try_again, 11002},
        {boost::asio::error::no_recovery, 11003},
        {boost::asio::error::no_data, 11004},
    }};
    return table;
}

#ifdef _WIN32
// Overlapped socket I/O reports a few failures with Win32 numbers rather than WinSock ones; Asio
// converts some of them only on some paths.
constexpr std::array<std::pair<int, int>, 7> kWin32Counterparts{{
    {ERROR_NETNAME_DELETED, 10054},
    {ERROR_CONNECTION_ABORTED, 10053},
    {ERROR_CONNECTION_REFUSED, 10061},
    {ERROR_PORT_UNREACHABLE, 10061},
    {ERROR_NETWORK_UNREACHABLE, 10051},
    {ERROR_HOST_UNREACHABLE, 10065},
    {ERROR_SEM_TIMEOUT, 10060},
}};
#else
// System errors that Asio has no constant for.
constexpr std::array<std::pair<int, int>, 11> kPosixCounterparts{{
    {EDESTADDRREQ, 10039},
    {EADDRNOTAVAIL, 10049},
    {EPIPE, 10058},
    {EPROTOTYPE, 10041},
    {EPROTONOSUPPORT, 10043},
    {EPFNOSUPPORT, 10046},
    {ETOOMANYREFS, 10059},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {ENOTEMPTY, 10066},
}};
#endif

} // namespace

std::string winsockErrorText(int winsockNumber)
{
    for (const WinsockText& entry : kWinsockTexts) {
        if (entry.number == winsockNumber)
            return entry.text;
    }
    // Numbers such as 11002 to 11004, which the Asio table can yield, have no text here, so their
    // message ends right after the CR LF.
    return {};
}

std::string winsockErrorMessage(int winsockNumber)
{
    return "Socket Error # " + std::to_string(winsockNumber) + "\r\n" + winsockErrorText(winsockNumber);
}

std::optional<int> winsockNumberOf(const boost::system::error_code& error)
{
    for (const auto& [counterpart, number] : asioCounterparts()) {
        // Equality needs the same category as well as the same value. On Linux interrupted and
        // no_data are both 4, and only the category keeps them apart as 10004 and 11004.
        if (error == counterpart)
            return number;
    }
    // Asio keeps the system's numbers in a category of its own.
    const bool systemNumber =
        error.category() == boost::asio::error::get_system_category() || error.category() == boost::system::system_category();
#ifdef _WIN32
    if (systemNumber) {
        // The Win32 numbers must be tried before the fallback below, which would otherwise return
        // them untranslated.
        for (const auto& [win32Number, number] : kWin32Counterparts) {
            if (error.value() == win32Number)
                return number;
        }
        return error.value(); // a WinSock number already
    }
#else
    // The generic category is accepted too, since on POSIX systems it uses the same errno values:
    // EPIPE from either category gives 10058.
    if (systemNumber || error.category() == boost::system::generic_category()) {
        for (const auto& [posixNumber, number] : kPosixCounterparts) {
            if (error.value() == posixNumber)
                return number;
        }
    }
#endif
    // Reached, for example, by Asio's end-of-file error, which belongs to a category of Asio's
    // own.
    return std::nullopt;
}

std::string socketErrorMessageOf(const boost::system::error_code& error)
{
    if (const std::optional<int> number = winsockNumberOf(error))
        return winsockErrorMessage(*number);
    return "Socket Error # " + std::to_string(error.value()) + "\r\n" + error.message();
}

} // namespace quellary

namespace quellary {
namespace {

// Groups numbers by what they tell about the probe. All four lookup numbers count as NotFound,
// even 11002, the try-again result. Numbers not listed, such as 10053, become Error.
ProbeState stateOfNumber(int winsockNumber)
{
    switch (winsockNumber) {
    case 10061:
        return ProbeState::Refused;
    case 10024:
    case 10055:
        return ProbeState::NotDone;
    case 10060:
        return ProbeState::TimedOut;
    case 10054:
    case 10052:
        return ProbeState::Reset;
    case 10050:
    case 10051:
    case 10064:
    case 10065:
        return ProbeState::Unreachable;
    case 11001:
    case 11002:
    case 11003:
    case 11004:
        return ProbeState::NotFound;
    default:
        return ProbeState::Error;
    }
}

} // namespace

// The Asio constants match only their own category, while the errc conditions match any category's
// equivalent error. A full system-wide file table (ENFILE) is recognised only through the errc
// side.
bool isResourceShortage(const boost::system::error_code& error)
{
    return error == boost::asio::error::no_descriptors || error == boost::asio::error::no_buffer_space ||
        error == boost::asio::error::no_memory || error == boost::system::errc::too_many_files_open ||
        error == boost::system::errc::too_many_files_open_in_system || error == boost::system::errc::no_buffer_space ||
        error == boost::system::errc::not_enough_memory;
}

// Works for any number: an unlisted one gives state Error and a message without text. For 10060
// the result is TimedOut with "Socket Error # 10060", CR LF, "Connection timed out."
ProbeFailure probeFailureOfNumber(int winsockNumber)
{
    return ProbeFailure{stateOfNumber(winsockNumber), winsockNumber, winsockErrorMessage(winsockNumber), {}};
}

ProbeFailure probeFailureOf(const boost::system::error_code& error)
{
    ProbeFailure failure;
    if (const std::optional<int> number = winsockNumberOf(error))
        failure = probeFailureOfNumber(*number);
    else
        failure = ProbeFailure{ProbeState::Error, std::nullopt, socketErrorMessageOf(error), {}};
    // Must follow the mapping, which assigns the whole failure. On Linux ENOMEM has no WinSock
    // number and arrives here as Error, then becomes NotDone.
    if (isResourceShortage(error)) {
        failure.state = ProbeState::NotDone;
        // The reason is filled only when the message lacks a fixed text. EMFILE maps to 10024,
        // whose text already says "Too many open files.", so its reason stays empty; ENFILE has no
        // number on Linux and gets the system's words.
        if (!failure.code || winsockErrorText(*failure.code).empty())
            failure.reason = error.message();
    }
    return failure;
}

// The message is stored as given, without the "Socket Error #" prefix, and the state is the
// caller's choice because there is no number to derive it from.
ProbeFailure probeFailureWithMessage(ProbeState state, std::string message)
{
    return ProbeFailure{state, std::nullopt, std::move(message), {}};
}

} // namespace quellary
