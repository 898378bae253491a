// The view: the key table through real key events, the character filter, clicks, drags and
// their throttle, the EQ graph coordinates, wheel turns, double clicks and the pixel conversion.
#include "FakePanelPort.h"
#include "ShellTestSupport.h"

#include "shell/KeyMap.h"
#include "shell/PanelView.h"

#include <QtTest>

// Drives a real PanelView with synthetic Qt events and compares the calls it makes on a fake port,
// recorded as text such as "key 1312", with exact expected lists. Qt Test runs each private slot
// as a test of its own, with init() before it and cleanup() after it, so no view, port or clock
// value carries over between tests. Within a test, take() hands over the calls recorded so far and
// empties the record, so a bare take() discards set-up noise before the step being checked. The
// last tests check pixels instead of calls.
class ViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keysReachThePanelAsItsKeysPagesAndEncoders();
    void endAndHomeMoveTheCursorWhileTheKeyboardIsShown();
    void editingKeysDoNothingWhileTheKeyboardIsHidden();
    void everyKeyRedrawsMappedOrNot();
    void charactersReachTheFieldOnlyWhileTheKeyboardIsShown();
    void characterFilterKeepsPrintableLatin1();
    void pageKeyIsRefusedWhileABoxIsOpen();
    void stepParameterFollowsTheFocusedField();
    void clicksAreHalvedAtDoubleSize();
    void clicksGoToTheKeyboardWhileItIsShown();
    void dragStepsAtMostOncePer101Ms();
    void graphicEqGapBetweenBarsEditsNothing();
    void parametricDragPicksAPointAndClampsIt();
    void anyReleaseEndsTheDragAndAMoveWithoutAButtonEditsNothing();
    void aMoveTheThrottleHeldBackIsMadeAtTheRelease();
    void rightClickIsAClickAndAnOk();
    void aLeftPressOnABoxsButtonPressesItOnce();
    void wheelStepsOncePerTurnReversedOnRecallAndStore();
    void wheelWithoutAVerticalTurnOrOnTheEdgeDoesNothing();
    void doubleClickOnTheGridOpensTheChannelPageElseOk();
    void pixelConversionIsExact();
    void everyColourConvertsToItsFieldsAtAnyColumn();
    void paintShowsExactDoubledPixels();

private:
    FakePanelPort* port_ = nullptr;
    PanelView* view_ = nullptr;
    // The view's clock in milliseconds. It stands still unless a test moves it, so the drag
    // throttle gives the same result however slow the machine is.
    uint32_t now_ = 0;
};

void ViewTest::init()
{
    port_ = new FakePanelPort;
    now_ = 0;
    // The lambda reads now_ through this at each call, so a test that assigns now_ later moves the
    // time the view sees.
    view_ = new PanelView(port_, [this] { return now_; });
}

void ViewTest::cleanup()
{
    // The view was built on the port's pointer, so it goes first; the other order would leave it
    // holding a dangling pointer while it is destroyed.
    delete view_;
    delete port_;
}

void ViewTest::keysReachThePanelAsItsKeysPagesAndEncoders()
{
    // The expected numbers are not one even run: F5 gives 1316 but F6 gives 1319, and the arrows
    // count clockwise from Up at 1323 to Left at 1326. End and Home turn the same encoder as the
    // page keys, by two steps instead of one.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString call;
    } cases[] = {
        {Qt::Key_F1, {}, "key 1312"},
        {Qt::Key_F2, {}, "key 1313"},
        {Qt::Key_F3, {}, "key 1314"},
        {Qt::Key_F4, {}, "key 1315"},
        {Qt::Key_F5, {}, "key 1316"},
        {Qt::Key_F6, {}, "key 1319"},
        {Qt::Key_F7, {}, "key 1320"},
        {Qt::Key_F8, {}, "key 1321"},
        {Qt::Key_PageUp, {}, "enc 1344 1"},
        {Qt::Key_PageDown, {}, "enc 1344 -1"},
        {Qt::Key_End, {}, "enc 1344 2"},
        {Qt::Key_Home, {}, "enc 1344 -2"},
        {Qt::Key_Return, {}, "key 1322"},
        {Qt::Key_Enter, Qt::KeypadModifier, "key 1322"},
        {Qt::Key_Left, {}, "key 1326"},
        {Qt::Key_Up, {}, "key 1323"},
        {Qt::Key_Right, {}, "key 1324"},
        {Qt::Key_Down, {}, "key 1325"},
        {Qt::Key_Escape, {}, "cancel"},
        {Qt::Key_Minus, Qt::KeypadModifier, "enc 1345 -1"},
        {Qt::Key_Plus, Qt::KeypadModifier, "enc 1345 1"},
    };
    for (const auto& c : cases) {
        port_->take();
        QTest::keyClick(view_, static_cast<Qt::Key>(c.key), c.modifiers);
        // Comparing the whole list also fails a key that makes a second call besides the expected
        // one.
        QCOMPARE(port_->take(), QStringList{c.call});
    }
    // The typed characters of the +/= and -/_ keys.
    for (const auto& [ch, call] : {std::pair{'+', "enc 1345 1"}, {'=', "enc 1345 1"}, {'-', "enc 1345 -1"}}) {
        // These arrive without the keypad modifier that the table's plus and minus carry, and must
        // turn the same encoder.
        QTest::keyClick(view_, ch);
        QCOMPARE(port_->take(), QStringList{call});
    }
    // The page keys are what the view now believes is shown.
    QTest::keyClick(view_, Qt::Key_F7);
    QCOMPARE(view_->pageKey(), 1320);
}

