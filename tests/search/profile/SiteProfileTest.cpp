#include "search/profile/SiteProfile.hpp"

#include "TestPlatform.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tw {
namespace {

class SiteProfileTest : public ::testing::Test {
protected:
    SiteProfile Load(const std::string& text, const CodePage& cp = CodePage::Utf8()) {
        std::ofstream(dir_ / "function.ini", std::ios::binary) << text;
        SiteProfile profile;
        EXPECT_TRUE(LoadSiteProfile(dir_ / "function.ini", cp, profile));
        return profile;
    }

    tw::testing::TempDir temp_{"tw-profile-"};
    const std::filesystem::path& dir_ = temp_.Path();
};

std::vector<std::string> Rules(const std::optional<RuleList>& list) {
    std::vector<std::string> out;
    for (long long i = 0; list && i < list->Count(); ++i)
        out.push_back(list->At(i));
    return out;
}

TEST_F(SiteProfileTest, ReadsEveryKey) {
    const SiteProfile p = Load("[DateValidCol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=-1\n"
                               "[blockset]\nstartkey=\" BEGIN\"\nendkey=END-ITEM\n"
                               "dataurl=http://site/s?f=[FROMCITY]&t=[DESCITY]\n"
                               "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
                               "0=1|$1|title: (.*)\n2=3|$1|tel: (.*)\n"
                               "[colsvaluereplace]\nruleformat=ignored\nrulsnum=1\n0=2|-|\n"
                               "[dataexclude]\nruleformat=^(\\d+)\\|(.*)$\nrulsnum=0\n0=0|wanted\n");
    EXPECT_EQ(p.TitleColumn, 0);
    EXPECT_EQ(p.UrlColumn, 1);
    EXPECT_EQ(p.PhoneColumn, -1);
    EXPECT_FALSE(p.DateColumn); // no validdatecol: the date stands in the title
    EXPECT_EQ(p.StartKey, u" BEGIN");
    EXPECT_EQ(p.EndKey, u"END-ITEM");
    EXPECT_EQ(p.DataUrl, u"http://site/s?f=[FROMCITY]&t=[DESCITY]");
    EXPECT_EQ(p.RuleFormat, u"^(\\d+)\\|([^|]*)\\|(.*)$");
    EXPECT_EQ(Rules(p.ColumnRules), (std::vector<std::string>{"1|$1|title: (.*)", "", "3|$1|tel: (.*)"}));
    EXPECT_EQ(Rules(p.ValueReplaceRules), (std::vector<std::string>{"2|-|"}));
    EXPECT_FALSE(p.ExcludeRules); // rulsnum 0: no list, whatever keys follow
}

TEST_F(SiteProfileTest, DateColumnOnlyWhereTheKeyStands) {
    EXPECT_EQ(Load("[datevalidcol]\nvaliddatecol=3\n").DateColumn, 3);
    EXPECT_EQ(Load("[datevalidcol]\nvaliddatecol=x\n").DateColumn, 0); // the profile's integer rules
    EXPECT_FALSE(Load("[datevalidcol]\nvalidtitlecol=3\n").DateColumn);
}

TEST_F(SiteProfileTest, RuleCountTable) {
    struct Row {
        const char* rulsnum;
        long long count; // -1: no list
    } rows[] = {
        {"0x10", 16}, {"$10", 16},       {"x10", 16}, {"12abc", 1}, {"1 2", 1},
        {"", 1},      {"2147483648", 1}, {"0", -1},   {"-3", -1},   {"2", 2},
    };
    for (const auto& row : rows) {
        const SiteProfile p = Load(std::string("[columsrules]\nrulsnum=") + row.rulsnum + "\n0=a\n");
        if (row.count < 0) {
            EXPECT_FALSE(p.ColumnRules) << row.rulsnum;
        } else {
            ASSERT_TRUE(p.ColumnRules) << row.rulsnum;
            EXPECT_EQ(p.ColumnRules->Count(), row.count) << row.rulsnum;
            EXPECT_EQ(p.ColumnRules->At(0), "a");
        }
    }
}

TEST_F(SiteProfileTest, MissingSectionsGiveDefaultsAndOneEmptyRule) {
    const SiteProfile p = Load("not an ini file at all\x01\x02");
    EXPECT_EQ(p.TitleColumn, 0);
    EXPECT_TRUE(p.StartKey.empty());
    EXPECT_EQ(Rules(p.ColumnRules), std::vector<std::string>{""});
    EXPECT_EQ(Rules(p.ValueReplaceRules), std::vector<std::string>{""});
    EXPECT_EQ(Rules(p.ExcludeRules), std::vector<std::string>{""});
}

TEST_F(SiteProfileTest, HugeRuleCountReadsOnlyTheKeysPresent) {
    const SiteProfile p = Load("[columsrules]\nrulsnum=2147483647\n0=a\n2000000000=far\n05=not a rule key\n");
    ASSERT_TRUE(p.ColumnRules);
    EXPECT_EQ(p.ColumnRules->Count(), 2147483647);
    EXPECT_EQ(p.ColumnRules->At(0), "a");
    EXPECT_EQ(p.ColumnRules->At(5), "");
    EXPECT_EQ(p.ColumnRules->At(2000000000), "far");
}

TEST_F(SiteProfileTest, RuleKeysAreDecimalsWithoutSignsOrLeadingZeros) {
    const SiteProfile p = Load("[columsrules]\nrulsnum=3\n0=zero\n-0=minus\n+0=plus\n00=zeros\n 1 =one\n-1=x\n+2=x\n"
                               "0x2=x\n2.0=x\n");
    EXPECT_EQ(Rules(p.ColumnRules), (std::vector<std::string>{"zero", "one", ""}));
    const SiteProfile first = Load("[columsrules]\nrulsnum=1\n-0=minus\n0=zero\n");
    EXPECT_EQ(Rules(first.ColumnRules), std::vector<std::string>{"zero"});
}

TEST_F(SiteProfileTest, ByteOrderMarkAndGbkProfiles) {
    const std::string text = "[datevalidcol]\nvalidtitlecol=2\n[blockset]\nstartkey=";
    const SiteProfile bom = Load("\xEF\xBB\xBF" + text + "\xE8\xBD\xA6\xE7\xA5\xA8\n"); // 车票
    EXPECT_EQ(bom.TitleColumn, 2);
    EXPECT_EQ(bom.StartKey, u"车票");
    const SiteProfile bomUnderGbk = Load("\xEF\xBB\xBF" + text + "\xE8\xBD\xA6\xE7\xA5\xA8\n", CodePage::Gbk());
    EXPECT_EQ(bomUnderGbk.TitleColumn, 2);
    EXPECT_EQ(bomUnderGbk.StartKey, u"车票");
    const SiteProfile gbk = Load(text + "\xB3\xB5\xC6\xB1\n"); // GBK on a UTF-8 desktop
    EXPECT_EQ(gbk.TitleColumn, 2);
    EXPECT_EQ(gbk.StartKey, u"车票");
}

TEST_F(SiteProfileTest, UnreadableProfileGivesTheDefaults) {
    std::filesystem::create_directories(dir_ / "function.ini");
    SiteProfile p;
    p.TitleColumn = 5;
    EXPECT_TRUE(LoadSiteProfile(dir_ / "function.ini", CodePage::Utf8(), p));
    EXPECT_EQ(p.TitleColumn, 0);
    EXPECT_EQ(Rules(p.ExcludeRules), std::vector<std::string>{""});
}

TEST_F(SiteProfileTest, OptionsDefaultOffAndReadTheProfileWay) {
    const SiteProfile none = Load("[blockset]\nstartkey=a\n");
    EXPECT_EQ(none.Options.Https, 0);
    EXPECT_EQ(none.Options.PageCharset, "utf-8");
    EXPECT_EQ(none.Options.UserAgent, "");
    EXPECT_EQ(none.Options.Lenient, 0);

    const SiteProfile set = Load("[Options]\n HTTPS = 1\npagecharset=\"gbk\"\nuseragent=Mozilla/5.0 (X11)\n"
                                 "breaktags=x1\nanyline=yes\nlenient=-1\njitter=20\nbackoff=$10\n");
    EXPECT_EQ(set.Options.Https, 1);
    EXPECT_EQ(set.Options.PageCharset, "gbk");
    EXPECT_EQ(set.Options.UserAgent, "Mozilla/5.0 (X11)");
    EXPECT_EQ(set.Options.BreakTags, 1);
    EXPECT_EQ(set.Options.AnyLine, 0); // unreadable number: off
    EXPECT_EQ(set.Options.Lenient, -1);
    EXPECT_EQ(set.Options.Jitter, 20);
    EXPECT_EQ(set.Options.Backoff, 16);
}

TEST_F(SiteProfileTest, PageRequestSwitchesDefaultOff) {
    const SiteProfile none = Load("[options]\nhttps=1\n");
    EXPECT_EQ(none.Options.Compress, 0);
    EXPECT_EQ(none.Options.Conditional, 0);
    const SiteProfile set = Load("[options]\ncompress=1\nCONDITIONAL=2\n");
    EXPECT_EQ(set.Options.Compress, 1);
    EXPECT_EQ(set.Options.Conditional, 2);
}

TEST_F(SiteProfileTest, AlertsDefaultOffAndReadAsWritten) {
    const SiteProfile none = Load("[blockset]\nstartkey=a\n");
    EXPECT_EQ(none.Alerts.NewOnly, 0);
    EXPECT_EQ(none.Alerts.NotifyUrl, "");

    const SiteProfile set = Load("[alerts]\nnewonly=1\nnotifyurl=https://p.example/K/[TITLE]/[TEXT]\n"
                                 "notifybody='{\"text\":\"[TEXT]\"}'\nnotifytype=application/json\n");
    EXPECT_EQ(set.Alerts.NewOnly, 1);
    EXPECT_EQ(set.Alerts.NotifyUrl, "https://p.example/K/[TITLE]/[TEXT]");
    EXPECT_EQ(set.Alerts.NotifyBody, "{\"text\":\"[TEXT]\"}");
    EXPECT_EQ(set.Alerts.NotifyType, "application/json");
}

TEST_F(SiteProfileTest, KeysConvertFromTheCodePage) {
    const SiteProfile p = Load("[blockset]\nstartkey=\xB3\xB5\xC6\xB1\n", CodePage::Gbk()); // 车票 in GBK
    EXPECT_EQ(p.StartKey, u"车票");
}

TEST(SiteProfile, MissingFileLeavesTheProfileAlone) {
    SiteProfile p;
    p.TitleColumn = 5;
    EXPECT_FALSE(LoadSiteProfile("/nonexistent/dir/function.ini", CodePage::Utf8(), p));
    EXPECT_EQ(p.TitleColumn, 5);
}

} // namespace
} // namespace tw
