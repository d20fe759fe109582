// Pictures of the windows as a user sees them: the main window with four
// simulated receivers, FBS Detail, FW Version and ID View opened on them, the
// scans and the walk test running, and the viewers on the logs they wrote.
// Run under xvfb-run (or offscreen); writes PNG files into the folder given.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdio>

#include "GuiHarness.h"
#include "app/MainFrame.h"
#include "graph/StaticRfGraph.h"
#include "info/FbsDlg.h"
#include "info/FwVerDlg.h"
#include "info/IdDlg.h"
#include "scan/ChScanDlg.h"
#include "scan/SpScanDlg.h"
#include "scan/FrequencyPlanDlg.h"
#include "scan/PlanGroupsTable.h"
#include "scan/WaterfallDlg.h"
#include "ui/MessageBox.h"
#include "walk/WalkDlg.h"
#include "sim/Simulator.h"

int main(int argc, char** argv)
{
    // The PNG files go into the folder given as the first argument, or the current folder when
    // none is given.
    const QString folder = argc > 1 ? argv[1] : ".";
    zr::bench::PrepareHeadless("shots");
    QApplication app(argc, argv);
    QApplication::setApplicationName("ZR-Q6930 Maintenance Software");
    // Every message box answered Yes (or OK) and printed, so nothing waits for a hand.
    zr::SetMessageBoxHandler([](const zr::MessageBoxRequest& r) {
        std::printf("message: %s\n", qPrintable(r.text));
        // A box offering only OK is answered OK; any other box is answered Yes.
        return r.buttons == zr::MsgButtons::Ok ? zr::MsgAnswer::Ok : zr::MsgAnswer::Yes;
    });
    zr::sim::CSimulator sims;
    // Four simulated receivers; without them there is nothing to show, so the run ends with exit
    // code 1.
    if (!sims.Start(4))
        return 1;
    // The port list is set before the main window is built, so the window opens the simulators'
    // ports instead of looking for plugged-in adapters.
    setenv("ZRQ6930_PORTS", sims.PortList().c_str(), 1);
    zr::CMainFrame frame(false);
    frame.show();
    if (!zr::bench::ConnectWindow(*frame.View()))
        return 1;
    // Row 1 is selected before the FBS button is clicked, so FBS Detail opens on the second
    // receiver.
    frame.View()->Table()->selectRow(1);
    frame.View()->ToolButton(zr::kIdFbsButton)->click();
    // 1.5 s of events lets the FBS window fill with the receiver's answers before it is shot.
    zr::bench::Pump(std::chrono::milliseconds(1500));
    auto shootOnce = [&](QWidget* w, const QString& name) {
        // grab() renders the widget as it stands; the file name's .png extension picks the format,
        // and the printed line records the title and size of each shot.
        w->grab().save(QDir(folder).filePath(name));
        std::printf("%s: \"%s\" %dx%d\n", qPrintable(name), qPrintable(w->windowTitle()), w->width(), w->height());
    };
    // A graph window also at 800 px wide: its labels must fit there too.
    auto shoot = [&](QWidget* w, const char* name) {
        shootOnce(w, name);
        // Only windows holding a CStaticRfGraph get the second, 800 px wide shot.
        if (!w->findChild<zr::CStaticRfGraph*>())
            return;
        const QSize size = w->size();
        w->resize(800, size.height());
        zr::bench::Pump(std::chrono::milliseconds(200));
        // The narrow copy is saved as "name-800.png"; the window's own size is then restored and
        // events pumped, so later shots see it as before.
        shootOnce(w, QString(name).replace(".png", "-800.png"));
        w->resize(size);
        zr::bench::Pump(std::chrono::milliseconds(100));
    };
    shoot(&frame, "main.png");
    shoot(frame.findChild<zr::CFbsDlg*>(), "fbs.png");
    frame.findChild<zr::CFbsDlg*>()->close();
    zr::bench::Pump(std::chrono::milliseconds(200));
    frame.View()->ShowFwVersion();
    frame.View()->ShowIdView();
    zr::bench::Pump(std::chrono::milliseconds(1000));
    shoot(frame.findChild<zr::CFwVerDlg*>(), "fwver.png");
    shoot(frame.findChild<zr::CIdDlg*>(), "id.png");
    frame.findChild<zr::CIdDlg*>()->close();
    zr::bench::Pump(std::chrono::milliseconds(200));

    // The channel scan window already exists as a child of the frame, so it is looked up before
    // its button is clicked.
    auto* scan = frame.findChild<zr::CChScanDlg*>();
    frame.View()->Table()->selectRow(0);
    frame.View()->ToolButton(zr::kIdChScanButton)->click();
    scan->Banks()->setCurrentIndex(0);
    // The first bank is scanned for 2.5 s before the shot, so the graph has data on it.
    scan->StartButton()->click();
    zr::bench::Pump(std::chrono::milliseconds(2500));
    shoot(scan, "chscan.png");
    scan->StopButton()->click();
    zr::bench::Pump(std::chrono::milliseconds(300));
    scan->close();

    // Two megahertz: several sweeps, so the time-domain view has points.
    auto* spectrum = frame.findChild<zr::CSpScanDlg*>("spScanDlg");
    frame.View()->ToolButton(zr::kIdSpScanButton)->click();
    spectrum->StopEdit()->setText("608.000");
    spectrum->StartButton()->click();
    // 30 s of sweeping before the shot.
    zr::bench::Pump(std::chrono::milliseconds(30000));
    shoot(spectrum, "spscan.png");
    spectrum->StopButton()->click();
    zr::bench::Pump(std::chrono::milliseconds(300));
    // The log is saved and its path kept before the window closes; the Spectrum Log viewer and the
    // time-domain view are opened on it further down.
    spectrum->SaveLog();
    const std::string spectrumLog = spectrum->LogPath();
    spectrum->close();

    auto* walk = frame.View()->WalkDialog();
    frame.View()->Table()->selectRow(2);
    frame.View()->ToolButton(zr::kIdWalkButton)->click();
    // Traces 2 and 3 are switched on as well before the walk test runs for 12 s.
    walk->TraceBox(2)->setChecked(true);
    walk->TraceBox(3)->setChecked(true);
    walk->StartButton()->click();
    zr::bench::Pump(std::chrono::milliseconds(12000));
    shoot(walk, "walk.png");
    walk->StopButton()->click();
    walk->SaveLog();
    const std::string walkLog = walk->LogPath();
    walk->close();

    frame.View()->StartRecording();
    zr::bench::Pump(std::chrono::milliseconds(30000));
    // Receiver 0's Background Log path is read while it still records, before StopRecording.
    const std::string backgroundLog = frame.View()->LogDocOf(0)->CurrentPath();
    frame.View()->StopRecording();
    zr::bench::Pump(std::chrono::milliseconds(300));

    // Both log viewers passed here are treated as CWalkDlg to poll Loading(); after the load, 300
    // ms more lets the graph paint before the shot.
    auto openAndShoot = [&](const std::string& log, zr::CToolWindow* viewer, const char* name) {
        frame.View()->OpenLogFile(log);
        while (static_cast<zr::CWalkDlg*>(viewer)->Loading())
            zr::bench::Pump(std::chrono::milliseconds(10));
        zr::bench::Pump(std::chrono::milliseconds(300));
        shoot(viewer, name);
    };
    openAndShoot(walkLog, frame.View()->WalkLogViewer(), "walklog.png");
    openAndShoot(backgroundLog, frame.View()->BackgroundLogViewer(), "background.png");

    frame.View()->OpenLogFile(spectrumLog);
    // No Loading() wait is used for the spectrum log; a fixed 500 ms is given instead.
    zr::bench::Pump(std::chrono::milliseconds(500));
    auto* viewer = frame.View()->SpectrumLogViewer();
    shoot(viewer, "splog.png"); // the busy share shaded behind the curve
    viewer->ShowWaterfall();
    zr::bench::Pump(std::chrono::milliseconds(300));
    shoot(viewer->Waterfall(), "waterfall.png");
    viewer->Marker()->ProcessKey(zr::kKeyHome); // the highest frequency of the sweep
    // ChangeView opens the time-domain viewer at the marker; the loop waits until that viewer has
    // finished loading.
    viewer->ChangeView();
    while (frame.View()->TimeDomainViewer()->Loading())
        zr::bench::Pump(std::chrono::milliseconds(10));
    zr::bench::Pump(std::chrono::milliseconds(300));
    shoot(frame.View()->TimeDomainViewer(), "timedomain.png");

    // The plan on the spectrum log shown, then the check of the receivers' frequencies.
    viewer->PlanButton()->click();
    auto* plan = frame.View()->FrequencyPlanDialog();
    // The plan window starts a calculation as it opens; the settings are changed only after that
    // run ends.
    while (plan->Running())
        zr::bench::Pump(std::chrono::milliseconds(10));
    plan->CountBox()->setValue(4);
    plan->BackupsBox()->setValue(2);
    plan->TvCountryEdit()->setText("DE");
    // Four frequencies, two backups and TV country DE, then a new calculation, waited for in the
    // same way.
    plan->Calculate();
    while (plan->Running())
        zr::bench::Pump(std::chrono::milliseconds(10));
    zr::bench::Pump(std::chrono::milliseconds(300));
    shoot(plan, "plan.png");
    // Two groups are set in the groups table for the second plan shot.
    plan->GroupsTable()->SetText("iem:iem:robust:2; mics:zrq6930:standard:2");
    plan->Calculate();
    while (plan->Running())
        zr::bench::Pump(std::chrono::milliseconds(10));
    zr::bench::Pump(std::chrono::milliseconds(300));
    shoot(plan, "plangroups.png");
    // The groups table is emptied again before the frequency check, so plancheck.png is shot with
    // no groups set.
    plan->GroupsTable()->SetText("");
    frame.View()->CheckReceiverFrequencies();
    zr::bench::Pump(std::chrono::milliseconds(300));
    shoot(plan, "plancheck.png");
    return 0;
}
