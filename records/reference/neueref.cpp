/*
 * Edits one row of a reference table: the key value and, for journals and publishers, four further
 * lines. DataSource1 must be given its table, standing on the row to edit, before Prepare is
 * called, since Prepare copies the field texts into the edits and they do not follow the table
 * afterwards. The texts go back in Ok, which posts and saves the row, or are dropped in
 * CancelEdit. Both then unbind the edits, so the next use needs a new Prepare. A panel of special
 * characters writes into the edit that last had the focus.
 */
#include "records/reference/neueref.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "records/editinputs.h"
#include "records/formhelpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

Tref_form* ref_form = nullptr;

namespace {

// The texts for one key field. A row with an infoPrefix also has a group caption; Prepare reads
// group exactly when infoPrefix is set.
struct KeyKind {
    const char* key;
    const char* word;
    const char* newLabel;
    const char* editLabel;
    const char* infoPrefix; // extended lines, or nullptr
    const char* group;
};

constexpr KeyKind kKinds[] = {
    {"AUTOR", "Autor", "Neuer Autor:", "Autor:", nullptr, nullptr},
    {"TITEL", "Titel", "Neuer Titel:", "Titel:", nullptr, nullptr},
    {"ZEITSCHR", "Zeitschrift", "Neue Zeitschrift:", "Zeitschrift:", "TITELEI",
     "Erweiterte Zeitschriften- und Reiheninformation"},
    {"VERLAG", "Verlag", "Neuer Verlag:", "Verlag:", "VERLAG", "Erweiterte Verlagsinformation"},
    {"STANDORT", "Standort", "Neuer Standort:", "Standort:", nullptr, nullptr},
    {"KATALOG", "Katalog", "Neuer Katalog:", "Katalog:", nullptr, nullptr},
    {"SCHLAGW", "Schlagwort", "Neues Schlagwort:", "Schlagwort:", nullptr, nullptr},
};

// Finds the row for a field name without regard to case, so "autor" matches AUTOR. For an unknown
// name it returns nullptr, and Prepare then shows the field name itself and offers no further
// lines.
const KeyKind* KindOf(const QString& key)
{
    for (const KeyKind& k : kKinds)
        if (key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

// The left edges of the 16 button columns; each column holds two buttons, which makes the 32 of
// the panel.
constexpr int kPanelColumns[16] = {7,   41,  75,  109, 142, 176, 210, 244,
                                   278, 312, 346, 380, 413, 447, 481, 515};
constexpr int kPanelHeight = 78;

QFont EditorScreenFont()
{
    FontSpec f = SettingsFonts().EditorFont();
    QFont font = platform::ScreenFont(f.Name, f.Size);
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    font.setUnderline(f.Underline);
    return font;
}

} // namespace

// --- TDBEdit ----------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new Cp1252Validator(this));
}

TField* TDBEdit::Field() const
{
    // The field is looked up by name on each call instead of being kept, so no pointer can outlive
    // a change of the table. The result is nullptr without a source, a data set or a field name.
    TDataSet* ds = source_ ? source_->ActiveDataSet() : nullptr;
    return ds && !field_.isEmpty() ? ds->FindField(field_) : nullptr;
}

void TDBEdit::Bind(TDataSource* source, const QString& field)
{
    source_ = source;
    field_ = field;
    TField* f = Field();
    // The limit has to be set before the text, because QLineEdit cuts a text to the limit in
    // force: a value of 60 characters would lose 20 under an old limit of 40. Without a field the
    // edit is emptied and gets the QLineEdit default of 32767.
    setMaxLength(f ? f->Size() : 32767);
    setText(f ? f->AsString() : QString());
}

void TDBEdit::UpdateRecord()
{
    // An unbound edit writes nothing, which lets Ok call this for all five edits even when four of
    // them are not in use.
    if (TField* f = Field())
        f->SetAsString(text());
}

// --- Tref_form --------------------------------------------------------------------------------

Tref_form::Tref_form(QWidget* parent) : QDialog(parent), source_(std::make_unique<TDataSource>())
{
    DataSource1 = source_.get();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::SetClientSize(this, kClientWidth, 313);

    Label1 = platform::Place<QLabel>(this, {6, 13, 540, 17});
    dDBEdit1 = platform::Place<TDBEdit>(this, {6, 32, 550, 22});
    Label2 = platform::Place<QLabel>(this, {6, 70, 540, 17});
    dDBEdit2 = platform::Place<TDBEdit>(this, {6, 90, 550, 22});
    dDBEdit3 = platform::Place<TDBEdit>(this, {6, 118, 550, 22});
    dDBEdit4 = platform::Place<TDBEdit>(this, {6, 146, 550, 22});
    dDBEdit5 = platform::Place<TDBEdit>(this, {6, 174, 550, 22});
    // This limit holds until Prepare binds the edit, which sets it anew.
    dDBEdit5->setMaxLength(72);
    Label3 = platform::Place<QLabel>(this, {6, 208, 340, 17});
    // Neither button closes the dialog by itself; Ok and CancelEdit have to deal with the row
    // first, and Ok may refuse.
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {351, 203, 80, 27}, {}, false);
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {442, 203, 80, 27}, {}, false);
    SpeedButton1 = platform::Place<QToolButton>(this, {529, 203, 27, 27});
    SpeedButton1->setCheckable(true);
    SpeedButton1->setText(QStringLiteral("Ä"));
    platform::SetHint(SpeedButton1, QStringLiteral("Sonderzeichentabelle auf- oder zuklappen"));
    Panel1 = platform::Place<platform::BevelPanel>(this, {4, 234, 553, kPanelHeight});
    Panel1->SetBevelInner(platform::BevelPanel::Bevel::Raised);
    Panel1->SetBevelWidth(2);
    Panel1->SetSingleBorder(true);
    platform::SetHint(Panel1, QStringLiteral("Sonderzeichen durck Klick übernehmen"));
    Panel1->hide();
    for (int i = 0; i < 32; ++i) {
        // Buttons run down and then across: i = 0 and 1 share the column at 7 in the rows at 6 and
        // 40, and i = 31 ends at 515 in the lower row.
        auto* b = platform::Place<QPushButton>(Panel1, {kPanelColumns[i / 2], i % 2 == 0 ? 6 : 40, 30, 30});
        b->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        // Without a focus policy a click leaves the focus, and with it the caret, in the edit that
        // is to receive the character.
        b->setFocusPolicy(Qt::NoFocus);
        // SpecialChars counts from 1, the loop from 0.
        b->setText(Settings ? QString(Settings->SpecialChars[i + 1]) : QString());
        b->setFont(EditorScreenFont());
        connect(b, &QPushButton::clicked, this, [this, b] { InsertSpecial(b->text()); });
        Buttons << b;
    }
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1);

    for (QLabel* l : {Label1, Label2, Label3})
        MakeBold(l);
    edits_ = {dDBEdit1, dDBEdit2, dDBEdit3, dDBEdit4, dDBEdit5};
    for (TDBEdit* e : edits_) {
        e->setFont(EditorScreenFont());
        e->installEventFilter(this);
        platform::BlockCaret::Attach(e);
    }
    // The buttons are watched too, so that F12 works while one of them has the focus.
    BitBtn1->installEventFilter(this);
    BitBtn2->installEventFilter(this);
    platform::InstallEnterToNextField(this);
    platform::InstallCaretAtStartOnEntry(this);
    connect(BitBtn1, &QPushButton::clicked, this, &Tref_form::Ok);
    connect(BitBtn2, &QPushButton::clicked, this, &Tref_form::CancelEdit);
    connect(SpeedButton1, &QToolButton::toggled, this, &Tref_form::TogglePanel);
    platform::CentreOnScreen(this);
}

