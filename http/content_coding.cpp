/*
 * Decides from an Accept-Encoding value whether gzip may be sent, and separately compresses a
 * whole body in memory; the two functions share no state, and neither calls the other.
 */
#include "http/content_coding.h"

#include "text/blanks.h"
#include "text/letter_case.h"

#include <zlib.h>

#include <cstdlib>

namespace quellary {

bool acceptsGzip(std::string_view acceptEncoding)
{
    // Holds what "*" said until the list ends, since a later gzip entry overrides it: "*,
    // gzip;q=0" gives false, "*;q=0, gzip" gives true. An empty value gives false.
    bool accepted = false;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        double quality = 1;
        const std::size_t semicolon = item.find(';');
        if (semicolon != std::string_view::npos) {
            std::string_view parameter = trimBlanks(item.substr(semicolon + 1));
            if (parameter.size() > 2 && (parameter[0] == 'q' || parameter[0] == 'Q') && parameter[1] == '=')
                quality = std::strtod(std::string(parameter.substr(2)).c_str(), nullptr);
            item = item.substr(0, semicolon);
        }
        item = trimBlanks(item);
        if (equalsIgnoringCase(item, "gzip") || equalsIgnoringCase(item, "x-gzip"))
            return quality > 0; // named outright: its own q decides
        if (item == "*")
            accepted = quality > 0;
    }
    return accepted;
}

std::optional<std::string> gzipped(std::string_view body)
{
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer rather than zlib's.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives the worst-case size for this stream's settings, so it needs the
    // initialised stream, and one deflate call with Z_FINISH has room to end.
    std::string out(deflateBound(&stream, static_cast<uLong>(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the unused tail of the worst-case buffer. The stream is freed before result is tested,
    // so the failing path releases it too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace quellary
