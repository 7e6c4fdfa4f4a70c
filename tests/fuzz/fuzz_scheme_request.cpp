// Requests on the "ipc" scheme as a hostile page can shape them: any URL,
// any header values, any body; then the command's string argument.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bridge_protocol.hpp"
#include "brindlewick/shell/call_arguments.hpp"

using namespace brindlewick;

// Builds one scheme request from the fuzz input and drives it down the path a live request takes:
// a preflight answer, or a decode followed by either a defect answer or a read of the string
// argument "path". The method is "POST" or up to eight arbitrary characters, and the URL is
// arbitrary. Up to six headers are drawn, and the remaining bytes become the body. Every result is
// discarded, so only a crash or failure inside these calls shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    shell::scheme_request request;
    request.method = input.ConsumeBool() ? "POST" : input.ConsumeRandomLengthString(8);
    request.url = input.ConsumeRandomLengthString(256);
    const auto header_count = input.ConsumeIntegralInRange<int>(0, 6);
    static constexpr const char* names[] = {"Content-Type", "Ipc-Callback", "Ipc-Error", "Ipc-Invoke-Key",
                                            "Origin", "Access-Control-Request-Method"};
    for (int i = 0; i < header_count; ++i) {
        // The index stays within the table, so only values are arbitrary; the same name may be
        // drawn twice, which sends duplicate headers.
        std::string name = names[input.ConsumeIntegralInRange<std::size_t>(0, std::size(names) - 1)];
        request.headers.emplace_back(std::move(name), input.ConsumeRandomLengthString(64));
    }
    // This draws everything that is left, so it must come after every other draw; an exhausted
    // input gives an empty body.
    const auto body = input.ConsumeRemainingBytes<std::uint8_t>();
    request.body.assign(body.begin(), body.end());

    if (shell::is_preflight(request)) {
        (void)shell::preflight_response(request, "https://service.test");
        return 0;
    }
    auto decoded = shell::decode_scheme_request(request);
    if (!decoded) {
        (void)shell::defect_response(decoded.error(), "https://service.test");
        return 0;
    }
    (void)shell::string_argument(decoded->command, "path", decoded->payload);
    return 0;
}
