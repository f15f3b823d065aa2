#pragma once
// The program's hint mechanism ("Quickhelps"): which texts are hints, when a hint shows, which window
// shows it, and where the long hint goes (the main window's status line).
//
// A hint text may hold a short and a long part separated by "|": the short part is the tool tip,
// the long part the status-line text; without "|" both are the whole text. The hint of the widget
// under the mouse (or of its nearest parent with one) shows after the hint pause once the mouse has
// come to it, and is cancelled by a key, a mouse button, the wheel or leaving the window; after that
// it shows again only when the mouse comes to another hint. The window that shows hints is chosen by
// a hint window class; the plain class shows Qt's tool tip.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace platform {

QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);

// Sets the hint of a widget or a menu action: tool tip := short part, status tip := long part.
void SetHint(QWidget* widget, const QString& hint);
void SetHint(QAction* action, const QString& hint);
// Whether the hints of a form (and its children) show at all; forms follow the `ShowHints` setting.
void SetShowHint(QWidget* form, bool show);

// A window that shows one hint at a time.
class HintWindow {
public:
    virtual ~HintWindow() = default;
    // Shows `text` for the mouse cursor at `cursor` (global coordinates).
    virtual void ActivateHint(const QPoint& cursor, const QString& text) = 0;
    // Hides the hint; nothing happens when none is shown.
    virtual void CancelHint() = 0;
    virtual bool IsHintShown() const = 0;
};

// A hint window class: a name to tell classes apart and how to make a window of it.
struct HintWindowClass {
    QString name;
    std::function<std::unique_ptr<HintWindow>()> create;
};

// The plain class ("THintWindow"): Qt's tool tip at the cursor.
HintWindowClass PlainHintWindowClass();

// The application's hint settings and the filter that drives the hints. One for the program,
// created on first use and owned by the application object.
class HintSystem : public QObject {
    Q_OBJECT
public:
    static HintSystem& Instance();

    // Application-wide switch. Switching off frees the hint window; switching on makes a new one
    // of the current class when the next hint is due.
    void SetShowHint(bool show);
    bool ShowHint() const { return showHint_; }

    // Time in milliseconds from the mouse coming to a hint until it shows (default 800, as the class
    // library had it; the main window sets 2500).
    void SetHintPause(int ms);
    int HintPause() const { return hintPause_; }

    // The class of the hint window. Takes effect for the next window made (see SetShowHint).
    void SetHintWindowClass(HintWindowClass cls);
    const HintWindowClass& WindowClass() const { return class_; }

    // Called with the long hint whenever the status text changes (widgets and menu items).
    void SetOnHint(std::function<void(const QString&)> onHint);

    // Hides the hint now; it shows again only for another hint.
    void CancelHint();

    // The hint window while one exists, the widget whose hint is current, and whether a hint is due.
    HintWindow* Window() const { return window_.get(); }
    QWidget* HintControl() const { return control_; }
    bool HintPending() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    HintSystem();
    void MouseOver(QWidget* widget, const QPoint& global);
    void ShowDueHint();

    bool showHint_ = true;
    int hintPause_ = 800;
    HintWindowClass class_;
    std::unique_ptr<HintWindow> window_;
    std::function<void(const QString&)> onHint_;
    QString lastStatus_;
    QPointer<QWidget> control_;
    QPoint cursor_;
    bool done_ = false; // the current control's hint was shown or cancelled
    QTimer timer_;
};

} // namespace platform
