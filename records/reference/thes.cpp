/*
 * Runs the thesaurus dialog by wiring three table cursors to two grids, the term edits and two
 * search boxes. The constructor builds widgets, tables and signal connections but opens no table;
 * SetUp does that on the first show and then fills the edits. After that a change in Table1 flows
 * through DataSource1 to ShowRow, and typing flows back through TermEdited into the row, with
 * showing_ keeping the two apart. CheckTerm looks a finished term up through Table3 and may pass
 * it to the registered pick list. Record numbers gathered in touched_ are used in done, when
 * ThesaurusLinks drops rows left without terms.
 */
#include "records/reference/thes.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/caret.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/formhelpers.h"
#include "records/browse/owndbgr.h"
#include "records/reference/theslinks.h"

#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

namespace {

// A function-local static is built on first use, so a unit may register its pop-up during static
// initialisation, whatever order the units are initialised in.
ThesaurusPickList& RegisteredPickList()
{
    static ThesaurusPickList pickList;
    return pickList;
}

const QString kKeyword = QString::fromLatin1(ThesaurusTable::kKeyword);
const QString kBroader = QString::fromLatin1(ThesaurusTable::kBroader);
const QString kNarrower = QString::fromLatin1(ThesaurusTable::kNarrower);

} // namespace

// Replaces an earlier registration. CheckTerm tests the stored function before calling it, so
// registering an empty one switches the pop-up off again.
void SetThesaurusPickList(ThesaurusPickList pickList)
{
    RegisteredPickList() = std::move(pickList);
}

