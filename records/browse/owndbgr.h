#pragma once
// TOwnDBGrid: the browse window's read-only data grid over a data source.
//
// One column per visible field in field order (platform::DataGridModel), captions from the
// fields' display labels in the title font, data in the grid font on white, the current record
// marked in the indicator column and selected. Column widths follow the fields' display widths
// (characters of the grid font's "0"); resizing a column stores the new display width in its
// field, moving a column moves its field (TField::SetIndex). Moving through the grid moves the
// data set, and the grid follows the data set.
//
// Dragging: in automatic drag mode a press of the left button starts dragging this grid's
// current record; OnDragOver decides whether a grid accepts what comes from a source grid, and
// OnDragDrop takes it.
#include "platform/datasource.h"
#include "platform/gridmodel.h"

#include <QColor>
#include <QFont>
#include <QTableView>

#include <functional>

class QMenu;

class TOwnDBGrid : public QTableView {
    Q_OBJECT
public:
    enum class TDragMode { dmManual, dmAutomatic };
    static constexpr int kCellPadding = 4;

    explicit TOwnDBGrid(QWidget* parent = nullptr);

    // The source shown (not owned); nullptr detaches the grid.
    TDataSource* DataSource() const { return model_.DataSource(); }
    void SetDataSource(TDataSource* source);
    platform::DataGridModel& GridModel() { return model_; }

    // The field of the current column; nullptr when the grid shows nothing. Setting it makes its
    // column current (when it is shown).
    TField* SelectedField() const;
    void SetSelectedField(TField* field);

    // The grid font (data) and the title font, each with its colour.
    QFont DataFont() const { return font(); }
    QColor DataColour() const { return dataColour_; }
    void SetDataFont(const QFont& font, const QColor& colour);
    QFont TitleFont() const;
    QColor TitleColour() const { return titleColour_; }
    void SetTitleFont(const QFont& font, const QColor& colour);

    // The pixel width of a column for a display width, in the grid font.
    int ColumnWidthOf(int displayWidth) const;

    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode) { dragMode_ = mode; }

    // The right-button menu (not owned).
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    QMenu* PopupMenu() const { return popup_; }

    std::function<bool(TOwnDBGrid* source)> OnDragOver;
    std::function<void(TOwnDBGrid* source)> OnDragDrop;

signals:
    // A double click on a cell.
    void recordDoubleClicked();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FollowDataSet(int row);
    void ApplyWidths();
    void ColumnResized(int column, int oldSize, int newSize);
    void ColumnMoved(int logical, int oldVisual, int newVisual);
    void StartDrag();
    bool AcceptFrom(QDropEvent* event);

    platform::DataGridModel model_;
    QColor dataColour_ = Qt::black;
    QColor titleColour_ = Qt::black;
    TDragMode dragMode_ = TDragMode::dmManual;
    QMenu* popup_ = nullptr;
    int column_ = 0;       // the current column, kept while rows change
    bool syncing_ = false; // setting the current cell from the data set
    bool sizing_ = false;  // setting widths from the fields
};
