/*
 * Builds the desktop window around the panel view and turns menu, toolbar and shortcut commands
 * into panel codes. A triggered action reaches Command, which handles window matters itself and
 * passes the rest through Frame_CommandCode to OnPanelCommand, where the view or the port acts on
 * them. Increase and Decrease bypass that path: their buttons start a hold that repeats on
 * holdTimer_. Device state flows the other way: a periodic Tick polls the port and updates the
 * bypass buttons, the network pane and the status messages. The actions_ map, keyed by command,
 * ties these parts together and must be filled before they run.
 */
#include "shell/MainFrame.h"

#include "BuildVersion.h"

#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/SetupDialog.h"
#include "shell/StatusMessages.h"
#include "shell/ToolbarArt.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cstdio>

namespace {

constexpr int kTickMs = 500;
// A held button steps at once, again after 700 ms, then every 50 ms, about 20 steps a second.
constexpr int kHoldFirstMs = 700;
constexpr int kHoldRepeatMs = 50;
// The order is shared: index i here also selects inArt_[i], outArt_[i], bypassIn_[i] and the i-th
// state from the port.
constexpr int kBypassCommands[4] = {Cmd_BypassChannel, Cmd_BypassParamEq, Cmd_BypassGraphEq, Cmd_BypassDynEq};

}  // namespace

// Translates a command into the code OnPanelCommand takes. 0 means the command has no panel code,
// and Command then sends nothing.
int Frame_CommandCode(int command)
{
    switch (command) {
    case Cmd_EditCopy: return kKeyCopy;
    case Cmd_EditFlat: return kKeyReset;
    case Cmd_EditPaste: return kKeyPaste;
    case Cmd_PageChannel: return kPageChannel;
    case Cmd_PageParamEq: return kPageParEq;
    case Cmd_PageGraphEq: return kPageGraEq;
    case Cmd_PageDynEq: return kPageDynEq;
    case Cmd_ViewLocal: return kPageLocal;
    case Cmd_ViewGlobal: return kPageGlobal;
    case Cmd_Recall: return kPageRecall;
    case Cmd_Store: return kPageStore;
    case Cmd_ToolsUtility: return kPageUtility;
    case Cmd_PageAll: return kPageAll;
    case Cmd_PageGroup: return kPageGroup;
    case Cmd_ViewSetupPage: return kPageSetup;
    case Cmd_BypassChannel: return kKeyChannelInOut;
    case Cmd_BypassParamEq: return kKeyChannelInOut + 1;
    case Cmd_BypassGraphEq: return kKeyChannelInOut + 2;
    case Cmd_BypassDynEq: return kKeyChannelInOut + 3;
    // The step commands have no key or page code, so they pass through under their own numbers.
    // OnPanelCommand tells them apart in the same switch, so they must not coincide with a page
    // code.
    case Cmd_NextChannel:
    case Cmd_PrevChannel:
    case Cmd_ParamIncrease:
    case Cmd_ParamDecrease: return command;
    default: return 0;
    }
}

// Gives the status bar text for a command, also used as its tooltip. An empty result makes
// AddAction leave both unset.
QString Frame_Prompt(int command)
{
    switch (command) {
    case Cmd_BypassChannel: return "Bypass of channel";
    case Cmd_PageParamEq: return "Param Eq. edit page";
    case Cmd_PageGraphEq: return "Graph Eq. edit page";
    case Cmd_PageDynEq: return "Dynamic Eq edit page";
    case Cmd_Recall: return "Recall of preset";
    case Cmd_Store: return "Store page";
    case Cmd_PageChannel: return "Channel edit page";
    case Cmd_ViewLocal: return "Local view";
    case Cmd_ViewGlobal: return "Global view";
    case Cmd_BypassParamEq: return "Bypass of Param. Eq.";
    case Cmd_BypassGraphEq: return "Bypass of Graph Eq";
    case Cmd_BypassDynEq: return "Bypass of Dyn Eq";
    case Cmd_ViewSmallSize: return "Select size of Sonvale view ";
    case Cmd_PrevChannel: return "Previous channel (Page Down)";
    case Cmd_NextChannel: return "Next channel (Page Up)";
    case Cmd_ParamIncrease: return "Increase parameter value";
    case Cmd_ParamDecrease: return "Decrease parameter value";
    default: return QString();
    }
}

