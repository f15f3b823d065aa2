/*
 * Lets the user edit the four page margins in whole millimetres. SetMargins fills the edits, and
 * Margins turns them back into numbers, reporting bad input itself and returning nothing then.
 * Both buttons go through Margins: OK closes the dialog, while the save button stores the values
 * in Settings and the ini section and leaves it open. The key filter limits typing, but the full
 * check happens in Margins.
 */
#include "printing/rahmen.h"

#include "common/settings.h"
#include "platform/caret.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
void MakeBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}
} // namespace

Trahmenform::Trahmenform(QWidget* owner, const QFont& dialogFont) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Seitenrahmen bearbeiten"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 327, 141);
    GroupBox1 = platform::Place<QGroupBox>(this, {8, 4, 311, 92});
    // Builds one margin row inside GroupBox1 and hands the widgets back through the pointer
    // references. With left 12 the label starts at 12, the edit at 70 and the unit at 122, all
    // relative to the group box.
    const auto row = [this](int left, int top, const QString& caption, QLabel*& label, QLineEdit*& edit) {
        label = platform::Place<QLabel>(GroupBox1, {left, top + 4, 56, 16}, caption);
        edit = platform::Place<QLineEdit>(GroupBox1, {left + 58, top, 48, 24});
        platform::Place<QLabel>(GroupBox1, {left + 110, top + 4, 24, 16}, QStringLiteral("mm"));
        // The buddy makes the letter after & in the caption move the focus to this edit.
        label->setBuddy(edit);
        MakeBold(label);
        // Four characters keep a parsed value within -999..9999, so the casts to int16_t in
        // Margins lose nothing.
        edit->setMaxLength(4);
        edit->installEventFilter(this);
    };
    row(12, 20, QStringLiteral("&oben:"), Label1, Edit1);
    row(12, 56, QStringLiteral("&unten:"), Label2, Edit2);
    row(160, 20, QStringLiteral("&links:"), Label3, Edit3);
    row(160, 56, QStringLiteral("&rechts:"), Label4, Edit4);
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {8, 106, 96, 27}, QString(), false);
    BitBtn2 = platform::Place<QPushButton>(this, {116, 106, 96, 27}, QStringLiteral("&Speichern"));
    platform::SetHint(BitBtn2, QStringLiteral("Diese Einstellungen in Karto.ini abspeichern"));
    BitBtn3 = platform::MakeStdButton(this, platform::StdButton::Cancel, {224, 106, 96, 27}, QString());
    connect(BitBtn1, &QPushButton::clicked, this, &Trahmenform::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Trahmenform::BitBtn2Click);
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4})
        platform::BlockCaret::Attach(e);
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::CentreOnScreen(this);
}

void Trahmenform::SetMargins(const PageMargins& m)
{
    Edit1->setText(QString::number(m.Top));
    Edit2->setText(QString::number(m.Bottom));
    Edit3->setText(QString::number(m.Left));
    Edit4->setText(QString::number(m.Right));
}

std::optional<PageMargins> Trahmenform::Margins()
{
    // All four are checked before any is taken, so that a bad edit leaves the margins whole.
    int values[4] = {};
    // Same order as the values read below: top, bottom, left, right.
    QLineEdit* const edits[4] = {Edit1, Edit2, Edit3, Edit4};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // An empty edit fails here as well, so it is reported and never taken as 0.
        values[i] = edits[i]->text().toInt(&ok);
        if (!ok) {
            platform::ErrorBox(this, QStringLiteral("'") + edits[i]->text() +
                                         QStringLiteral("' ist kein gültiger Integerwert."));
            edits[i]->setFocus();
            return std::nullopt;
        }
    }
    PageMargins m;
    m.Top = static_cast<int16_t>(values[0]);
    m.Bottom = static_cast<int16_t>(values[1]);
    m.Left = static_cast<int16_t>(values[2]);
    m.Right = static_cast<int16_t>(values[3]);
    // Each number may be valid while the margins together use up the page, so no single edit gets
    // the focus here.
    if (!MarginsLeaveRoom(m, PrintableWidthMm, PrintableHeightMm)) {
        platform::ErrorBox(this, NoPrintableAreaMessage(PageName, PrintableWidthMm, PrintableHeightMm));
        return std::nullopt;
    }
    return m;
}

void Trahmenform::BitBtn1Click()
{
    // Margins has already told the user what is wrong, so on failure the dialog just stays open.
    if (Margins())
        accept();
}

void Trahmenform::BitBtn2Click()
{
    // The input is checked before the question, so the user is never asked to confirm margins that
    // cannot be used.
    const std::optional<PageMargins> m = Margins();
    if (!m)
        return;
    if (platform::MessageBox(this, QString::fromUtf8(kSaveMarginsQuestion), QStringLiteral("Bestätigung"),
                             platform::MessageButtons::YesNo,
                             platform::MessageIcon::Question) != platform::MessageResult::Yes)
        return;
    Settings->RightMargin = m->Right;
    Settings->LeftMargin = m->Left;
    Settings->BottomMargin = m->Bottom;
    Settings->TopMargin = m->Top;
    WriteIniSection(QStringLiteral("Rahmen"));
    if (StatusLine)
        StatusLine(QString::fromUtf8(kMarginsSavedStatus));
}

// Returning true swallows the key before the edit sees it: "7" passes, "a" and "-" do not. Tab,
// Return and Ctrl+V carry no printable text and pass, so pasted text can still hold other
// characters and Margins must parse it.
bool Trahmenform::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only digits are typed; Backspace is a typed character and goes too, Delete and the
        // cursor keys are no typed characters and work.
        if (key->key() == Qt::Key_Backspace)
            return true;
        const QString text = key->text();
        if (key->key() != Qt::Key_Delete && !text.isEmpty() && text[0].isPrint() &&
            !(text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9')))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
