// The one window that shows the front panel: the frame buffer at single or double size with
// exact pixels, and the PC's keys, characters, clicks, drags, double clicks and wheel turns as
// front-panel keys, encoder turns, hit tests and direct EQ edits.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <functional>

class PanelPort;

// The display image: 320 x 240, 0xFFRRGGBB. One for the process, like the frame buffer it
// mirrors, so nothing drawn before the view exists is lost.
QImage& Shell_DisplayImage();
// Converts the cells of the inclusive rectangle {x0, y0, x1, y1} (clamped to the screen) from
// RGB565 into the image: blue = (v << 3) & 0xFF, green = (v >> 3) & 0xFC, red = (v >> 8) & 0xF8.
// Answers false when nothing is left of the rectangle.
bool Shell_ConvertCells(const uint32_t* cells, int x0, int y0, int x1, int y1, QImage* image);

class PanelView : public QWidget {
    Q_OBJECT
public:
    // clock: the millisecond clock of the drag throttle (null: a monotonic clock).
    explicit PanelView(PanelPort* port, std::function<uint32_t()> clock = nullptr, QWidget* parent = nullptr);
    ~PanelView() override;

    bool GotoPage(int key);
    void PressKey(int key);
    void StepChannel(int steps);
    void StepParameter(int steps);
    // Shows what the panel has drawn since the last time: the frame buffer's written cells reach
    // the image and only their rectangle of the window is repainted, nothing when nothing was
    // drawn.
    void Redraw();
    void ToggleSize();
    // A rectangle of the panel to repaint (the device's hooks, posted to this thread); the window
    // repaints it at its size.
    void invalidatePanel(const QRect& rect);
    QRect lastInvalidated() const { return lastInvalidated_; }
    // The frame buffer's flush converted the panel rectangle: its window area is repainted.
    void panelFlushed(const QRect& rect);
    // The shell's refresh: what the panel drew reaches the window; with now, painted before
    // this returns (a page shows its message before it blocks the window thread).
    void refreshPanel(bool now);
    // Window pixels painted since the view was made, over every paint event.
    int64_t paintedPixels() const { return paintedPixels_; }
    // Whether a window area was asked for and is not painted yet.
    bool paintPending() const { return !unpainted_.isEmpty(); }

    bool doubleSize() const { return doubleSize_; }
    int pageKey() const { return pageKey_; }
    int draggedPoint() const { return draggedPoint_; }
    bool mouseDown() const { return mouseDown_; }
    PanelPort* port() const { return port_; }

    // The view that the flush callback and the shell's hooks reach (null when there is none).
    static PanelView* Current();

signals:
    // Keys that may have changed a section's in/out state: the frame refreshes its buttons.
    void bypassMayHaveChanged();
    // The size changed: the frame fits itself around the view.
    void sizeToggled(bool doubleSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int PageHitTest(int x, int y);
    // True when the press was on a box's button, which it then pressed.
    bool LeftDown(int x, int y);
    bool PressBoxButton(int x, int y);
    void DoubleClick(int y);
    void DragGeqBand(int x, int y);
    void DragPageBand(int x, int y);
    void PickPeqPoint(int x, int y);
    void DragPeqPoint(int x, int y);
    // One drag step of the current page to the view point p.
    void DragTo(const QPoint& p);
    int Panel(int windowCoordinate) const { return doubleSize_ ? windowCoordinate / 2 : windowCoordinate; }
    QRect ToWindow(const QRect& panel) const;
    void UpdateWindow(const QRect& window);
    void FitSize();

    PanelPort* port_;
    std::function<uint32_t()> clock_;
    bool doubleSize_ = true;
    int pageKey_ = 1316;
    uint32_t dragTime_ = 0;
    bool mouseDown_ = false;
    bool boxPressed_ = false;  // the last left press pressed a box's button
    // The latest move the drag throttle held back, applied at the release.
    QPoint pendingMove_;
    bool movePending_ = false;
    int draggedPoint_ = -1;
    QRect lastInvalidated_;
    // Window area asked for and not yet painted, so a refresh that must paint now paints only it.
    QRegion unpainted_;
    // The region the paint under way draws: what its own flush converts there needs no update.
    QRegion painting_;
    int64_t paintedPixels_ = 0;
};