void ViewTest::endAndHomeMoveTheCursorWhileTheKeyboardIsShown()
{
    // With this flag set, End and Home give cursor positions 40 and 0 instead of encoder turns,
    // and Escape cancels the keyboard rather than the panel. Backspace and Delete share one call
    // and differ in its argument, 1 against 0.
    port_->keyboard = true;
    QTest::keyClick(view_, Qt::Key_End);
    QTest::keyClick(view_, Qt::Key_Home);
    QTest::keyClick(view_, Qt::Key_Escape);
    QTest::keyClick(view_, Qt::Key_Backspace);
    QTest::keyClick(view_, Qt::Key_Delete);
    QCOMPARE(port_->take(), (QStringList{"kbcursor 40", "kbcursor 0", "kbcancel", "kbdelete 1", "kbdelete 0"}));
}

void ViewTest::editingKeysDoNothingWhileTheKeyboardIsHidden()
{
    QTest::keyClick(view_, Qt::Key_Backspace);
    QTest::keyClick(view_, Qt::Key_Delete);
    QTest::keyClick(view_, Qt::Key_A);
    // F9 stands for a key with no mapping at all; the three before it have an effect only while
    // the keyboard is shown.
    QTest::keyClick(view_, Qt::Key_F9);
    QCOMPARE(port_->take(), QStringList{});
}

void ViewTest::everyKeyRedrawsMappedOrNot()
{
    // Qt paints only visible widgets, so the window must be up before a redraw can be counted.
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_));
    // Waiting for the first paint keeps it from being mistaken for the redraw that a key causes.
    QTRY_VERIFY(port_->flushes > 0);
    for (int key : {int(Qt::Key_F9), int(Qt::Key_F5)}) {
        // The count is taken afresh for each key, and the check below polls because a requested
        // repaint may come later from the event loop.
        const int before = port_->flushes;
        QTest::keyClick(view_, static_cast<Qt::Key>(key));
        QTRY_VERIFY(port_->flushes > before);  // each paint flushes the frame buffer first
    }
}

void ViewTest::charactersReachTheFieldOnlyWhileTheKeyboardIsShown()
{
    QTest::keyClicks(view_, "ab");
    QCOMPARE(port_->take(), QStringList{});
    port_->keyboard = true;
    QTest::keyClicks(view_, "aZ ");
    // The numbers are character codes: 'a' is 97, 'Z' is 90 and the space is 32, so case and
    // blanks must survive.
    QCOMPARE(port_->take(), (QStringList{"kbinsert 97", "kbinsert 90", "kbinsert 32"}));
}

void ViewTest::characterFilterKeepsPrintableLatin1()
{
    QCOMPARE(ViewChar_Filter("a Z~"), std::string("a Z~"));
    // 0xA0 is the lowest code kept above the ASCII range; its neighbour 0x9F is dropped in the
    // last check, which pins the boundary from both sides.
    QCOMPARE(ViewChar_Filter(QString::fromLatin1("\xE9\xA0")), std::string("\xE9\xA0"));
    QCOMPARE(ViewChar_Filter(QString("\x7F\x08\r\t\x1B")), std::string());
    QCOMPARE(ViewChar_Filter(QString::fromUtf8("\xE2\x82\xAC\xC2\x9F")), std::string());  // euro sign, C1 control
}