// Widgets and tables get a parent and are destroyed with it, so nothing here is deleted by hand.
// Positions are relative to the parent passed to Place: the controls inside GroupBox1 count from
// its corner, not from the dialog's.
TThesaurusdialog::TThesaurusdialog(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Schlagwort - Thesaurus"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 611, 413);
    Notebook1 = platform::Place<QTabWidget>(this, {4, 4, 603, 368});
    auto* page = new QWidget;
    Notebook1->addTab(page, QStringLiteral("Editieren"));
    GroupBox1 =
        platform::Place<QGroupBox>(page, {6, 4, 585, 326}, QStringLiteral("Schlagwortzuweisungen editieren"));
    Label1 =
        platform::Place<QLabel>(GroupBox1, {12, 22, 220, 16}, QStringLiteral("Schlagworte mit Verweisen:"));
    DBGrid1 = platform::Place<TOwnDBGrid>(GroupBox1, {12, 40, 220, 168});
    BitBtn1 = platform::Place<QPushButton>(GroupBox1, {240, 84, 40, 30}, QStringLiteral("<<"));
    BitBtn2 = platform::Place<QPushButton>(GroupBox1, {240, 124, 40, 30}, QStringLiteral(">>"));
    Label2 =
        platform::Place<QLabel>(GroupBox1, {288, 22, 285, 16}, QStringLiteral("Verfügbare Schlagworte:"));
    DBGrid2 = platform::Place<TOwnDBGrid>(GroupBox1, {288, 40, 285, 168});
    Label3 = platform::Place<QLabel>(GroupBox1, {12, 214, 60, 32}, QStringLiteral("&Schnell- suche:"));
    Schnellsuche1 = platform::Place<QLineEdit>(GroupBox1, {76, 218, 156, 24});
    Image1 = platform::Place<QLabel>(GroupBox1, {244, 214, 32, 32});
    Label4 = platform::Place<QLabel>(GroupBox1, {288, 214, 60, 32}, QStringLiteral("Sch&nell- suche:"));
    Schnellsuche2 = platform::Place<QLineEdit>(GroupBox1, {352, 218, 221, 24});
    auto* bevel1 = platform::Place<QFrame>(GroupBox1, {12, 252, 561, 2});
    Label5 = platform::Place<QLabel>(GroupBox1, {12, 262, 180, 16}, QStringLiteral("&Oberbegriff:"));
    DBEdit1 = platform::Place<QLineEdit>(GroupBox1, {12, 282, 180, 24});
    Label6 = platform::Place<QLabel>(GroupBox1, {200, 262, 180, 16}, QStringLiteral("Schlag&wort"));
    DBEdit2 = platform::Place<QLineEdit>(GroupBox1, {200, 282, 180, 24});
    Label7 = platform::Place<QLabel>(GroupBox1, {388, 262, 185, 16}, QStringLiteral("&Unterbegriff"));
    DBEdit3 = platform::Place<QLineEdit>(GroupBox1, {388, 282, 185, 24});
    BitBtn3 = platform::MakeStdButton(this, platform::StdButton::Ok, {335, 380, 84, 27}, QString());
    BitBtn4 = platform::MakeStdButton(this, platform::StdButton::Cancel, {427, 380, 84, 27}, QString());
    BitBtn5 = platform::MakeStdButton(this, platform::StdButton::Help, {519, 380, 84, 27}, QString());

    Table1 = new TTable(session, this);
    Table1->SetName(QStringLiteral("Table1"));
    Table2 = new TTable(session, this);
    Table2->SetName(QStringLiteral("Table2"));
    Table3 = new TTable(session, this);
    Table3->SetName(QStringLiteral("Table3"));
    DataSource1 = new TDataSource(this);
    DataSource1->SetDataSet(Table1);
    DataSource2 = new TDataSource(this);
    DataSource2->SetDataSet(Table2);
    DBGrid1->SetDataSource(DataSource1);
    DBGrid2->SetDataSource(DataSource2);
    Table1->SetIndexName(kKeyword);
    // A post of this table goes through CheckRow first, and the exception it throws stops the
    // post. ThesaurusLinks::Add posts through the same hook; its rows pass because they have a
    // keyword and two empty terms.
    Table1->BeforePost = [](TDataSet& t) { ThesaurusLinks::CheckRow(static_cast<TTable&>(t)); };

    for (QLabel* l : {Label1, Label2, Label5, Label6, Label7})
        MakeBold(l);
    for (TOwnDBGrid* g : {DBGrid1, DBGrid2}) {
        g->SetDataFont(platform::PixelFont(QStringLiteral("Arial"), 15, true), Qt::black);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The grids are filtered for Ctrl+Delete and, further down, the two term edits for focus
        // loss, Enter and F4; eventFilter tells them apart by the watched object.
        g->installEventFilter(this);
    }
    Label3->setWordWrap(true);
    Label4->setWordWrap(true);
    Label3->setBuddy(Schnellsuche1);
    Label4->setBuddy(Schnellsuche2);
    Label5->setBuddy(DBEdit1);
    Label7->setBuddy(DBEdit3);
    Schnellsuche1->setMaxLength(32);
    Schnellsuche2->setMaxLength(32);
    // The keyword of a row is fixed when AddClick creates it, so this edit just displays it and
    // stays out of the tab order.
    DBEdit2->setEnabled(false);
    DBEdit2->setReadOnly(true);
    DBEdit2->setFocusPolicy(Qt::NoFocus);
    bevel1->setFrameShape(QFrame::HLine);
    bevel1->setFrameShadow(QFrame::Sunken);
    platform::SetHint(BitBtn1, QStringLiteral("Hinzufügen"));
    platform::SetHint(BitBtn2, QStringLiteral("Entfernen"));
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    platform::SetHelpContext(this, kHelpContext);
    platform::SetHelpContext(page, kPageHelpContext);
    platform::SetHelpContext(GroupBox1, kHelpContext);
    for (QLineEdit* e : {Schnellsuche1, Schnellsuche2, DBEdit1, DBEdit3})
        platform::BlockCaret::Attach(e);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // the focused one and add or remove a row by accident.
    for (QPushButton* b : {BitBtn1, BitBtn2})
        b->setAutoDefault(false);
    DBEdit1->installEventFilter(this);
    DBEdit3->installEventFilter(this);

    // textChanged also fires for changes made in code, such as the clear() calls in SetUp; those
    // come after the tables have been opened.
    connect(Schnellsuche1, &QLineEdit::textChanged, this,
            [this](const QString& text) { Guard([&] { Table1->FindNearest(text); }); });
    connect(Schnellsuche2, &QLineEdit::textChanged, this,
            [this](const QString& text) { Guard([&] { Table2->FindNearest(text); }); });
    connect(BitBtn1, &QPushButton::clicked, this, &TThesaurusdialog::AddClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TThesaurusdialog::RemoveClick);
    connect(DataSource1, &TDataSource::dataChanged, this, &TThesaurusdialog::ShowRow);
    connect(DataSource1, &TDataSource::dataSetChanged, this, &TThesaurusdialog::ShowRow);
    connect(DataSource1, &TDataSource::rowsChanged, this, &TThesaurusdialog::ShowRow);
    // textEdited is sent for typing but not for setText, so ShowRow can fill the edits without
    // putting the row into edit state.
    connect(DBEdit1, &QLineEdit::textEdited, this, [this] { TermEdited(DBEdit1, ThesaurusTable::kBroader); });
    connect(DBEdit3, &QLineEdit::textEdited, this,
            [this] { TermEdited(DBEdit3, ThesaurusTable::kNarrower); });
    DBGrid1->setFocus();
    platform::CentreOnScreen(this);
}

