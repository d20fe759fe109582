// Alerts in the window: a retuned and a silent receiver raise their alarms
// in the Alarms window, the notice and the status bar; acknowledging leaves
// only what is still active; a window that lost every receiver says
// "Disconnected" and takes them back when they answer.
#include <QMessageBox>
#include <QToolButton>

#include "GuiFixture.h"
#include "info/AlarmsDlg.h"

namespace zr::test {
namespace {

class AlertsWindow : public GuiFixture {
protected:
    void AlertsOn()
    {
        AlertSettings s;
        s.on = true;
        s.rules.delayMs = 500;
        View().ApplyAlertSettings(s);
    }
    // The simulated receiver stops answering, or answers again.
    void SetSilent(bool silent)
    {
        sim::SimFaults f;
        f.silent = silent;
        m_sim.Receiver(0).SetFaults(f);
    }
    // The Alarms window's rows as "N alarm: state".
    QStringList Rows()
    {
        QStringList rows;
        QTableWidget* t = View().AlarmsDialog()->Table();
        for (int r = 0; r < t->rowCount(); ++r)
            rows << t->item(r, 0)->text() + " " + t->item(r, 1)->text() + ": " + t->item(r, 2)->text();
        return rows;
    }
};

TEST_F(AlertsWindow, RaisedAlarmsAreListedNoticedCountedAndAcknowledged)
{
    std::vector<sim::SimReceiverConfig> configs = {sim::DefaultConfig(0), sim::DefaultConfig(1), sim::DefaultConfig(2)};
    std::string error;
    const sim::SimReceiverConfig& c0 = configs[0];
    ASSERT_TRUE(sim::ParseFaults("retune=1500:" + std::to_string(c0.bank) + ":" + std::to_string(c0.channel) + ":" + std::to_string(c0.frequencyKhz + 125),
                                 configs[0], error));
    ASSERT_TRUE(sim::ParseFaults("silence=1500:2500", configs[1], error));
    StartReceivers(configs);
    AlertsOn();
    Connect(3);
    // The retuned one stays changed; the silent one is lost, asked again, and back.
    ASSERT_TRUE(PumpUntil([&] { return Rows().join("|").contains("changed: active") && Rows().join("|").contains("lost: cleared, not acknowledged"); },
                          std::chrono::seconds(20)))
        << Rows().join("\n").toStdString();
    EXPECT_EQ(View().ConnectState(), kConnected);
    QMessageBox* notice = View().AlarmNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains("changed raised")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("lost raised")) << notice->text().toStdString();
    EXPECT_EQ(m_frame->AlarmCount()->text(), "2 alarms (1 active)");
    // No alarm of the healthy receiver, and each of the others once.
    EXPECT_EQ(Rows().size(), 2) << Rows().join("\n").toStdString();

    View().AlarmsDialog()->AcknowledgeAllButton()->click();
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 1; }));
    EXPECT_TRUE(Rows().front().endsWith("changed: active, acknowledged")) << Rows().front().toStdString();
    EXPECT_EQ(m_frame->AlarmCount()->text(), "1 alarms active");
    EXPECT_FALSE(View().AlarmsDialog()->AcknowledgeAllButton()->isEnabled());
}

TEST_F(AlertsWindow, EveryReceiverLostShowsDisconnectedAndTheyAreTakenBack)
{
    StartReceivers({sim::DefaultConfig(0)});
    AlertsOn();
    Connect(1);
    // Silent once connected, however long connecting took on a loaded machine.
    SetSilent(true);
    ASSERT_TRUE(PumpUntil([&] { return View().ConnectState() == kDisconnected; }, std::chrono::seconds(10)));
    EXPECT_EQ(View().ConnectionLabel()->text(), "Disconnected");
    EXPECT_EQ(View().ConnectButton()->text(), "Connect");
    EXPECT_TRUE(Cell(0, 8).startsWith("Comm Error"));
    SetSilent(false);
    ASSERT_TRUE(PumpUntil([&] { return View().ConnectState() == kConnected; }, std::chrono::seconds(15)));
    EXPECT_EQ(View().ConnectionLabel()->text(), "Connected");
    EXPECT_EQ(View().ConnectButton()->text(), "Disconnect");
    EXPECT_TRUE(PumpUntil([&] { return !Cell(0, 8).startsWith("Comm Error"); }));
    EXPECT_TRUE(PumpUntil([&] { return Rows().join("|").contains("lost: cleared, not acknowledged"); })) << Rows().join("\n").toStdString();
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join("\n").toStdString(); // no modal box on the way
}

TEST_F(AlertsWindow, WithAlertsOffALostReceiverIsDroppedAsBefore)
{
    StartReceivers({sim::DefaultConfig(0)});
    Connect(1);
    SetSilent(true);
    ASSERT_TRUE(PumpUntil([&] { return View().ConnectState() == kDisconnected; }, std::chrono::seconds(10)));
    SetSilent(false); // back, but nobody asks it again
    PumpFor(std::chrono::milliseconds(3500));
    EXPECT_EQ(View().ConnectState(), kDisconnected);
    EXPECT_FALSE(View().Controller().Recovering());
    EXPECT_FALSE(m_frame->AlarmCount()->isVisible());
}

} // namespace
} // namespace zr::test
