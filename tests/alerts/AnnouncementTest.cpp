#include "alerts/Announcement.hpp"

#include <gtest/gtest.h>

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
    const PushMessage message = run.Messages().at(0);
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

TEST(RunAnnouncement, WithAPushNewHitsAreOwedToItUntilItGoesOut) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    SeenStore seen(collation);
    RunAnnouncement failed(&seen, code, kNow, true);
    EXPECT_TRUE(failed.AddHit("a\r\nhttp://x/1", "http://x/1", ""));
    EXPECT_TRUE(failed.PushDue());
    EXPECT_EQ(failed.Messages().at(0).Text, "有1张新票\na\nhttp://x/1");
    // The push failed: the next run has nothing new, but the push is due again with the owed hit,
    // and a run with a new hit pushes both.
    RunAnnouncement quiet(&seen, code, kNow + 60, true);
    EXPECT_FALSE(quiet.AddHit("a\r\nhttp://x/1", "http://x/1", "")); // shown once, not new again
    EXPECT_EQ(quiet.Hint(), "");
    EXPECT_TRUE(quiet.PushDue());
    RunAnnouncement next(&seen, code, kNow + 120, true);
    EXPECT_TRUE(next.AddHit("b", "http://x/2", ""));
    EXPECT_EQ(next.Hint(), "有1张新票");
    const PushMessage message = next.Messages().at(0);
    EXPECT_EQ(message.Count, 2);
    EXPECT_EQ(message.Text, "有2张新票\na\nhttp://x/1\nb");
    next.Pushed(message.Count);
    EXPECT_FALSE(RunAnnouncement(&seen, code, kNow + 180, true).PushDue());
    EXPECT_EQ(seen.OwedCount(), 0u);
}

TEST(RunAnnouncement, EachRunForgetsKeysPastTheAgeLimit) {
    const CodePage code = CodePage::Utf8();
    const Collation collation("zh_CN", code);
    // A listing is forgotten a week after it was last seen (to the hour), by the run itself.
    SeenStore seen(collation);
    const std::int64_t week = SeenStore::kMaxAgeSeconds;
    const std::int64_t seenAgain = kNow + 3 * 24 * 3600;
    EXPECT_TRUE(RunAnnouncement(&seen, code, kNow).AddHit("a", "http://x/1", ""));
    EXPECT_FALSE(RunAnnouncement(&seen, code, seenAgain).AddHit("a", "http://x/1", ""));
    RunAnnouncement(&seen, code, seenAgain + week);
    EXPECT_TRUE(seen.Contains("http://x/1"));
    RunAnnouncement(&seen, code, seenAgain + week + 1);
    EXPECT_FALSE(seen.Contains("http://x/1"));
    EXPECT_TRUE(RunAnnouncement(&seen, code, seenAgain + week + 2).AddHit("a", "http://x/1", ""));
}

TEST(RunAnnouncement, GbkHitsBecomeUtf8InThePush) {
    const CodePage gbk = CodePage::Gbk();
    RunAnnouncement run(nullptr, gbk, kNow);
    run.AddHit("\xB1\xB1\xBE\xA9", "u", "p"); // 北京
    EXPECT_EQ(run.Hint(), "\xD3\xD0"
                          "1"
                          "\xD5\xC5\xC6\xB1"); // 有1张票
    EXPECT_EQ(run.Messages().at(0).Text, "有1张票\n北京");
}

} // namespace
} // namespace tw
