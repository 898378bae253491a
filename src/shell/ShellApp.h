// The desktop station's life: the profile and the command line, the preset root, the device
// software's start, the front panel's build, the window; and the one stop, whichever way the
// program ends (quit, closing the window, SIGTERM, SIGINT): every task joined and unsaved
// settings written.
#pragma once

#include "shell/ShellProfile.h"

#include <QObject>
#include <QString>

#include <string>

class MainFrame;

// Whether the station could use the preset root: the checks of the start (AppHost_CheckRoot)
// without making the path the file layer's root (the Setup dialog's check). An empty text when
// it could, else why not.
QString Shell_CheckRoot(const QString& root);

class ShellApp : public QObject {
    Q_OBJECT
public:
    ShellApp() = default;
    ~ShellApp() override;

    // Runs the start order; false when the station cannot start, with *error, or with the
    // refusal already said on standard error and in a box (StartExitCode 2).
    bool Start(const ShellOptions& options, QString* error);
    // Idempotent. False when unsaved settings could not be written.
    bool Stop();
    MainFrame* frame() const { return frame_; }
    const QString& programFolder() const { return programFolder_; }
    const QString& root() const { return root_; }
    // The exit status of a start that failed: 2 for a root that cannot be used, else 1.
    int StartExitCode() const { return startExitCode_; }

    // SIGTERM, SIGINT and SIGHUP end the event loop as the window's close does. Blocked first,
    // before any thread exists (so only the watcher takes them), then watched once the
    // application object exists; the watch ends before the stop.
    static void BlockStopSignals();
    static void WatchStopSignals();
    static void EndStopSignalWatch();

    // Whether a refused start shows its box (a display nobody sees, offscreen, could never close
    // one; the line on standard error is said either way).
    void SetRefusalBoxes(bool shown) { refusalBoxes_ = shown; }

private:
    // Says on standard error and in a box (titled title) why the start ends: a preset root that
    // cannot be used or is another station's, a discovery port that cannot be had. Exit status 2.
    void RefuseStart(const QString& title, const std::string& why);
    bool refusalBoxes_ = true;
    MainFrame* frame_ = nullptr;
    QString programFolder_;
    QString root_;
    bool started_ = false;
    int startExitCode_ = 1;
    QString rootProblem_;  // the profile's root that could not be used, for the message box
    bool stopped_ = false;
};
