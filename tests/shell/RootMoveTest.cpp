// The Setup dialog moves a running desktop station to another preset root as the start opens one:
// a root another station holds, or one the station cannot use, is refused with the reason and the
// station stays where it was; a root it moves to is locked (left-overs removed) and the old root's
// lock is let go, so that another station can start there and none can start on the new one.
#include "device/model/FsPort.h"
#include "shell/PanelPort.h"
#include "shell/SetupDialog.h"
#include "shell/ShellApp.h"
#include "support/StationProcess.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class RootMoveTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aRootChangeTakesTheNewRootsLockAndLetsTheOldGo();

private:
    // A headless station on root, without a COM port or the network (beside this one).
    static bool SpawnHeadless(Station* station, const QString& root)
    {
        return station->Spawn({SONVALE_HEADLESS_PROGRAM, "--com", "0", "--no-network", "--root", root.toStdString()});
    }
    // What the dialog answers for path: its refusal, empty when it closed with OK.
    QString ChooseRoot(const QString& path)
    {
        SetupDialog dialog(PanelPort_Real(), nullptr, devices_.path());
        dialog.setQuiet(true);
        dialog.pathField()->setText(path);
        dialog.accept();
        if (dialog.lastRefusal().isEmpty() != (dialog.result() == QDialog::Accepted)) {
            return "(closed with a refusal: " + dialog.lastRefusal() + ")";
        }
        return dialog.lastRefusal();
    }

    QTemporaryDir settings_;
    QTemporaryDir folder_;
    QTemporaryDir devices_;
};

void RootMoveTest::init()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    qputenv("XDG_DATA_HOME", folder_.path().toUtf8());
}

void RootMoveTest::aRootChangeTakesTheNewRootsLockAndLetsTheOldGo()
{
    const QString a = folder_.path() + "/a";
    const QString b = folder_.path() + "/b";
    const QString c = folder_.path() + "/c";
    const QString file = folder_.path() + "/file";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // A store a crash cut short in the root the station moves to.
    QVERIFY(QDir().mkpath(c));
    const QString leftover = c + "/settings.svl.a1b2c3.tmp";
    QFile l(leftover);
    QVERIFY(l.open(QIODevice::WriteOnly));
    l.close();

    Station onB;
    QVERIFY(SpawnHeadless(&onB, b));
    QVERIFY2(onB.WaitFor("Meter Initialize"), onB.Output().c_str());

    ShellApp app;
    app.SetRefusalBoxes(false);
    ShellOptions options;
    options.root = a;
    options.com = 0;
    options.noNetwork = true;
    QString error;
    QVERIFY2(app.Start(options, &error), qPrintable(error));
    const QString stored = ShellProfile_Load().rootPath;

    // Refused with the reason, the station still on its root and the profile as it was.
    const struct {
        QString path;
        QString refusal;
    } refused[] = {
        {b, "The preset root " + b + "/ is in use by another station (process "},
        {file, "The preset path " + file + "/ cannot be used: "},
    };
    for (const auto& r : refused) {
        const QString refusal = ChooseRoot(r.path);
        QVERIFY2(refusal.startsWith(r.refusal), qPrintable(refusal));
        QCOMPARE(QString::fromStdString(FsPort_GetRoot()), a + "/");
        QCOMPARE(ShellProfile_Load().rootPath, stored);
    }

    QCOMPARE(ChooseRoot(c), QString());
    QCOMPARE(QString::fromStdString(FsPort_GetRoot()), c + "/");
    QCOMPARE(ShellProfile_Load().rootPath, c + "/");
    QVERIFY(!QFile::exists(leftover));

    // The old root is free for another station; the new one is this station's.
    Station onA;
    QVERIFY(SpawnHeadless(&onA, a));
    QVERIFY2(onA.WaitFor("Meter Initialize"), onA.Output().c_str());
    Station onC;
    QVERIFY(SpawnHeadless(&onC, c));
    const std::string taken = "the preset root " + c.toStdString() + "/ is in use by another station (process " +
                              std::to_string(::getpid()) + ")";
    QVERIFY2(onC.WaitFor(taken), onC.Output().c_str());
    QCOMPARE(onC.WaitExit(), 2);

    // Back to where it was: the root the station left is taken again.
    onA.Kill();
    QCOMPARE(ChooseRoot(a), QString());
    QCOMPARE(QString::fromStdString(FsPort_GetRoot()), a + "/");
    Station onCAgain;
    QVERIFY(SpawnHeadless(&onCAgain, c));
    QVERIFY2(onCAgain.WaitFor("Meter Initialize"), onCAgain.Output().c_str());
    QVERIFY(app.Stop());
}

QTEST_MAIN(RootMoveTest)
#include "RootMoveTest.moc"
