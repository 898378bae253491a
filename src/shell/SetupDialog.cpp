/*
 * Shows the stored profile and the running station's values in a form, and on OK applies what was
 * edited. The constructor remembers the port and device path it loaded, and accept() compares the
 * lists with them, so an untouched port is neither written nor switched. The port goes first, then
 * the preset path, which can be refused, and the cluster last.
 */
#include "shell/SetupDialog.h"

#include "shell/PanelPort.h"
#include "shell/ShellApp.h"
#include "shell/ShellProfile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

QStringList Setup_SerialDevices(const QString& folder)
{
    QStringList devices;
    const QDir dir(folder);
    for (const char* pattern : {"ttyUSB*", "ttyACM*"}) {
        // Device nodes are not regular files, so QDir::System is needed to list them. Readable and
        // Writable leave out adapters this user cannot open. The sort is by text: ttyUSB10 comes
        // before ttyUSB2.
        QStringList names =
            dir.entryList({pattern}, QDir::System | QDir::Files | QDir::Readable | QDir::Writable, QDir::Name);
        for (const QString& name : names) {
            devices << dir.filePath(name);
        }
    }
    return devices;
}

SetupDialog::SetupDialog(PanelPort* port, QWidget* parent, const QString& deviceFolder) : QDialog(parent), port_(port)
{
    setWindowTitle("Setup");
    const ShellProfile profile = ShellProfile_Load();
    openedPort_ = profile.comPort;
    openedPath_ = profile.comPath;

    number_ = new QLineEdit(QString::number(port_->parameter(kParamDeviceNumber)));
    number_->setReadOnly(true);
    name_ = new QLineEdit(QString::fromStdString(port_->localName()));
    name_->setReadOnly(true);
    cluster_ = new QComboBox;
    for (int i = 0; i < kClusterLetters; ++i) {
        cluster_->addItem(QString(QChar('A' + i)));
    }
    // A letter the lists do not offer would leave them without a selection.
    cluster_->setCurrentIndex(std::clamp<int>(port_->parameter(kParamCluster), 0, kClusterLetters - 1));
    ports_ = new QComboBox;
    for (int i = 1; i <= kShellPortCount; ++i) {
        // The empty item data marks a numbered port; a serial device carries its path there.
        // accept() tells the two kinds apart by this alone.
        ports_->addItem(QString("COM%1").arg(i), QString());
    }
    for (const QString& device : Setup_SerialDevices(deviceFolder)) {
        ports_->addItem(device, device);
    }
    // Rows count from 0 and ports from 1, so COM3 is row 2. A stored device path overrides this
    // choice.
    int selected = profile.comPort - 1;
    if (!openedPath_.isEmpty()) {
        const int at = ports_->findData(openedPath_);
        if (at >= 0) {
            selected = at;
        } else {
            // The device chosen before is gone for now; it is kept until another is chosen.
            ports_->addItem(openedPath_ + " (absent)", openedPath_);
            selected = ports_->count() - 1;
        }
    }
    ports_->setCurrentIndex(selected);
    path_ = new QLineEdit(profile.rootPath);

    // Built on the dialog, the layout hands it ownership of the widgets in its rows, so none is
    // deleted by hand.
    auto* form = new QFormLayout(this);
    form->addRow("Device num:", number_);
    form->addRow("Device name:", name_);
    form->addRow("Cluster:", cluster_);
    form->addRow("Slidebank port:", ports_);
    form->addRow("Preset path:", path_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &SetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SetupDialog::reject);
    form->addRow(buttons);
}

void SetupDialog::accept()
{
    const int cluster = std::max(cluster_->currentIndex(), 0);
    const QString device = ports_->currentData().toString();
    // A serial device keeps the port number loaded at opening: with COM2 stored and ttyUSB0
    // chosen, port 2 is switched to that path.
    int port = openedPort_;
    if (device.isEmpty()) {
        port = std::max(ports_->currentIndex(), 0) + 1;
    }
    if (port != openedPort_ || device != openedPath_) {
        ShellProfile_WriteComPort(port, device);
        port_->switchComPort(port, device.toStdString());
    }

    const QString stored = ShellProfile_Load().rootPath;
    QString path = path_->text().trimmed();
    if (path.isEmpty()) {
        path = kShellDefaultRoot;  // an emptied field means the usual folder
    }
    if (path != stored) {
        // The separator is added before the second comparison, so typing /srv/presets when
        // /srv/presets/ is stored counts as no change and skips the checks.
        if (!path.endsWith('/') && !path.endsWith('\\')) {
            path += '/';
        }
        if (path != stored) {
            // A path the station could not use would lock it out at the next start: refused
            // here, with the reason, and the dialog stays open.
            const QString resolved = Shell_ResolveRoot(path, Shell_DataFolder(), QDir::homePath());
            if (const QString why = Shell_CheckRoot(resolved); !why.isEmpty()) {
                lastRefusal_ = QString("The preset path %1 cannot be used: %2").arg(resolved, why);
                if (!quiet_) {
                    QMessageBox::warning(this, "Setup", lastRefusal_);
                }
                return;
            }
            // Stored only once the station is there: a root another station holds stays
            // refused, and the station on its old root.
            if (const std::string why = port_->applyPresetRoot(resolved.toStdString()); !why.empty()) {
                lastRefusal_ = QString::fromLocal8Bit(why.c_str());
                lastRefusal_[0] = lastRefusal_[0].toUpper();
                lastRefusal_ += '.';
                if (!quiet_) {
                    QMessageBox::warning(this, "Setup", lastRefusal_);
                }
                return;
            }
            // The text is stored as entered, with its separator, not the resolved path;
            // ShellApp::Start resolves it again against the same folders.
            ShellProfile_WriteRootPath(path);
        }
    }
    // Reached only when the path was accepted or unchanged, so a refused OK leaves the cluster as
    // it was.
    port_->setParameter(kParamCluster, cluster);
    QDialog::accept();
}