void ViewTest::pageKeyIsRefusedWhileABoxIsOpen()
{
    QTest::keyClick(view_, Qt::Key_F6);
    port_->take();
    port_->modal = true;
    // GotoPage returns true here although no call reaches the port and the page key stays at 1319.
    // A caller that must know which page is shown has to ask pageKey().
    QVERIFY(view_->GotoPage(1320));
    QTest::keyClick(view_, Qt::Key_F7);
    QCOMPARE(port_->take(), QStringList{});
    QCOMPARE(view_->pageKey(), 1319);
}

void ViewTest::stepParameterFollowsTheFocusedField()
{
    // The encoder depends on the page and the focused id together: 0x4000 selects 1346 on page
    // 1320, but on page 1319 the same id falls back to 1345. So does 0x4001 on page 1320, an id
    // without an encoder of its own.
    const struct {
        int page;
        int32_t id;
        int encoder;
    } cases[] = {
        {1320, 0x4000, 1346}, {1337, 0x4005, 1348}, {1338, 0xB000, 1348},
        {1320, 0xC000, 1348}, {1320, 0x4001, 1345}, {1319, 0x4000, 1345},  // another page never asks its focus
    };
    for (const auto& c : cases) {
        view_->GotoPage(c.page);
        port_->focused = c.id;
        // Clears what the page change itself recorded, so that the step's call is left alone in
        // the list.
        port_->take();
        view_->StepParameter(-1);
        QCOMPARE(port_->take(), QStringList{QString("enc %1 -1").arg(c.encoder)});
    }
}

// The view starts at double size, so window point (100, 60) is panel point (50, 30). After
// ToggleSize() the same point passes through unchanged. Only the first recorded call is compared,
// so anything the press does after the hit is not checked here.
void ViewTest::clicksAreHalvedAtDoubleSize()
{
    view_->GotoPage(1316);
    port_->take();
    Press(view_, {100, 60});
    QCOMPARE(port_->take().first(), QString("hit 1316 50 30"));
    Release(view_, {100, 60});
    view_->ToggleSize();
    Press(view_, {100, 60});
    QCOMPARE(port_->take().first(), QString("hit 1316 100 60"));
}

void ViewTest::clicksGoToTheKeyboardWhileItIsShown()
{
    port_->keyboard = true;
    // Odd coordinates show that halving rounds down: 41 becomes 20 and 81 becomes 40.
    Press(view_, {41, 81});
    QCOMPARE(port_->take().first(), QString("kbhit 20 40"));
}

void ViewTest::dragStepsAtMostOncePer101Ms()
{
    view_->GotoPage(1320);
    port_->take();
    // Band 5, at panel y 60 (+26 quarter dB), doubled.
    now_ = 0;
    // The press edits at once and starts the interval. The move at 50 ms is held back, so its row
    // 50 does not appear in the list; the one at 110 ms is past 101 ms and edits. Gain is 86 minus
    // the panel row: row 60 gives 26 and row 40 gives 46.
    Press(view_, {2 * 76, 2 * 60});
    now_ = 50;
    Move(view_, {2 * 76, 2 * 50});
    now_ = 110;
    Move(view_, {2 * 76, 2 * 40});
    QCOMPARE(port_->take(), (QStringList{"hit 1320 76 60", "geqcursor 5", "geq 5 26", "geqcursor 5", "geq 5 46"}));
}

void ViewTest::graphicEqGapBetweenBarsEditsNothing()
{
    view_->GotoPage(1320);
    port_->take();
    // Band 5's ten-pixel column starts at 23 + 10 * 5 = 73. Offset 8 (x 81) lies in the gap after
    // the bar and offset 3 (x 76) on the bar, so only the second press edits.
    Press(view_, {2 * (23 + 10 * 5 + 8), 2 * 60});
    QCOMPARE(port_->take(), QStringList{"hit 1320 81 60"});
    Release(view_, {0, 0});
    Press(view_, {2 * (23 + 10 * 5 + 3), 2 * 60});
    QCOMPARE(port_->take(), (QStringList{"hit 1320 76 60", "geqcursor 5", "geq 5 26"}));
    // A gain below -48 (12 dB) is off the bars.
    Release(view_, {0, 0});
    // Row 135 would be a gain of 86 - 135 = -49, one step past the lowest, and the press is
    // ignored rather than clamped.
    Press(view_, {2 * 76, 2 * 135});
    QCOMPARE(port_->take(), QStringList{"hit 1320 76 135"});
}

