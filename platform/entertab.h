#pragma once
// Enter in the edit boxes of a form moves the focus to the next control, as Tab does, and is
// swallowed, so it neither reaches the box nor presses the form's default button. Memo boxes
// (QTextEdit, QPlainTextEdit) keep Enter as a line break; buttons, lists and the other controls keep
// their own handling; Ctrl+Enter and Alt+Enter pass untouched.
class QWidget;

namespace platform {

// Installs the rule on `form` and everything inside it; the form owns it, a second call does nothing.
void InstallEnterToNextField(QWidget* form);

// Line edits of `form` that are entered by the keyboard (Tab, Enter, a shortcut, the window's first
// focus) show the caret at the start with nothing selected, so typing does not replace the value.
// Entering with the mouse keeps the caret where the click put it. A second call does nothing.
void InstallCaretAtStartOnEntry(QWidget* form);

// Whether Enter on `widget` counts as Enter in an edit box: a line edit, an editable combo box or
// a spin box (date and number boxes).
bool IsEditBox(const QWidget* widget);

} // namespace platform
