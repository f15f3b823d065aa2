/*
 * Runs the reference list, a dialog in which the user picks, adds, renames or deletes a reference
 * value. One grid shows one of three tables through DataSource2: Table2 (the reference table),
 * Query1 (hits of the substring search) or Table1 (broader or narrower keywords). The two searches
 * write their hits into temporary tables, which the grid then shows like any other. The caller
 * sets KeyFieldName and TypedText before showing the list; it ends with 1 and ChosenValue, or with
 * 2 when cancelled. Keys pressed in the grid or on a button pass through eventFilter to HandleKey.
 */
#include "records/editor/listup.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "engine/refselect.h"
#include "platform/bevelpanel.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/tempfile.h"
#include "platform/waitcursor.h"
#include "records/browse/browsehost.h"
#include "records/formhelpers.h"
#include "records/editor/globalform.h"
#include "records/editor/info.h"
#include "records/reference/neueref.h"
#include "records/browse/owndbgr.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

Tliste* liste = nullptr;

namespace {

// The one rename callback for the whole program. While it is empty, showEvent disables Button2 and
// EditValue returns at once.
SystemWideRename& Rename()
{
    static SystemWideRename rename;
    return rename;
}

GlobalForm<Tliste>& Holder()
{
    static GlobalForm<Tliste> holder(liste);
    return holder;
}

// The reference table and field the substring search reads for a list's key.
struct SearchTarget {
    ReferenceSlot slot;
    const char* field;
};

// Maps the list's key to the table and field to search, ignoring case. OBER and UNTER read SCHLAGW
// of the keyword table, as SCHLAGW itself does. An unknown key gives nothing, and SubstringSearch
// then does nothing.
std::optional<SearchTarget> SearchTargetOf(const QString& key)
{
    static const struct {
        const char* key;
        SearchTarget target;
    } table[] = {
        {"AUTOR", {kAuthorSlot, "AUTOR"}},        {"TITEL", {kTitleSlot, "TITEL"}},
        {"ZEITSCHR", {kJournalSlot, "ZEITSCHR"}}, {"VERLAG", {kPublisherSlot, "VERLAG"}},
        {"KATALOG", {kCatalogSlot, "KATALOG"}},   {"STANDORT", {kLocationSlot, "STANDORT"}},
        {"SCHLAGW", {kKeywordSlot, "SCHLAGW"}},   {"OBER", {kKeywordSlot, "SCHLAGW"}},
        {"UNTER", {kKeywordSlot, "SCHLAGW"}},
    };
    for (const auto& entry : table)
        if (key.compare(QLatin1String(entry.key), Qt::CaseInsensitive) == 0)
            return entry.target;
    return std::nullopt;
}

bool IsOneOf(const QString& value, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (value.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A one-field table of values in the order given (the result of a search), replacing a table
// of that name. With a tag on the field: the values are distinct already, so the tag needs no
// unique option (which the engine does not keep).
void WriteValueTable(const std::string& path, const std::string& field, size_t width,
                     const std::vector<std::string>& values, bool tag)
{
    engine::Session& session = platform::DefaultSession();
    engine::TableDef def;
    // The width must fit in one byte; LongestOf keeps it at 254 or less.
    def.fields = {engine::FieldDef::Text(field, static_cast<uint8_t>(width))};
    def.language_driver = kReferenceLangDriver;
    if (tag)
        def.indexes = {{field, engine::UpperAscii(field), 0}};
    session.CreateTable(path, def, /*replace=*/true);
    std::unique_ptr<engine::Cursor> c = session.Open(path);
    for (const std::string& v : values) {
        c->Append();
        c->SetField(0, engine::Value::Text(v));
        c->Post();
    }
    // The callers open the table by its name right after this, so the rows are flushed first.
    c->FlushTable();
}

// The field width for a result table: the longest value, but at least `atLeast` and at most 254.
// With 30 as the minimum, a longest value of 12 gives 30, one of 42 gives 42 and one of 300 gives
// 254.
size_t LongestOf(const std::vector<std::string>& values, size_t atLeast)
{
    size_t n = atLeast;
    for (const std::string& v : values)
        n = std::max(n, v.size());
    return std::min<size_t>(n, 254);
}

void Inform(QWidget* parent, const QString& text)
{
    platform::MessageBox(parent, text, QStringLiteral("Information"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Information);
}

} // namespace

// Returns the callback it replaces, so that a caller can put it back later.
SystemWideRename SetSystemWideRename(SystemWideRename rename)
{
    SystemWideRename previous = std::move(Rename());
    Rename() = std::move(rename);
    return previous;
}

Tliste::Tliste(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      table2_(std::make_unique<TTable>()), query1_(std::make_unique<TTable>()),
      table1_(std::make_unique<TTable>()), source2_(std::make_unique<TDataSource>())
{
    setObjectName(QStringLiteral("liste"));
    setWindowTitle(QStringLiteral("Refrenzliste"));
    // The public pointers refer to the objects the unique_ptr members own; nobody may delete them.
    Table2 = table2_.get();
    Query1 = query1_.get();
    Table1 = table1_.get();
    Table2->SetName(QStringLiteral("Table2"));
    Query1->SetName(QStringLiteral("Query1"));
    Table1->SetName(QStringLiteral("Table1"));
    DataSource2 = source2_.get();
    DataSource2->SetDataSet(Table2);

    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetShowHint(this, Settings && Settings->ShowHints);
    // The list is still hidden, so Qt holds the resize event back until it is shown. resizeEvent
    // uses Dbgrid1 and Panel1, which do not exist yet at this point.
    resize(395, 183);

    Dbgrid1 = platform::Place<TOwnDBGrid>(this, {0, 0, 395, 183 - kButtonBarHeight});
    Dbgrid1->SetDataSource(DataSource2);
    Dbgrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    FontSpec editor = SettingsFonts().EditorFont();
    QFont gridFont = platform::ScreenFont(editor.Name, editor.Size);
    gridFont.setBold(editor.Bold);
    gridFont.setItalic(editor.Italic);
    Dbgrid1->SetDataFont(gridFont, Qt::black);
    Panel1 = platform::Place<platform::BevelPanel>(this, {0, 183 - kButtonBarHeight, 395, kButtonBarHeight});
    Panel1->SetBevelOuter(platform::BevelPanel::Bevel::None);
    Bitbtn2 = platform::Place<QPushButton>(Panel1, {1, 0, 89, 26}, QStringLiteral("&Übernehmen"));
    Button1 = platform::Place<QPushButton>(Panel1, {90, 0, 89, 26}, QStringLiteral("&Neu..."));
    Button2 = platform::Place<QPushButton>(Panel1, {184, 0, 89, 26}, QStringLiteral("&Bearbeiten..."));
    Bitbtn1 = platform::Place<QPushButton>(Panel1, {280, 0, 89, 26}, QStringLiteral("&Abbruch"));
    platform::SetHint(Bitbtn2, QStringLiteral("gewählten Eintrag übernehmen"));
    platform::SetHint(Button1, QStringLiteral("Neuen Referenzwert erzeugen"));
    platform::SetHint(Button2, QStringLiteral("gewählten Referenzwert bearbeiten"));
    platform::SetHint(Bitbtn1, QStringLiteral("Referenztabelle schließen"));
    Bitbtn2->setDefault(true);
    Edit1 = new QLineEdit(this);
    Edit1->hide();

    connect(Bitbtn2, &QPushButton::clicked, this, &Tliste::TakeValue);
    connect(Button1, &QPushButton::clicked, this, &Tliste::NewValue);
    connect(Button2, &QPushButton::clicked, this, &Tliste::EditValue);
    // 2 means cancelled, as with Escape; TakeValue ends with 1.
    connect(Bitbtn1, &QPushButton::clicked, this, [this] { done(2); });
    connect(Dbgrid1, &TOwnDBGrid::recordDoubleClicked, this, &Tliste::TakeValue);
    // The filter sits on the grid and the four buttons, so the list's keys work whichever of them
    // has the focus.
    Dbgrid1->installEventFilter(this);
    for (QPushButton* b : {Bitbtn2, Button1, Button2, Bitbtn1})
        b->installEventFilter(this);
}

Tliste::~Tliste()
{
    DropResults();
    // Covers a list destroyed in another way than through Holder, which clears the pointer before
    // it deletes.
    if (liste == this)
        liste = nullptr;
}

QString Tliste::ThesTmpPath()
{
    // In the user's own folder of the temp directory: a shared one would let others plant links
    // at the table's fixed names.
    QString dir = Settings ? QString(Settings->TempDir) : QString();
    // Without settings or with an empty TempDir the private folder is made under the current
    // directory.
    return QString::fromStdString(platform::PrivateTempDir(dir.isEmpty() ? "." : dir.toStdString())) +
           QStringLiteral("/THES_TMP.dbf");
}

TDataSet* Tliste::Shown() const
{
    return DataSource2->DataSet();
}

// True for the keyword table under any of its three keys. This decides whether RelatedTerms runs
// and which hint the grid shows.
bool Tliste::KeywordList() const
{
    return IsOneOf(ValueFieldName, {"SCHLAGW"}) || IsOneOf(KeyFieldName, {"OBER", "UNTER"});
}

void Tliste::ShowDataSet(TDataSet* ds)
{
    DataSource2->SetDataSet(ds);
}

// Shows the reference table at the row nearest to `key`, opening the table first if it is closed.
void Tliste::ShowTable2At(const QString& key)
{
    if (!Table2->Active())
        Table2->Open();
    Table2->FindNearest(key);
    ShowDataSet(Table2);
}

// Closes both result tables and deletes the file of the substring search. Table1's file stays,
// since its name is fixed and the next keyword search replaces it. The grid may be left on a
// closed table, so callers switch it to another one afterwards.
void Tliste::DropResults()
{
    Query1->Close();
    Table1->Close();
    if (!resultPath_.empty()) {
        try {
            platform::DefaultSession().DeleteTable(resultPath_);
        } catch (const engine::Error&) {
            // If the engine will not delete the table, the file is removed directly; a failure
            // here is ignored, so closing the list never stops on a leftover file.
            std::error_code ec;
            std::filesystem::remove(resultPath_, ec);
        }
        resultPath_.clear();
    }
}

void Tliste::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Dbgrid1->setGeometry(0, 0, width(), std::max(0, height() - kButtonBarHeight));
    Panel1->setGeometry(0, std::max(0, height() - kButtonBarHeight), width(), kButtonBarHeight);
}

void Tliste::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keeps the text as it was when the list opened: RelatedTerms overwrites TypedText, while
    // NewValue starts from Edit1.
    Edit1->setText(TypedText);
    Bitbtn2->setDefault(true);
    Dbgrid1->setFocus();
    // EditValue may have left another field name here, and KeywordList just below reads it.
    ValueFieldName = KeyFieldName;
    platform::SetHint(Dbgrid1,
                      KeywordList()
                          ? QStringLiteral("Mit F4 spezielle Suche starten. Mit Grau: + - / Synonyme suchen!")
                          : QStringLiteral("Mit F4 spezielle Suche starten (siehe Hilfe)."));
    // Narrow buttons get the short captions.
    const bool wide = Bitbtn2->width() >= kLongCaptionWidth;
    Bitbtn2->setText(wide ? QStringLiteral("&Übernehmen") : QStringLiteral("&Ok"));
    Bitbtn1->setText(wide ? QStringLiteral("&Abbruch") : QStringLiteral("&Abbr."));
    Button2->setText(wide ? QStringLiteral("&Bearbeiten") : QStringLiteral("&Bearb."));
    Button2->setEnabled(static_cast<bool>(Rename()));
}

// Puts the grid back on Table2 before closing it, so the next showing does not start on an old
// result. showEvent does not reopen Table2.
void Tliste::hideEvent(QHideEvent* event)
{
    DropResults();
    ShowDataSet(Table2);
    Table2->Close();
    QDialog::hideEvent(event);
}

void Tliste::TakeValue()
{
    TDataSet* ds = Shown();
    // Field 0 holds the value in the result tables too, as they have just one field. With no row
    // to take, ChosenValue is empty but the list still ends with 1.
    ChosenValue = ds && ds->Active() && !ds->IsEmpty() ? ds->Fields(0)->AsString() : QString();
    done(1);
}

void Tliste::BackToTable()
{
    DropResults();
    if (!Table2->Active())
        Table2->Open();
    ShowDataSet(Table2);
}

void Tliste::NewValue()
{
    if (!Button1->isVisible())
        return;
    // A child of this stay-on-top list, so that a window manager keeps it in front of the list.
    auto form = std::make_unique<Tref_form>(this);
    ref_form = form.get();
    try {
        // The new row goes into Table2, so a search result has to leave the grid first.
        BackToTable();
        Table2->Append();
        form->DataSource1->SetDataSet(Table2);
        ValueFieldName = KeyFieldName;
        form->IndexEditorMode = 0;
        Table2->FieldByName(ValueFieldName)->SetAsString(Edit1->text());
        form->Prepare(ValueFieldName, true);
        if (form->exec() != 1)
            Table2->FindNearest(TypedText);
    } catch (const std::exception& e) {
        Failed(e);
    }
    Bitbtn2->setFocus();
}

void Tliste::EditValue()
{
    if (!Button2->isVisible() || !Rename())
        return;
    auto form = std::make_unique<Tref_form>(this);
    ref_form = form.get();
    try {
        // A search result holds copies, so the chosen value is looked up again in Table2 and
        // edited there. It must be read before DropResults closes the result table.
        if (Shown() != Table2) {
            platform::WaitCursor wait;
            const QString key = Shown()->Active() ? Shown()->Fields(0)->AsString() : QString();
            DropResults();
            ShowTable2At(key);
        }
        const QString oldValue = Table2->Fields(0)->AsString().left(80);
        const QString field = Table2->Fields(0)->FieldName().left(10);
        // Checked before Edit, so that leaving here keeps no row in edit state.
        if (oldValue.trimmed().isEmpty()) {
            platform::MessageBox(this, EmptyReferenceRowMessage(), QStringLiteral("Information"),
                                 platform::MessageButtons::Ok, platform::MessageIcon::Information);
            return;
        }
        Table2->Edit();
        form->DataSource1->SetDataSet(Table2);
        ValueFieldName = field;
        form->IndexEditorMode = 0;
        form->Prepare(field, false);
        form->exec();
        const QString newValue = Table2->Fields(0)->AsString();
        if (newValue != oldValue) {
            // Old and new value go to the rename cut to 72 characters: of an 80-character value it
            // sees the first 72.
            Rename()({oldValue.left(72), newValue.left(72), field});
            // The rename may have made rows that now hold the same value: one is kept.
            Table2->FindNearest(newValue);
            // Steps past the first row with the new value, which is the one kept, then deletes the
            // equal rows that follow. With three rows "Berlin" the first stays and two go. This
            // needs an order that puts equal values side by side. A delete makes the following row
            // current, so the loop itself has no Next.
            Table2->Next();
            while (!Table2->Eof() && Table2->Fields(0)->AsString() == newValue) {
                Table2->Delete();
                QApplication::processEvents();
            }
            Table2->FindNearest(newValue);
            Host().RefreshChildCounts();
        }
    } catch (const std::exception& e) {
        Failed(e);
    }
    Bitbtn2->setFocus();
}

// Drops a half-made Append or Edit before the message appears, so Table2 is back in browse state
// when the user goes on.
void Tliste::Failed(const std::exception& error)
{
    if (Table2->Active() && Table2->State() != TDataSetState::dsBrowse)
        Table2->Cancel();
    ShowEngineError(this, error);
}

void Tliste::SubstringSearch()
{
    std::optional<SearchTarget> target = SearchTargetOf(KeyFieldName);
    if (!target || !Settings)
        return;
    try {
        platform::WaitCursor wait;
        Query1->Close();
        const std::string table = Settings->RefTablePaths[target->slot].toStdString();
        std::vector<std::string> found;
        size_t width = 0;
        {
            // The inner block closes the wait window before any message box opens; the window
            // stays on top and could otherwise cover it.
            InfoWindowScope info(QStringLiteral(
                "Karto sucht nach Datensätzen, die den von Ihnen angegebenen Text enthalten."));
            found = engine::SelectContaining(platform::DefaultSession(), table, target->field,
                                             EncodeCp1252(TypedText));
            if (!found.empty()) {
                auto c = platform::DefaultSession().Open(table);
                // The result field is at least as wide as the field the hits come from.
                width = c->layout().field(c->layout().IndexOf(target->field)).width;
                // Must come before resultPath_ gets its new name, or the previous result's file
                // would no longer be known and would stay behind.
                DropResults();
                resultPath_ = MakeTempName(Settings->TempDir, QStringLiteral(".dbf")).toStdString() + ".dbf";
                WriteValueTable(resultPath_, target->field, LongestOf(found, width), found, false);
                Query1->SetTableName(resultPath_);
                Query1->Open();
                ShowDataSet(Query1);
            }
        }
        if (found.empty()) {
            // Without hits the grid goes back to the reference table, near the typed text.
            ShowTable2At(TypedText);
            Inform(this, QStringLiteral("Keine Übereinstimmungen gefunden."));
        }
    } catch (const std::exception& e) {
        ShowEngineError(this, e);
    }
}

// Shows the narrower or broader terms of the current row's keyword. It works from whichever table
// is shown, so pressing the key again on a result climbs or descends another step.
void Tliste::RelatedTerms(bool narrower)
{
    if (!KeywordList() || !Settings)
        return;
    TDataSet* shown = Shown();
    if (!shown || !shown->Active())
        return;
    try {
        TField* keyword = shown->FindField(QStringLiteral("SCHLAGW"));
        const QString x = (keyword ? keyword : shown->Fields(0))->AsString();
        // From here on the term replaces the typed text, so a following F4 searches for it.
        TypedText = x;
        std::vector<std::string> found;
        {
            platform::WaitCursor wait;
            InfoWindowScope info(
                QStringLiteral("Karto sucht nach verwandten Begriffen vom Schlagwort \"%1\"").arg(x));
            found = engine::SelectRelatedTerms(
                platform::DefaultSession(), Settings->RefTablePaths[kThesaurusSlot].toStdString(),
                EncodeCp1252(x), narrower ? engine::RelatedTerms::Narrower : engine::RelatedTerms::Broader);
            if (!found.empty()) {
                // Table1 may still have the previous result open under the same fixed name, which
                // is about to be replaced.
                Table1->Close();
                const std::string path = ThesTmpPath().toStdString();
                WriteValueTable(path, "SCHLAGW", LongestOf(found, 30), found, true);
                Table1->SetTableName(path);
                // The tag WriteValueTable made on this field; the terms are listed in its order.
                Table1->SetIndexName(QStringLiteral("SCHLAGW"));
                Table1->Open();
                Table1->First();
                ShowDataSet(Table1);
            }
        }
        if (found.empty()) {
            // Without hits the grid returns to an open substring result, and otherwise to the
            // reference table at the keyword.
            if (Query1->Active())
                ShowDataSet(Query1);
            else
                ShowTable2At(x);
            Inform(this, narrower ? QStringLiteral("Keine Unterbegriffe gefunden.")
                                  : QStringLiteral("Keine Oberbegriffe gefunden."));
        }
    } catch (const std::exception& e) {
        ShowEngineError(this, e);
    }
}

// Carries out the list's keys and returns true when the key is used up. `onButton` tells that a
// button has the focus rather than the grid.
bool Tliste::HandleKey(QKeyEvent* key, bool onButton)
{
    // Qt marks the number pad's Enter with the keypad modifier; without masking it, that key would
    // not count as plain Enter.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // An arrow key on a button moves the focus into the grid and does not change the row.
    if (onButton && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_Left ||
                     key->key() == Qt::Key_Right)) {
        Dbgrid1->setFocus();
        return true;
    }
    if ((key->key() == Qt::Key_Insert && mods == Qt::NoModifier) || (enter && mods == Qt::ControlModifier)) {
        if (Button1->isVisible())
            NewValue();
    } else if (enter && mods == Qt::NoModifier && !onButton) {
        TakeValue();
    } else if (key->key() == Qt::Key_F12 && mods == Qt::NoModifier) {
        TakeValue();
    } else if (key->key() == Qt::Key_F6 && mods == Qt::NoModifier) {
        if (Button2->isVisible() && Button2->isEnabled())
            EditValue();
    } else if (key->key() == Qt::Key_F4 && mods == Qt::NoModifier) {
        SubstringSearch();
    } else if (keypad && key->key() == Qt::Key_Plus) {
        RelatedTerms(true);
    } else if (keypad && key->key() == Qt::Key_Minus) {
        RelatedTerms(false);
    } else if (keypad && key->key() == Qt::Key_Slash) {
        BackToTable();
    } else if (key->key() == Qt::Key_Escape) {
        done(2);
        return true;
    } else if (key->key() == Qt::Key_Delete && mods == Qt::ControlModifier && !onButton) {
        // Deletes from the reference table alone; a row of a search result is a copy and is left
        // as it is.
        if (Shown() == Table2 && Table2->Active() && !Table2->IsEmpty() &&
            platform::MessageBox(this, QStringLiteral("Datensatz löschen?"), QStringLiteral("Bestätigen"),
                                 platform::MessageButtons::OkCancel,
                                 platform::MessageIcon::Question) == platform::MessageResult::Ok) {
            try {
                Table2->Delete();
                Table2->SaveChanges();
            } catch (const std::exception& e) {
                ShowEngineError(this, e);
            }
        }
    } else {
        return false;
    }
    // TakeValue may have ended the dialog, and hideEvent then closes Table2, so both are checked
    // before the refresh.
    if (isVisible() && Table2->Active())
        Table2->Refresh();
    return true;
}

bool Tliste::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Holds as long as the filter is installed on nothing but the grid and the buttons.
        const bool onButton = watched != Dbgrid1;
        if (HandleKey(static_cast<QKeyEvent*>(event), onButton))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CreateListe()
{
    Holder().Create();
}

void FreeListe()
{
    Holder().Free();
}
