#pragma once
// Message boxes: the one way every form tells, warns and asks the user, with the German buttons
// "&Ja", "&Nein", "Abbrechen" and "OK" and the standard icons; and the error beep.
//
// Tests script the boxes: a ScriptedMessageBoxes object lists the boxes a test expects, in order,
// with the answer for each; while it lives no real box is shown. A box that was not expected is
// reported as a failure and gets the safe answer (SafeAnswer) at once instead of blocking. A box
// shown with no script under the offscreen platform (a test that forgot its script) is reported
// the same way, since nobody could ever answer it.
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace platform {

enum class MessageButtons { Ok, Cancel, OkCancel, YesNo, YesNoCancel };
enum class MessageIcon { None, Error, Information, Question, Warning };
// The values are the modal results the forms pass on (1 OK, 2 cancel, 6 yes, 7 no).
enum class MessageResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
    QString text;
    QString caption;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::None;
};

// Shows a modal box over parent (nullptr: the active window) and returns the button pressed. The
// first button is the default; Esc or closing the window gives SafeAnswer (on a Yes/No box that is
// "&Nein", where Windows ignored Esc).
MessageResult MessageBox(QWidget* parent, const QString& text, const QString& caption,
                         MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None);

// The real box, whatever handler is installed: MessageBox's last step when nothing intercepts it.
MessageResult ShowMessageBoxOnScreen(QWidget* parent, const MessageBoxRequest& request);

// The system's sound for a box of that kind.
void MessageBeep(MessageIcon kind = MessageIcon::None);

bool HasButton(MessageButtons buttons, MessageResult button);
// The answer that commits to nothing: "Abbrechen" when the box has it, else "Nein", else "OK".
MessageResult SafeAnswer(MessageButtons buttons);

// Receives every box and beep instead of the screen while installed.
class MessageBoxHandler {
public:
    virtual ~MessageBoxHandler() = default;
    virtual MessageResult Show(const MessageBoxRequest& request) = 0;
    virtual void Beep(MessageIcon) {}
};

// Installs handler (not owned; nullptr shows real boxes again) and returns the one before.
MessageBoxHandler* SetMessageBoxHandler(MessageBoxHandler* handler);

// Where script failures go. Tests install one that fails the running test (ADD_FAILURE); until
// then a failure is printed to stderr and the process aborts.
using ScriptFailureReporter = std::function<void(const std::string& message)>;
void SetScriptFailureReporter(ScriptFailureReporter reporter);

// A test's script of boxes. Installs itself on construction and puts the previous handler back on
// destruction, reporting each expected box that was never shown.
class ScriptedMessageBoxes final : public MessageBoxHandler {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // The next box must contain textPart (Expect) or have exactly this text (ExpectExact); it is
    // answered with answer, which must be one of its buttons.
    ScriptedMessageBoxes& Expect(const QString& textPart, MessageResult answer);
    ScriptedMessageBoxes& ExpectExact(const QString& text, MessageResult answer);

    // Every box shown while the script lived, expected or not, in order; and the beeps.
    const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
    const std::vector<MessageIcon>& Beeps() const { return beeps_; }
    // Expected boxes not shown yet.
    size_t Pending() const { return expected_.size() - next_; }

    MessageResult Show(const MessageBoxRequest& request) override;
    void Beep(MessageIcon kind) override { beeps_.push_back(kind); }

private:
    struct Expected {
        QString text;
        bool exact;
        MessageResult answer;
    };
    std::vector<Expected> expected_;
    size_t next_ = 0;
    std::vector<MessageBoxRequest> shown_;
    std::vector<MessageIcon> beeps_;
    MessageBoxHandler* previous_;
};

} // namespace platform
