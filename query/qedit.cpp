/*
 * Runs the drags of the query windows and gives the edit box its colours and mouse rules. A press
 * decides whether a drag is armed, and the moves after it start the drag once the pointer has gone
 * far enough. Until SetDragKind has run the kind is None and the box behaves as a plain line edit.
 */
#include "query/qedit.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

void StartQueryDrag(QWidget* source, const QString& dragCursor, const QString& noDropCursor)
{
    auto* drag = new QDrag(source);
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kQueryDragMime), source->objectName().toUtf8());
    // The drag takes ownership of the mime data, so it is not freed here.
    drag->setMimeData(mime);
    const QPixmap cursor(QStringLiteral(":/query/") + dragCursor + QStringLiteral(".png"));
    drag->setDragCursor(cursor, Qt::MoveAction);
    drag->setDragCursor(QPixmap(QStringLiteral(":/query/") + noDropCursor + QStringLiteral(".png")),
                        Qt::IgnoreAction);
    drag->exec(Qt::MoveAction);
}

QColor ColourFromValue(uint32_t value)
{
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

uint32_t ValueOfColour(const QColor& colour)
{
    return static_cast<uint32_t>(colour.red()) | static_cast<uint32_t>(colour.green()) << 8 |
           static_cast<uint32_t>(colour.blue()) << 16;
}

TQEdit::TQEdit(QWidget* parent) : QLineEdit(parent)
{
    // Applies the member defaults, so palette and stored values agree from the start.
    SetColours(colour_, fontColour_);
}

void TQEdit::SetColours(uint32_t colour, uint32_t fontColour)
{
    colour_ = colour;
    fontColour_ = fontColour;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ColourFromValue(colour));
    pal.setColor(QPalette::Text, ColourFromValue(fontColour));
    setPalette(pal);
}

void TQEdit::SetDragKind(DragKind kind, const QString& dragCursor, const QString& noDropCursor)
{
    dragKind_ = kind;
    dragCursor_ = dragCursor;
    noDropCursor_ = noDropCursor;
}

void TQEdit::mousePressEvent(QMouseEvent* event)
{
    // Decided anew at each press. The modifiers must equal Ctrl exactly, so Ctrl+Shift arms
    // nothing.
    dragArmed_ = event->button() == Qt::LeftButton &&
                 (dragKind_ == DragKind::Automatic ||
                  (dragKind_ == DragKind::CtrlClick && event->modifiers() == Qt::ControlModifier));
    pressPos_ = event->position().toPoint();
    if (dragArmed_ && dragKind_ == DragKind::CtrlClick)
        return; // a Ctrl-click on a box only starts its drag
    QLineEdit::mousePressEvent(event);
}

void TQEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Disarmed first: the drag runs its own event loop and may swallow the release, and a flag
        // left set could start a second drag.
        dragArmed_ = false;
        StartQueryDrag(this, dragCursor_, noDropCursor_);
        return;
    }
    // While armed but still short of the drag distance, moves are held back so that they don't
    // select text.
    if (!dragArmed_)
        QLineEdit::mouseMoveEvent(event);
}
