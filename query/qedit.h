#pragma once
// TQEdit: the edit control of the query windows. Besides its text it carries a record field number
// and a query operator; the field tiles of the field palette and the condition boxes of the query
// tree are TQEdits. Its colours are kept as $00BBGGRR values, as the saved query tree holds them.
//
// Dragging: a tile drags when the mouse is pressed and moved (automatic); a tree box drags only
// when the press held Ctrl (and no other modifier). Drops are the tree window's business: it reads
// the dragging widget from the drop event's source().
#include "common/querytreeentry.h"

#include <QLineEdit>
#include <QPixmap>
#include <QString>

#include <cstdint>

// The mime type of every drag of the query windows (the payload is the source widget's name).
inline constexpr const char* kQueryDragMime = "application/x-karto-query-drag";

// Runs a drag of `source` with the drag cursor and the no-drop cursor (resource names under
// ":/query/"). Returns when the drop is done or cancelled.
void StartQueryDrag(QWidget* source, const QString& dragCursor, const QString& noDropCursor);

// $00BBGGRR <-> QColor.
QColor ColourFromValue(uint32_t value);
uint32_t ValueOfColour(const QColor& colour);

class TQEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class DragKind { None, Automatic, CtrlClick };

    explicit TQEdit(QWidget* parent = nullptr);

    QString Dbfieldname; // the record field number as decimal text, "0".."31"
    TQuerymode Querymode = TQuerymode::Qmequal;

    // Background and text colour.
    void SetColours(uint32_t colour, uint32_t fontColour);
    uint32_t Colour() const { return colour_; }
    uint32_t FontColour() const { return fontColour_; }

    void SetDragKind(DragKind kind, const QString& dragCursor, const QString& noDropCursor);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    uint32_t colour_ = 0x00FFFFFF;
    uint32_t fontColour_ = 0;
    DragKind dragKind_ = DragKind::None;
    QString dragCursor_, noDropCursor_;
    QPoint pressPos_;
    bool dragArmed_ = false;
};
