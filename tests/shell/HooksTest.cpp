// The device's ways into the window: the two shell hooks, the panel queue's wake-up and the
// frame buffer's flush, before the view exists, from other threads and after the view is gone.
#include "FakePanelPort.h"

#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include "device/notify/ShellHooks.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"

#include <QtTest>

#include <thread>

class HooksTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hooksBeforeTheViewDoNothing();
    void invalidateRectReachesTheViewUndoubled();
    void aShownViewRepaintsTheScaledRectangleAndNothingForARefreshOfNothing();
    void hookFromAnotherThreadIsPostedToTheWindowThread();
    void hooksAfterTheViewIsGoneDoNothing();
    void closedBridgeDropsRequests();
    void flushConvertsTheWrittenCells();
    void wakeFromAnotherThreadDrainsTheQueueOnce();
};

void HooksTest::init() { ShellBridge::Install(); }

void HooksTest::cleanup()
{
    ShellBridge::Close();
    QCoreApplication::processEvents();
}

void HooksTest::hooksBeforeTheViewDoNothing()
{
    QVERIFY(PanelView::Current() == nullptr);
    Shell_InvalidateRect(0, 0, 319, 239);
    Shell_RefreshView(0);
    Shell_RefreshView(1);
    QCoreApplication::processEvents();
    // A view made afterwards has seen none of it.
    FakePanelPort port;
    PanelView view(&port);
    QCoreApplication::processEvents();
    QCOMPARE(view.lastInvalidated(), QRect());
}

void HooksTest::invalidateRectReachesTheViewUndoubled()
{
    FakePanelPort port;
    PanelView view(&port);
    Shell_InvalidateRect(0, 0, 319, 239);
    QCoreApplication::processEvents();
    QCOMPARE(view.lastInvalidated(), QRect(0, 0, 320, 240));
    Shell_InvalidateRect(5, 6, 5, 6);
    QCoreApplication::processEvents();
    QCOMPARE(view.lastInvalidated(), QRect(5, 6, 1, 1));
}

// At double size a panel cell is four window pixels, and those alone are painted; a refresh
// after which the panel drew nothing (a channel notification that changed no cell) paints
// nothing. The refresh goes first, so a whole-window update it asked for would join the cell's
// paint and show in the count.
void HooksTest::aShownViewRepaintsTheScaledRectangleAndNothingForARefreshOfNothing()
{
    FakePanelPort port;
    PanelView view(&port);
    QVERIFY(view.doubleSize());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.paintedPixels() >= 640 * 480);
    QCoreApplication::processEvents();
    const int64_t before = view.paintedPixels();
    std::thread task([] { Shell_RefreshView(0); });
    task.join();
    QCoreApplication::processEvents();
    Shell_InvalidateRect(5, 6, 5, 6);
    QTRY_VERIFY(view.paintedPixels() > before);
    QCOMPARE(view.paintedPixels(), before + 4);
}

void HooksTest::hookFromAnotherThreadIsPostedToTheWindowThread()
{
    FakePanelPort port;
    PanelView view(&port);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    std::thread task([] {
        Shell_InvalidateRect(10, 20, 29, 39);
        Shell_RefreshView(1);  // not the window thread: posted, never painted from here
    });
    task.join();
    QCOMPARE(view.lastInvalidated(), QRect());
    const int flushes = port.flushes;
    QTRY_COMPARE(view.lastInvalidated(), QRect(10, 20, 20, 20));
    QTRY_VERIFY(port.flushes > flushes);
}

void HooksTest::hooksAfterTheViewIsGoneDoNothing()
{
    FakePanelPort port;
    auto* view = new PanelView(&port);
    std::thread task([] {
        for (int i = 0; i < 200; ++i) {
            Shell_InvalidateRect(0, 0, 319, 239);
            Shell_RefreshView(0);
        }
    });
    delete view;
    task.join();
    QVERIFY(PanelView::Current() == nullptr);
    QCoreApplication::processEvents();  // the posted requests find no view
    Shell_RefreshView(1);
}

void HooksTest::closedBridgeDropsRequests()
{
    FakePanelPort port;
    PanelView view(&port);
    ShellBridge::Close();
    Shell_InvalidateRect(0, 0, 319, 239);
    QCoreApplication::processEvents();
    QCOMPARE(view.lastInvalidated(), QRect());
}

void HooksTest::flushConvertsTheWrittenCells()
{
    // The flush converts the cells a drawing wrote, nothing the update rectangle only claims.
    Shell_DisplayImage().fill(Qt::black);
    Lcd_AddDirtyRect(0, 0, 319, 0);
    Lcd_FillRect(0, 0, 0, 0, 0xFFFF);
    Lcd_Cells()[2] = 0xF800;  // claimed, but written by no drawing
    Lcd_Flush();
    QCOMPARE(QColor(Shell_DisplayImage().pixel(0, 0)), QColor(248, 252, 248));
    QCOMPARE(QColor(Shell_DisplayImage().pixel(2, 0)), QColor(0, 0, 0));
}

void HooksTest::wakeFromAnotherThreadDrainsTheQueueOnce()
{
    std::thread task([] {
        for (int channel = 0; channel < 64; ++channel) {
            UiPanel_PostNotify(channel);
        }
    });
    task.join();
    QVERIFY(UiPanel_Pending());
    QTRY_VERIFY(!UiPanel_Pending());
}

QTEST_MAIN(HooksTest)
#include "HooksTest.moc"
