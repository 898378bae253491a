// The main frame: commands to panel codes, menus and shortcuts, the bypass buttons, the
// network pane's timer, the press-and-hold repeat, Small Size, and screenshots of both sizes.
#include "FakePanelPort.h"
#include "ShellTestSupport.h"

#include "shell/MainFrame.h"
#include "shell/PanelView.h"
#include "shell/StatusMessages.h"
#include "shell/ToolbarArt.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QToolBar>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include <utility>

class FrameTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void commandsReachThePanelWithTheirCodes();
    void menusCarryTheirShortcutsAndPrompts();
    void bypassButtonsFollowTheDevice();
    void networkPaneClearsOnceAndShowsOncePerAppearance();
    void statusBarGivesEachMessageItsPlaceWholeAtBothSizes();
    void aFailedSettingsSaveStaysInTheStatusBarUntilASaveSucceeds();
    void heldAdjustButtonRepeatsAfter700MsEvery50Ms();
    void smallSizeTogglesTheViewAndTheMenuCheck();
    void screenshotsOfBothSizes();
    void windowFitsThePanelWithoutABandAtEverySize();
    void toolbarArtIsEmbeddedAtItsSize();
    void aboutBoxShowsTheVersionAndTheIcon();

private:
    FakePanelPort* port_ = nullptr;
    MainFrame* frame_ = nullptr;
};

void FrameTest::init()
{
    port_ = new FakePanelPort;
    frame_ = new MainFrame(port_);
    frame_->tickTimer()->stop();  // the tests tick by hand
}

void FrameTest::cleanup()
{
    delete frame_;
    delete port_;
}

void FrameTest::commandsReachThePanelWithTheirCodes()
{
    const struct {
        int command;
        QStringList calls;
    } cases[] = {
        {Cmd_EditCopy, {"key 1339"}},      {Cmd_EditFlat, {"key 1341"}},      {Cmd_EditPaste, {"key 1340"}},
        {Cmd_PageChannel, {"key 1316"}},   {Cmd_PageParamEq, {"key 1319"}},   {Cmd_PageGraphEq, {"key 1320"}},
        {Cmd_PageDynEq, {"key 1321"}},     {Cmd_ViewLocal, {"key 1317"}},     {Cmd_ViewGlobal, {"key 1318"}},
        {Cmd_Recall, {"key 1327"}},        {Cmd_Store, {"key 1328"}},         {Cmd_ToolsUtility, {"key 1330"}},
        {Cmd_PageAll, {"key 1337"}},       {Cmd_PageGroup, {"key 1338"}},     {Cmd_ViewSetupPage, {"key 1329"}},
        {Cmd_BypassChannel, {"key 1312"}}, {Cmd_BypassParamEq, {"key 1313"}}, {Cmd_BypassGraphEq, {"key 1314"}},
        {Cmd_BypassDynEq, {"key 1315"}},   {Cmd_NextChannel, {"enc 1344 1"}}, {Cmd_PrevChannel, {"enc 1344 -1"}},
    };
    for (const auto& c : cases) {
        QAction* a = frame_->action(c.command);
        QVERIFY2(a != nullptr, qPrintable(QString::number(c.command)));
        port_->take();
        a->trigger();
        QCOMPARE(port_->take(), c.calls);
    }
    // The page keys the frame sends are the view's page key too.
    frame_->action(Cmd_PageAll)->trigger();
    QCOMPARE(frame_->view()->pageKey(), 1337);
    // Increase and Decrease step on the press of their buttons.
    port_->take();
    QTest::mousePress(frame_->button(Cmd_ParamIncrease), Qt::LeftButton);
    QTest::mouseRelease(frame_->button(Cmd_ParamIncrease), Qt::LeftButton);
    QTest::mousePress(frame_->button(Cmd_ParamDecrease), Qt::LeftButton);
    QTest::mouseRelease(frame_->button(Cmd_ParamDecrease), Qt::LeftButton);
    QCOMPARE(port_->take(), (QStringList{"enc 1345 1", "enc 1345 -1"}));
}

