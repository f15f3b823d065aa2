/*
 * A read-only table view that keeps its current cell and the data set's current record in step, in
 * both directions. Data set moves arrive through the model in FollowDataSet(), user moves leave
 * through currentChanged(), and syncing_ keeps the first from triggering the second. Column widths
 * and order live in the fields, not in the header: header drags are turned into field changes,
 * with sizing_ masking the grid's own header changes. Records are dragged between grids by
 * handlers the owner installs.
 */
#include "records/browse/owndbgr.h"

#include "platform/errorbox.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <exception>

namespace {

// Marks a drag as coming from such a grid; AcceptFrom() refuses drags without this format.
const QString kRecordMime = QStringLiteral("application/x-karto-browse-record");

} // namespace

TOwnDBGrid::TOwnDBGrid(QWidget* parent) : QTableView(parent)
{
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAcceptDrops(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    QHeaderView* rows = verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumWidth(12);
    rows->setMaximumWidth(12);
    rows->setSectionsClickable(false);
    QHeaderView* titles = horizontalHeader();
    titles->setSectionsMovable(true);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setMinimumSectionSize(8);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    setPalette(p);

    connect(&model_, &platform::DataGridModel::currentRowChanged, this, &TOwnDBGrid::FollowDataSet);
    connect(&model_, &QAbstractItemModel::modelReset, this, &TOwnDBGrid::ApplyWidths);
    connect(titles, &QHeaderView::sectionResized, this, &TOwnDBGrid::ColumnResized);
    connect(titles, &QHeaderView::sectionMoved, this, &TOwnDBGrid::ColumnMoved);
    SetDataFont(font(), dataColour_);
}

void TOwnDBGrid::SetDataSource(TDataSource* source)
{
    if (source == model_.DataSource())
        return;
    // The old source must be disconnected, or its field changes would go on resizing this grid's
    // columns.
    if (model_.DataSource())
        disconnect(model_.DataSource(), nullptr, this, nullptr);
    model_.SetDataSource(source);
    if (source)
        connect(source, &TDataSource::fieldsChanged, this, &TOwnDBGrid::ApplyWidths);
    ApplyWidths();
    FollowDataSet(model_.CurrentRow());
}

TField* TOwnDBGrid::SelectedField() const
{
    return model_.FieldAt(column_);
}

void TOwnDBGrid::SetSelectedField(TField* field)
{
    // A field that has no column leaves the selection as it was.
    int column = model_.ColumnOf(field);
    if (column < 0)
        return;
    column_ = column;
    FollowDataSet(model_.CurrentRow());
}

void TOwnDBGrid::SetDataFont(const QFont& font, const QColor& colour)
{
    setFont(font);
    dataColour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
    // Row height follows the font: a 15 pixel font gives 18 pixel rows. The widths are counted in
    // "0" characters of this font, so they are recomputed too.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 3);
    ApplyWidths();
}

QFont TOwnDBGrid::TitleFont() const
{
    return horizontalHeader()->font();
}

void TOwnDBGrid::SetTitleFont(const QFont& font, const QColor& colour)
{
    QHeaderView* titles = horizontalHeader();
    titles->setFont(font);
    titleColour_ = colour;
    QPalette p = titles->palette();
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::WindowText, colour);
    titles->setPalette(p);
    titles->setFixedHeight(QFontMetrics(font).height() + 6);
}

int TOwnDBGrid::ColumnWidthOf(int displayWidth) const
{
    // With a "0" 7 pixels wide, a display width of 10 gives 70 pixels plus the padding.
    return displayWidth * fontMetrics().horizontalAdvance(QLatin1Char('0')) + kCellPadding;
}

void TOwnDBGrid::ApplyWidths()
{
    // setColumnWidth() emits sectionResized; without the flag ColumnResized() would write the
    // widths back into the fields while they are being applied.
    sizing_ = true;
    for (int c = 0; c < model_.columnCount(); ++c)
        if (TField* f = model_.FieldAt(c))
            setColumnWidth(c, ColumnWidthOf(f->DisplayWidth()));
    sizing_ = false;
    if (column_ >= model_.columnCount())
        column_ = 0;
}

