// The main window around the view: the menu and its shortcuts, the bypass toolbar on the left
// and the page toolbar on the right, the status bar with its prompts and the network pane, the
// 500 ms timer that keeps the bypass buttons and the network pane in step with the device, and
// the press-and-hold repeat of the Increase and Decrease buttons.
#pragma once

#include <QMainWindow>
#include <QPixmap>

#include <map>

class PanelPort;
class PanelView;
class StatusMessages;
class QAction;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;

// The command numbers of the menu, the toolbars and the shortcuts.
enum ShellCommand : int {
    Cmd_BypassChannel = 32771,
    Cmd_PageParamEq = 32772,
    Cmd_PageGraphEq = 32773,
    Cmd_PageDynEq = 32774,
    Cmd_Recall = 32778,
    Cmd_Store = 32779,
    Cmd_PageChannel = 32783,
    Cmd_ViewLocal = 32784,
    Cmd_ViewGlobal = 32785,
    Cmd_BypassParamEq = 32786,
    Cmd_BypassGraphEq = 32787,
    Cmd_BypassDynEq = 32788,
    Cmd_ToolsSetup = 32794,
    Cmd_ToolsUtility = 32795,
    Cmd_PageAll = 32796,
    Cmd_ViewSmallSize = 32797,
    Cmd_PrevChannel = 32808,
    Cmd_NextChannel = 32809,
    Cmd_ParamIncrease = 32810,
    Cmd_ParamDecrease = 32811,
    Cmd_EditCopy = 57634,
    Cmd_EditFlat = 57635,
    Cmd_EditPaste = 57637,
    Cmd_About = 57664,
    Cmd_ViewToolbar = 59392,
    Cmd_ViewStatusBar = 59393,
    Cmd_PageGroup = 65535,
    // The View menu's way to the Setup page of the panel (no number of its own elsewhere).
    Cmd_ViewSetupPage = 1329,
};

// The code a panel command passes on (a key, a page key or the command itself); 0 for commands
// the frame handles without the panel.
int Frame_CommandCode(int command);
// The status-bar prompt of a command ("" when it has none).
QString Frame_Prompt(int command);

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MainFrame(PanelPort* port, PanelView* view = nullptr, QWidget* parent = nullptr);
    ~MainFrame() override;

    PanelView* view() const { return view_; }
    QAction* action(int command) const;
    QToolBar* bypassBar() const { return bypassBar_; }
    QToolBar* mainBar() const { return mainBar_; }
    QToolButton* button(int command) const;
    QString networkText() const;
    QRect networkPaneGeometry() const;
    // The message pane's two places, as whole texts: the units' state ("Ready" with a unit, else
    // why the channel keys stay put), and what is wrong ("" when nothing).
    QString unitsText() const;
    QString problemsText() const;
    StatusMessages* statusMessages() const { return messages_; }
    QTimer* holdTimer() const { return holdTimer_; }
    QTimer* tickTimer() const { return tickTimer_; }
    bool networkShown() const { return networkShown_; }
    // The icon a bypass button shows: its "in" art when in is true, else its "out" art.
    QPixmap bypassPixmap(int index, bool in) const { return in ? inArt_[index] : outArt_[index]; }
    bool bypassShowsIn(int index) const { return bypassIn_[index]; }

public slots:
    void OnPanelCommand(int code);
    void UpdateBypassButtons();
    // Timer 1, every 500 ms.
    void Tick();
    // Timer 2: the held Increase or Decrease button repeats.
    void HoldTick();
    void ShowSetup();
    void ShowAbout();
    // The window just around the view, its bars, menu and status bar (at either size).
    void FitAroundView();

private:
    void Command(int command);
    QAction* AddAction(QWidget* where, int command, const QString& text, const QList<QKeySequence>& keys = {});
    void BuildMenus();
    void BuildToolbars();
    void BuildStatusBar();
    void Fit(bool doubleSize);
    void StartHold(int command);
    void UpdateStatusText();

    PanelPort* port_;
    PanelView* view_;
    std::map<int, QAction*> actions_;
    QToolBar* bypassBar_ = nullptr;
    QToolBar* mainBar_ = nullptr;
    StatusMessages* messages_ = nullptr;
    QLabel* network_ = nullptr;
    QTimer* tickTimer_ = nullptr;
    QTimer* holdTimer_ = nullptr;
    bool created_ = false;
    bool networkShown_ = true;
    bool ticked_ = false;
    QStringList problemsTold_;  // the whole texts last written to standard error
    QPixmap inArt_[4];
    QPixmap outArt_[4];
    bool bypassIn_[4] = {false, false, false, false};
};
