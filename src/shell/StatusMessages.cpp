/*
 * Chooses which form of each message to show and places the labels by hand, without a layout. New
 * forms and every resize lead to Arrange(), which reads the two lists and the current width and
 * sets text, tooltip, geometry and visibility together. The size hint counts widths the same way
 * as Arrange(), so at the hinted width both whole texts fit.
 */
#include "shell/StatusMessages.h"

#include <QLabel>
#include <QStyle>

#include <algorithm>

namespace {

// Between the units' state and the warning mark, and between the mark and the problems.
constexpr int kGap = 14;
constexpr int kMarkGap = 3;
constexpr int kMarkMaxSide = 16;

}  // namespace

StatusMessages::StatusMessages(QWidget* parent) : QWidget(parent)
{
    unitsLabel_ = new QLabel(this);
    unitsLabel_->setObjectName("units");
    problemsLabel_ = new QLabel(this);
    problemsLabel_->setObjectName("problems");
    mark_ = new QLabel(this);
    mark_->setObjectName("warning");
    // The mark is no taller than a line of text, so it doesn't make the bar higher: with a 13
    // pixel font it is 13 x 13.
    const int side = std::min(kMarkMaxSide, fontMetrics().height());
    mark_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    mark_->setFixedSize(side, side);
    mark_->hide();
    problemsLabel_->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatusMessages::SetUnits(const QStringList& forms)
{
    if (forms != units_) {
        units_ = forms;
        // A new hint need not change the pane's width, and then no resize event comes, so
        // Arrange() is called directly as well.
        updateGeometry();
        Arrange();
    }
}

void StatusMessages::SetProblems(const QStringList& forms)
{
    if (forms != problems_) {
        problems_ = forms;
        updateGeometry();
        Arrange();
    }
}

QSize StatusMessages::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    int width = units_.isEmpty() ? 0 : fm.horizontalAdvance(units_.first()) + 1;
    if (!problems_.isEmpty()) {
        // The hidden mark can be measured because its size was fixed in the constructor.
        width += kGap + mark_->width() + kMarkGap + fm.horizontalAdvance(problems_.first()) + 1;
    }
    return QSize(width, std::max(fm.height(), mark_->height()));
}

QSize StatusMessages::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void StatusMessages::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void StatusMessages::Arrange()
{
    const QFontMetrics fm = fontMetrics();
    // One spare pixel per text; an empty text takes no room at all.
    const auto need = [&fm](const QString& text) { return text.isEmpty() ? 0 : fm.horizontalAdvance(text) + 1; };
    // One empty form stands in for an empty list, so that first(), last() and the loop below have
    // something to work on.
    const QStringList units = units_.isEmpty() ? QStringList{QString()} : units_;
    const int width = this->width();
    const int height = this->height();
    const bool problems = !problems_.isEmpty();
    const int mark = problems ? kGap + mark_->width() + kMarkGap : 0;

    // The longest forms that fit, the problems' first: they say what the user has to act on.
    QString unitsShown = units.last();
    QString problemsShown = problems ? problems_.last() : QString();
    int unitsWidth = need(unitsShown);
    int problemsWidth = need(problemsShown);
    bool fits = false;
    // The first fit wins, with the problems in the outer loop. Say the problems need 150 or 60,
    // the units 120 or 40, and the mark 33. At width 300, 120 + 33 + 150 = 303 is too wide, so the
    // units shrink first: 40 + 33 + 150 = 223.
    for (const QString& p : problems ? problems_ : QStringList{QString()}) {
        for (const QString& u : units) {
            if (need(u) + mark + need(p) <= width) {
                unitsShown = u;
                problemsShown = p;
                unitsWidth = need(u);
                problemsWidth = need(p);
                fits = true;
                break;
            }
        }
        if (fits) {
            break;
        }
    }
    if (!fits) {
        // Even the fewest words are too wide: the units' few words stay whole while they take
        // no more than two fifths of the room, and the problems have the rest.
        const int room = std::max(0, width - mark);
        // With a room of 100, units needing 60 and problems needing 90 get 40 and 60. Units
        // needing 80 beside problems needing 30 get 70 and 30, as the problems leave that much
        // over.
        unitsWidth = std::min(unitsWidth, std::max(room - problemsWidth, room * 2 / 5));
        problemsWidth = room - unitsWidth;
        // The pixel taken off here is the spare one that need() added.
        unitsShown = fm.elidedText(unitsShown, Qt::ElideRight, std::max(0, unitsWidth - 1));
        problemsShown = fm.elidedText(problemsShown, Qt::ElideRight, std::max(0, problemsWidth - 1));
    }

    unitsLabel_->setText(unitsShown);
    unitsLabel_->setToolTip(unitsShown != units.first() ? units.first() : QString());
    unitsLabel_->setGeometry(0, 0, unitsWidth, height);
    mark_->setVisible(problems);
    problemsLabel_->setVisible(problems);
    if (problems) {
        const int markX = unitsWidth + kGap;
        mark_->move(markX, (height - mark_->height()) / 2);
        problemsLabel_->setText(problemsShown);
        problemsLabel_->setToolTip(problemsShown != problems_.first() ? problems_.first() : QString());
        problemsLabel_->setGeometry(markX + mark_->width() + kMarkGap, 0, problemsWidth, height);
        // The mark tells the whole text too, for a pointer that rests on it.
        mark_->setToolTip(problems_.first());
    }
}
