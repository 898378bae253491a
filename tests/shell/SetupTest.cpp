// The Setup dialog's OK rules and lists, the profile behind it, where a preset root lies, and
// the options of the command line.
#include "FakePanelPort.h"

#include "shell/SetupDialog.h"
#include "shell/ShellProfile.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs init() before each case, so each starts from an empty settings store and a port
// reporting cluster 2 and device number 7. Most cases fill in a SetupDialog, call accept() or
// reject(), then compare what the store holds with the calls the fake port recorded. The last two
// call the path and option functions directly. The temporary folders live as long as the test
// object, so files made in one case are still there in later ones.
class SetupTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void okWithoutChangesWritesNothingButSetsTheCluster();
    void choosingCom3WritesItAndSwitchesAtOnce();
    void choosingASerialDeviceKeepsItBesideThePort();
    void aChangedPathGetsItsSeparator();
    void aPathTheStationCannotUseIsRefusedWithItsReason();
    void anEmptiedPathRestoresTheDefault();
    void storedValuesOutsideTheListsAreClamped();
    void cancelChangesNothing();
    void rootsResolve();
    void optionsAsTheHeadlessStationHasThem();

private:
    // The caller owns the returned object. Used as a temporary it dies at the end of the
    // statement, and QSettings writes pending changes when destroyed, so the next reader sees
    // them.
    std::unique_ptr<QSettings> store() { return ShellProfile_Store(); }
    QStringList keys() { return store()->allKeys(); }

    QTemporaryDir settings_;
    QTemporaryDir data_;  // the data folder: relative preset paths resolve (and are made) here
    QTemporaryDir devices_;
    FakePanelPort port_;
};

void SetupTest::init()
{
    // setPath affects only QSettings objects made afterwards, so it comes before the first one.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "Sonvale", "Sonvale");
    s.clear();
    s.sync();
    port_.calls.clear();
    port_.parameters.clear();
    port_.parameters[kParamCluster] = 2;
    port_.parameters[kParamDeviceNumber] = 7;
}

void SetupTest::cleanup() {}

void SetupTest::okWithoutChangesWritesNothingButSetsTheCluster()
{
    SetupDialog dialog(&port_, nullptr, devices_.path());
    QCOMPARE(dialog.numberField()->text(), QString("7"));
    QCOMPARE(dialog.nameField()->text(), QString("Curve_Desk2"));
    QCOMPARE(dialog.clusterList()->currentText(), QString("C"));
    // With nothing stored, the port and the path show their defaults.
    QCOMPARE(dialog.portList()->currentText(), QString("COM1"));
    QCOMPARE(dialog.pathField()->text(), QString("Presets/"));
    dialog.accept();
    QCOMPARE(keys(), QStringList{});
    // The cluster is sent even when unchanged, as its index counted from 0: 2 is "C".
    QCOMPARE(port_.take(), QStringList{"set 0x901b 2"});
}

void SetupTest::choosingCom3WritesItAndSwitchesAtOnce()
{
    SetupDialog dialog(&port_, nullptr, devices_.path());
    // Rows count from 0 and ports from 1, so row 2 is stored as 3. The cluster's index is sent as
    // it is.
    dialog.portList()->setCurrentIndex(2);
    dialog.clusterList()->setCurrentIndex(5);
    dialog.accept();
    QCOMPARE(store()->value("Settings/ComPort").toInt(), 3);
    QCOMPARE(port_.take(), (QStringList{"com 3", "set 0x901b 5"}));
    // Opened again, the list shows what was stored.
    SetupDialog again(&port_, nullptr, devices_.path());
    QCOMPARE(again.portList()->currentText(), QString("COM3"));
}