TThesaurusdialog::~TThesaurusdialog()
{
    // The children go after this part of the object: nothing of theirs may call back into it.
    for (QObject* o : std::initializer_list<QObject*>{DBEdit1, DBEdit3, DBGrid1, DBGrid2})
        o->removeEventFilter(this);
    // The child objects outlive the members of this class for a moment. A signal from one of them
    // in that time would run ShowRow or a search on a dialog that is already partly destroyed.
    for (QObject* o :
         std::initializer_list<QObject*>{DataSource1, DBEdit1, DBEdit3, Schnellsuche1, Schnellsuche2})
        disconnect(o, nullptr, this, nullptr);
    Table1->BeforePost = nullptr;
}

// Wraps table work started from slots and events, where an exception must not travel into Qt's
// event loop. It handles engine::Error alone, other exceptions pass through, and the rest of the
// action is dropped. Callers that set a flag before failing must reset it themselves, as
// TermEdited does.
void TThesaurusdialog::Guard(const std::function<void()>& action)
{
    try {
        action();
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
    }
}

void TThesaurusdialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (setUp_)
        return;
    // Set before SetUp runs, so a failed opening is reported once and not tried again each time
    // the dialog is shown.
    setUp_ = true;
    DBGrid1->setFocus();
    Guard([this] { SetUp(); });
}

// Closes the tables before their names and index definitions are set, then opens them. An engine
// error on the way leaves the later steps undone, which is why the other methods test Active()
// before they touch a table.
void TThesaurusdialog::SetUp()
{
    platform::WaitCursor hourglass;
    Table1->Close();
    Table2->Close();
    Table1->SetTableName(Settings->RefTablePaths[kThesaurusSlot].toStdString());
    Table2->SetTableName(Settings->RefTablePaths[kKeywordSlot].toStdString());
    Table1->IndexDefs() = ReferenceTags(kThesaurusSlot);
    Table2->IndexDefs() = ReferenceTags(kKeywordSlot);
    Table2->Open();
    Table1->Open();
    // The terms are shown in the edits below, so the grid leaves these columns out. The fields
    // stay readable for ShowRow.
    Table1->FieldByName(kBroader)->SetVisible(false);
    Table1->FieldByName(kNarrower)->SetVisible(false);
    Table1->SetIndexName(kKeyword);
    Table1->FindNearest(QString());
    Table2->SetIndexName(kKeyword);
    Table3->SetTableName(Settings->RefTablePaths[kKeywordSlot].toStdString());
    Table3->IndexDefs() = ReferenceTags(kKeywordSlot);
    Table3->SetIndexName(QStringLiteral("SCHLAGW"));
    // Opened last: if this fails, both grids already have their tables, and CheckTerm returns at
    // once because Table3 is not active.
    Table3->Open();
    Schnellsuche1->clear();
    Schnellsuche2->clear();
    ShowRow();
}

// Fills the edits from the current row, or blanks them when the table is closed or empty. It
// returns at once while showing_ is set, either because it is already running or because
// TermEdited is writing to the row.
void TThesaurusdialog::ShowRow()
{
    if (showing_)
        return;
    showing_ = true;
    const bool row = Table1->Active() && !Table1->IsEmpty();
    DBEdit1->setText(row ? Table1->FieldByName(kBroader)->AsString() : QString());
    DBEdit2->setText(row ? Table1->FieldByName(kKeyword)->AsString() : QString());
    DBEdit3->setText(row ? Table1->FieldByName(kNarrower)->AsString() : QString());
    showing_ = false;
}

void TThesaurusdialog::TermEdited(QLineEdit* edit, const char* field)
{
    if (!Table1->Active() || Table1->IsEmpty())
        return;
    Guard([&] {
        // Edit and SetAsString can make DataSource1 signal a change, and ShowRow would then
        // overwrite the text being typed and move the caret. The flag holds it off for the
        // duration of the write.
        showing_ = true;
        try {
            Table1->Edit();
            // Notes each row once however many keys are pressed. Typing three letters in record 5
            // after adding record 12 leaves touched_ as 12, 5.
            if (std::find(touched_.begin(), touched_.end(), Table1->RecNo()) == touched_.end())
                touched_.push_back(Table1->RecNo());
            Table1->FieldByName(QString::fromLatin1(field))->SetAsString(edit->text());
        } catch (...) {
            // Guard swallows the error further out, so without this reset ShowRow would stay
            // blocked and the edits would no longer follow the grid.
            showing_ = false;
            throw;
        }
        showing_ = false;
    });
}

void TThesaurusdialog::AddClick()
{
    Guard([this] {
        if (!Table2->Active() || Table2->IsEmpty())
            return;
        uint32_t recno = ThesaurusLinks::Add(*Table1, Table2->FieldByName(kKeyword)->AsString());
        // Record number 0 means Add refused a blank keyword and wrote nothing, so there is no row
        // to remember for RemoveUnfilled.
        if (recno == 0) {
            platform::MessageBeep(platform::MessageIcon::Warning);
            return;
        }
        // The new row is already posted and saved here, so the abort button does not take it back.
        // It goes at closing if both its terms are still empty.
        touched_.push_back(recno);
    });
}

