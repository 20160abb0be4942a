// Arbitrary bytes as everything a server sends to the client, through the memory stream seam (no
// sockets): status lines, headers, cookies, redirects to any target, every body framing, over
// as many connections as the client opens. The first byte picks the size of the pieces the bytes
// arrive in. No input may crash, leak or hang the client.
#include "../tests/net/MemoryStream.hpp"
#include "net/Address.hpp"
#include "net/HttpClient.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static constexpr std::size_t kPieces[] = {1, 2, 3, 7, 64, 512, 4096, 65536};
    auto script = std::make_shared<tw::testing::MemoryScript>();
    script->Piece = kPieces[data[0] % std::size(kPieces)];
    script->Bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The same bytes as an address typed into a GBK profile.
    static const tw::net::LeadByteTable gbk = tw::net::LeadBytesOf(tw::CodePage::Gbk());
    static const tw::net::Address base = tw::net::ReadAddress("http://h:81/a/b/c.html", nullptr, gbk);
    try {
        tw::net::ReadAddress(script->Bytes.substr(0, script->Bytes.find('\n')), &base, gbk);
    } catch (const tw::Error&) {
    }

    tw::net::HttpClient client({}, std::make_unique<tw::testing::MemoryConnector>(script), tw::CodePage::Utf8());
    for (const char* address : {"http://a.example/dir/page.html?x=1", "next.html", "http://b.example:8080/"}) {
        try {
            client.Get(address);
        } catch (const tw::Error&) {
        }
        if (script->Offset == script->Bytes.size())
            break;
    }
    return 0;
}