// A null view makes the frame create its own on the same port. Either way setCentralWidget hands
// the view's ownership to the window.
MainFrame::MainFrame(PanelPort* port, PanelView* view, QWidget* parent)
    : QMainWindow(parent), port_(port), view_(view != nullptr ? view : new PanelView(port))
{
    setCentralWidget(view_);
    setWindowTitle("SONVALE");
    setWindowIcon(ToolbarArt_AppIcon());
    // Loaded before BuildToolbars, which puts outArt_ on the bypass buttons.
    for (int i = 0; i < 4; ++i) {
        inArt_[i] = ToolbarArt_Bypass(i, true);
        outArt_[i] = ToolbarArt_Bypass(i, false);
    }
    BuildMenus();
    BuildToolbars();
    BuildStatusBar();
    connect(view_, &PanelView::bypassMayHaveChanged, this, &MainFrame::UpdateBypassButtons);
    connect(view_, &PanelView::sizeToggled, this, &MainFrame::Fit);
    // Single-shot because the first wait and the later ones differ; HoldTick rearms it with the
    // shorter interval while a button stays down.
    holdTimer_ = new QTimer(this);
    holdTimer_->setSingleShot(true);
    connect(holdTimer_, &QTimer::timeout, this, &MainFrame::HoldTick);
    tickTimer_ = new QTimer(this);
    tickTimer_->setInterval(kTickMs);
    connect(tickTimer_, &QTimer::timeout, this, &MainFrame::Tick);
    // Until this is set UpdateBypassButtons returns at once, so a signal from the view during
    // construction does not touch the buttons.
    created_ = true;
    tickTimer_->start();
    // Shows any problems now instead of after the first 500 ms tick; the units' text stays empty
    // until then.
    UpdateStatusText();
    view_->setFocus();
}

MainFrame::~MainFrame() = default;

QAction* MainFrame::action(int command) const
{
    const auto found = actions_.find(command);
    return found != actions_.end() ? found->second : nullptr;
}

// Finds the toolbar button made for a command. The result is null for an unknown command and for
// one that sits only in a menu, since widgetForAction knows just the actions of its own bar.
QToolButton* MainFrame::button(int command) const
{
    QAction* a = action(command);
    if (a == nullptr) {
        return nullptr;
    }
    for (QToolBar* bar : {bypassBar_, mainBar_}) {
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            return b;
        }
    }
    return nullptr;
}

QString MainFrame::networkText() const { return network_->text(); }

QRect MainFrame::networkPaneGeometry() const { return network_->geometry(); }

// The units' state and what is wrong, each in its place: a COM port that did not open does not
// hide that no unit was found, and settings that are not being saved stay in view until a save
// succeeds.
void MainFrame::UpdateStatusText()
{
    // The units' state is known from the first tick on; the problems are shown at once.
    const QStringList units = !ticked_        ? QStringList{}
                              : networkShown_ ? QStringList{"Ready"}
                                              : QStringList{"No units found: channels absent", "No units found"};
    // Both lists are filled in step, so entry i of each describes the same problem, once in full
    // and once in short.
    QStringList texts;
    QStringList briefs;
    for (const PanelProblem& problem : port_->problems()) {
        texts << QString::fromStdString(problem.text);
        briefs << QString::fromStdString(problem.brief);
    }
    // The same messages on standard error, one line each as they appear (and as a problem ends):
    // the trace of what the user was told, for a terminal, a log and the programs that drive the
    // station.
    if (!units.isEmpty() && messages_->units().value(0) != units.first()) {
        // messages_ still holds the previous units text here, so a line is written only when the
        // text changes, not on each tick.
        std::fprintf(stderr, "sonvale: status: %s\n", qPrintable(units.first()));
    }
    for (const QString& text : texts) {
        if (!problemsTold_.contains(text)) {
            std::fprintf(stderr, "sonvale: status: %s\n", qPrintable(text));
        }
    }
    // The reverse comparison: a problem told earlier and now gone from the list is reported once
    // as cleared.
    for (const QString& text : problemsTold_) {
        if (!texts.contains(text)) {
            std::fprintf(stderr, "sonvale: status: cleared: %s\n", qPrintable(text));
        }
    }
    std::fflush(stderr);
    // Replaced only after both comparisons, which need the old list.
    problemsTold_ = texts;
    messages_->SetUnits(units);
    // The first entry is the full wording and the second the short one, in the same order as
    // units. Two problems give "text1; text2" and "brief1; brief2"; none gives an empty list, not
    // two empty strings.
    messages_->SetProblems(texts.isEmpty() ? QStringList{} : QStringList{texts.join("; "), briefs.join("; ")});
}

// value(0) gives an empty string before the first tick, when the list has no entries.
QString MainFrame::unitsText() const { return messages_->units().value(0); }

QString MainFrame::problemsText() const { return messages_->problems().value(0); }