void ViewTest::parametricDragPicksAPointAndClampsIt()
{
    // Band 2 at index 100, +10; band 5 at 300, 0.
    port_->peqFrequency[2] = 100;
    port_->peqGain[2] = 10;
    port_->peqFrequency[5] = 300;
    port_->peqGain[5] = 0;
    // Gain is 76 minus the row: dragging to row 200 asks for -124 and is held at -96, while row 30
    // gives 46. The same column 7 yields frequency 0 for band 2 but 272 for band 5, whose range
    // starts higher. The third case picks band 5 at its old place after the second has dragged it,
    // so it relies on the fake's stored point not following an edit.
    const struct {
        QPoint pick;  // panel pixels
        QPoint to;
        int band;
        QString edit;
    } cases[] = {
        // The gain is held to +-96 quarter dB, the frequency to the band's own range. Each
        // point is picked on the row its marker is drawn on (0 dB on row 76).
        {{70, 66}, {7, 200}, 2, "peq 2 -96 0"},
        {{195, 76}, {7, 30}, 5, "peq 5 46 272"},
        {{195, 76}, {250, 76}, 5, "peq 5 0 388"},
    };
    view_->GotoPage(1319);
    for (const auto& c : cases) {
        now_ = 1000;
        Press(view_, c.pick * 2);
        QCOMPARE(view_->draggedPoint(), c.band);
        port_->take();
        // Exactly 101 ms after the press is already enough for a move to be made.
        now_ += 101;
        Move(view_, c.to * 2);
        QCOMPARE(port_->take(), QStringList{c.edit});
        Release(view_, c.to * 2);
        QCOMPARE(view_->draggedPoint(), -1);
    }
    // Away from every point nothing is picked.
    Press(view_, QPoint(160, 30) * 2);
    QCOMPARE(view_->draggedPoint(), -1);
}

void ViewTest::anyReleaseEndsTheDragAndAMoveWithoutAButtonEditsNothing()
{
    view_->GotoPage(1320);
    Press(view_, {2 * 76, 2 * 60}, Qt::RightButton);
    Release(view_, {2 * 76, 2 * 60}, Qt::RightButton);
    QVERIFY(!view_->mouseDown());
    port_->take();
    // The clock is moved well past the throttle, so the missing edit can only come from the ended
    // drag. The second half does the same with 500 ms between the press and the move.
    now_ = 500;
    Move(view_, {2 * 76, 2 * 40}, Qt::LeftButton);
    QCOMPARE(port_->take(), QStringList{});

    Press(view_, {2 * 76, 2 * 60});
    port_->take();
    now_ = 1000;
    Move(view_, {2 * 76, 2 * 40}, Qt::NoButton);
    QCOMPARE(port_->take(), QStringList{});
}

void ViewTest::aMoveTheThrottleHeldBackIsMadeAtTheRelease()
{
    // A press and a move that reach the window at the same moment (it was busy, or the drag was
    // quick): the move is held back, and the release makes it, once.
    port_->peqFrequency[2] = 100;
    port_->peqGain[2] = 10;
    view_->GotoPage(1319);
    now_ = 2000;
    // The marker of a +10 point is on row 76 - 10 = 66, so this press is two rows off and must
    // still pick it.
    Press(view_, QPoint(70, 64) * 2);
    QCOMPARE(view_->draggedPoint(), 2);
    port_->take();
    // The clock has not advanced since the press, so this move falls inside the throttle interval
    // and has to wait for the release.
    Move(view_, QPoint(7, 200) * 2);
    QCOMPARE(port_->take(), QStringList{});
    Release(view_, QPoint(7, 200) * 2);
    QCOMPARE(port_->take(), QStringList{"peq 2 -96 0"});
    // Nothing is left over for the next press, whose release without a move edits nothing.
    Press(view_, QPoint(70, 64) * 2);
    port_->take();
    Release(view_, QPoint(70, 64) * 2);
    QCOMPARE(port_->take(), QStringList{});
}

void ViewTest::rightClickIsAClickAndAnOk()
{
    view_->GotoPage(1316);
    port_->take();
    Press(view_, {20, 20}, Qt::RightButton);
    // The order matters: the click reaches the page before the OK does.
    QCOMPARE(port_->take(), (QStringList{"hit 1316 10 10", "ok"}));
}

