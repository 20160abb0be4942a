// Arbitrary bytes as a site profile: the load never fails and never reads more than the file holds.
#include "ini/IniFile.hpp"
#include "search/profile/SiteProfile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/tw-profile-fuzz-" + std::to_string(getpid()) + ".ini";
    static const tw::CodePage gbk = tw::CodePage::Gbk();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    tw::SiteProfile profile;
    tw::LoadSiteProfile(path, gbk, profile);
    for (const auto* rules : {&profile.ColumnRules, &profile.ValueReplaceRules, &profile.ExcludeRules})
        if (*rules)
            for (long long i = 0; i < (*rules)->Count() && i < 64; ++i)
                (void)(*rules)->At(i);
    return 0;
}
