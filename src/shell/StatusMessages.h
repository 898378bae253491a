// The message pane of the status bar: the units' state on the left ("Ready", "No units found:
// channels absent") and, beside it behind a warning mark, what is wrong (settings not being
// saved, a COM port that did not open, discovery). Each message has forms from its whole text
// down to a few words. The pane shows the longest forms that fit its width, the problems' before
// the units', and elides only when even the shortest do not fit; a label that shows less than
// the whole text carries it as its tooltip. Its least width is small, so the window never grows
// beside the view for a long message.
#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

class StatusMessages : public QWidget {
    Q_OBJECT
public:
    explicit StatusMessages(QWidget* parent = nullptr);

    // The forms of the units' state and of the problems (empty: none), the whole text first.
    void SetUnits(const QStringList& forms);
    void SetProblems(const QStringList& forms);
    const QStringList& units() const { return units_; }
    const QStringList& problems() const { return problems_; }
    QLabel* unitsLabel() const { return unitsLabel_; }
    QLabel* problemsLabel() const { return problemsLabel_; }
    QLabel* warningMark() const { return mark_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QStringList units_;
    QStringList problems_;
    QLabel* unitsLabel_ = nullptr;
    QLabel* problemsLabel_ = nullptr;
    QLabel* mark_ = nullptr;
};