void ViewTest::aLeftPressOnABoxsButtonPressesItOnce()
{
    view_->GotoPage(1316);
    port_->modal = true;
    port_->boxButton = 1;
    // A right click normally adds an OK of its own, and a press on the box's button gives one too;
    // together they must still make one. No "hit" may appear, since the page under the box must
    // not get the click.
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        port_->take();
        Press(view_, {20, 20}, button);
        Release(view_, {20, 20}, button);
        QCOMPARE(port_->take(), (QStringList{"box 10 10", "ok"}));
    }
    // The second press of a double click on the button is a press of its own: with the box
    // closed by the first, a click on the page, not the page's OK.
    Press(view_, {20, 20});
    Release(view_, {20, 20});
    // The test closes the box by hand, so that the double click below meets the page as it would
    // after the first press had closed the box.
    port_->modal = false;
    port_->boxButton = 0;
    port_->take();
    DoubleClick(view_, {20, 20});
    QCOMPARE(port_->take(), QStringList{"hit 1316 10 10"});
}

void ViewTest::wheelStepsOncePerTurnReversedOnRecallAndStore()
{
    // Only the sign of the turn counts: 15, 120 and 480 all give a single step. On pages 1327 and
    // 1328 the sign is reversed.
    const struct {
        int page;
        int turn;
        QString call;
    } cases[] = {
        {1316, 120, "enc 1345 1"}, {1316, -120, "enc 1345 -1"}, {1316, 480, "enc 1345 1"},
        {1316, 15, "enc 1345 1"},  {1327, 120, "enc 1345 -1"},  {1328, -120, "enc 1345 1"},
    };
    for (const auto& c : cases) {
        view_->GotoPage(c.page);
        port_->take();
        Wheel(view_, {100, 100}, c.turn);
        QCOMPARE(port_->take(), QStringList{c.call});
    }
}

void ViewTest::wheelWithoutAVerticalTurnOrOnTheEdgeDoesNothing()
{
    // The three turns are, in order, purely horizontal, on the window's leftmost column, and one
    // row below the last of its 480 rows. One comparison at the end covers them all.
    Wheel(view_, {100, 100}, 0, 120);
    Wheel(view_, {0, 100}, 120);
    Wheel(view_, {100, 480}, 120);
    QCOMPARE(port_->take(), QStringList{});
}

void ViewTest::doubleClickOnTheGridOpensTheChannelPageElseOk()
{
    // Window rows 248 and 250 are panel rows 124 and 125, the two sides of the grid's lower edge.
    // Row 100 is inside the grid, so there the open box or the keyboard alone turns the double
    // click into an OK.
    const struct {
        int y;  // window pixels at double size
        bool modal;
        bool keyboard;
        QString call;
    } cases[] = {
        {248, false, false, "key 1316"},
        {250, false, false, "ok"},
        {100, true, false, "ok"},
        {100, false, true, "ok"},
    };
    for (const auto& c : cases) {
        view_->GotoPage(1318);
        port_->modal = c.modal;
        port_->keyboard = c.keyboard;
        port_->take();
        DoubleClick(view_, {100, c.y});
        QCOMPARE(port_->take(), QStringList{c.call});
        QCOMPARE(view_->pageKey(), c.call == "ok" ? 1318 : 1316);
        // The next pass calls GotoPage() before it sets this flag, and a page change is refused
        // while a box is open.
        port_->modal = false;
    }
}

