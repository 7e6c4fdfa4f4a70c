/*
 * Turns text into a parsed_url with Boost.URL: the text is parsed as a URI, its scheme and
 * authority are normalised, and its parts are copied out before the serialisation is taken.
 * origin_of builds an origin string from those parts.
 */
#include "core/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace brindlewick::shell {

result<parsed_url> parse_absolute_url(std::string_view text) {
    // parse_uri: an absolute URL that may carry a fragment (absolute-URI may not).
    auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return fail(parsed.error().message());
    boost::urls::url url(*parsed);
    url.normalize_scheme().normalize_authority();
    parsed_url out;
    out.scheme = url.scheme();
    out.host = url.encoded_host().decode();
    if (url.has_port()) out.port = std::string(url.port());
    out.path = url.encoded_path();
    if (url.has_query()) out.query = std::string(url.encoded_query());
    if (url.has_fragment()) out.fragment = std::string(url.encoded_fragment());
    if (out.path.empty() && url.has_authority()) url.set_encoded_path("/");
    out.text = url.buffer();
    return out;
}

std::string origin_of(const parsed_url& url) {
    // A data URL or a URL without a host has the opaque origin "null".
    if (url.host.empty() || url.scheme == "data") return "null";
    std::string origin = url.scheme + "://" + url.host;
    if (url.port) origin += ":" + *url.port;
    return origin;
}

}  // namespace brindlewick::shell