// Creates the one action for a command, registers it in actions_ and connects it to Command. The
// frame owns the action, so a menu or bar only refers to it. With a null where it is created
// without a place, for addButton to put on a bar.
QAction* MainFrame::AddAction(QWidget* where, int command, const QString& text, const QList<QKeySequence>& keys)
{
    auto* a = new QAction(text, this);
    a->setData(command);
    if (!keys.isEmpty()) {
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
    }
    const QString prompt = Frame_Prompt(command);
    if (!prompt.isEmpty()) {
        a->setStatusTip(prompt);
        // Trimmed because a prompt may end in a space, as the one for Cmd_ViewSmallSize does; the
        // status tip keeps it.
        a->setToolTip(prompt.trimmed());
    }
    if (where != nullptr) {
        where->addAction(a);
    }
    // A second call for the same command would replace the entry, and action() would then find
    // only the newer one.
    actions_[command] = a;
    connect(a, &QAction::triggered, this, [this, command] { Command(command); });
    return a;
}

void MainFrame::BuildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* edit = bar->addMenu("&Edit");
    AddAction(edit, Cmd_EditFlat, "&Flat", {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
    AddAction(edit, Cmd_EditCopy, "&Copy", {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")});
    AddAction(edit, Cmd_EditPaste, "&Paste", {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
    QMenu* viewMenu = bar->addMenu("&View");
    QAction* toolbar = AddAction(viewMenu, Cmd_ViewToolbar, "&Toolbar");
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    QAction* status = AddAction(viewMenu, Cmd_ViewStatusBar, "&Status Bar");
    status->setCheckable(true);
    status->setChecked(true);
    // Command does not read this check mark; Fit sets it from the size the view reports.
    AddAction(viewMenu, Cmd_ViewSmallSize, "&Small Size")->setCheckable(true);
    viewMenu->addSeparator();
    AddAction(viewMenu, Cmd_ViewLocal, "&Local view");
    AddAction(viewMenu, Cmd_ViewSetupPage, "Setup &page");
    // Added straight to the menu bar, this and the similar entries act on a single click and open
    // no menu.
    AddAction(bar, Cmd_ViewGlobal, "&Global");
    AddAction(bar, Cmd_Recall, "&Recall");
    AddAction(bar, Cmd_Store, "&Store");
    QMenu* tools = bar->addMenu("&Tools");
    AddAction(tools, Cmd_ToolsSetup, "&Setup");
    AddAction(tools, Cmd_ToolsUtility, "&Utility");
    AddAction(bar, Cmd_PageAll, "&All");
    AddAction(bar, Cmd_PageGroup, "Gr&oup");
    QMenu* help = bar->addMenu("&Help");
    AddAction(help, Cmd_About, "&About Sonvale...");
}

void MainFrame::BuildToolbars()
{
    auto makeBar = [this](const QString& title, const QString& name) {
        auto* bar = new QToolBar(title, this);
        // Qt identifies a toolbar by its object name when a window's state is saved or restored.
        bar->setObjectName(name);
        bar->setOrientation(Qt::Vertical);
        bar->setIconSize(QSize(kToolbarArtWidth, kToolbarArtHeight));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setMovable(true);
        bar->setFloatable(true);
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        // Tight bars: the window is just the view and both bars, and at the small size the bars
        // are no taller than the view.
        bar->setStyleSheet(
            "QToolBar { padding: 0px; spacing: 3px; border: 0px; }"
            "QToolButton { padding: 0px; margin: 0px; border: 1px solid transparent; }"
            "QToolButton:hover { border: 1px solid rgb(112, 116, 114); }"
            "QToolButton:pressed, QToolButton:checked:pressed { border: 1px solid rgb(8, 8, 8); }");
        return bar;
    };
    // Puts a command on a bar and gives its button the art. An action that exists already is
    // reused, so a menu entry and a button would share one enabled and checked state.
    auto addButton = [this](QToolBar* bar, int command, const QPixmap& art) {
        QAction* a = action(command);
        if (a == nullptr) {
            a = AddAction(nullptr, command, Frame_Prompt(command).trimmed());
        }
        a->setIcon(ToolbarArt_Icon(art));
        bar->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
            b->setFocusPolicy(Qt::NoFocus);  // the keys stay with the view
            // The art with its one-pixel frame and nothing more, so that both bars stand no
            // taller than the small view.
            b->setFixedSize(kToolbarArtWidth + 2, kToolbarArtHeight + 2);
        }
        return a;
    };
    bypassBar_ = makeBar("Bypass", "bypassBar");
    for (int i = 0; i < 4; ++i) {
        // The buttons start with the out art; UpdateBypassButtons sets the real state later.
        QAction* a = addButton(bypassBar_, kBypassCommands[i], outArt_[i]);
        a->setCheckable(true);
    }
    addButton(bypassBar_, Cmd_NextChannel, ToolbarArt_Main(ToolbarArtPgUp));
    addButton(bypassBar_, Cmd_PrevChannel, ToolbarArt_Main(ToolbarArtPgDn));

    mainBar_ = makeBar("Pages", "mainBar");
    // The two arrays run in parallel: entry i of art is the picture for entry i of mainCommands,
    // so they must be changed together.
    const int mainCommands[] = {Cmd_PageChannel, Cmd_PageParamEq,   Cmd_PageGraphEq,
                                Cmd_PageDynEq,   Cmd_ParamIncrease, Cmd_ParamDecrease};
    const ToolbarArtId art[] = {ToolbarArtChannel, ToolbarArtParEq, ToolbarArtGraEq,
                                ToolbarArtDynEq,   ToolbarArtPlus,  ToolbarArtMinus};
    for (int i = 0; i < 6; ++i) {
        addButton(mainBar_, mainCommands[i], ToolbarArt_Main(art[i]));
    }
    // The repeat of Increase and Decrease starts on the press, not on the release.
    for (int command : {Cmd_ParamIncrease, Cmd_ParamDecrease}) {
        QToolButton* b = button(command);
        // Without this, a click would step once on the press and once more on the release, when
        // triggered fires. The buttons must already be on the bar, as button() looks them up
        // there.
        disconnect(action(command), &QAction::triggered, this, nullptr);
        connect(b, &QToolButton::pressed, this, [this, command] { StartHold(command); });
    }
    addToolBar(Qt::RightToolBarArea, mainBar_);
    addToolBar(Qt::LeftToolBarArea, bypassBar_);
}

void MainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    messages_ = new StatusMessages;
    // The stretch of 1 gives the messages all the width that the fixed panes on the right leave.
    bar->addWidget(messages_, 1);
    auto pane = [bar](const QString& text, const QString& widest) {
        auto* label = new QLabel(text);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Sized for the widest text it will show, with 8 pixels to spare, so the network pane does
        // not shift its neighbours when its text comes and goes.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(widest) + 8);
        label->setAlignment(Qt::AlignCenter);
        bar->addPermanentWidget(label);
        return label;
    };
    // Qt tells nothing about the lock keys; the panes keep their places without a state.
    pane(QString(), "CAP");
    pane(QString(), "NUM");
    network_ = pane(QString(), "NETWORK");
}

// Receives every triggered action. Window commands return from the switch; the others fall through
// to the translation into a panel code.
void MainFrame::Command(int command)
{
    switch (command) {
    case Cmd_ToolsSetup: ShowSetup(); return;
    case Cmd_About: ShowAbout(); return;
    case Cmd_ViewSmallSize: view_->ToggleSize(); return;
    case Cmd_ViewToolbar: {
        // Qt has toggled the check mark before triggered is emitted, so this is already the state
        // the user asked for.
        const bool show = action(Cmd_ViewToolbar)->isChecked();
        bypassBar_->setVisible(show);
        mainBar_->setVisible(show);
        FitAroundView();
        return;
    }
    case Cmd_ViewStatusBar:
        statusBar()->setVisible(action(Cmd_ViewStatusBar)->isChecked());
        FitAroundView();
        return;
    default: break;
    }
    if (const int code = Frame_CommandCode(command); code != 0) {
        OnPanelCommand(code);
    }
    // The range test relies on the four bypass commands having consecutive numbers, with Channel
    // first and DynEq last.
    if (command >= Cmd_BypassChannel && command <= Cmd_BypassDynEq) {
        UpdateBypassButtons();  // the check shows the device's state, not the click's
    }
}

// Carries out one panel code and redraws the view. Codes without a case of their own are taken as
// pages, so a new key code needs a case here or it would be opened as a page.
void MainFrame::OnPanelCommand(int code)
{
    switch (code) {
    case Cmd_ParamIncrease: view_->StepParameter(+1); break;
    case Cmd_ParamDecrease: view_->StepParameter(-1); break;
    case Cmd_NextChannel: view_->StepChannel(+1); break;
    case Cmd_PrevChannel: view_->StepChannel(-1); break;
    case kKeyCopy:
    case kKeyPaste:
    case kKeyReset: port_->key(code); break;
    case kKeyChannelInOut:
    case kKeyChannelInOut + 1:
    case kKeyChannelInOut + 2:
    case kKeyChannelInOut + 3: view_->PressKey(code); break;
    default: view_->GotoPage(code); break;
    }
    view_->Redraw();
}

void MainFrame::StartHold(int command)
{
    OnPanelCommand(command);
    // Starting a running timer restarts it, so a second quick press again gets the full 700 ms
    // before it repeats.
    holdTimer_->start(kHoldFirstMs);
}

// Asks the buttons themselves whether one is still down, so no release signal is needed: letting
// go ends the repeat at the next timeout. A hold of one second steps at 0, 700, 750 and so on to
// 1000 ms, about 8 steps.
void MainFrame::HoldTick()
{
    QToolButton* plus = button(Cmd_ParamIncrease);
    QToolButton* minus = button(Cmd_ParamDecrease);
    if (plus != nullptr && plus->isDown()) {
        OnPanelCommand(Cmd_ParamIncrease);
    } else if (minus != nullptr && minus->isDown()) {
        OnPanelCommand(Cmd_ParamDecrease);
    } else {
        holdTimer_->stop();
        return;
    }
    holdTimer_->start(kHoldRepeatMs);
}

// Copies the device's bypass states to the buttons. It runs on each tick, after a bypass command
// and when the view reports a possible change.
void MainFrame::UpdateBypassButtons()
{
    if (!created_) {
        return;
    }
    int32_t states[4] = {0, 0, 0, 0};
    port_->bypassStates(states);
    for (int i = 0; i < 4; ++i) {
        const bool in = states[i] != 0;
        QAction* a = action(kBypassCommands[i]);
        // The icon is replaced only when the state differs from the last one shown or there is
        // none yet, which spares the work on most ticks.
        if (bypassIn_[i] != in || a->icon().isNull()) {
            a->setIcon(ToolbarArt_Icon(in ? inArt_[i] : outArt_[i]));
        }
        bypassIn_[i] = in;
        // Set even when nothing changed, because a click has already flipped the check. setChecked
        // does not emit triggered, so this cannot send the command again.
        a->setChecked(in);
    }
}

// Acts on changes of device activity, with networkShown_ holding the last state shown. While
// activity stays the same, only the buttons and the status text are refreshed.
void MainFrame::Tick()
{
    UpdateBypassButtons();
    const bool active = port_->anyDeviceActive();
    if (!active && networkShown_) {
        network_->setText(QString());
        networkShown_ = false;
    } else if (active && !networkShown_) {
        network_->setText("NETWORK");
        networkShown_ = true;
        // Devices that have just appeared bring up the global page, whatever page was open; this
        // happens once for each appearance.
        OnPanelCommand(kPageGlobal);
        port_->refreshCurrent();
    }
    // Set before the status update, so the first tick already shows whether units were found.
    ticked_ = true;
    UpdateStatusText();
}

// Answers the view's size change. The menu item stands for the small size, hence the negation, and
// setting its check does not toggle the view again. The window also moves to a fixed position near
// the top left.
void MainFrame::Fit(bool doubleSize)
{
    action(Cmd_ViewSmallSize)->setChecked(!doubleSize);
    move(100, 100);
    FitAroundView();
}

void MainFrame::FitAroundView()
{
    // The layout learns the view's new size first. The view has a fixed size, so the layout's
    // least size is the view with the bars, menu and status bar around it: a window of any other
    // size would show an empty band beside or under the panel.
    layout()->invalidate();
    layout()->activate();
    const QSize fit = layout()->totalMinimumSize();
    // The minimum is changed before the resize: when the window shrinks, the old, larger minimum
    // would otherwise hold it at its former size.
    setMinimumSize(fit);
    resize(fit);
}

void MainFrame::ShowSetup()
{
    SetupDialog dialog(port_, this);
    // exec blocks here but runs its own event loop, so the tick goes on updating the window while
    // the dialog is open.
    dialog.exec();
    // Gives the keyboard back to the panel, whose keys work only while the view has the focus.
    view_->setFocus();
}

void MainFrame::ShowAbout()
{
    QMessageBox box(QMessageBox::NoIcon, "About Sonvale",
                    QString("SONVALE %1 (commit %2)\n\nControl station of the Sonvale multi-channel equaliser.\n"
                            "The front panel of the station, on the desktop.")
                        .arg(SONVALE_VERSION, SONVALE_COMMIT),
                    QMessageBox::Ok, this);
    // Replaces the standard message box symbol, which NoIcon leaves out, with the program's own
    // icon at 64 pixels.
    box.setIconPixmap(QPixmap::fromImage(ToolbarArt_AppIconImage(64)));
    box.exec();
}
