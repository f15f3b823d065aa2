/*
 * Builds one radio button per string, lays them out in a grid inside the framed box and keeps the
 * choice in a button group. A button's position in the list is also its id in the group, so the
 * checked id is the item index. New items, a new column count and a resize all end in the same
 * layout step.
 */
#include "platform/radiogroup.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>

namespace platform {

namespace {

constexpr int kTop = 22;    // below the caption
constexpr int kMargin = 12; // left and right, and below the last row

} // namespace

RadioGroup::RadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this))
{
}

void RadioGroup::SetItems(const QStringList& items)
{
    // Deleting a button also takes it out of the group, so the ids can start at 0 again.
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        group_->addButton(b, i);
        b->installEventFilter(this);
        // A child added to a box already on screen stays hidden until shown.
        b->show();
        buttons_.push_back(b);
    }
    Arrange();
}

void RadioGroup::SetColumns(int columns)
{
    columns_ = std::max(1, columns);
    Arrange();
}

void RadioGroup::Arrange()
{
    if (buttons_.isEmpty())
        return;
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, filled 3, 3 and 1.
    const int rows = (static_cast<int>(buttons_.size()) + columns_ - 1) / columns_;
    const int columnWidth = (width() - 2 * kMargin) / columns_;
    const int rowHeight = std::min(kMaxRowHeight, (height() - kTop - kMargin) / rows);
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(kMargin + (i / rows) * columnWidth, kTop + (i % rows) * rowHeight,
                                 columnWidth - 4, rowHeight);
}

int RadioGroup::ItemIndex() const
{
    return group_->checkedId();
}

void RadioGroup::SetItemIndex(int index)
{
    // An exclusive group cannot show "none" while one of its buttons is checked.
    group_->setExclusive(false);
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setChecked(i == index);
    group_->setExclusive(true);
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        int index = buttons_.indexOf(qobject_cast<QRadioButton*>(watched));
        if (index >= 0) {
            // Set before the signal, so a receiver already reads the new ItemIndex.
            SetItemIndex(index);
            emit itemDoubleClicked(index);
            return true;
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    Arrange();
}

} // namespace platform
