#include "search/page/BlockGatherer.hpp"

#include "search/page/PageReshape.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

SiteProfile JsonProfile(std::u16string start, std::u16string end, int entities = 0) {
    SiteProfile profile;
    profile.StartKey = std::move(start);
    profile.EndKey = std::move(end);
    profile.Options.Json = "list";
    profile.Options.Entities = entities;
    return profile;
}

// The page as a run reads it: reshaped, then cut into blocks.
std::vector<StringList> Blocks(const SiteProfile& profile, std::string page, int* dropped = nullptr) {
    NullSearchHost host;
    std::vector<StringList> blocks;
    PageReshaper(profile, CodePage::Utf8()).Reshape(page, "");
    BlockGatherer(profile, CodePage::Utf8())
        .Gather(
            page, host, [&](const StringList& b) { blocks.push_back(b); },
            [&](std::size_t) {
                if (dropped)
                    ++*dropped;
            });
    return blocks;
}

TEST(BlockGatherer, EachJsonListingIsOneBlockWhateverItsValuesHold) {
    struct Row {
        const char* name;
        std::string page;
        std::vector<StringList> blocks;
    } rows[] = {
        {"braces in a value",
         R"({"list":[{"t":"G1","note":"急售{可议}"},{"t":"}{"}]})",
         {{"{", "t=G1", "note=急售{可议}", "}"}, {"{", "t=}{", "}"}}},
        {"a JSON text held in a string",
         R"({"list":[{"raw":"{\"t\":\"G1\"}\n}"},{"t":"G2"}]})",
         {{"{", "raw={\"t\":\"G1\"} }", "}"}, {"{", "t=G2", "}"}}},
        {"scalar listings that are a brace",
         R"({"list":["{","}","}{",{}, "}"]})",
         {{"{", "{", "}"}, {"{", "}", "}"}, {"{", "}{", "}"}, {"{", "}"}, {"{", "}", "}"}}},
        {"an empty listing before a scalar brace", R"({"list":[{},"}"]})", {{"{", "}"}, {"{", "}", "}"}}},
        {"blank values are left out as blank lines are",
         R"({"list":["", {"a":" "}, "  x "]})",
         {{"{", "}"}, {"{", "a=", "}"}, {"{", "x", "}"}}},
    };
    for (const auto& row : rows) {
        // The keys play no part: the blocks of the start and end keys of old, of no keys and of
        // keys that match value lines are the same.
        for (const auto& profile : {JsonProfile(u"{", u"}"), JsonProfile(u"", u""), JsonProfile(u"t=", u"note")}) {
            int dropped = 0;
            EXPECT_EQ(Blocks(profile, row.page, &dropped), row.blocks) << row.name;
            EXPECT_EQ(dropped, 0) << row.name;
        }
    }
    // A brace that entities decode into a scalar listing's line is that listing's value.
    EXPECT_EQ(Blocks(JsonProfile(u"{", u"}", 1), R"({"list":["&#125;","&#123;",{"a":"&#125;"}]})"),
              (std::vector<StringList>{{"{", "}", "}"}, {"{", "{", "}"}, {"{", "a=}", "}"}}));
}

TEST(BlockGatherer, JsonBlocksLetEventsThroughAndStop) {
    struct StoppingHost : NullSearchHost {
        int calls = 0;
        bool ProcessEvents() override { return ++calls < 3; }
    } host;
    const SiteProfile profile = JsonProfile(u"{", u"}");
    std::string page = R"({"list":[{"a":1},{"a":2}]})";
    PageReshaper(profile, CodePage::Utf8()).Reshape(page, "");
    int blocks = 0;
    EXPECT_THROW(BlockGatherer(profile, CodePage::Utf8()).Gather(page, host, [&](const StringList&) { ++blocks; }),
                 RunStopped);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(host.calls, 3);
}

} // namespace
} // namespace tw
