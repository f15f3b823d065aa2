/*
 * Covers a line edit's insertion point with a blinking child widget and hides the edit's own
 * cursor through a shared style. Focus and key events, seen by an event filter on the edit and its
 * host, start delay_, whose timeout calls Create. From then on cursor, text and selection signals
 * move the block through Reposition, until a focus-out or hide event leads to Destroy. created_ is
 * the switch: while it is false Reposition does nothing.
 */
#include "platform/caret.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleHints>

namespace platform {

namespace {

const char* const kCaretProperty = "karto_blockCaret";

// Style of inputs with a block caret: the input's own line caret is not drawn.
class NoLineCaretStyle : public QProxyStyle {
public:
    explicit NoLineCaretStyle(QStyle* base) : QProxyStyle(base) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QStyle* SharedNoLineCaretStyle()
{
    // setStyle takes no ownership, so the application owns the one shared style. The QPointer
    // becomes null when the style is deleted, and the next call then makes a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = new NoLineCaretStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(qApp);
    }
    return style;
}

// The block itself: a child of the edit that inverts the pixels under it.
class CaretBlock : public QWidget {
public:
    explicit CaretBlock(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Difference with white gives 255 minus each colour channel: black text turns white and a
        // white ground black.
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        p.fillRect(rect(), Qt::white);
    }
};

} // namespace

BlockCaret::BlockCaret(QLineEdit* edit) : QObject(edit), edit_(edit), block_(new CaretBlock(edit))
{
    edit->setProperty(kCaretProperty, true);
    edit->setStyle(SharedNoLineCaretStyle());
    QWidget* parent = edit->parentWidget();
    if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent))
        host_ = parent;
    edit->installEventFilter(this);
    if (host_)
        host_->installEventFilter(this);

    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    connect(&delay_, &QTimer::timeout, this, [this] {
        // The focus can be lost between the event and the timeout.
        if (InputHasFocus())
            Create();
    });
    connect(&blink_, &QTimer::timeout, this, [this] { block_->setVisible(!block_->isVisible()); });
    connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { Reposition(); });
    connect(edit, &QLineEdit::textChanged, this, [this] { Reposition(); });
    connect(edit, &QLineEdit::selectionChanged, this, [this] { Reposition(); });
    // An edit that already has the focus gets no FocusIn event to start the timer.
    if (InputHasFocus())
        delay_.start();
}

BlockCaret* BlockCaret::Attach(QLineEdit* edit)
{
    if (BlockCaret* existing = Of(edit))
        return existing;
    return new BlockCaret(edit);
}

void BlockCaret::AttachAll(QWidget* form)
{
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        Attach(edit);
}

BlockCaret* BlockCaret::Of(const QLineEdit* edit)
{
    // The caret is a direct child of its edit, so this search replaces any separate list of
    // carets.
    return edit ? edit->findChild<BlockCaret*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QRect BlockCaret::CaretRect() const
{
    return created_ ? block_->geometry() : QRect();
}

bool BlockCaret::InputHasFocus() const
{
    return edit_->hasFocus() || (host_ && host_->hasFocus());
}

bool BlockCaret::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::KeyPress:
        // Starting a running timer restarts it, so several quick events lead to one Create.
        delay_.start();
        break;
    case QEvent::FocusOut:
    case QEvent::Hide:
        Destroy();
        break;
    case QEvent::Resize:
        Reposition();
        break;
    default:
        break;
    }
    // The filter only watches; returning true would keep the event from the input.
    return false;
}

void BlockCaret::Create()
{
    created_ = true;
    Reposition();
    // The flash time is a full on-and-off cycle: 1000 ms toggles the block every 500 ms. At zero
    // or below it stays lit.
    int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0)
        blink_.start(flash / 2);
}

void BlockCaret::Destroy()
{
    delay_.stop();
    blink_.stop();
    created_ = false;
    block_->hide();
}

void BlockCaret::Reposition()
{
    if (!created_)
        return;
    // The edit reports its cursor as a rectangle reaching 5 pixels left of the insertion point.
    QRect line = edit_->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    int top = line.top() + (line.height() - kHeight) / 2;
    block_->setGeometry(line.left() + 5, top, kWidth, kHeight);
    block_->show();
    block_->raise();
    if (blink_.isActive())
        blink_.start(); // a moved caret shows at once, then blinks again
}

} // namespace platform
