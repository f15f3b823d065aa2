#pragma once
// Input widgets the record editor and the reference value dialog share.
//
// Every text typed into them must fit the tables' character set (cp1252): a character that it
// cannot hold is refused at input, so saving never finds one. A special character from a panel
// goes in at the caret like typing, without touching the clipboard.
#include <QPlainTextEdit>
#include <QString>
#include <QValidator>

class QWidget;

// Refuses text with a character that cp1252 cannot hold.
class Cp1252Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// A multi-line box for plain text that refuses characters outside cp1252. With a maximum length
// (0: none) it takes no more characters than that; without line breaks (the title continuation)
// Enter is left to the form and pasted line breaks become blanks.
class TextMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextMemo(QWidget* parent = nullptr);

    void SetMaxLength(int length) { maxLength_ = length; }
    int MaxLength() const { return maxLength_; }
    void SetLineBreaks(bool allowed) { lineBreaks_ = allowed; }
    bool LineBreaks() const { return lineBreaks_; }

    // What typing or pasting `text` at the caret would insert: cp1252 characters only, line
    // breaks replaced when they are not allowed, cut to the room left.
    QString Insertable(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    int maxLength_ = 0;
    bool lineBreaks_ = true;
};

// Inserts `text` into a line edit (also the one of a spin box) or a TextMemo at its caret,
// replacing a selection, within its maximum length and its validator. The clipboard is not used.
// False when the input takes nothing (full, read-only, refused, or no such input).
bool InsertAtCaret(QWidget* input, const QString& text);
