/*
 * Decompresses one Brotli stream into a string by running the decoder repeatedly over a 4096-byte
 * buffer. Each round appends whatever bytes were produced, and the loop continues only while the
 * decoder wants more output space. Any other outcome ends the call, and only a clean end with no
 * input left returns the bytes.
 */
#include "core/brotli_decode.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

namespace brindlewick::shell {
namespace {

struct decoder_deleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream) {
    // The deleter destroys the decoder on every return path, including the early failures.
    std::unique_ptr<BrotliDecoderState, decoder_deleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string bytes;
    std::array<std::uint8_t, 4096> chunk{};
    std::size_t available_in = stream.size();
    const std::uint8_t* next_in = stream.data();
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out,
                                                    nullptr);
        // Produced bytes are appended before the status is examined, because a round that needs
        // more output still wrote a full chunk.
        bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        switch (status) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not what was stored.
                if (available_in != 0) return std::nullopt;
                return bytes;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: all input is consumed
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
        // Reached only for a status value the switch does not list.
        return std::nullopt;
    }
}

}  // namespace brindlewick::shell