Tref_form::~Tref_form()
{
    // The global pointer is cleared just when it refers to this form; another instance may be
    // registered there.
    if (ref_form == this)
        ref_form = nullptr;
}

QString Tref_form::CounterText(int maxLength, int used)
{
    // With a limit of 72 and 10 characters used, the text names 72 and 62.
    return QStringLiteral("Feldlänge %1 Zeichen, davon %2 verfügbar.").arg(maxLength).arg(maxLength - used);
}

void Tref_form::Prepare(const QString& keyField, bool newValue)
{
    const KeyKind* kind = KindOf(keyField);
    const QString word = kind ? QString::fromUtf8(kind->word) : keyField;
    setWindowTitle(
        (newValue ? QStringLiteral("Neue Referenz erstellen: ") : QStringLiteral("Referenz bearbeiten: ")) +
        word);
    Label1->setText(kind ? QString::fromUtf8(newValue ? kind->newLabel : kind->editLabel) : keyField + ":");
    dDBEdit1->Bind(DataSource1, keyField);
    // The single switch for the two layouts: it decides on binding, visibility, positions, height
    // and tab order below.
    extended_ = kind && kind->infoPrefix;
    const QList<TDBEdit*> info = {dDBEdit2, dDBEdit3, dDBEdit4, dDBEdit5};
    for (int i = 0; i < info.size(); ++i) {
        // The field names are the prefix plus 1 to 4, for instance TITELEI1 to TITELEI4. In the
        // short layout the edits are bound to nothing, which also removes texts left from an
        // earlier use.
        info[i]->Bind(extended_ ? DataSource1 : nullptr,
                      extended_ ? QString::fromLatin1(kind->infoPrefix) + QString::number(i + 1) : QString());
        info[i]->setVisible(extended_);
        info[i]->setEnabled(extended_);
        info[i]->setReadOnly(false);
    }
    Label2->setText(extended_ ? QString::fromUtf8(kind->group) : QString());
    Label2->setVisible(extended_);
    Label2->setEnabled(extended_);
    // The button row sits below the last visible edit: dDBEdit5 ends at 174 + 22 = 196, dDBEdit1
    // at 32 + 22 = 54.
    const int top = extended_ ? 210 : 72;
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, BitBtn2, Label3, SpeedButton1})
        w->move(w->x(), top);
    platform::SetClientSize(this, dDBEdit1->width() + 9, extended_ ? kExtendedHeight : kKeyOnlyHeight);
    // setTabOrder links one pair at a time, so the pairs must be given from front to back; the
    // hidden edits are left out of the short chain.
    if (extended_) {
        setTabOrder(dDBEdit1, dDBEdit2);
        setTabOrder(dDBEdit2, dDBEdit3);
        setTabOrder(dDBEdit3, dDBEdit4);
        setTabOrder(dDBEdit4, dDBEdit5);
        setTabOrder(dDBEdit5, BitBtn1);
    } else {
        setTabOrder(dDBEdit1, BitBtn1);
    }
    setTabOrder(BitBtn1, BitBtn2);
    Label3->setText(CounterText(dDBEdit1->maxLength(), static_cast<int>(dDBEdit1->text().size())));
    dDBEdit1->deselect();
    dDBEdit1->setCursorPosition(static_cast<int>(dDBEdit1->text().size()));
    // Gives the special characters a destination before an edit has received the focus.
    target_ = dDBEdit1;
}

