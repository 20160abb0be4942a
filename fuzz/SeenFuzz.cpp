// Arbitrary bytes as seen.dat: the load never fails, and what it read is written back to a file
// that reads as the same store (its keys, owed hits and telephone-and-title lines).
#include "alerts/SeenStore.hpp"
#include "text/CodePage.hpp"
#include "text/Collation.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tw::Collation collation("zh_CN", tw::CodePage::Utf8());
    constexpr std::int64_t kNow = 1'800'000'000;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // With the header in front, so the fuzzer reaches the lines at once.
    for (const std::string& file : {bytes, std::string(tw::SeenStore::kHeader) + "\n" + bytes}) {
        const tw::SeenStore store = tw::SeenStore::Parse(file, collation, kNow);
        const std::string written = store.Format();
        const tw::SeenStore again = tw::SeenStore::Parse(written, collation, kNow);
        if (again.Format() != written || again.Size() != store.Size() || again.OwedHits() != store.OwedHits())
            __builtin_trap();
    }
    return 0;
}