void TThesaurusdialog::RemoveClick()
{
    Guard([this] {
        // The removed record may still be listed in touched_; RemoveUnfilled skips numbers it
        // cannot go to.
        if (Table1->Active())
            ThesaurusLinks::Remove(*Table1);
    });
}

// Searches the term in Table3 and opens the pick list when there is no exact match or when F4 has
// set ForceLookup. An exact match without F4 leaves edit and row as they are. The pop-up takes the
// focus from the edit, which sends another FocusOut here; checking_ stops that second run.
void TThesaurusdialog::CheckTerm(QLineEdit* edit)
{
    if (!Table3->Active() || checking_)
        return;
    checking_ = true;
    Guard([&] {
        TypedTerm = edit->text().left(kTermLength);
        Table3->FindNearest(TypedTerm);
        // FindNearest may stop on a neighbouring keyword, so the hit is compared with the typed
        // term. The comparison is exact: "holz" does not match a stored "Holz" and leads to the
        // pick list.
        if (Table3->IsEmpty() || Table3->FieldByName(kKeyword)->AsString() != TypedTerm)
            ForceLookup = 1;
        if (ForceLookup == 1) {
            NearestTerm =
                Table3->IsEmpty() ? QString() : Table3->FieldByName(QStringLiteral("SCHLAGW"))->AsString();
            ThesaurusTermLookup lookup;
            lookup.typed = edit->text();
            lookup.nearest = NearestTerm;
            lookup.keyField = edit == DBEdit1 ? kBroader : kNarrower;
            lookup.place = QRect(edit->x() + x() + GroupBox1->x(), edit->y() + y() + logicalDpiY() / 2,
                                 edit->width(), 0);
            std::optional<QString> chosen;
            if (const ThesaurusPickList& pick = RegisteredPickList())
                chosen = pick(this, lookup);
            // A cancelled pop-up, or none registered, keeps the typed term as cut to kTermLength:
            // an entry of 45 characters comes back with its first 40.
            edit->setText(chosen ? *chosen : TypedTerm);
            // setText does not send textEdited, so the result has to be written to the row
            // explicitly.
            TermEdited(edit, edit == DBEdit1 ? ThesaurusTable::kBroader : ThesaurusTable::kNarrower);
        }
        ForceLookup = 0;
    });
    // Repeated outside Guard because an engine error skips the reset inside it. A value left at 1
    // would force the pick list on the next check, even for a term that exists.
    ForceLookup = 0;
    checking_ = false;
}

bool TThesaurusdialog::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (edit == DBEdit1 || edit == DBEdit3)) {
        if (event->type() == QEvent::FocusOut && isVisible()) {
            CheckTerm(edit);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                CheckTerm(edit);
                // Consuming Enter keeps it from reaching the dialog, where it would press the
                // default button and close the editor in the middle of an entry.
                return true;
            }
            if (key->key() == Qt::Key_F4) {
                // Must be set before the call, as CheckTerm reads it to offer the list even for a
                // term that matches.
                ForceLookup = 1;
                CheckTerm(edit);
                return true;
            }
        }
    }
    auto* grid = qobject_cast<TOwnDBGrid*>(watched);
    if (grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            // In the right grid this deletes the keyword itself from the reference table, not a
            // thesaurus row. The key is consumed even when the question is declined.
            TTable* table = grid == DBGrid1 ? Table1 : Table2;
            if (table->Active() && !table->IsEmpty() &&
                platform::MessageBox(this, QStringLiteral("Datensatz löschen?"),
                                     QStringLiteral("Bestätigung"), platform::MessageButtons::OkCancel,
                                     platform::MessageIcon::Question) == platform::MessageResult::Ok)
                Guard([&] {
                    table->Delete();
                    table->SaveChanges();
                });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TThesaurusdialog::done(int result)
{
    if (Table1->Active()) {
        // Accepting posts a pending edit, which runs CheckRow; a refusal is shown and leaves the
        // dialog open with the entry intact. When aborting, an error is shown too but the dialog
        // still closes, so the user cannot be trapped in it.
        try {
            if (Table1->State() != TDataSetState::dsBrowse) {
                if (result == QDialog::Accepted)
                    Table1->Post();
                else
                    Table1->Cancel();
            }
            // Runs after Post or Cancel, so the terms it tests are the stored ones, and on both
            // ways out, because added rows were saved at once.
            ThesaurusLinks::RemoveUnfilled(*Table1, touched_);
            Table1->SaveChanges();
        } catch (const engine::Error& e) {
            ShowEngineError(this, e);
            if (result == QDialog::Accepted)
                return; // the row could not be stored: the dialog stays for the user to mend it
        }
    }
    QDialog::done(result);
}
