/*
 * Decides from application-wide events which widget's hint is due and shows it after a pause. The
 * event filter passes mouse movement to MouseOver, which finds the widget the hint belongs to and
 * starts a single-shot timer; when that runs out, ShowDueHint makes the hint window if needed and
 * shows the text. The current control and the done flag tie these steps together: a hint that was
 * shown or cancelled stays away until the target changes. SetHint also creates the system, so the
 * application object must exist by then.
 */
#include "platform/hints.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QWidget>

namespace platform {

namespace {

const char* const kShowHintProperty = "karto_showHint";

// Qt keeps one tool tip for the whole application, so shown_ records whether this window put one
// up, and CancelHint leaves the tip alone when it has shown none since the last cancel.
class PlainHintWindow : public HintWindow {
public:
    void ActivateHint(const QPoint& cursor, const QString& text) override
    {
        QToolTip::showText(cursor, text);
        shown_ = true;
    }
    void CancelHint() override
    {
        if (shown_)
            QToolTip::hideText();
        shown_ = false;
    }
    bool IsHintShown() const override { return shown_ && QToolTip::isVisible(); }

private:
    bool shown_ = false;
};

// The widget whose hint applies at `widget`: itself or its nearest parent with a tool tip.
QWidget* HintTarget(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return w;
    }
    return nullptr;
}

// The nearest widget with the property set decides, so a child can differ from its form. The walk
// ends at the window: a dialog does not follow the form that is its parent.
bool HintsAllowed(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QVariant v = w->property(kShowHintProperty);
        if (v.isValid())
            return v.toBool();
    }
    return true;
}

} // namespace

// Only the first bar splits: "Open|Opens a|b" gives "Open" here and "Opens a|b" from LongHint.
QString ShortHint(const QString& hint)
{
    int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint)
{
    int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget* widget, const QString& hint)
{
    HintSystem::Instance();
    widget->setToolTip(ShortHint(hint));
    widget->setStatusTip(LongHint(hint));
}

void SetHint(QAction* action, const QString& hint)
{
    HintSystem::Instance();
    action->setToolTip(ShortHint(hint));
    action->setStatusTip(LongHint(hint));
}

void SetShowHint(QWidget* form, bool show)
{
    form->setProperty(kShowHintProperty, show);
}

HintWindowClass PlainHintWindowClass()
{
    return {QStringLiteral("THintWindow"), [] { return std::make_unique<PlainHintWindow>(); }};
}

namespace {

QPointer<HintSystem>& InstanceSlot()
{
    static QPointer<HintSystem> instance;
    return instance;
}

// The hint window is a top-level widget: it must go while the application object still exists.
void DeleteHintSystemAtExit()
{
    delete InstanceSlot().data();
}

} // namespace

HintSystem& HintSystem::Instance()
{
    QPointer<HintSystem>& instance = InstanceSlot();
    if (!instance) {
        instance = new HintSystem();
        instance->setParent(qApp);
        qApp->installEventFilter(instance);
        qAddPostRoutine(DeleteHintSystemAtExit);
    }
    return *instance;
}

HintSystem::HintSystem() : class_(PlainHintWindowClass())
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { ShowDueHint(); });
}

void HintSystem::SetShowHint(bool show)
{
    if (show == showHint_)
        return;
    showHint_ = show;
    if (!show) {
        timer_.stop();
        window_.reset();
    }
}

void HintSystem::SetHintPause(int ms)
{
    hintPause_ = std::max(0, ms);
}

void HintSystem::SetHintWindowClass(HintWindowClass cls)
{
    class_ = std::move(cls);
}

void HintSystem::SetOnHint(std::function<void(const QString&)> onHint)
{
    onHint_ = std::move(onHint);
}

void HintSystem::CancelHint()
{
    timer_.stop();
    if (window_)
        window_->CancelHint();
    done_ = true;
}

// Moving within the same target neither restarts the pause nor brings back a finished hint; only
// the cursor position is refreshed, so the hint appears where the mouse is by then. A null widget
// clears the current control.
void HintSystem::MouseOver(QWidget* widget, const QPoint& global)
{
    cursor_ = global;
    QWidget* target = HintTarget(widget);
    if (target == control_)
        return;
    timer_.stop();
    if (window_)
        window_->CancelHint();
    control_ = target;
    done_ = false;
    if (target && showHint_ && HintsAllowed(target))
        timer_.start(hintPause_);
}

void HintSystem::ShowDueHint()
{
    // Checked again here because the switch, the form's setting or the widget's visibility may
    // have changed during the pause.
    if (!control_ || done_ || !showHint_ || !HintsAllowed(control_) || !control_->isVisible())
        return;
    if (!window_ && class_.create)
        window_ = class_.create();
    if (window_)
        window_->ActivateHint(cursor_, ShortHint(control_->toolTip()));
    done_ = true;
}

bool HintSystem::eventFilter(QObject* receiver, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves with a button held are ignored, so dragging starts no hint.
        if (receiver->isWidgetType() && mouse->buttons() == Qt::NoButton)
            MouseOver(static_cast<QWidget*>(receiver), mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::Enter:
        if (receiver->isWidgetType())
            MouseOver(static_cast<QWidget*>(receiver),
                      static_cast<QEnterEvent*>(event)->globalPosition().toPoint());
        break;
    case QEvent::Leave:
        // Leaving an inner widget is ignored here; only leaving the window that holds the current
        // control clears it.
        if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() && control_ &&
            control_->window() == receiver)
            MouseOver(nullptr, cursor_);
        break;
    case QEvent::ToolTip:
        // Hints of widgets are ours; item views and the like keep Qt's own tool tips.
        if (receiver->isWidgetType() && HintTarget(static_cast<QWidget*>(receiver)))
            return true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        if (control_ || (window_ && window_->IsHintShown()))
            CancelHint();
        break;
    case QEvent::StatusTip:
        if (onHint_) {
            QString text = static_cast<QStatusTipEvent*>(event)->tip();
            if (text != lastStatus_) {
                // Stored before the call, so a handler that raises the same status text again is
                // not called in a loop.
                lastStatus_ = text;
                onHint_(text);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace platform