void Tref_form::TogglePanel(bool open)
{
    // The window height is changed by a difference, so opening or closing twice would make it
    // wrong; a call that changes nothing must end here.
    if (open == Panel1->isVisible())
        return;
    // The panel adds 78 + 8 = 86 to the height. It is placed 4 below the buttons, whose position
    // depends on the layout: at 72 + 27 + 4 = 103 or 210 + 27 + 4 = 241.
    const int delta = Panel1->height() + 8;
    if (open) {
        Panel1->move(Panel1->x(), BitBtn1->y() + BitBtn1->height() + 4);
        platform::SetClientSize(this, width(), height() + delta);
        Panel1->show();
    } else {
        Panel1->hide();
        platform::SetClientSize(this, width(), height() - delta);
    }
}

void Tref_form::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form can be shown again after it was closed, so the mark of the last use is removed;
    // otherwise closeEvent would no longer cancel an open edit.
    finished_ = false;
    // Checking the button emits toggled, and TogglePanel then opens the panel.
    if (Settings && Settings->ShowSpecialChars && !SpeedButton1->isChecked())
        SpeedButton1->setChecked(true);
    dDBEdit1->setFocus();
    Entered(dDBEdit1);
}

void Tref_form::hideEvent(QHideEvent* event)
{
    // Folding the panel in takes its share off the height, so that button, panel and window size
    // agree again before the next Prepare sets the size.
    if (SpeedButton1->isChecked())
        SpeedButton1->setChecked(false);
    QDialog::hideEvent(event);
}

