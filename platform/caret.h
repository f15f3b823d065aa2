#pragma once
// The block caret of typed input: a 4 x 15 pixel block at the insertion point that inverts what
// lies under it and blinks at the platform's rate, in place of the thin line caret.
//
// As on the original platform the block is made by a 1 ms one-shot timer after the input gets the
// focus or a key, once the input's own handling of the event is done; it goes with the focus.
// Works on any QLineEdit, also the one inside an editable combo box or a spin box.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QLineEdit;
class QWidget;

namespace platform {

class BlockCaret : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 4;
    static constexpr int kHeight = 15;
    static constexpr int kDelayMs = 1;

    // Gives `edit` the block caret; the edit owns it. A second call returns the first caret.
    static BlockCaret* Attach(QLineEdit* edit);
    // Attaches to every line edit inside `form` that exists now.
    static void AttachAll(QWidget* form);
    // The caret of `edit`, or nullptr.
    static BlockCaret* Of(const QLineEdit* edit);

    // True while the block exists: after the timer, until the input loses the focus.
    bool IsCreated() const { return created_; }
    // True between a focus or key event and the timer that makes the block.
    bool IsPending() const { return delay_.isActive(); }
    // The block in the edit's coordinates; empty while it does not exist.
    QRect CaretRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit BlockCaret(QLineEdit* edit);
    bool InputHasFocus() const;
    void Create();
    void Destroy();
    void Reposition();

    QLineEdit* edit_;
    QPointer<QWidget> host_; // combo box or spin box that forwards its focus and keys to the edit
    QWidget* block_;
    QTimer delay_;
    QTimer blink_;
    bool created_ = false;
};

} // namespace platform
