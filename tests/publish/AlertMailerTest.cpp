// Which alarm changes make which mail, and when: the first raise at once, a
// burst gathered, a clear of a mailed raise at once, repeats held back and
// summed up.
#include <gtest/gtest.h>

#include "publish/AlertMailer.h"

namespace zr {
namespace {

AlarmChange Change(int recNo, AlarmKind kind, AlarmState state)
{
    AlarmChange c;
    c.state = state;
    c.alarm.recNo = recNo;
    c.alarm.kind = kind;
    c.alarm.active = state == AlarmState::Raised;
    return c;
}

std::vector<std::string> Subjects(CMailBatcher& b, int64_t now)
{
    std::vector<std::string> out;
    for (const MailMessage& m : b.TakeDue(now))
        out.push_back(m.subject);
    return out;
}

TEST(AlertMail, ADeadHubIsTwoMailsNotSixteen)
{
    AlertMailOptions o;
    o.host = "pc";
    CMailBatcher b(o);
    b.Put(Change(0, AlarmKind::Lost, AlarmState::Raised), 0);
    EXPECT_EQ(Subjects(b, 0), std::vector<std::string>{"pc: receiver 1 lost"}); // at once
    for (int n = 1; n < 16; ++n)
        b.Put(Change(n, AlarmKind::Lost, AlarmState::Raised), 10 * n);
    EXPECT_TRUE(Subjects(b, 2999).empty());
    EXPECT_EQ(Subjects(b, 3000), std::vector<std::string>{"pc: 15 alarms: receiver 2 lost, receiver 3 lost, receiver 4 lost, receiver 5 lost and 11 more"});
    // Long after, a raise goes at once again.
    b.Put(Change(3, AlarmKind::LowRf, AlarmState::Raised), 60000);
    EXPECT_EQ(Subjects(b, 60000).size(), 1u);
}

TEST(AlertMail, ClearsAtOnceRepeatsHeldBackAndSummedUp)
{
    AlertMailOptions o;
    o.host = "pc";
    o.everyMs = 300000;
    CMailBatcher b(o);
    b.Put(Change(2, AlarmKind::LowRf, AlarmState::Raised), 0);
    b.TakeDue(0);
    b.Put(Change(2, AlarmKind::LowRf, AlarmState::Cleared), 1000);
    EXPECT_EQ(Subjects(b, 1000), std::vector<std::string>{"pc: receiver 3 low-rf cleared"});
    // Two more dropouts within five minutes: not mailed, nor their clears.
    for (int64_t t : {60000, 120000}) {
        b.Put(Change(2, AlarmKind::LowRf, AlarmState::Raised), t);
        b.Put(Change(2, AlarmKind::LowRf, AlarmState::Cleared), t + 500);
        EXPECT_TRUE(Subjects(b, t + 500).empty()) << t;
    }
    // Acknowledgements are no mail.
    b.Put(Change(2, AlarmKind::LowRf, AlarmState::Acknowledged), 130000);
    EXPECT_TRUE(Subjects(b, 130000).empty());
    b.Put(Change(2, AlarmKind::LowRf, AlarmState::Raised), 300000);
    const std::vector<MailMessage> due = b.TakeDue(300000);
    ASSERT_EQ(due.size(), 1u);
    ASSERT_EQ(due[0].lines.size(), 2u);
    EXPECT_NE(due[0].lines[1].find("raised 2 more times before this, not mailed"), std::string::npos) << due[0].lines[1];
}

TEST(AlertMail, TheTextIsSafeOnTheWireAndBadOptionsAreRefused)
{
    MailMessage m{"pc: receiver 1 lost", {"first", ".", ".. two dots"}};
    const std::string text = MailText(m, "zrq@pc", {"a@b", "c@d"}, 0);
    EXPECT_NE(text.find("To: a@b, c@d\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nfirst\r\n..\r\n... two dots\r\n"), std::string::npos) << text; // no lone dot ends it early
    const struct {
        std::string server, to, says;
    } cases[] = {
        {"imap://x", "a@b", "smtp://HOST"},
        {"smtp://", "a@b", "no host"},
        {"smtp://u:p@x", "a@b", "ZRQ6930_SMTP_PASSWORD"},
        {"smtps://x", "a@b\r\nBcc: evil@x", "not an e-mail address"},
        {"smtp://x:25", "a@b", ""},
    };
    for (const auto& c : cases) {
        AlertMailOptions o;
        o.server = c.server;
        o.to = {c.to};
        o.host = "pc";
        const std::string why = CAlertMailer::Check(o);
        if (c.says.empty())
            EXPECT_EQ(why, "") << c.server;
        else
            EXPECT_NE(why.find(c.says), std::string::npos) << c.server << ": " << why;
    }
}

} // namespace
} // namespace zr