void TOwnDBGrid::ColumnResized(int column, int, int newSize)
{
    if (sizing_)
        return;
    TField* f = model_.FieldAt(column);
    int zero = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Inverse of ColumnWidthOf(), rounded to the nearest character: with a 7 pixel "0", 73 pixels
    // without padding give 76 / 7 = 10 and 74 give 77 / 7 = 11. A column never falls below one
    // character.
    if (f && zero > 0)
        f->SetDisplayWidth(std::max(1, (newSize - kCellPadding + zero / 2) / zero));
}

// Turns a dragged title into a new field order. With columns A B C D, dragging A to position 2
// puts the header back to A B C D, then gives A the index of C, so the fields become B C A D.
void TOwnDBGrid::ColumnMoved(int logical, int oldVisual, int newVisual)
{
    if (sizing_)
        return;
    TField* moved = model_.FieldAt(logical);
    // Columns stand in field order (logical = visual), so the field that stood at the new place
    // is the field of that column.
    TField* target = model_.FieldAt(newVisual);
    // The model's columns are the field order; put the header back and move the field instead.
    sizing_ = true;
    // moveSection() emits sectionMoved again, which sizing_ makes this handler ignore.
    horizontalHeader()->moveSection(newVisual, oldVisual);
    sizing_ = false;
    if (!moved || !target)
        return;
    column_ = logical;
    // The target's own Index() is used, not the column number, so the two need not be equal. The
    // moved field's column is looked up afresh afterwards and stays the selected one.
    moved->SetIndex(target->Index());
    column_ = model_.ColumnOf(moved);
    FollowDataSet(model_.CurrentRow());
}

// Moves the highlight to the data set's row and keeps the selected column, limited to the last
// existing one. syncing_ is set around the change so that currentChanged() does not move the data
// set in return.
void TOwnDBGrid::FollowDataSet(int row)
{
    if (row < 0) {
        // No current row (its record was deleted by another user): nothing may look current.
        syncing_ = true;
        if (selectionModel())
            selectionModel()->clear();
        syncing_ = false;
        return;
    }
    if (model_.columnCount() == 0)
        return;
    syncing_ = true;
    QModelIndex target = model_.index(row, std::min(column_, model_.columnCount() - 1));
    setCurrentIndex(target);
    scrollTo(target);
    syncing_ = false;
}

void TOwnDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // Recorded before the row test, so a move within the same row changes the selected field
    // without touching the data set.
    column_ = current.column();
    if (syncing_ || current.row() == model_.CurrentRow())
        return;
    try {
        // A row whose record another user deleted is dropped, and the data set stays where it
        // was: the highlight goes back to its row.
        if (!model_.MoveTo(current.row()))
            FollowDataSet(model_.CurrentRow());
    } catch (const std::exception& e) {
        platform::ShowException(this, e);
        FollowDataSet(model_.CurrentRow());
    }
}

void TOwnDBGrid::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first: it makes the pressed cell current and so moves the data set, and
    // StartDrag() then takes the record under the mouse.
    QTableView::mousePressEvent(event);
    if (dragMode_ == TDragMode::dmAutomatic && event->button() == Qt::LeftButton)
        StartDrag();
}

void TOwnDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit recordDoubleClicked();
}

void TOwnDBGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (popup_)
        popup_->popup(event->globalPos());
}

void TOwnDBGrid::StartDrag()
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The data carries the record number, but dropEvent() hands over only the source grid. The
    // drag owns the mime object from setMimeData() on.
    mime->setData(kRecordMime, QByteArray::number(model_.RecNoAt(model_.CurrentRow())));
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

bool TOwnDBGrid::AcceptFrom(QDropEvent* event)
{
    // source() is null for a drag from another application, so only grids of this process pass.
    // Without an OnDragOver handler everything is refused.
    auto* source = qobject_cast<TOwnDBGrid*>(event->source());
    bool accept = event->mimeData()->hasFormat(kRecordMime) && source && OnDragOver && OnDragOver(source);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
    return accept;
}

void TOwnDBGrid::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFrom(event);
}

void TOwnDBGrid::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFrom(event);
}

void TOwnDBGrid::dropEvent(QDropEvent* event)
{
    // The handler is asked once more at the drop itself, so a refusal at this point still prevents
    // the copy.
    if (!AcceptFrom(event))
        return;
    if (OnDragDrop)
        OnDragDrop(qobject_cast<TOwnDBGrid*>(event->source()));
}