void FrameTest::menusCarryTheirShortcutsAndPrompts()
{
    QCOMPARE(frame_->action(Cmd_EditCopy)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")}));
    QCOMPARE(frame_->action(Cmd_EditFlat)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}));
    QCOMPARE(frame_->action(Cmd_EditPaste)->shortcuts(),
             (QList<QKeySequence>{QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}));
    QCOMPARE(frame_->action(Cmd_ViewSmallSize)->statusTip(), QString("Select size of Sonvale view "));
    QCOMPARE(frame_->action(Cmd_NextChannel)->statusTip(), QString("Next channel (Page Up)"));
    QCOMPARE(frame_->action(Cmd_ViewLocal)->statusTip(), QString("Local view"));
    QStringList titles;
    for (QAction* a : frame_->menuBar()->actions()) {
        titles << a->text();
    }
    QCOMPARE(titles,
             (QStringList{"&Edit", "&View", "&Global", "&Recall", "&Store", "&Tools", "&All", "Gr&oup", "&Help"}));
    // Both bars: buttons in their order, the keys staying with the view.
    QStringList order;
    for (QToolBar* bar : {frame_->bypassBar(), frame_->mainBar()}) {
        for (QAction* a : bar->actions()) {
            if (!a->isSeparator()) {
                order << QString::number(a->data().toInt());
                QCOMPARE(bar->widgetForAction(a)->focusPolicy(), Qt::NoFocus);
            }
        }
    }
    QCOMPARE(order, (QStringList{"32771", "32786", "32787", "32788", "32809", "32808", "32783", "32772", "32773",
                                 "32774", "32810", "32811"}));
    QCOMPARE(frame_->bypassBar()->iconSize(), QSize(58, 32));
}

void FrameTest::bypassButtonsFollowTheDevice()
{
    const int commands[] = {Cmd_BypassChannel, Cmd_BypassParamEq, Cmd_BypassGraphEq, Cmd_BypassDynEq};
    const int32_t rows[][4] = {{1, 1, 0, 1}, {1, 0, 1, 0}, {0, 0, 0, 0}};
    for (const auto& row : rows) {
        std::copy(row, row + 4, port_->states);
        frame_->Tick();
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(frame_->action(commands[i])->isChecked(), row[i] != 0);
            QCOMPARE(frame_->bypassShowsIn(i), row[i] != 0);
            const QImage shown = frame_->action(commands[i])->icon().pixmap(58, 32).toImage();
            QCOMPARE(shown, frame_->bypassPixmap(i, row[i] != 0).toImage());
        }
    }
    // The in and out pictures differ, so the state can be seen.
    QVERIFY(frame_->bypassPixmap(1, true).toImage() != frame_->bypassPixmap(1, false).toImage());
    // A click shows the device's answer, not the click's toggle.
    port_->states[0] = 1;
    frame_->action(Cmd_BypassChannel)->trigger();
    QVERIFY(frame_->action(Cmd_BypassChannel)->isChecked());
}

void FrameTest::networkPaneClearsOnceAndShowsOncePerAppearance()
{
    QVERIFY(frame_->networkShown());
    frame_->Tick();
    QCOMPARE(frame_->networkText(), QString());
    // Without a unit the status bar says why the channel keys stay on the first channel.
    QCOMPARE(frame_->unitsText(), QString("No units found: channels absent"));
    QCOMPARE(port_->take(), QStringList{});
    port_->deviceActive = true;
    frame_->Tick();
    QCOMPARE(frame_->networkText(), QString("NETWORK"));
    QCOMPARE(frame_->unitsText(), QString("Ready"));
    QCOMPARE(port_->take(), (QStringList{"key 1318", "refresh"}));
    QCOMPARE(frame_->view()->pageKey(), 1318);
    frame_->Tick();
    QCOMPARE(port_->take(), QStringList{});
    port_->deviceActive = false;
    frame_->Tick();
    QCOMPARE(frame_->networkText(), QString());
    port_->deviceActive = true;
    frame_->Tick();
    QCOMPARE(port_->take(), (QStringList{"key 1318", "refresh"}));
    QCOMPARE(frame_->tickTimer()->interval(), 500);
}

