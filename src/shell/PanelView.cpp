#include "shell/PanelView.h"

#include "shell/KeyMap.h"
#include "shell/PanelPort.h"

#include "pages/PagesProgram.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/AllChannelsPage.h"
#include "pages/geq/GeqBars.h"
#include "pages/geq/GroupModel.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// A drag edits at most once per this many milliseconds: every edit goes to the units.
constexpr uint32_t kDragStepMs = 101;

std::atomic<PanelView*> g_view{nullptr};

uint32_t MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<uint32_t>(timer.elapsed());
}

}  // namespace

QImage& Shell_DisplayImage()
{
    static QImage image = [] {
        QImage i(kWidth, kHeight, QImage::Format_RGB32);
        i.fill(0xFF000000u);
        return i;
    }();
    return image;
}

namespace {

// One cell to the window's 0xFFRRGGBB: the 565 fields moved into place, not rescaled, so white
// reads 0xF8FCF8 as on the unit's own screen.
inline uint32_t ConvertCell(uint32_t v)
{
    return 0xFF000000u | ((v << 8) & 0xF80000u) | ((v << 5) & 0xFC00u) | ((v << 3) & 0xF8u);
}

// A plain loop: the compiler makes it a vector loop, and a whole screen takes a few tens of
// microseconds, far inside a frame.
void ConvertRow(const uint32_t* from, uint32_t* to, int count)
{
    for (int x = 0; x < count; ++x) {
        to[x] = ConvertCell(from[x]);
    }
}

}  // namespace

bool Shell_ConvertCells(const uint32_t* cells, int x0, int y0, int x1, int y1, QImage* image)
{
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, kWidth - 1);
    y1 = std::min(y1, kHeight - 1);
    if (cells == nullptr || x1 < x0 || y1 < y0) {
        return false;
    }
    for (int y = y0; y <= y1; ++y) {
        ConvertRow(cells + y * kWidth + x0, reinterpret_cast<uint32_t*>(image->scanLine(y)) + x0, x1 - x0 + 1);
    }
    return true;
}

PanelView* PanelView::Current() { return g_view.load(); }

PanelView::PanelView(PanelPort* port, std::function<uint32_t()> clock, QWidget* parent)
    : QWidget(parent), port_(port), clock_(clock ? std::move(clock) : std::function<uint32_t()>(&MonotonicMs))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FitSize();
    g_view.store(this);
}

PanelView::~PanelView()
{
    // Nothing that arrives from now on may reach this window.
    PanelView* self = this;
    g_view.compare_exchange_strong(self, nullptr);
}

void PanelView::FitSize() { setFixedSize(doubleSize_ ? 2 * kWidth : kWidth, doubleSize_ ? 2 * kHeight : kHeight); }

bool PanelView::GotoPage(int key)
{
    if (port_->modalOpen()) {
        return true;
    }
    const int32_t answer = port_->key(key);
    pageKey_ = key;
    mouseDown_ = false;
    draggedPoint_ = -1;
    return answer != 0;
}

void PanelView::PressKey(int key)
{
    port_->key(key);
    emit bypassMayHaveChanged();
}

void PanelView::StepChannel(int steps)
{
    port_->encoder(kEncoderWheel, steps);
    emit bypassMayHaveChanged();
    mouseDown_ = false;
    draggedPoint_ = -1;
}

void PanelView::StepParameter(int steps)
{
    int32_t id = 0;
    if (pageKey_ == kPageGroup || pageKey_ == kPageAll || pageKey_ == kPageGraEq) {
        id = port_->focusedId(pageKey_);
    }
    int encoder = kEncoderValue;
    // The band cursor turns with the band encoder, a band's gain with the gain encoder.
    if (id == kGeqIdBandCursor) {
        encoder = kEncoder2;
    } else if (id == GraEqId_Gain(0, 0) || id == kAllIdBand || id == kGroupIdBand) {
        encoder = kEncoder4;
    }
    port_->encoder(encoder, steps);
}

void PanelView::Redraw() { port_->flushFrameBuffer(); }

QRect PanelView::ToWindow(const QRect& panel) const
{
    const QRect r = panel.intersected(QRect(0, 0, kWidth, kHeight));
    const int scale = doubleSize_ ? 2 : 1;
    return QRect(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale);
}

