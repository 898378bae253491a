// The desktop Setup dialog: the unit's device number and name, the cluster letter, the port of
// the fader-controller remote (COM1..COM6, then the serial devices present) and the preset folder.
#pragma once

#include "pages/setup/SetupParams.h"

#include <QDialog>
#include <QStringList>

class PanelPort;
class QComboBox;
class QLineEdit;

inline constexpr uint32_t kParamCluster = kSetupIdCluster;
inline constexpr uint32_t kParamDeviceNumber = kSetupIdDeviceNumber;
inline constexpr int kClusterLetters = 6;  // the device keeps A..F

// The USB serial adapters present under folder (/dev): ttyUSB* then ttyACM*, each sorted.
QStringList Setup_SerialDevices(const QString& folder = "/dev");

class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(PanelPort* port, QWidget* parent = nullptr, const QString& deviceFolder = "/dev");

    QComboBox* clusterList() const { return cluster_; }
    QComboBox* portList() const { return ports_; }
    QLineEdit* pathField() const { return path_; }
    QLineEdit* numberField() const { return number_; }
    QLineEdit* nameField() const { return name_; }
    // Why the last OK was refused (a preset path the station cannot use or another station holds),
    // empty when none was; quiet leaves out the message box (tests).
    const QString& lastRefusal() const { return lastRefusal_; }
    void setQuiet(bool quiet) { quiet_ = quiet; }

public slots:
    void accept() override;

private:
    PanelPort* port_;
    QComboBox* cluster_;
    QComboBox* ports_;
    QLineEdit* path_;
    QLineEdit* number_;
    QLineEdit* name_;
    int openedPort_ = 1;
    QString openedPath_;
    QString lastRefusal_;
    bool quiet_ = false;
};