// Whether a label shows its message whole: the whole text within its width, or fewer words (or
// an elided text) within its width with the whole text as its tooltip.
static QString Whole(const QLabel* label, const QString& text)
{
    const int advance = label->fontMetrics().horizontalAdvance(label->text());
    if (!label->isVisible() || label->text().isEmpty()) {
        return "not shown";
    }
    if (advance > label->width()) {
        return QString("\"%1\" is %2 px in %3 px").arg(label->text()).arg(advance).arg(label->width());
    }
    if (label->text() != text && label->toolTip() != text) {
        return QString("shows \"%1\", tooltip \"%2\"").arg(label->text(), label->toolTip());
    }
    return QString();
}

// The units' state and a problem each keep their place, at both sizes: a COM port that did not
// open does not hide that no unit was found, and neither is cut mid-word without its whole text
// at hand. At double size the common case shows whole; at 1:1 in a few words at least.
void FrameTest::statusBarGivesEachMessageItsPlaceWholeAtBothSizes()
{
    const PanelProblem com{"COM1 (/nonexistent/sonvale-readme-com) not open: No such file or directory",
                           "COM1 not open"};
    const PanelProblem settings{"Settings not saved: No space left on device", "Settings not saved"};
    const PanelProblem off{"Network off: other stations cannot find this one", "Network off"};
    const struct Case {
        bool unit;
        std::vector<PanelProblem> problems;
        const char* doubleUnits;  // what shows at double size (null: not checked)
        const char* doubleProblems;
        const char* singleUnits;  // and at 1:1
        const char* singleProblems;
    } cases[] = {
        {false, {}, "No units found: channels absent", nullptr, "No units found: channels absent", nullptr},
        // The test's COM path is a long one: at double size only the few words fit beside the units.
        {false, {com}, "No units found: channels absent", "COM1 not open", "No units found", "COM1 not open"},
        {true, {off}, "Ready", off.text.c_str(), "Ready", "Network off"},
        {false,
         {settings},
         "No units found: channels absent",
         settings.text.c_str(),
         "No units found",
         "Settings not saved"},
        {false,
         {settings, com},
         "No units found: channels absent",
         "Settings not saved; COM1 not open",
         "No units found",
         nullptr},
    };
    frame_->FitAroundView();
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_));
    StatusMessages* messages = frame_->statusMessages();
    for (const Case& c : cases) {
        port_->deviceActive = c.unit;
        port_->problemList = c.problems;
        frame_->Tick();
        QString problems;
        for (const PanelProblem& p : c.problems) {
            problems += (problems.isEmpty() ? "" : "; ") + QString::fromStdString(p.text);
        }
        QCOMPARE(frame_->problemsText(), problems);
        for (bool doubleSize : {true, false}) {
            if (frame_->view()->doubleSize() != doubleSize) {
                frame_->action(Cmd_ViewSmallSize)->trigger();
            }
            QApplication::processEvents();
            const QString what = QString("%1 problems, unit %2, %3")
                                     .arg(c.problems.size())
                                     .arg(c.unit)
                                     .arg(doubleSize ? "double size" : "1:1");
            // A long message never widens the window beside the view.
            QVERIFY2(frame_->view()->geometry().right() + 1 == frame_->mainBar()->geometry().left(), qPrintable(what));
            QVERIFY2(messages->geometry().right() < frame_->networkPaneGeometry().left(), qPrintable(what));
            const QString units = frame_->unitsText();
            QCOMPARE(Whole(messages->unitsLabel(), units), QString());
            if (!problems.isEmpty()) {
                QVERIFY2(Whole(messages->problemsLabel(), problems).isEmpty(),
                         qPrintable(what + ": " + Whole(messages->problemsLabel(), problems)));
                QVERIFY2(messages->warningMark()->isVisible(), qPrintable(what));
                // Side by side, the mark before the problem, all inside the pane.
                QVERIFY2(messages->unitsLabel()->geometry().right() < messages->warningMark()->geometry().left(),
                         qPrintable(what));
                QVERIFY2(messages->warningMark()->geometry().right() < messages->problemsLabel()->geometry().left(),
                         qPrintable(what));
                QVERIFY2(messages->problemsLabel()->geometry().right() < messages->width(), qPrintable(what));
            } else {
                QVERIFY2(!messages->problemsLabel()->isVisible() && !messages->warningMark()->isVisible(),
                         qPrintable(what));
            }
            const char* wantUnits = doubleSize ? c.doubleUnits : c.singleUnits;
            const char* wantProblems = doubleSize ? c.doubleProblems : c.singleProblems;
            if (wantUnits != nullptr) {
                QCOMPARE(messages->unitsLabel()->text(), QString(wantUnits));
            }
            if (wantProblems != nullptr) {
                QCOMPARE(messages->problemsLabel()->text(), QString(wantProblems));
            }
            // The prompts of the commands take the same place while the pointer rests on one.
            for (QAction* a : frame_->findChildren<QAction*>()) {
                const int advance = frame_->statusBar()->fontMetrics().horizontalAdvance(a->statusTip());
                QVERIFY2(advance <= messages->width(),
                         qPrintable(what + ": the prompt \"" + a->statusTip() + "\" is cut"));
            }
            QVERIFY(frame_->grab().save(
                ArtifactPath(QString("shell-status-%1-%2.png").arg(&c - cases).arg(doubleSize ? "double" : "single"))));
        }
    }
}

