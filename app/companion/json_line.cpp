#include "app/companion/json_line.h"

#include "check/greeting_decoder.h"
#include "report/utf8_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace quellary {
namespace {

using Json = nlohmann::ordered_json;

template <typename T> Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json seconds(double value)
{
    return std::round(value * 1e6) / 1e6;
}

Json seconds(const std::optional<double>& value)
{
    return value ? seconds(*value) : Json(nullptr);
}

std::string dotted(const Ipv4Address& address)
{
    return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' + std::to_string(address[2]) +
        '.' + std::to_string(address[3]);
}

std::string lowerHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

Json errorOf(const ServerProbe& probe)
{
    if (!probe.failure)
        return nullptr;
    const ProbeFailure& failure = *probe.failure;
    Json error{{"code", orNull(failure.code)},
               {"message", validUtf8(failure.code ? failure.text() : failure.message)}};
    if (!failure.reason.empty())
        error["reason"] = validUtf8(failure.reason);
    return error;
}

Json probeOf(const ServerProbe& probe)
{
    return Json{{"ok", probe.answered()},
                {"state", probeStateName(probe.state())},
                {"connect_s", seconds(probe.connectSeconds)},
                {"error", errorOf(probe)}};
}

Json greetingOf(const LoginProbe& login)
{
    if (login.greeting.empty())
        return nullptr;
    const DecodedGreeting decoded = decodeGreeting(login.greeting);
    return Json{{"form", greetingFormName(decoded.form)},
                {"revision", orNull(decoded.revision)},
                {"session_id", orNull(decoded.sessionId)},
                {"key_fingerprint", orNull(decoded.keyFingerprint)}};
}

Json loginOf(const LoginProbe& login)
{
    Json json = probeOf(login);
    json["greeting_s"] = seconds(login.greetingSeconds);
    json["bytes"] = login.greeting.empty() ? Json(nullptr) : Json(login.greeting.front());
    json["data"] = lowerHex(login.greeting);
    json["greeting"] = greetingOf(login);
    return json;
}

} // namespace

std::string jsonLineOf(const HostCheckResult& result)
{
    const Json line{{"host", validUtf8(result.host)},
                    {"address", result.address ? Json(dotted(*result.address)) : Json(nullptr)},
                    {"ok", result.ok()},
                    {"duration_s", seconds(result.durationSeconds)},
                    {"queued_s", seconds(result.queuedSeconds)},
                    {"resolve_s", seconds(result.resolveSeconds)},
                    {"login", loginOf(result.login)},
                    {"game", probeOf(result.game)}};
    // Every text is valid UTF-8 by now; replace rather than throw should one ever slip through.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace quellary