void PanelView::UpdateWindow(const QRect& window)
{
    if (window.isEmpty()) {
        return;
    }
    unpainted_ += window;
    update(window);
}

void PanelView::invalidatePanel(const QRect& rect)
{
    lastInvalidated_ = rect;
    UpdateWindow(ToWindow(rect));
}

void PanelView::panelFlushed(const QRect& rect)
{
    const QRect window = ToWindow(rect);
    const QRegion outside = QRegion(window) - painting_;
    if (!outside.isEmpty()) {
        UpdateWindow(outside.boundingRect());
    }
}

void PanelView::refreshPanel(bool now)
{
    port_->flushFrameBuffer();
    if (now && !unpainted_.isEmpty()) {
        repaint(unpainted_);
    }
}

void PanelView::ToggleSize()
{
    doubleSize_ = !doubleSize_;
    FitSize();
    emit sizeToggled(doubleSize_);
    unpainted_ = QRegion(rect());
    update();
}

void PanelView::paintEvent(QPaintEvent* event)
{
    // The frame buffer's pending rectangle reaches the image first; what it converts inside this
    // paint's region is drawn now, not asked for again.
    painting_ = event->region();
    port_->flushFrameBuffer();
    painting_ = QRegion();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect area = event->rect();
    for (const QRect& r : event->region()) {
        paintedPixels_ += int64_t{r.width()} * r.height();
    }
    unpainted_ -= event->region();
    if (doubleSize_) {
        const QRect source = QRect(QPoint(area.left() / 2, area.top() / 2), QPoint(area.right() / 2, area.bottom() / 2))
                                 .intersected(QRect(0, 0, kWidth, kHeight));
        painter.drawImage(QRect(source.x() * 2, source.y() * 2, source.width() * 2, source.height() * 2),
                          Shell_DisplayImage(), source);
    } else {
        painter.drawImage(area, Shell_DisplayImage(), area);
    }
}

void PanelView::keyPressEvent(QKeyEvent* event)
{
    const bool shown = port_->keyboardShown();
    const ViewAction action = ViewKey_Map(event->key(), event->modifiers(), shown);
    switch (action.kind) {
    case ViewActionKind::None: break;
    case ViewActionKind::RootKey: port_->key(action.code); break;
    case ViewActionKind::RootCancel: port_->rootCancel(); break;
    case ViewActionKind::KeyboardDelete: port_->keyboardDelete(action.code); break;
    case ViewActionKind::KeyboardCursor: port_->keyboardCursor(action.code); break;
    case ViewActionKind::KeyboardCancel: port_->keyboardCancel(); break;
    case ViewActionKind::StepChannel: StepChannel(action.code); break;
    case ViewActionKind::StepParameter: StepParameter(action.code); break;
    case ViewActionKind::PressKey: PressKey(action.code); break;
    case ViewActionKind::GotoPage: GotoPage(action.code); break;
    }
    // The characters of the key go to the text field while the keyboard is shown (asked again:
    // the key itself may have closed it).
    const std::string characters = ViewChar_Filter(event->text());
    if (!characters.empty() && port_->keyboardShown()) {
        for (const char c : characters) {
            port_->keyboardInsert(static_cast<unsigned char>(c));
        }
    }
    Redraw();
    event->accept();
}

int PanelView::PageHitTest(int x, int y)
{
    x = Panel(x);
    y = Panel(y);
    int taken = 0;
    if (port_->keyboardShown()) {
        taken = port_->keyboardHitTest(x, y);
    } else {
        taken = port_->pageHitTest(pageKey_, x, y);
    }
    Redraw();
    return taken;
}

// A box takes the pointer as a desktop user expects of a dialog: a press on its button presses it.
bool PanelView::PressBoxButton(int x, int y)
{
    if (port_->keyboardShown() || !port_->modalOpen() || port_->boxButtonAt(Panel(x), Panel(y)) == 0) {
        return false;
    }
    port_->rootOk();
    Redraw();
    return true;
}

bool PanelView::LeftDown(int x, int y)
{
    boxPressed_ = PressBoxButton(x, y);
    if (boxPressed_) {
        mouseDown_ = false;
        movePending_ = false;
        return true;
    }
    if (PageHitTest(x, y) == 0) {
        switch (pageKey_) {
        case kPageParEq: PickPeqPoint(x, y); break;
        case kPageGraEq: DragGeqBand(x, y); break;
        case kPageAll:
        case kPageGroup: DragPageBand(x, y); break;
        default: break;
        }
    }
    mouseDown_ = true;
    movePending_ = false;
    dragTime_ = clock_();
    return false;
}