// The settings file refusing a save is shown from the tick that sees it until a save succeeds.
void FrameTest::aFailedSettingsSaveStaysInTheStatusBarUntilASaveSucceeds()
{
    const PanelProblem settings{"Settings not saved: No space left on device", "Settings not saved"};
    frame_->Tick();
    QCOMPARE(frame_->problemsText(), QString());
    port_->problemList = {settings};
    frame_->Tick();
    QCOMPARE(frame_->problemsText(), QString::fromStdString(settings.text));
    QVERIFY(!frame_->statusMessages()->problemsLabel()->isHidden());
    frame_->Tick();
    QCOMPARE(frame_->problemsText(), QString::fromStdString(settings.text));
    port_->problemList = {};
    frame_->Tick();
    QCOMPARE(frame_->problemsText(), QString());
    QVERIFY(frame_->statusMessages()->problemsLabel()->isHidden());
    QCOMPARE(frame_->unitsText(), QString("No units found: channels absent"));
}

void FrameTest::heldAdjustButtonRepeatsAfter700MsEvery50Ms()
{
    QToolButton* plus = frame_->button(Cmd_ParamIncrease);
    emit plus->pressed();
    plus->setDown(true);
    QCOMPARE(port_->take(), QStringList{"enc 1345 1"});  // at 0 ms
    QVERIFY(frame_->holdTimer()->isActive());
    QCOMPARE(frame_->holdTimer()->interval(), 700);
    frame_->HoldTick();  // 700 ms
    QCOMPARE(port_->take(), QStringList{"enc 1345 1"});
    QCOMPARE(frame_->holdTimer()->interval(), 50);
    frame_->HoldTick();  // 750 ms
    frame_->HoldTick();  // 800 ms
    QCOMPARE(port_->take(), (QStringList{"enc 1345 1", "enc 1345 1"}));
    plus->setDown(false);
    frame_->HoldTick();
    QCOMPARE(port_->take(), QStringList{});
    QVERIFY(!frame_->holdTimer()->isActive());

    QToolButton* minus = frame_->button(Cmd_ParamDecrease);
    emit minus->pressed();
    minus->setDown(true);
    frame_->HoldTick();
    QCOMPARE(port_->take(), (QStringList{"enc 1345 -1", "enc 1345 -1"}));
    minus->setDown(false);
}

