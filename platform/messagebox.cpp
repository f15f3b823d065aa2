/*
 * Shows modal message boxes, or sends them to a handler that answers in place of the user.
 * MessageBox asks the installed handler first, then treats the offscreen platform as a failure,
 * and otherwise builds a real Qt box. The handler pointer and the failure reporter are shared by
 * the whole program. ScriptedMessageBoxes is such a handler: it installs itself, compares each box
 * with the next expected one, and passes whatever does not fit to the reporter.
 */
#include "platform/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

MessageBoxHandler* g_handler = nullptr;

void DefaultReporter(const std::string& message)
{
    std::fprintf(stderr, "Meldungsskript: %s\n", message.c_str());
    std::abort();
}

// Returned by reference so that SetScriptFailureReporter can replace it; the default is put in on
// first use.
ScriptFailureReporter& Reporter()
{
    static ScriptFailureReporter reporter = DefaultReporter;
    return reporter;
}

void ReportFailure(const std::string& message)
{
    Reporter()(message);
}

std::string Describe(const MessageBoxRequest& r)
{
    // Appended piece by piece: GCC 12's release build misjudges "literal" + string as overlapping.
    std::string d = "\"";
    d.append(r.text.toStdString()).append("\" (").append(r.caption.toStdString()).append(")");
    return d;
}

// The order matters: the buttons are added in it, and the first becomes the default button. The
// list is never empty, which ShowMessageBoxOnScreen relies on when it takes the front.
std::vector<MessageResult> ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {MessageResult::Ok};
    case MessageButtons::Cancel:
        return {MessageResult::Cancel};
    case MessageButtons::OkCancel:
        return {MessageResult::Ok, MessageResult::Cancel};
    case MessageButtons::YesNo:
        return {MessageResult::Yes, MessageResult::No};
    case MessageButtons::YesNoCancel:
        return {MessageResult::Yes, MessageResult::No, MessageResult::Cancel};
    }
    return {MessageResult::Ok};
}

QString ButtonText(MessageResult button)
{
    switch (button) {
    case MessageResult::Ok:
        return QStringLiteral("OK");
    case MessageResult::Cancel:
        return QStringLiteral("Abbrechen");
    case MessageResult::Yes:
        return QStringLiteral("&Ja");
    case MessageResult::No:
        return QStringLiteral("&Nein");
    }
    return {};
}

QMessageBox::ButtonRole ButtonRole(MessageResult button)
{
    switch (button) {
    case MessageResult::Ok:
        return QMessageBox::AcceptRole;
    case MessageResult::Cancel:
        return QMessageBox::RejectRole;
    case MessageResult::Yes:
        return QMessageBox::YesRole;
    case MessageResult::No:
        return QMessageBox::NoRole;
    }
    return QMessageBox::AcceptRole;
}

QMessageBox::Icon QtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None:
        return QMessageBox::NoIcon;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

} // namespace

MessageResult ShowMessageBoxOnScreen(QWidget* parent, const MessageBoxRequest& request)
{
    // A box over a window that is not shown yet (a form failing in its creation) would sit at
    // that window's unplaced corner: it goes over the active window (the main window) instead.
    QWidget* owner = parent && parent->window()->isVisible() ? parent : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    box.setIcon(QtIcon(request.icon));
    // Keeps each button next to its result, since buttons added with their own text carry no
    // standard code and the return value of exec would not tell which was pressed.
    std::vector<std::pair<QPushButton*, MessageResult>> buttons;
    for (MessageResult b : ButtonsOf(request.buttons)) {
        QPushButton* button = box.addButton(ButtonText(b), ButtonRole(b));
        buttons.emplace_back(button, b);
        // A Yes/No box gets no explicit escape button; Qt then takes the single button with the No
        // role.
        if (b == MessageResult::Cancel || request.buttons == MessageButtons::Ok)
            box.setEscapeButton(button);
    }
    box.setDefaultButton(buttons.front().first);
    box.exec();
    for (const auto& [button, result] : buttons) {
        if (box.clickedButton() == button)
            return result;
    }
    return SafeAnswer(request.buttons);
}

bool HasButton(MessageButtons buttons, MessageResult button)
{
    for (MessageResult b : ButtonsOf(buttons)) {
        if (b == button)
            return true;
    }
    return false;
}

// Cancel is tried before No, so a box with Yes, No and Cancel gives Cancel; YesNo gives No, and Ok
// alone gives Ok.
MessageResult SafeAnswer(MessageButtons buttons)
{
    if (HasButton(buttons, MessageResult::Cancel))
        return MessageResult::Cancel;
    if (HasButton(buttons, MessageResult::No))
        return MessageResult::No;
    return MessageResult::Ok;
}

MessageResult MessageBox(QWidget* parent, const QString& text, const QString& caption, MessageButtons buttons,
                         MessageIcon icon)
{
    MessageBoxRequest request{text, caption, buttons, icon};
    if (g_handler)
        return g_handler->Show(request);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        ReportFailure("Meldung ohne Skript: " + Describe(request));
        // Reached only when the reporter returns, which the default one does not; the caller then
        // goes on with a definite answer.
        return SafeAnswer(buttons);
    }
    return ShowMessageBoxOnScreen(parent, request);
}

void MessageBeep(MessageIcon kind)
{
    if (g_handler)
        g_handler->Beep(kind);
    else
        QApplication::beep();
}

// Handing back the previous handler lets scripts nest, as long as they are taken down in reverse
// order.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler)
{
    MessageBoxHandler* previous = g_handler;
    g_handler = handler;
    return previous;
}

void SetScriptFailureReporter(ScriptFailureReporter reporter)
{
    // An empty reporter brings back the one that prints and aborts.
    Reporter() = reporter ? std::move(reporter) : DefaultReporter;
}

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous_(SetMessageBoxHandler(this)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    // The previous handler is back before any failure is reported, so a box raised by the reporter
    // goes there and not to this dying object.
    SetMessageBoxHandler(previous_);
    for (size_t i = next_; i < expected_.size(); ++i)
        ReportFailure("Erwartete Meldung nicht gezeigt: \"" + expected_[i].text.toStdString() + "\"");
}

ScriptedMessageBoxes& ScriptedMessageBoxes::Expect(const QString& textPart, MessageResult answer)
{
    expected_.push_back({textPart, false, answer});
    return *this;
}

ScriptedMessageBoxes& ScriptedMessageBoxes::ExpectExact(const QString& text, MessageResult answer)
{
    expected_.push_back({text, true, answer});
    return *this;
}

// The box is recorded first, even if it then fails. A mismatch leaves next_ where it is: with "A"
// and "B" expected, a stray "X" is reported and "A" is still what the next box must match.
MessageResult ScriptedMessageBoxes::Show(const MessageBoxRequest& request)
{
    shown_.push_back(request);
    if (next_ == expected_.size()) {
        ReportFailure("Unerwartete Meldung: " + Describe(request));
        return SafeAnswer(request.buttons);
    }
    const Expected& e = expected_[next_];
    bool matches = e.exact ? request.text == e.text : request.text.contains(e.text);
    if (!matches) {
        ReportFailure("Unerwartete Meldung: " + Describe(request) + ", erwartet: \"" + e.text.toStdString() +
                      "\"");
        return SafeAnswer(request.buttons);
    }
    // Counted as shown before the answer is checked, so an unsuitable answer is reported once and
    // not again by the destructor.
    ++next_;
    if (!HasButton(request.buttons, e.answer)) {
        ReportFailure("Antwort passt zu keiner Schaltfläche von " + Describe(request));
        return SafeAnswer(request.buttons);
    }
    return e.answer;
}

} // namespace platform
