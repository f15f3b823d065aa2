/*
 * Two event filters on the application object adjust keyboard entry for one form. One turns Enter
 * in an edit box into a Tab press sent to the same widget; the other replaces a keyboard focus-in
 * on a line edit with a neutral one and then sets the caret. Each sends its substitute event
 * itself and returns true, which stops the original. The install functions recognise an existing
 * filter by its object name.
 */
#include "platform/entertab.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace platform {

namespace {

// Watches the application's key presses and acts on those that go to a widget of its form.
class EnterToNextField : public QObject {
public:
    explicit EnterToNextField(QWidget* form) : QObject(form), form_(form)
    {
        setObjectName(QStringLiteral("karto_enterToNextField"));
        // Installed on the application because a filter on the form alone would not see key
        // presses delivered to its child widgets.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift is not tested, so Shift+Enter also moves forward: the substitute Tab carries no
        // modifiers.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        auto* widget = static_cast<QWidget*>(receiver);
        if (!form_ || (widget != form_ && !form_->isAncestorOf(widget)) || !IsEditBox(widget))
            return false;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &tab);
        return true;
    }

private:
    QPointer<QWidget> form_;
};

// Turns a keyboard focus-in on a line edit of its form into a plain one (which selects nothing)
// and puts the caret at the start.
class CaretAtStartOnEntry : public QObject {
public:
    explicit CaretAtStartOnEntry(QWidget* form) : QObject(form), form_(form)
    {
        setObjectName(QStringLiteral("karto_caretAtStartOnEntry"));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn || !receiver->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason &&
            reason != Qt::ShortcutFocusReason)
            return false;
        auto* edit = qobject_cast<QLineEdit*>(receiver);
        if (!edit || !form_ || !form_->isAncestorOf(edit))
            return false;
        // This event passes through the filter again, but its reason is none of the three tested
        // above, so it reaches the line edit and there is no loop.
        QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(edit, &plain);
        edit->deselect();
        edit->setCursorPosition(0);
        return true;
    }

private:
    QPointer<QWidget> form_;
};

} // namespace

void InstallCaretAtStartOnEntry(QWidget* form)
{
    if (form->findChild<QObject*>(QStringLiteral("karto_caretAtStartOnEntry"), Qt::FindDirectChildrenOnly))
        return;
    new CaretAtStartOnEntry(form);
}

void InstallEnterToNextField(QWidget* form)
{
    // Only direct children are searched, so a filter installed on a nested widget does not count
    // as this form's own.
    if (form->findChild<QObject*>(QStringLiteral("karto_enterToNextField"), Qt::FindDirectChildrenOnly))
        return;
    new EnterToNextField(form);
}

bool IsEditBox(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

} // namespace platform