void FrameTest::smallSizeTogglesTheViewAndTheMenuCheck()
{
    QAction* small = frame_->action(Cmd_ViewSmallSize);
    QVERIFY(!small->isChecked());
    QCOMPARE(frame_->view()->size(), QSize(640, 480));
    small->trigger();
    QVERIFY(small->isChecked());
    QCOMPARE(frame_->view()->size(), QSize(320, 240));
    QCOMPARE(frame_->pos(), QPoint(100, 100));
    small->trigger();
    QVERIFY(!small->isChecked());
    QCOMPARE(frame_->view()->size(), QSize(640, 480));
}

void FrameTest::screenshotsOfBothSizes()
{
    QImage& display = Shell_DisplayImage();
    display.fill(QColor(184, 188, 184));
    frame_->FitAroundView();
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_));
    const QImage big = frame_->grab().toImage();
    QVERIFY(big.save(ArtifactPath("shell-frame-double.png")));
    frame_->action(Cmd_ViewSmallSize)->trigger();
    QApplication::processEvents();
    const QImage small = frame_->grab().toImage();
    QVERIFY(small.save(ArtifactPath("shell-frame-single.png")));
    QVERIFY(small.width() < big.width());
    QVERIFY(small.height() < big.height());
}

// Every edge of the view meets a bar or the window's edge, at both sizes and with the toolbars or
// the status bar hidden: no empty band anywhere around the panel.
void FrameTest::windowFitsThePanelWithoutABandAtEverySize()
{
    frame_->FitAroundView();
    frame_->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame_));
    struct Case {
        bool doubleSize;
        bool toolbars;
        bool statusBar;
    };
    const Case cases[] = {{true, true, true},  {false, true, true}, {false, false, true},
                          {true, false, true}, {true, true, false}, {false, true, false}};
    for (const Case& c : cases) {
        const QString what =
            QString("double %1 toolbars %2 status %3").arg(c.doubleSize).arg(c.toolbars).arg(c.statusBar);
        if (frame_->view()->doubleSize() != c.doubleSize) {
            frame_->action(Cmd_ViewSmallSize)->trigger();
        }
        for (auto [command, on] : {std::pair{Cmd_ViewToolbar, c.toolbars}, std::pair{Cmd_ViewStatusBar, c.statusBar}}) {
            if (frame_->action(command)->isChecked() != on) {
                frame_->action(command)->trigger();
            }
        }
        QApplication::processEvents();
        const QRect view = frame_->view()->geometry();
        QCOMPARE(view.size(), c.doubleSize ? QSize(640, 480) : QSize(320, 240));
        QVERIFY2(view.top() == frame_->menuBar()->geometry().bottom() + 1, qPrintable(what));
        const int bottom = c.statusBar ? frame_->statusBar()->geometry().top() : frame_->height();
        QVERIFY2(view.bottom() + 1 == bottom,
                 qPrintable(what + QString(": %1 rows under the view").arg(bottom - view.bottom() - 1)));
        if (c.statusBar) {
            QVERIFY2(frame_->statusBar()->geometry().bottom() == frame_->height() - 1, qPrintable(what));
        }
        const int left = c.toolbars ? frame_->bypassBar()->geometry().right() + 1 : 0;
        const int right = c.toolbars ? frame_->mainBar()->geometry().left() : frame_->width();
        QVERIFY2(view.left() == left,
                 qPrintable(what + QString(": %1 columns left of the view").arg(view.left() - left)));
        QVERIFY2(view.right() + 1 == right,
                 qPrintable(what + QString(": %1 columns right of the view").arg(right - view.right() - 1)));
        if (c.toolbars) {
            QVERIFY2(frame_->bypassBar()->geometry().left() == 0, qPrintable(what));
            QVERIFY2(frame_->mainBar()->geometry().right() == frame_->width() - 1, qPrintable(what));
            // Every button of both bars is in the window, beside the view.
            for (QToolBar* bar : {frame_->bypassBar(), frame_->mainBar()}) {
                QVERIFY2(bar->sizeHint().height() <= view.height(),
                         qPrintable(what + " " + bar->objectName() +
                                    QString(" %1 rows, button %2")
                                        .arg(bar->sizeHint().height())
                                        .arg(frame_->button(Cmd_PageChannel)->sizeHint().height())));
            }
        }
    }
}

