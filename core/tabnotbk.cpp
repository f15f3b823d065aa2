/*
 * Draws its own rows of tabs above a stack of pages and lets mouse and keyboard choose the page.
 * The stack holds the current index: clicks and shortcuts go through setCurrentIndex, and the
 * stack's signal then moves the pages, repaints and is passed on as currentChanged. TabRect places
 * the tabs for both drawing and hit testing, so the two always agree. Captions are kept beside the
 * stack under the same index.
 */
#include "core/tabnotbk.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>

TTabbedNotebook::TTabbedNotebook(QWidget* parent, int tabsPerRow)
    : QWidget(parent), tabsPerRow_(std::max(1, tabsPerRow)), stack_(new QStackedWidget(this))
{
    setFocusPolicy(Qt::TabFocus);
    connect(stack_, &QStackedWidget::currentChanged, this, [this](int index) {
        Relayout();
        update();
        emit currentChanged(index);
    });
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] {
        if (count() > 0)
            setCurrentIndex((currentIndex() + 1) % count());
    });
    auto* prior = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(prior, &QShortcut::activated, this, [this] {
        // Adding count() first keeps the remainder from going negative: from page 0 of 4 the
        // result is (0 + 4 - 1) % 4 = 3.
        if (count() > 0)
            setCurrentIndex((currentIndex() + count() - 1) % count());
    });
}

int TTabbedNotebook::addTab(QWidget* page, const QString& caption)
{
    // The first page added becomes current inside this call, before its caption is stored. That
    // works because update() only schedules the painting, which then finds the caption.
    const int index = stack_->addWidget(page);
    captions_.append(caption);
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty()) {
        auto* shortcut = new QShortcut(mnemonic, this);
        // The shortcut keeps this index for good, so pages must stay in the order they were added.
        connect(shortcut, &QShortcut::activated, this, [this, index] { setCurrentIndex(index); });
    }
    // A new tab may open another row and push the page area down, and no page change reports that.
    Relayout();
    return index;
}

void TTabbedNotebook::setCurrentIndex(int index)
{
    stack_->setCurrentIndex(index);
}

int TTabbedNotebook::Rows() const
{
    return (count() + tabsPerRow_ - 1) / tabsPerRow_;
}

QRect TTabbedNotebook::TabRect(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int rows = Rows();
    const int row = RowOf(index);
    const int currentRow = currentIndex() >= 0 ? RowOf(currentIndex()) : rows - 1;
    // The current page's row comes last (next to the pages); the others keep their order above it.
    int line = row < currentRow ? row : (row == currentRow ? rows - 1 : row - 1);
    const int first = row * tabsPerRow_;
    const int inRow = std::min(tabsPerRow_, count() - first);
    const int w = width() / inRow;
    const int column = index - first;
    const int left = column * w;
    // The last tab takes the pixels lost by the division: three tabs in 301 pixels are 100, 100
    // and 101 wide.
    const int right = column == inRow - 1 ? width() : left + w;
    return {left, line * kTabHeight, right - left, kTabHeight};
}

int TTabbedNotebook::TabAt(const QPoint& pos) const
{
    for (int i = 0; i < count(); ++i) {
        if (TabRect(i).contains(pos))
            return i;
    }
    return -1;
}

QRect TTabbedNotebook::PageRect() const
{
    const int top = Rows() * kTabHeight;
    return QRect(0, top, width(), height() - top).adjusted(4, 4, -4, -4);
}

void TTabbedNotebook::Relayout()
{
    stack_->setGeometry(PageRect());
}

void TTabbedNotebook::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
}

void TTabbedNotebook::mousePressEvent(QMouseEvent* event)
{
    const int tab = TabAt(event->position().toPoint());
    if (tab >= 0 && event->button() == Qt::LeftButton)
        setCurrentIndex(tab);
    QWidget::mousePressEvent(event);
}

void TTabbedNotebook::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int top = Rows() * kTabHeight;
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab tab;
        tab.initFrom(this);
        tab.shape = QTabBar::RoundedNorth;
        tab.rect = TabRect(i);
        tab.text = captions_[i];
        tab.row = 0;
        const int first = RowOf(i) * tabsPerRow_;
        const int inRow = std::min(tabsPerRow_, count() - first);
        tab.position = inRow == 1               ? QStyleOptionTab::OnlyOneTab
                       : i == first             ? QStyleOptionTab::Beginning
                       : i == first + inRow - 1 ? QStyleOptionTab::End
                                                : QStyleOptionTab::Middle;
        // initFrom copies the widget's own focus state into each tab; it is cleared here so that
        // only the current tab can show it.
        tab.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        if (i == currentIndex()) {
            tab.state |= QStyle::State_Selected;
            if (hasFocus())
                tab.state |= QStyle::State_HasFocus;
        }
        style()->drawControl(QStyle::CE_TabBarTab, &tab, &painter, this);
    }
    // The pages' area over anything a tab style draws below its tab.
    painter.fillRect(QRect(0, top, width(), height() - top), palette().window());
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, top, width(), height() - top);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = QSize(width(), kTabHeight);
    // The bar handed to the style is just the lowest row, where TabRect puts the current tab, so
    // the frame joins up with that tab.
    frame.tabBarRect = QRect(0, top - kTabHeight, width(), kTabHeight);
    frame.selectedTabRect = TabRect(currentIndex());
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}