TTable* Tref_form::EditedTable() const
{
    // The result is nullptr when no data set is attached or it is not a TTable. Ok then closes
    // without writing, and CancelEdit has nothing to cancel.
    return qobject_cast<TTable*>(DataSource1->DataSet());
}

void Tref_form::Unbind()
{
    // Binding to nothing also empties the edits, so this has to come after the last use of their
    // texts.
    for (TDBEdit* e : edits_)
        e->Bind(nullptr, QString());
}

QString EmptyReferenceValueMessage()
{
    return QStringLiteral("Ein leerer Referenzwert ist nicht zulässig.");
}

QString EmptyReferenceRowMessage()
{
    return QStringLiteral("Der leere Eintrag steht für \"kein Wert\" und kann nicht bearbeitet werden.");
}

void Tref_form::Ok()
{
    TTable* table = EditedTable();
    // The key is copied first because FindNearest needs it after the row has been posted. It is
    // trimmed just for the test for emptiness; blanks around a value are stored with it.
    const QString text = dDBEdit1->text();
    // An empty key would be a second empty-key row, and renamed into the databases it would
    // empty that field of every record that held the old value.
    if (text.trimmed().isEmpty()) {
        platform::MessageBox(this, EmptyReferenceValueMessage(), QStringLiteral("Fehler"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
        dDBEdit1->setFocus();
        return;
    }
    try {
        if (table && table->Active()) {
            for (TDBEdit* e : edits_)
                e->UpdateRecord();
            // Post comes before SaveChanges, as the edited row has to be part of the table before
            // the changes are saved. FindNearest then places the table on the key just written.
            table->Post();
            table->SaveChanges();
            table->FindNearest(text);
            if (IndexEditorMode == 0)
                table->Refresh();
        }
    } catch (const std::exception& e) {
        // After an error the edits stay bound and keep their texts, so the user can correct the
        // value or cancel.
        ShowEngineError(this, e);
        return;
    }
    Unbind();
    finished_ = true;
    done(1);
}

void Tref_form::CancelEdit()
{
    // In browse state no edit is pending, so there is nothing to take back.
    if (TTable* table = EditedTable(); table && table->Active() && table->State() != TDataSetState::dsBrowse)
        table->Cancel();
    Unbind();
    finished_ = true;
    // Cancelling returns 2, which is neither QDialog::Accepted (1) nor QDialog::Rejected (0);
    // callers have to compare with these numbers.
    done(2);
}

void Tref_form::reject()
{
    // Escape reaches a QDialog through reject(), so it must take the same way as the cancel button
    // or the row would remain in edit state.
    CancelEdit();
}

void Tref_form::closeEvent(QCloseEvent* event)
{
    // Ok and CancelEdit have already dealt with the row when finished_ is set; closing the window
    // in any other way counts as cancelling.
    if (!finished_)
        CancelEdit();
    event->accept();
}

void Tref_form::Entered(TDBEdit* edit)
{
    // Remembers the edit for InsertSpecial and shows the room left in it, as each edit has its own
    // limit.
    target_ = edit;
    Label3->setText(CounterText(edit->maxLength(), static_cast<int>(edit->text().size())));
    Timer1->start();
}

void Tref_form::InsertSpecial(const QString& text)
{
    if (!target_)
        return;
    InsertAtCaret(target_, text);
    target_->setFocus();
    // Inserting by click produces no key release in the edit, so the counter has to be renewed
    // here.
    Label3->setText(CounterText(target_->maxLength(), static_cast<int>(target_->text().size())));
}

bool Tref_form::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<TDBEdit*>(watched);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F12 without modifiers acts as OK from the edits and both buttons. Returning true keeps
        // the key from the watched widget, which is needed as Ok may already have closed the
        // dialog.
        if (key->key() == Qt::Key_F12 && key->modifiers() == Qt::NoModifier) {
            Ok();
            return true;
        }
    }
    if (edit && event->type() == QEvent::FocusIn)
        Entered(edit);
    // The counter follows the release and not the press, because at the press this filter runs
    // before the edit has changed its text.
    if (edit && event->type() == QEvent::KeyRelease)
        Label3->setText(CounterText(edit->maxLength(), static_cast<int>(edit->text().size())));
    return QDialog::eventFilter(watched, event);
}