void FrameTest::toolbarArtIsEmbeddedAtItsSize()
{
    for (const char* name :
         {"TbChan", "TbParEq", "TbGraEq", "TbDynEq", "TbPlus", "TbMinus", "TbPgUp", "TbPgDn", "TbBpChanIn",
          "TbBpChanOut", "TbBpPeqIn", "TbBpPeqOut", "TbBpGeqIn", "TbBpGeqOut", "TbBpDynIn", "TbBpDynOut"}) {
        QCOMPARE(ToolbarArt_Load(name).size(), QSize(58, 32));
    }
    QVERIFY(ToolbarArt_Load("NoSuchArt").isNull());
    // The bypass bar: bright green while in, dark teal while out (the generator keeps 5 bits of green).
    QCOMPARE(QColor(ToolbarArt_Load("TbBpPeqIn").pixel(26, 28)), QColor(0, 248, 0));
    QCOMPARE(QColor(ToolbarArt_Load("TbBpPeqOut").pixel(26, 28)), QColor(0, 88, 96));
    // The label under the key tile reads at the size of the window's menus: its capitals are at
    // least 9 pixels tall, every pixel of them inside the button.
    for (const char* name : {"TbChan", "TbParEq", "TbPlus", "TbPgUp", "TbBpChanIn", "TbBpDynOut"}) {
        const QImage art = ToolbarArt_Load(name);
        int top = -1;
        int bottom = -1;
        for (int y = 14; y < art.height(); ++y) {
            for (int x = 0; x < art.width(); ++x) {
                if (qGray(art.pixel(x, y)) < 40) {
                    top = top < 0 ? y : top;
                    bottom = y;
                }
            }
        }
        QVERIFY2(top > 14 && bottom - top + 1 >= 9,
                 qPrintable(QString("%1: label rows %2..%3").arg(name).arg(top).arg(bottom)));
        QVERIFY2(bottom < art.height() - 2, name);
    }
    // The icon is drawn for each size it is shown at, not scaled: the green curve is there at 16 too.
    const QIcon icon = ToolbarArt_AppIcon();
    for (int n : kAppIconSizes) {
        const QImage image = ToolbarArt_AppIconImage(n);
        QCOMPARE(image.size(), QSize(n, n));
        QCOMPARE(icon.pixmap(n, n).size(), QSize(n, n));
        int green = 0;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                green += QColor(image.pixel(x, y)) == QColor(0, 248, 0) ? 1 : 0;
            }
        }
        QVERIFY2(green >= n, qPrintable(QString("%1 px: %2 green pixels").arg(n).arg(green)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);  // round corners
        QCOMPARE(qAlpha(image.pixel(n / 2, n / 2)), 255);
    }
    QVERIFY(ToolbarArt_AppIconImage(20).isNull());
    // On a screen scaled by 2 a button shows its art's pixels doubled, not smoothed.
    const QPixmap art = ToolbarArt_Main(ToolbarArtChannel);
    const QImage twice = ToolbarArt_Icon(art).pixmap(QSize(58, 32), 2.0).toImage();
    QCOMPARE(twice.size(), QSize(116, 64));
    const QImage one = art.toImage();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 116; ++x) {
            if (twice.pixel(x, y) != one.pixel(x / 2, y / 2)) {
                QFAIL(qPrintable(QString("pixel %1, %2 is not its art's pixel doubled").arg(x).arg(y)));
            }
        }
    }
}

void FrameTest::aboutBoxShowsTheVersionAndTheIcon()
{
    QString text;
    QSize icon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) {
            text = box->text();
            icon = box->iconPixmap().size();
            box->accept();
        }
    });
    frame_->ShowAbout();
    QVERIFY2(QRegularExpression(R"(^SONVALE \d+\.\d+\.\d+ \(commit )").match(text).hasMatch(), qPrintable(text));
    QCOMPARE(icon, QSize(64, 64));
    QVERIFY(!frame_->windowIcon().isNull());
}

QTEST_MAIN(FrameTest)
#include "FrameTest.moc"
