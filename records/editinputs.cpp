/*
 * Keeps characters outside cp1252 out of the editor's inputs, whichever way the text arrives. Line
 * edits rely on Cp1252Validator, while TextMemo sends typed and pasted text through Insertable.
 * InsertAtCaret serves both kinds and reports whether the input took the text.
 */
#include "records/editinputs.h"

#include "platform/codepage.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

namespace {

bool Fits(const QString& text)
{
    return platform::FitsCp1252(text.toStdString());
}

QLineEdit* LineEditOf(QWidget* input)
{
    if (auto* edit = qobject_cast<QLineEdit*>(input))
        return edit;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(input))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

QValidator::State Cp1252Validator::validate(QString& input, int& pos) const
{
    (void)pos;
    // Invalid, not Intermediate, makes a line edit reject the change at once.
    return Fits(input) ? Acceptable : Invalid;
}

TextMemo::TextMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

QString TextMemo::Insertable(const QString& text) const
{
    QString out;
    for (QChar c : text) {
        // Dropping the carriage return turns a pasted "\r\n" into one line break, or one blank
        // when breaks are not allowed, instead of two characters.
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n') && !lineBreaks_)
            c = QLatin1Char(' ');
        if (Fits(QString(c)))
            out += c;
    }
    if (maxLength_ > 0) {
        const QTextCursor cursor = textCursor();
        // The selection is about to be replaced, so its length counts as room: with a maximum of
        // 182, 180 characters present and 5 selected, kept is 175 and 7 more fit.
        qsizetype kept = toPlainText().size() - (cursor.selectionEnd() - cursor.selectionStart());
        out.truncate(std::max<qsizetype>(0, maxLength_ - kept));
    }
    return out;
}

void TextMemo::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !lineBreaks_) {
        // An ignored key event travels on to the parent widget, which is how the form gets Enter.
        event->ignore();
        return;
    }
    // Enter's own event text is a carriage return, which Insertable would drop, so a line feed is
    // passed instead.
    const QString typed = enter ? QStringLiteral("\n") : event->text();
    const bool printable = !typed.isEmpty() && (typed[0].isPrint() || enter);
    if (printable && !(event->modifiers() & Qt::ControlModifier)) {
        if (isReadOnly())
            return;
        const QString text = Insertable(typed);
        if (!text.isEmpty())
            insertPlainText(text);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextMemo::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertPlainText(Insertable(source->text()));
}

bool InsertAtCaret(QWidget* input, const QString& text)
{
    if (auto* memo = qobject_cast<TextMemo*>(input)) {
        if (memo->isReadOnly())
            return false;
        const QString insert = memo->Insertable(text);
        if (insert.isEmpty())
            return false;
        memo->insertPlainText(insert);
        return true;
    }
    QLineEdit* edit = LineEditOf(input);
    if (!edit || edit->isReadOnly() || !edit->isEnabled())
        return false;
    const QString before = edit->text();
    const int selection = edit->hasSelectedText() ? static_cast<int>(edit->selectedText().size()) : 0;
    // Text that is too long is refused whole, since insert() would cut it. With maxLength 10, 9
    // characters present, 2 selected and 3 to insert, the result is exactly 10 and passes.
    if (before.size() - selection + text.size() > edit->maxLength())
        return false;
    edit->insert(text); // honours the validator and the selection
    return edit->text() != before;
}
