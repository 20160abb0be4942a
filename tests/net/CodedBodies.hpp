/*
 * Compresses a text in a single zlib call into a gzip, zlib or raw deflate stream, so that decoder
 * tests can build their input in memory.
 */
#pragma once
// Bodies in the content codings servers send, made with zlib for the tests.
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tw::testing {

enum class Wrap { Gzip, Zlib, Raw };

inline std::string Deflated(std::string_view text, Wrap wrap, int level = Z_BEST_COMPRESSION) {
    z_stream stream{};
    // zlib chooses the wrapper by the window bits: 16 added means gzip, a plain value the zlib
    // header, a negative one no wrapper.
    const int bits = wrap == Wrap::Gzip ? 16 + MAX_WBITS : wrap == Wrap::Zlib ? MAX_WBITS : -MAX_WBITS;
    if (deflateInit2(&stream, level, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives room for the worst case, so one call with Z_FINISH reaches the end of the
    // stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees zlib's state before the status is checked, so the throw below leaks nothing.
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

inline std::string Gzipped(std::string_view text, int level = Z_BEST_COMPRESSION) {
    return Deflated(text, Wrap::Gzip, level);
}

} // namespace tw::testing