void SetupTest::choosingASerialDeviceKeepsItBesideThePort()
{
    // Plain files stand in for devices. Neither ttyS0 nor null may be listed, and ttyUSB1 is made
    // first to show that the order comes from the names, with ttyUSB ahead of ttyACM.
    for (const char* name : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "null"}) {
        QFile f(devices_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString usb0 = devices_.filePath("ttyUSB0");
    QCOMPARE(Setup_SerialDevices(devices_.path()),
             (QStringList{usb0, devices_.filePath("ttyUSB1"), devices_.filePath("ttyACM0")}));
    SetupDialog dialog(&port_, nullptr, devices_.path());
    QStringList rows;
    for (int i = 0; i < dialog.portList()->count(); ++i) {
        rows << dialog.portList()->itemText(i);
    }
    QCOMPARE(rows.mid(0, 6), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
    QCOMPARE(rows.size(), 9);
    // Six COM rows come first, so row 6 is the first device, ttyUSB0.
    dialog.portList()->setCurrentIndex(6);
    dialog.accept();
    // The port keeps its number beside the device path. A missing key would read as 0 here, so the
    // 1 must really have been written.
    QCOMPARE(store()->value("Settings/ComPort").toInt(), 1);
    QCOMPARE(store()->value("Settings/ComPath").toString(), usb0);
    QCOMPARE(port_.take(), (QStringList{"com 1 " + usb0, "set 0x901b 2"}));

    // Back to a plain COM port: the device is forgotten.
    SetupDialog again(&port_, nullptr, devices_.path());
    QCOMPARE(again.portList()->currentText(), usb0);
    again.portList()->setCurrentIndex(1);
    again.accept();
    QCOMPARE(store()->value("Settings/ComPort").toInt(), 2);
    QVERIFY(!store()->contains("Settings/ComPath"));
    QCOMPARE(port_.take().first(), QString("com 2"));
}

void SetupTest::aChangedPathGetsItsSeparator()
{
    // The separator added is a slash even after backslashes, and a path that already ends in one
    // gets no second.
    const struct {
        QString typed;
        QString stored;
    } cases[] = {{data_.path() + "/srv", data_.path() + "/srv/"},
                 {"Live\\Shows", "Live\\Shows/"},
                 {data_.path() + "/srv/", data_.path() + "/srv/"}};
    for (const auto& c : cases) {
        store()->remove("Settings/RootPath");
        port_.calls.clear();
        SetupDialog dialog(&port_, nullptr, devices_.path());
        dialog.pathField()->setText(c.typed);
        dialog.accept();
        QCOMPARE(store()->value("Settings/RootPath").toString(), c.stored);
        // The store keeps the path as typed, while the port gets it resolved: "Live\Shows/" goes
        // out as Live/Shows/ under the data folder.
        QCOMPARE(port_.take().first(), "root " + Shell_ResolveRoot(c.stored, Shell_DataFolder(), QDir::homePath()));
    }
}

void SetupTest::aPathTheStationCannotUseIsRefusedWithItsReason()
{
    store()->setValue("Settings/RootPath", "Presets/");
    // Two ways to fail: /proc lets nobody make a folder, and the other path runs through a regular
    // file.
    for (const QString& bad : {QString("/proc/sonvale-presets"), QString(data_.path() + "/file/below")}) {
        QFile file(data_.path() + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        port_.calls.clear();
        SetupDialog dialog(&port_, nullptr, devices_.path());
        dialog.setQuiet(true);
        dialog.pathField()->setText(bad);
        dialog.accept();
        // The message names the path with its separator already added. Only its start is compared,
        // as the reason after it depends on the failure.
        QVERIFY2(dialog.lastRefusal().startsWith("The preset path " + bad + "/ cannot be used: "),
                 qPrintable(dialog.lastRefusal()));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));  // still open
        QCOMPARE(store()->value("Settings/RootPath").toString(), QString("Presets/"));
        QVERIFY(!port_.calls.join(' ').contains("root "));
    }
}

void SetupTest::anEmptiedPathRestoresTheDefault()
{
    store()->setValue("Settings/RootPath", data_.path() + "/srv/");
    SetupDialog dialog(&port_, nullptr, devices_.path());
    // Blanks alone count as an empty path.
    dialog.pathField()->setText("  ");
    dialog.accept();
    QCOMPARE(store()->value("Settings/RootPath").toString(), QString("Presets/"));
    QCOMPARE(port_.take().first(), "root " + Shell_DataFolder() + "Presets/");
}

void SetupTest::storedValuesOutsideTheListsAreClamped()
{
    store()->setValue("Settings/ComPort", 9);
    port_.parameters[kParamCluster] = 8;  // "I": the device keeps A..F
    SetupDialog dialog(&port_, nullptr, devices_.path());
    QCOMPARE(dialog.portList()->currentText(), QString("COM6"));
    QCOMPARE(dialog.clusterList()->count(), 6);
    QCOMPARE(dialog.clusterList()->currentText(), QString("F"));
    dialog.accept();
    // No "com" call appears: showing 9 as COM6 does not count as a change of port. The cluster
    // goes out clamped, 8 becoming 5.
    QCOMPARE(port_.take(), QStringList{"set 0x901b 5"});
    store()->setValue("Settings/ComPort", "x");
    // Text that is no number loads as the first port, as does a number below the range.
    QCOMPARE(ShellProfile_Load().comPort, 1);
    store()->setValue("Settings/ComPort", -4);
    QCOMPARE(ShellProfile_Load().comPort, 1);
}

void SetupTest::cancelChangesNothing()
{
    SetupDialog dialog(&port_, nullptr, devices_.path());
    dialog.portList()->setCurrentIndex(4);
    dialog.pathField()->setText("/elsewhere");
    dialog.reject();
    // init() emptied the store, so even one key written before the cancel would show.
    QCOMPARE(keys(), QStringList{});
    QCOMPARE(port_.take(), QStringList{});
}

void SetupTest::rootsResolve()
{
    // Relative paths go under the data folder, an empty one means Presets/, and "~" is the home
    // folder. Backslashes count as slashes even at the front, so "\srv\p\" is absolute, and
    // "a/../b" is reduced to b.
    const struct {
        QString rootPath;
        QString root;
    } cases[] = {
        {"Presets/", "/data/sonvale/Presets/"},
        {"Presets\\", "/data/sonvale/Presets/"},
        {"", "/data/sonvale/Presets/"},
        {"/srv/p", "/srv/p/"},
        {"\\srv\\p\\", "/srv/p/"},
        {"~/shows/", "/home/u/shows/"},
        {"a/../b", "/data/sonvale/b/"},
    };
    for (const auto& c : cases) {
        QCOMPARE(Shell_ResolveRoot(c.rootPath, "/data/sonvale/", "/home/u"), c.root);
    }
    // Callers append to the folder directly, as anEmptiedPathRestoresTheDefault does, so it must
    // end in a slash.
    QVERIFY(Shell_DataFolder().endsWith('/'));
}

void SetupTest::optionsAsTheHeadlessStationHasThem()
{
    ShellOptions o;
    QString error;
    // The result is 0 for options that can be used, 2 for help and 1 for an error, which also
    // leaves a message.
    QCOMPARE(Shell_ParseOptions({"sonvale", "--root", "/r", "--com", "3", "--com-path", "/dev/ttyUSB0", "--serial",
                                 "0x11201E", "--name", "Desk3"},
                                &o, &error),
             0);
    QCOMPARE(o.root, QString("/r"));
    QCOMPARE(o.com, 3);
    QCOMPARE(o.comPath, QString("/dev/ttyUSB0"));
    QCOMPARE(o.serial, 0x11201Eu);
    QCOMPARE(o.name, QString("Desk3"));
    QCOMPARE(Shell_ParseOptions({"sonvale", "--help"}, &o, &error), 2);
    // Numbers out of range (0x100000000 needs 33 bits), a missing value, an unknown option and an
    // empty root.
    const QStringList bad[] = {
        {"sonvale", "--com", "256"}, {"sonvale", "--com", "-1"}, {"sonvale", "--serial", "0x100000000"},
        {"sonvale", "--root"},       {"sonvale", "--color"},     {"sonvale", "--root", ""}};
    for (const QStringList& args : bad) {
        // Cleared so that the message of the row before cannot pass for this one's.
        error.clear();
        QCOMPARE(Shell_ParseOptions(args, &o, &error), 1);
        QVERIFY(!error.isEmpty());
    }
}

QTEST_MAIN(SetupTest)
#include "SetupTest.moc"