void ViewTest::pixelConversionIsExact()
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(Qt::black);
    std::vector<uint32_t> cells(320 * 240, 0);
    cells[0] = 0xFFFF;
    cells[1] = 0xF800;
    cells[2] = 0x07E0;
    cells[3] = 0x001F;
    // One unit of red, two of green and one of blue, which all come out as 8: red and blue are
    // shifted left by three bits, green by two. The low bits stay zero, so full white is (248,
    // 252, 248) and not 255s.
    cells[4] = 0x0841;
    cells[239 * 320 + 319] = 0xFFFF;
    cells[5] = 0xFFFF;  // outside the rectangle: stays black
    // Both corners belong to the rectangle, and its negative part is cut off, which leaves columns
    // 0 to 4 of row 0.
    QVERIFY(Shell_ConvertCells(cells.data(), -10, -10, 4, 0, &image));
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(248, 252, 248));
    QCOMPARE(QColor(image.pixel(1, 0)), QColor(248, 0, 0));
    QCOMPARE(QColor(image.pixel(2, 0)), QColor(0, 252, 0));
    QCOMPARE(QColor(image.pixel(3, 0)), QColor(0, 0, 248));
    QCOMPARE(QColor(image.pixel(4, 0)), QColor(8, 8, 8));
    QCOMPARE(QColor(image.pixel(5, 0)), QColor(0, 0, 0));
    // A rectangle past the screen's corner is cut at it.
    QVERIFY(Shell_ConvertCells(cells.data(), 300, 200, 1000, 1000, &image));
    QCOMPARE(QColor(image.pixel(319, 239)), QColor(248, 252, 248));
    // Column 320 is one past the last, so nothing of the rectangle is on the screen and the result
    // is false.
    QVERIFY(!Shell_ConvertCells(cells.data(), 320, 0, 400, 10, &image));
}

// Every 565 colour, in whole rows and in rectangles that start and end at odd columns (so the
// eight- and four-at-a-time paths and the single cells after them run), converts to its fields in
// place.
void ViewTest::everyColourConvertsToItsFieldsAtAnyColumn()
{
    std::vector<uint32_t> cells(320 * 240);
    for (size_t i = 0; i < cells.size(); ++i) {
        // The 76800 cells run through all 65536 colours and then start again. The repeated ones
        // carry extra bits in their upper half, which the conversion must ignore.
        cells[i] = static_cast<uint32_t>(i & 0xFFFF) | (i >= 65536 ? 0xABCD0000u : 0u);
    }
    // Widths of 9 and 13 split into 8 + 1 and 8 + 4 + 1, and a width of 3 leaves single cells
    // only. QRect's right() and bottom() are the last column and row inside, which suits the
    // inclusive corners the function takes.
    for (const QRect& r : {QRect(0, 0, 320, 240), QRect(3, 5, 9, 7), QRect(1, 2, 13, 3), QRect(317, 0, 3, 240)}) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::black);
        QVERIFY(Shell_ConvertCells(cells.data(), r.left(), r.top(), r.right(), r.bottom(), &image));
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint32_t v = cells[size_t(y) * 320 + size_t(x)] & 0xFFFF;
                // Cells outside the rectangle must still be black, so a wide write that runs past
                // the right edge is caught as well as a wrong colour.
                const QColor expected = r.contains(x, y)
                                            ? QColor(int(v >> 8 & 0xF8), int(v >> 3 & 0xFC), int(v << 3 & 0xF8))
                                            : QColor(Qt::black);
                if (QColor(image.pixel(x, y)) != expected) {
                    QFAIL(qPrintable(QString("cell %1,%2 of %3").arg(x).arg(y).arg(v, 4, 16)));
                }
            }
        }
    }
}

void ViewTest::paintShowsExactDoubledPixels()
{
    // This is a reference to the image the view paints from, so the pixels set here show up
    // without any cell conversion.
    QImage& display = Shell_DisplayImage();
    display.fill(QColor(8, 8, 8));
    // Two neighbours of different colours on a third: any smoothing while scaling would blend them
    // at their borders. Panel pixel (10, 20) must fill window pixels (20, 40) to (21, 41) exactly,
    // and the checks take opposite corners of each block.
    display.setPixel(10, 20, QColor(248, 252, 248).rgb());
    display.setPixel(11, 20, QColor(248, 0, 0).rgb());
    const QImage shot = view_->grab().toImage();
    QCOMPARE(shot.size(), QSize(640, 480));
    for (const QPoint& p : {QPoint(20, 40), QPoint(21, 41)}) {
        QCOMPARE(QColor(shot.pixel(p)), QColor(248, 252, 248));
    }
    for (const QPoint& p : {QPoint(22, 40), QPoint(23, 41)}) {
        QCOMPARE(QColor(shot.pixel(p)), QColor(248, 0, 0));
    }
    QCOMPARE(QColor(shot.pixel(24, 40)), QColor(8, 8, 8));
    view_->ToggleSize();
    const QImage single = view_->grab().toImage();
    QCOMPARE(single.size(), QSize(320, 240));
    QCOMPARE(QColor(single.pixel(10, 20)), QColor(248, 252, 248));
    QCOMPARE(QColor(single.pixel(11, 20)), QColor(248, 0, 0));
}

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ViewTest)
#include "ViewTest.moc"
