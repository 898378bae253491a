// The shell's settings in the user's profile ("Sonvale", section "Settings"), where the preset
// root lies, and the command line the desktop station shares with the headless one.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

inline constexpr int kShellPortCount = 6;  // the COM ports the Setup dialog offers
inline constexpr const char* kShellDefaultRoot = "Presets/";

struct ShellProfile {
    int comPort = 1;  // 1..6
    QString comPath;  // the serial device ComPort stands for; empty: /dev/ttyS<n-1>
    QString rootPath = kShellDefaultRoot;
};

// The store (QSettings "Sonvale"/"Sonvale"), read afresh; tests point QSettings at a folder of
// their own.
std::unique_ptr<QSettings> ShellProfile_Store();
// Missing or unusable values give the defaults; a port outside 1..6 is clamped into them.
ShellProfile ShellProfile_Load();
void ShellProfile_WriteComPort(int port, const QString& path);
void ShellProfile_WriteRootPath(const QString& root);

// The folder a relative preset root lies in: the one the headless station uses by default.
QString Shell_DataFolder();
// The preset root for a "RootPath": '\' counts as '/', an empty text is the default, "~/"
// starts in home, an absolute path is taken as it is, anything else lies under dataFolder. The
// answer ends in '/'.
QString Shell_ResolveRoot(const QString& rootPath, const QString& dataFolder, const QString& home);

struct ShellOptions {
    QString root;  // empty: from the profile
    int com = -1;  // -1: from the profile
    QString comPath;
    uint32_t serial = 0x11201F;
    QString name = "Curve_Desk2";
    bool noNetwork = false;  // run without discovery, asked for with --no-network
};

// 0 to run, 1 for a bad option (*error says which), 2 for --help, 3 for --version.
int Shell_ParseOptions(const QStringList& arguments, ShellOptions* options, QString* error);
QString Shell_Usage();
