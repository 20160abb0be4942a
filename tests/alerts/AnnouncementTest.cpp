#include "alerts/Announcement.hpp"

#include "text/Error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tw {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

TEST(RunAnnouncement, EveryHitWithoutTheSwitch) {
    const CodePage code = CodePage::Utf8();
    RunAnnouncement run(nullptr, code, kNow);
    EXPECT_EQ(run.Hint(), "");
    EXPECT_FALSE(run.AddHit("a\r\nhttp://x/1", "http://x/1", "138"));
    EXPECT_FALSE(run.AddHit("b\r\nhttp://x/1", "http://x/1", "139")); // no store: nothing is new, all announced
    EXPECT_EQ(run.Count(), 2);
    EXPECT_EQ(run.Hint(), "有2张票");
    const PushMessage message = run.Message();
    EXPECT_EQ(message.Title, "票");
    EXPECT_EQ(message.Count, 2);
    EXPECT_EQ(message.Text, "有2张票\na\nhttp://x/1\nb\nhttp://x/1");
}

TEST(RunAnnouncement, OnlyNewHitsWithTheSwitchKnownByAddressThenTelephone) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    SeenStore seen(collation);
    seen.Add("http://x/old", kNow - 60);
    RunAnnouncement run(&seen, code, kNow);
    EXPECT_FALSE(run.AddHit("old", "HTTP://X/OLD", "1")); // letter case ignored
    EXPECT_TRUE(run.AddHit("new", "http://x/new", "2"));
    EXPECT_TRUE(run.AddHit("by phone", "", "13800138000"));
    EXPECT_FALSE(RunAnnouncement(&seen, code, kNow).AddHit("again", "", "13800138000"));
    EXPECT_EQ(run.Hits(), (StringList{"new", "by phone"}));
    EXPECT_EQ(run.Hint(), "有2张新票");
    EXPECT_EQ(RunAnnouncement(&seen, code, kNow).Hint(), ""); // nothing new: no balloon
}

TEST(RunAnnouncement, GbkHitsBecomeUtf8InThePush) {
    const CodePage gbk = CodePage::Gbk();
    RunAnnouncement run(nullptr, gbk, kNow);
    run.AddHit("\xB1\xB1\xBE\xA9", "u", "p"); // 北京
    EXPECT_EQ(run.Hint(), "\xD3\xD0"
                          "1"
                          "\xD5\xC5\xC6\xB1"); // 有1张票
    EXPECT_EQ(run.Message().Text, "有1张票\n北京");
}

TEST(SeenFile, SavedAtomicallyAndReadBackAndUnreadableFilesStartAfresh) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    const auto dir = std::filesystem::path(::testing::TempDir()) / ("tw-seen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    SeenStore store(collation);
    store.Add("http://x/1", kNow);
    SaveSeenFile(dir / "seen.dat", store);
    EXPECT_FALSE(std::filesystem::exists(dir / "seen.dat.new"));
    EXPECT_TRUE(LoadSeenFile(dir / "seen.dat", collation, kNow).Contains("http://x/1"));
    EXPECT_EQ(LoadSeenFile(dir / "none.dat", collation, kNow).Size(), 0u);
    EXPECT_EQ(LoadSeenFile(dir, collation, kNow).Size(), 0u); // a directory
    EXPECT_THROW(SaveSeenFile(dir / "no" / "such" / "seen.dat", store), Error);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tw