void PanelView::DoubleClick(int y)
{
    if (pageKey_ == kPageGlobal && Panel(y) < port_->globalGridBottom() && !port_->modalOpen() &&
        !port_->keyboardShown()) {
        GotoPage(kPageChannel);
    } else {
        port_->rootOk();
    }
    Redraw();
}

void PanelView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        LeftDown(p.x(), p.y());
    } else if (event->button() == Qt::RightButton) {
        // A right click is a click and an OK (one OK only on a box's button).
        if (!LeftDown(p.x(), p.y())) {
            DoubleClick(p.y());
        }
    }
    event->accept();
}

void PanelView::mouseReleaseEvent(QMouseEvent* event)
{
    // Where the drag was let go is where it ends, even when the throttle held back the last
    // move: a quick drag, or one whose events arrived together after the window was busy,
    // would otherwise lose its end.
    if (mouseDown_ && movePending_) {
        DragTo(pendingMove_);
    }
    movePending_ = false;
    // Any button's release ends the drag, so a right click never leaves one running.
    mouseDown_ = false;
    draggedPoint_ = -1;
    event->accept();
}

void PanelView::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseDown_ || event->buttons() == Qt::NoButton) {
        return;
    }
    const uint32_t now = clock_();
    if (now - dragTime_ < kDragStepMs) {
        pendingMove_ = event->position().toPoint();
        movePending_ = true;
        return;
    }
    dragTime_ = now;
    movePending_ = false;
    DragTo(event->position().toPoint());
}

void PanelView::DragTo(const QPoint& p)
{
    switch (pageKey_) {
    case kPageParEq: DragPeqPoint(p.x(), p.y()); break;
    case kPageGraEq: DragGeqBand(p.x(), p.y()); break;
    case kPageAll:
    case kPageGroup: DragPageBand(p.x(), p.y()); break;
    default: break;
    }
}

void PanelView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends the second press as this event alone; it is the double click, not a new click.
    // After a first press on a box's button it is a press of its own: the page under the box
    // never takes it as an OK.
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        if (boxPressed_) {
            LeftDown(p.x(), p.y());
        } else {
            DoubleClick(p.y());
        }
    }
    event->accept();
}

void PanelView::wheelEvent(QWheelEvent* event)
{
    const int turn = event->angleDelta().y();
    const QPoint p = event->position().toPoint();
    // Sideways turns and the touchpad's phase events carry no vertical turn.
    if (turn == 0 || p.x() <= 0 || p.y() <= 0 || p.x() >= width() || p.y() >= height()) {
        event->accept();
        return;
    }
    int step = turn > 0 ? +1 : -1;
    if (pageKey_ == kPageRecall || pageKey_ == kPageStore) {
        step = -step;  // the lists run downwards
    }
    StepParameter(step);
    Redraw();
    event->accept();
}

void PanelView::DragGeqBand(int x, int y)
{
    int band = 0;
    int gain = 0;
    if (PagesProgram_GeqDragAt(Panel(x), Panel(y), &band, &gain)) {
        port_->geqCursor(band);
        port_->setGeqBand(band, gain);
    }
}

void PanelView::DragPageBand(int x, int y)
{
    int band = 0;
    int gain = 0;
    if (PagesProgram_GeqDragAt(Panel(x), Panel(y), &band, &gain)) {
        port_->pageBandEdit(pageKey_, band, gain);
        Redraw();
    }
}

void PanelView::PickPeqPoint(int x, int y)
{
    for (int band = 0; band < 6; ++band) {
        int32_t gain = 0;
        int32_t frequency = 0;
        port_->peqPoint(band, &gain, &frequency);
        if (PagesProgram_PeqPicks(Panel(x), Panel(y), frequency, gain)) {
            draggedPoint_ = band;
            return;
        }
    }
}

void PanelView::DragPeqPoint(int x, int y)
{
    int32_t frequency = 0;
    int32_t gain = 0;
    if (draggedPoint_ < 0 || !PagesProgram_PeqDragTo(draggedPoint_, Panel(x), Panel(y), &frequency, &gain)) {
        return;
    }
    port_->setPeqPoint(draggedPoint_, gain, frequency);
    Redraw();
}
