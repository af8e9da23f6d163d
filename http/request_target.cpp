/*
 * Cuts the scheme and authority off an http or https target by looking for its marks, without
 * parsing the rest as a URL.
 */
#include "http/request_target.h"

#include "text/letter_case.h"

namespace quellary {

std::string originFormTarget(std::string_view target)
{
    const std::size_t schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::string(target);
    const std::string_view scheme = target.substr(0, schemeEnd);
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https"))
        return std::string(target);
    const std::string_view rest = target.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find_first_of("/?");
    if (pathStart == std::string_view::npos)
        return "/";
    if (rest[pathStart] == '?')
        return "/" + std::string(rest.substr(pathStart));
    return std::string(rest.substr(pathStart));
}

} // namespace quellary
