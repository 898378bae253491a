/*
 * Keeps the shell's settings in an INI store, turns a preset root text into a folder path, and
 * parses the command line. Nothing is cached between calls: each load or write opens its own
 * QSettings, and each write ends in sync(), so a later load finds it. The parser changes only the
 * options it is given, so an empty root or a port of -1 still tells the caller to use the profile.
 * Resolving a root works on the text alone and touches no disk.
 */
#include "shell/ShellProfile.h"

#include "device/host/AppHost.h"

#include <QDir>

#include <algorithm>

namespace {
constexpr const char* kSection = "Settings/";
}

std::unique_ptr<QSettings> ShellProfile_Store()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Sonvale", "Sonvale");
}

ShellProfile ShellProfile_Load()
{
    const std::unique_ptr<QSettings> store = ShellProfile_Store();
    ShellProfile profile;
    bool ok = false;
    // A missing key gives 1 with ok set. Text that is no number gives 0 with ok false, which the
    // fallback below turns into 1; a stored 9 becomes 6 and a stored -3 becomes 1.
    const int port = store->value(QString(kSection) + "ComPort", 1).toInt(&ok);
    // The Setup dialog offers COM1..COM6 only; a hand-edited value outside them would leave its
    // list without a selection and write port 0 back.
    profile.comPort = ok ? std::clamp(port, 1, kShellPortCount) : 1;
    profile.comPath = store->value(QString(kSection) + "ComPath", QString()).toString();
    const QString root = store->value(QString(kSection) + "RootPath", kShellDefaultRoot).toString();
    // The default passed to value() covers only a missing key. A key that is there but empty
    // arrives as an empty text and needs this second test.
    profile.rootPath = root.isEmpty() ? QString(kShellDefaultRoot) : root;
    return profile;
}

void ShellProfile_WriteComPort(int port, const QString& path)
{
    const std::unique_ptr<QSettings> store = ShellProfile_Store();
    store->setValue(QString(kSection) + "ComPort", port);
    // An empty path removes the key instead of storing an empty text; loading gives an empty
    // comPath either way.
    if (path.isEmpty()) {
        store->remove(QString(kSection) + "ComPath");
    } else {
        store->setValue(QString(kSection) + "ComPath", path);
    }
    store->sync();
}

void ShellProfile_WriteRootPath(const QString& root)
{
    const std::unique_ptr<QSettings> store = ShellProfile_Store();
    store->setValue(QString(kSection) + "RootPath", root);
    store->sync();
}

QString Shell_DataFolder() { return QString::fromStdString(AppHost_DataFolder()); }

QString Shell_ResolveRoot(const QString& rootPath, const QString& dataFolder, const QString& home)
{
    QString r = rootPath;
    // Done before the prefix tests, so that "~\" and a leading '\' are recognised too.
    r.replace('\\', '/');
    if (r.isEmpty()) {
        r = kShellDefaultRoot;
    }
    QString root;
    // Only "~/" means home. A lone "~" falls through to the last branch and names a folder under
    // dataFolder.
    if (r.startsWith("~/")) {
        root = home + '/' + r.mid(2);
    } else if (r.startsWith('/')) {
        root = r;
    } else {
        QString folder = dataFolder;
        if (!folder.endsWith('/')) {
            folder += '/';
        }
        root = folder + r;
    }
    // cleanPath resolves "." and "..", and drops a trailing '/' except from "/" itself, so the
    // slash is put back only where it is missing. With dataFolder "/data", "Old\..\Presets" gives
    // "/data/Presets/".
    root = QDir::cleanPath(root);
    return root.endsWith('/') ? root : root + '/';
}

namespace {

bool Number(const QString& text, unsigned long long max, unsigned long long* out)
{
    if (text.isEmpty() || text.startsWith('-')) {
        return false;
    }
    bool ok = false;
    // Base 0 follows the C prefixes: "0x11201F" is 1122335, and a leading 0 means octal, so "010"
    // is 8. On failure *out keeps its old value.
    const unsigned long long value = text.toULongLong(&ok, 0);
    if (!ok || value > max) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

int Shell_ParseOptions(const QStringList& arguments, ShellOptions* options, QString* error)
{
    static const QStringList kTakeValues = {"--root", "--com", "--com-path", "--serial", "--name"};
    // Argument 0 is the program's name. Arguments are handled in order: the first bad option,
    // --help or --version ends the loop, and of a repeated option the last value stays.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString option = arguments[i];
        if (option == "--version") {
            return 3;
        }
        if (option == "--help" || option == "-h") {
            return 2;
        }
        if (option == "--no-network") {
            options->noNetwork = true;
            continue;
        }
        if (!kTakeValues.contains(option)) {
            *error = QString("unknown option %1").arg(option);
            return 1;
        }
        if (i + 1 >= arguments.size()) {
            *error = QString("%1 needs a value").arg(option);
            return 1;
        }
        // The next argument is the value whatever it looks like: "--root --help" makes "--help"
        // the root.
        const QString value = arguments[++i];
        unsigned long long number = 0;
        if (option == "--root") {
            // An empty root in ShellOptions means the profile's, so an empty value is refused
            // rather than silently ignored.
            if (value.isEmpty()) {
                *error = "--root needs a folder";
                return 1;
            }
            options->root = value;
        } else if (option == "--com-path") {
            options->comPath = value;
        } else if (option == "--name") {
            options->name = value;
        } else if (option == "--com") {
            if (!Number(value, 255, &number)) {
                *error = QString("--com takes a number 0..255, not \"%1\"").arg(value);
                return 1;
            }
            options->com = static_cast<int>(number);
        } else {
            // --serial has no test of its own: a name added to kTakeValues without a branch above
            // would be read as the serial number. The limit is the largest uint32_t, so the cast
            // below loses nothing.
            if (!Number(value, 0xFFFFFFFFull, &number)) {
                *error = QString("--serial takes a number 0..0xFFFFFFFF, not \"%1\"").arg(value);
                return 1;
            }
            options->serial = static_cast<uint32_t>(number);
        }
    }
    return 0;
}

QString Shell_Usage()
{
    return QString(
               "usage: sonvale [options]\n"
               "  --root DIR       preset root, also where settings.svl lives, for this run\n"
               "                   (default: the profile's RootPath under %1)\n"
               "  --com N          COM port of the serial slot, 0..255, for this run (default: the profile's)\n"
               "  --com-path PATH  the device COM port N stands for: a USB adapter (/dev/ttyUSB0,\n"
               "                   /dev/ttyACM0) or a pseudo-terminal (default /dev/ttyS<N-1>)\n"
               "  --serial N       this station's serial number; stations that should find each\n"
               "                   other need different ones (default 1122335 = 0x11201F)\n"
               "  --name TEXT      this station's node name, at most 63 characters (default Curve_Desk2)\n"
               "  --no-network     run without the network: bind no discovery port and search for\n"
               "                   nobody (without it, a discovery port that cannot be bound, such\n"
               "                   as one another station has, ends the start)\n"
               "  --version        the version and the commit it was built from\n"
               "  --help           this text\n")
        .arg(Shell_DataFolder());
}
