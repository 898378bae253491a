// A start the desktop station refuses (a preset root that cannot be used, or one another station
// holds) is said in a box as well as on standard error, so that a program started from a desktop
// menu does not just fail to appear; the box's text is the line's, and the exit status is 2.
#include "device/model/FsPort.h"
#include "platform/Files.h"
#include "shell/ShellApp.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

class StartRefusalTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void aRootThatIsAFileIsRefusedInABox();
    void aRootAnotherStationHoldsIsRefusedInABox();

private:
    // Starts the station on root and answers whether it started, the error it left for the
    // caller to print, its exit status, and the title and text of the box it showed (closed).
    struct Start {
        bool started = true;
        QString error;
        int exitCode = 0;
        QStringList box;
    };
    static Start StartOn(const QString& root);

    QTemporaryDir settings_;
    QTemporaryDir folder_;
};

void StartRefusalTest::init()
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    qputenv("XDG_DATA_HOME", folder_.path().toUtf8());
}

StartRefusalTest::Start StartRefusalTest::StartOn(const QString& root)
{
    Start result;
    QStringList& shown = result.box;
    QTimer look;
    look.setInterval(10);
    connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            shown << box->windowTitle() << box->text();
            box->accept();
        }
    });
    look.start();
    ShellApp app;
    ShellOptions options;
    options.root = root;
    options.com = 0;
    result.started = app.Start(options, &result.error);
    look.stop();
    result.exitCode = app.StartExitCode();
    app.Stop();
    return result;
}

void StartRefusalTest::aRootThatIsAFileIsRefusedInABox()
{
    const QString file = folder_.path() + "/file";
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const Start start = StartOn(file);
    QVERIFY(!start.started);
    QCOMPARE(start.error, QString());  // said already, not again by the caller
    QCOMPARE(start.box, (QStringList{"Preset root", "Cannot use " + file + "/ as the preset root: Not a directory."}));
    QCOMPARE(start.exitCode, 2);
}

void StartRefusalTest::aRootAnotherStationHoldsIsRefusedInABox()
{
    // The lock is taken on a file description of its own, as another process would hold it.
    const QString root = folder_.path() + "/root";
    QVERIFY(QDir().mkpath(root));
    long holder = 0;
    QCOMPARE(plat::File_LockForLife((root + "/.station.lock").toStdString(), &holder), 0);
    const Start start = StartOn(root);
    QVERIFY(!start.started);
    QCOMPARE(start.error, QString());
    QCOMPARE(start.box,
             (QStringList{"Preset root", "The preset root " + root + "/ is in use by another station (process " +
                                             QString::number(::getpid()) + ")."}));
    QCOMPARE(start.exitCode, 2);
}

QTEST_MAIN(StartRefusalTest)
#include "StartRefusalTest.moc"
