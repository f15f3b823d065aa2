/*
 * Runs one browse window: it opens the requested data through BrowseData, shows it in a grid and
 * turns buttons, menus, keys and drops into record commands. The constructor builds the widgets,
 * opens the data and starts Timer1, whose RunLayout later arranges the columns and reveals the
 * grid. Work done elsewhere, such as editing or printing, goes through the shared
 * BrowseCommandHandlers(); UpdateCommands enables a command when its handler is set, and the
 * command methods rely on that state. The duplicate search processes events while it runs, so
 * searching_, AbortRequested and closeAfterSearch_ steer keys, clicks and closing meanwhile.
 */
#include "records/browse/childwin.h"

#include "common/identical.h"
#include "common/recordcopy.h"
#include "common/settings.h"
#include "core/mainform.h"
#include "engine/error.h"
#include "platform/caret.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/browse/browsehost.h"
#include "records/browse/childlocks.h"
#include "records/browse/duplicates.h"
#include "records/browse/sortier.h"
#include "records/currentrecord.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using platform::ErrorBox;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// Fields without an index tag: the quick search cannot look in them.
constexpr const char* kUnindexed[] = {"BEARB", "AUTOR1",   "TITEL1", "ZEITSCHR1", "ORT",   "ISBN",
                                      "ISSN",  "SONDERNR", "AM",     "VON",       "MEMO1", "AUFLAGE"};

// The moving marker of the duplicate search's status line.
constexpr const char* kMarkers[] = {"Oooo", "oOoo", "ooOo", "oooO", "ooOo", "oOoo"};

void InfoBox(QWidget* parent, const QString& text, MessageButtons buttons = MessageButtons::Ok)
{
    platform::MessageBox(parent, text, QStringLiteral("Information"), buttons, MessageIcon::Information);
}

// The normal cursor while a box is up inside an hourglass section.
class NormalCursor {
public:
    // Pushes an arrow only if an override cursor is already up, and remembers that, so the
    // destructor pops exactly what was pushed and the hourglass returns after the box.
    NormalCursor() : active_(QApplication::overrideCursor() != nullptr)
    {
        if (active_)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursor()
    {
        if (active_)
            QApplication::restoreOverrideCursor();
    }
    // A copy would pop the cursor a second time and take away the caller's hourglass.
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    bool active_;
};

} // namespace

BrowseCommands& BrowseCommandHandlers()
{
    // Created at the first call and shared by the browse windows. A window reads it in
    // UpdateCommands while it is being built, so handlers have to be set before that to enable its
    // commands.
    static BrowseCommands commands;
    return commands;
}

// --- Creation -------------------------------------------------------------------------------

void RegisterBrowseWindow()
{
    SetChildWindowFactory(
        [](TMainForm& owner, const BrowseRequest& request) -> std::unique_ptr<TMDIChildBase> {
            auto child = std::make_unique<TMDIChild>(request, owner.DbSession());
            // The constructor has already told the user why. Destroying the child here also drops
            // the close call that FailCreation queued, because the child is that timer's context
            // object.
            if (child->CreationFailed())
                return nullptr;
            return child;
        });
}

TMDIChild::TMDIChild(const BrowseRequest& request, engine::Session& session, QWidget* parent)
    : TMDIChildBase(parent), data_(std::make_unique<BrowseData>(session))
{
    setObjectName(QStringLiteral("MDIChild"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The callback uses Panel3, which BuildForm creates, so nothing may report a count before
    // BuildForm has run. It has to be in place before OpenData.
    data_->CountChanged = [this](const QString& text) { Panel3->SetCaption(text); };
    data_->RefreshAllCounts = [] { Host().RefreshChildCounts(); };
    connect(this, &QWidget::windowTitleChanged, this,
            [this](const QString& title) { data_->caption = title; });

    BuildForm();
    BuildMenus();
    platform::SetHelpContext(this, 20);

    AbortRequested = 0;
    // Quick search stays off and the grid hidden until RunLayout has arranged the columns.
    Schnellsuche1->setEnabled(false);
    platform::WaitCursor wait;
    Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
    Pflegegrid1->hide();
    platform::SetShowHint(this, Settings->ShowHints != 0);
    FontSpec schrift = SettingsFonts().DialogFont();
    // Set before the layout because ZeroWidth measures this font, and the grid fonts below are the
    // starting values over which RunLayout reads the stored ones.
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    Pflegegrid1->SetDataFont(font(), Qt::black);
    Pflegegrid1->SetTitleFont(font(), Qt::black);

    OpenData(request);
    // Must follow OpenData: the enabled states depend on failed_ and on the data set that is now
    // shown.
    UpdateCommands();
}

TMDIChild::~TMDIChild()
{
    // The grid is a child widget and is destroyed by the QWidget base after the member data_ is
    // gone, so it has to let go of the data source first. After a normal close, closeEvent has
    // already closed the tables, so CloseTables runs a second time here.
    Pflegegrid1->SetDataSource(nullptr);
    CloseTables();
}

void TMDIChild::BuildForm()
{
    using platform::BevelPanel;
    using platform::Place;
    // The positions below are for a 640 x 400 form; resizeEvent later moves or stretches the parts
    // that follow the window's size.
    resize(640, 400);

    Panel1 = Place<BevelPanel>(this, {0, 0, 640, kTopBarHeight});
    platform::SetHint(Panel1, QStringLiteral("Doppelklick ordnet alle Fenster an"));
    BitBtn1 = Place<QPushButton>(Panel1, {6, 4, 92, 27}, QStringLiteral("&Transfer"));
    BitBtn4 = Place<QPushButton>(Panel1, {102, 4, 92, 27}, QStringLiteral("&Ersetzen"));
    BitBtn2 = Place<QPushButton>(Panel1, {198, 4, 92, 27}, QStringLiteral("S&ortieren"));
    BitBtn3 = Place<QPushButton>(Panel1, {294, 4, 92, 27}, QStringLiteral("&Drucken"));
    BitBtn5 = Place<QPushButton>(Panel1, {390, 4, 92, 27}, QStringLiteral("S&chließen"));
    platform::SetHelpContext(BitBtn1, 21);
    platform::SetHelpContext(BitBtn4, 24);
    platform::SetHelpContext(BitBtn3, 25);

    Pflegegrid1 = Place<TOwnDBGrid>(this, {0, kTopBarHeight, 640, 400 - kTopBarHeight - kBottomBarHeight});
    platform::SetHint(Pflegegrid1, QStringLiteral("rechte Maustaste für Popupmenü"));
    platform::SetHelpContext(Pflegegrid1, 20);

    Panel2 = Place<BevelPanel>(this, {0, 400 - kBottomBarHeight, 640, kBottomBarHeight});
    BitBtn6 = Place<QPushButton>(Panel2, {6, 4, 92, 27}, QStringLiteral("&Neu"));
    BitBtn7 = Place<QPushButton>(Panel2, {102, 4, 92, 27}, QStringLiteral("&Ansehen"));
    BitBtn8 = Place<QPushButton>(Panel2, {198, 4, 92, 27}, QStringLiteral("&Bearbeiten"));
    Label1 = Place<QLabel>(Panel2, {300, 2, 48, 30}, QStringLiteral("&Schnell- suche"));
    // The text breaks at the blank after the hyphen, which gives two lines in the narrow label.
    Label1->setWordWrap(true);
    Schnellsuche1 = Place<QLineEdit>(Panel2, {350, 5, 200, 24});
    Schnellsuche1->setMaxLength(kQuickSearchLength);
    // Makes Alt+S, from the label's "&S", put the focus into the edit field.
    Label1->setBuddy(Schnellsuche1);
    Panel3 = Place<BevelPanel>(Panel2, {556, 5, 78, 24});
    Panel3->SetBevelOuter(BevelPanel::Bevel::Lowered);
    platform::SetHint(Panel3, QStringLiteral("ca. Anzahl der Datensätze"));
    platform::SetHelpContext(BitBtn6, 26);
    platform::SetHelpContext(BitBtn7, 27);
    platform::SetHelpContext(BitBtn8, 28);
    platform::SetHelpContext(Schnellsuche1, 29);
    platform::BlockCaret::Attach(Schnellsuche1);

    // The timer defers the layout until the event loop runs, that is, after the constructor has
    // returned. It repeats until RunLayout stops it.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1);

    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { PopupMenu1->popup(BitBtn1->mapToGlobal(QPoint(0, BitBtn1->height()))); });
    connect(BitBtn4, &QPushButton::clicked, this, &TMDIChild::ReplaceValues);
    connect(BitBtn2, &QPushButton::clicked, this, &TMDIChild::SortWindow);
    connect(BitBtn3, &QPushButton::clicked, this, &TMDIChild::PrintRecords);
    connect(BitBtn5, &QPushButton::clicked, this, &TMDIChild::CloseWindow);
    connect(BitBtn6, &QPushButton::clicked, this, &TMDIChild::NewRecord);
    connect(BitBtn7, &QPushButton::clicked, this, &TMDIChild::ViewRecord);
    connect(BitBtn8, &QPushButton::clicked, this, &TMDIChild::EditRecord);
    // Searches at each change of the text, so the grid follows the typing.
    connect(Schnellsuche1, &QLineEdit::textChanged, this, &TMDIChild::RunQuickSearch);
    connect(Timer1, &QTimer::timeout, this, &TMDIChild::RunLayout);
    connect(Pflegegrid1, &TOwnDBGrid::recordDoubleClicked, this, [this] {
        if (BitBtn8->isEnabled())
            EditRecord();
        else
            ViewRecord();
    });
    // The grid asks here while something is dragged over it; DropFrom asks the same question again
    // at the drop.
    Pflegegrid1->OnDragOver = [this](TOwnDBGrid* source) { return AcceptsDropFrom(source); };
    Pflegegrid1->OnDragDrop = [this](TOwnDBGrid* source) { DropFrom(source); };

    // The form sees every key first, and the clicks on its two panels.
    installEventFilter(this);
    // findChildren also returns nested widgets, so this loop has to come after the last widget is
    // placed. Widgets created later, such as the two popup menus, do not get the filter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

void TMDIChild::BuildMenus()
{
    PopupMenu1 = new QMenu(this);
    copyAction_ = PopupMenu1->addAction(QStringLiteral("Datensätze &kopieren in Datenbank..."), this,
                                        [this] { CopyOrMoveRecords(false); });
    platform::SetHint(copyAction_, QStringLiteral("Datensätze kopieren und löschen..."));
    platform::SetHelpContext(copyAction_, 22);
    moveAction_ = PopupMenu1->addAction(QStringLiteral("Datensätze &verschieben Datenbank..."), this,
                                        [this] { CopyOrMoveRecords(true); });
    platform::SetHint(moveAction_, QStringLiteral("Datensätze in eine andere Datenbank kopieren"));
    platform::SetHelpContext(moveAction_, 23);
    PopupMenu1->addSeparator();
    exportAction_ =
        PopupMenu1->addAction(QStringLiteral("Datensätze &exportieren..."), this, &TMDIChild::ExportRecords);
    platform::SetHint(exportAction_, QStringLiteral("Angezeigte Datensätze exportieren"));
    platform::SetHelpContext(exportAction_, 21);
    PopupMenu1->addSeparator();
    duplicateAction_ = PopupMenu1->addAction(QStringLiteral("Duplikat finden (nur Titel überprüfen)"), this,
                                             &TMDIChild::SearchDuplicates);
    duplicateAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    platform::SetHelpContext(duplicateAction_, 21);

    PopupMenu2 = new QMenu(this);
    auto add = [this](const QString& text, const QString& hint, auto slot) {
        QAction* a = PopupMenu2->addAction(text, this, slot);
        platform::SetHint(a, hint);
        return a;
    };
    add(QStringLiteral("Schriftart ändern: &Feldüberschriften..."),
        QStringLiteral("Die Schriftart für die Feldüberschriften ändern..."), &TMDIChild::ChooseTitleFont);
    add(QStringLiteral("Schriftart ändern: &Daten..."),
        QStringLiteral("Die Schriftart für die weiß hinterlegen Daten ändern."), &TMDIChild::ChooseDataFont);
    PopupMenu2->addSeparator();
    add(QStringLiteral("Feld&überschriften ändern..."),
        QStringLiteral("Die Überschriften für Felder ändern..."), &TMDIChild::EditCaptions);
    add(QStringLiteral("&Vorsortierung der Daten ändern..."),
        QStringLiteral("Festlegen, wie Karto standardmäßig sortieren soll..."), &TMDIChild::SortDefault);
    PopupMenu2->addSeparator();
    shownFieldsAction_ =
        add(QStringLiteral("Anzu&zeigende Felder einstellen..."), QString(), &TMDIChild::ChooseShownFields);
    PopupMenu2->addSeparator();
    add(QStringLiteral("Speichern: &Schrifteinstellungen"), QStringLiteral("Speichern"),
        &TMDIChild::SaveFonts);
    add(QStringLiteral("Speichern: Feld&überschriften"), QStringLiteral("Speichern"),
        &TMDIChild::SaveCaptions);
    // The doubled "&&" appears as one "&" in the menu; the single one marks the access key.
    add(QStringLiteral("Speichern: &Größe && Position der Felder"), QStringLiteral("Speichern"),
        &TMDIChild::SaveSizes);
    PopupMenu2->addSeparator();
    add(QStringLiteral("&Alle Eigenschaften speichern"), QStringLiteral("Um Vorsortierung zu speichern..."),
        &TMDIChild::SaveAll);
    Pflegegrid1->SetPopupMenu(PopupMenu2);
}

void TMDIChild::UpdateCommands()
{
    const BrowseCommands& c = BrowseCommandHandlers();
    // After a failed opening the commands stay off even though the window still exists until its
    // queued close.
    const bool open = !failed_ && ShownDataSet() != nullptr;
    // New records go into the database, so an answer window does not offer them. The handler test
    // matters because the command methods call the handler relying on the enabled state.
    BitBtn6->setEnabled(open && !IsAnswerWindow() && c.ShowEditor);
    BitBtn7->setEnabled(open && c.ShowEditor);
    BitBtn8->setEnabled(open && c.ShowEditor);
    BitBtn3->setEnabled(open && c.Print);
    BitBtn4->setEnabled(open && c.Replace);
    copyAction_->setEnabled(open && c.CopyOrMove);
    moveAction_->setEnabled(open && c.CopyOrMove);
    exportAction_->setEnabled(open && c.Export);
    shownFieldsAction_->setEnabled(open && c.FieldSettings);
}

void TMDIChild::FailCreation(const QString& message)
{
    failed_ = true;
    if (!message.isEmpty()) {
        // The constructor holds an hourglass at this point.
        NormalCursor box;
        ErrorBox(this, message);
    }
    // This runs inside the constructor, so closing waits for the event loop. If the window is
    // destroyed before that, the call is dropped.
    QTimer::singleShot(0, this, &TMDIChild::CloseWindow);
}

void TMDIChild::OpenData(const BrowseRequest& request)
{
    DbDescription = request.description;
    try {
        data_->Open(
            request, [](const QString& text) { Host().SetStatusLine(text); },
            [this](const QString& text) {
                NormalCursor box;
                InfoBox(this, text);
            });
        // Started only after a successful opening, so a failed window is never laid out.
        // LayoutDone = 0 makes RunLayout do its full work.
        Timer1->start();
        LayoutDone = 0;
    } catch (const BrowseOpenError& e) {
        // An empty result is information rather than an error: the box is shown here, and the
        // empty text keeps FailCreation from showing a second one.
        if (e.reason() == BrowseOpenError::Reason::NoRecords) {
            {
                NormalCursor box;
                InfoBox(this, e.Message(), MessageButtons::Cancel);
            }
            Host().SetStatusLine(QStringLiteral("Keine Datensätze gefunden - kein Abfragefenster erstellt."));
            FailCreation(QString());
        } else {
            FailCreation(e.Message());
        }
    }
}

// --- State ----------------------------------------------------------------------------------

void TMDIChild::ShowCount()
{
    data_->NotifyCount();
}

void TMDIChild::RefreshCount()
{
    data_->RefreshCount();
}

void TMDIChild::ShowError(const std::exception& e)
{
    // Some callers are still inside an hourglass section, for example WriteIni when called from
    // SaveFonts.
    NormalCursor box;
    platform::ShowException(this, e);
}

// --- Record commands ------------------------------------------------------------------------

void TMDIChild::ShowEditor(EditorMode mode)
{
    if (const auto& show = BrowseCommandHandlers().ShowEditor)
        show(*this, mode);
}

void TMDIChild::NewRecord()
{
    // The Insert key and Ctrl+Enter come here without going through the button, so its state is
    // asked again.
    if (!BitBtn6->isEnabled())
        return;
    ShowEditor(EditorMode::New);
}

std::optional<CheckedRecord> TMDIChild::CheckedCurrentRecord()
{
    TDataSet* ds = ShownDataSet();
    if (!ds)
        return std::nullopt;
    // Problems with the record are shown here, so callers that get nullopt simply stop without a
    // message of their own.
    try {
        return CurrentRecordChecked(*ds, [this](const QString& text) {
            NormalCursor box;
            ErrorBox(this, text);
        });
    } catch (const std::exception& e) {
        ShowError(e);
        return std::nullopt;
    }
}

void TMDIChild::ViewRecord()
{
    if (!BitBtn7->isEnabled())
        return;
    // The refresh of the check also reads the record as it is now, not as the grid last saw it.
    TDataSet* ds = ShownDataSet();
    // An empty data set has no record to check; the editor is then opened without the check.
    if (ds && ds->Active() && !ds->IsEmpty() && !CheckedCurrentRecord())
        return;
    ShowEditor(EditorMode::View);
}

void TMDIChild::EditRecord()
{
    if (!BitBtn8->isEnabled())
        return;
    TDataSet* ds = ShownDataSet();
    if (ds && ds->Active() && !ds->IsEmpty() && !CheckedCurrentRecord())
        return;
    try {
        // TestRecordLock looks at the current row of Table1, so in an answer window the matching
        // database row has to be made current first. Anything but exactly one match ends the
        // command, since the wrong record could be edited otherwise.
        if (IsAnswerWindow()) {
            Table1()->Refresh();
            if (data_->LocateDatabaseRow() != IdenticalMatch::One) {
                ErrorBox(this,
                         QStringLiteral("Datensatz konnte in der zugrundeliegenden Datenbank nicht gefunden "
                                        "werden. Bearbeitung nicht möglich."));
                return;
            }
        }
        // The test cancels an edit state held on Table1, so it has to run before the editor takes
        // its lock.
        if (!ReportRecordLock(
                this, TestRecordLock(*Table1()),
                QStringLiteral("Datensatz von anderem Benutzer gesperrt. Bearbeitung nicht möglich.")))
            return;
    } catch (const std::exception& e) {
        ShowError(e);
        return;
    }
    ShowEditor(EditorMode::Edit);
}

void TMDIChild::DeleteRecord()
{
    TDataSet* ds = ShownDataSet();
    // Without a current record there is nothing to confirm.
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (platform::MessageBox(this, QStringLiteral("Datensatz wirklich löschen ?"),
                             QStringLiteral("Bestätigen"), MessageButtons::YesNo,
                             MessageIcon::Question) == MessageResult::Yes)
        DeleteChildRecord(*data_, this);
    ShowCount();
    // With Ctrl+Backspace, pressing Ctrl had switched the grid to automatic dragging. The message
    // box can receive the key's release in place of this window, so the mode is reset here.
    Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
}

void TMDIChild::PrintRecords()
{
    if (!BitBtn3->isEnabled())
        return;
    // Checked before the handler is called, because printing needs at least one mask.
    if (Settings->MaskCount == 0) {
        ErrorBox(this,
                 QStringLiteral("Keine Druckmasken verfügbar. Druckfunktion kann nicht gestartet werden."));
        return;
    }
    BrowseCommandHandlers().Print(*this);
}

void TMDIChild::ReplaceValues()
{
    if (BitBtn4->isEnabled())
        BrowseCommandHandlers().Replace(*this);
}

// copyAction_ answers for both commands, since UpdateCommands enables copying and moving on the
// same condition.
void TMDIChild::CopyOrMoveRecords(bool move)
{
    // The check of the current record belongs to the job (the dialog chooses between it and all).
    if (copyAction_->isEnabled())
        BrowseCommandHandlers().CopyOrMove(*this, move);
}

void TMDIChild::ExportRecords()
{
    if (exportAction_->isEnabled())
        BrowseCommandHandlers().Export(*this);
}

void TMDIChild::SortWindow()
{
    if (!ShownTable() || !ShownTable()->Active())
        return;
    // Declared outside the block so that the hourglass covers only the building of the dialog,
    // while the dialog itself lives on for exec().
    std::unique_ptr<Tsortschirm> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<Tsortschirm>(data_.get(), this);
        dialog->SortTarget = Tsortschirm::kWindow;
        dialog->setWindowTitle(QStringLiteral("Sortiere"));
    }
    dialog->exec();
}

void TMDIChild::SortDefault()
{
    std::unique_ptr<Tsortschirm> dialog;
    {
        platform::WaitCursor wait;
        dialog = std::make_unique<Tsortschirm>(data_.get(), this);
        // This target concerns the default sort order, not the window's table, so no open table is
        // required beforehand.
        dialog->SortTarget = Tsortschirm::kDefaultSort;
    }
    dialog->exec();
}

void TMDIChild::RunQuickSearch()
{
    TTable* table = ShownTable();
    // The search looks in the column selected in the grid.
    TField* field = Pflegegrid1->SelectedField();
    if (!table || !table->Active() || !field)
        return;
    const QString name = field->FieldName().toUpper();
    for (const char* unindexed : kUnindexed) {
        if (name == QLatin1String(unindexed)) {
            InfoBox(this, QStringLiteral("Schnellsuche in nicht indizierten Feldern nicht möglich."));
            return;
        }
    }
    try {
        // The index tag has the name of the field. With BAND selected, the first letter typed
        // switches the table to the index BAND, and further letters find it already set.
        if (table->IndexName().toUpper() != name)
            table->SetIndexName(name);
        table->FindNearest(Schnellsuche1->text());
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TMDIChild::SearchDuplicates()
{
    TTable* table = ShownTable();
    if (searching_ || !table || !table->Active())
        return;
    // processEvents below can lead to the destruction of this window. The pointer then becomes
    // null, which is the sign not to touch members or the table any more.
    QPointer<TMDIChild> self(this);
    AbortRequested = 0;
    searching_ = true;
    TitleDuplicateSearch::Result result = TitleDuplicateSearch::Result::NotFound;
    {
        platform::WaitCursor wait;
        // Keeps the grid from following each row the search steps to; EnableControls has to be
        // called on both the normal and the error path.
        table->DisableControls();
        try {
            result = TitleDuplicateSearch::Run(*table, [&](int calls) {
                QCoreApplication::processEvents();
                // Tested before AbortRequested, which is a member and gone with the window.
                // Returning false ends the search.
                if (!self)
                    return false;
                // Counts from 1: call 1 shows "Oooo", call 4 "oooO", then the marker runs back,
                // and call 7 starts again with "Oooo".
                Host().SetStatusLine(QStringLiteral("Suche... Abbruch mit ESC (verzögert)    ") +
                                     QLatin1String(kMarkers[(calls - 1) % std::size(kMarkers)]));
                return AbortRequested == 0;
            });
        } catch (const std::exception& e) {
            // The table belongs to the window's data, so it may be touched only while the window
            // lives.
            if (self) {
                table->EnableControls();
                searching_ = false;
                ShowError(e);
            }
            return;
        }
        if (!self)
            return;
        table->EnableControls();
    }
    searching_ = false;
    // closeEvent refused to close during the search and left this flag. The close is queued so
    // that this method has returned before the window goes.
    if (closeAfterSearch_) {
        QTimer::singleShot(0, this, &TMDIChild::CloseWindow);
        return;
    }
    if (result == TitleDuplicateSearch::Result::Found)
        Host().SetStatusLine(QStringLiteral("Titel-Duplikat gefunden!"));
    else
        InfoBox(this, QStringLiteral("Kein Titel-Duplikat gefunden!"));
}

// --- Keys, mouse and closing ----------------------------------------------------------------

bool TMDIChild::HandleKey(QKeyEvent* event)
{
    const int key = event->key();
    // Drops other flags such as KeypadModifier, which Enter on the number pad carries; otherwise
    // the comparisons with NoModifier and ControlModifier would fail for it.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    // Keys arrive here through processEvents in the middle of the search and are swallowed, so no
    // command can start on the table being walked through. Escape sets the flag that the search
    // reads at its next progress call.
    if (searching_) {
        if (key == Qt::Key_Escape)
            AbortRequested = 1;
        return true;
    }
    if (key == Qt::Key_Control) {
        // Holding Ctrl makes the grid draggable. The key is passed on, since it may be the first
        // part of a combination.
        Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmAutomatic);
        return false;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && !IsAnswerWindow()) {
        if (ctrl) {
            // The editor may take the focus and with it the release of Ctrl, so dragging is ended
            // beforehand.
            Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
            NewRecord();
            return true;
        }
        // A focused button keeps Enter for itself.
        if (mods == Qt::NoModifier && !qobject_cast<QPushButton*>(QApplication::focusWidget())) {
            if (BitBtn8->isEnabled())
                EditRecord();
            else
                ViewRecord();
            return true;
        }
    }
    // Combinations such as Shift+Delete are not handled in this switch and stay with the focused
    // widget.
    if (mods == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Insert:
            if (!IsAnswerWindow())
                NewRecord();
            return true;
        case Qt::Key_F6:
            EditRecord();
            return true;
        case Qt::Key_F3:
            PrintRecords();
            return true;
        case Qt::Key_F4:
            if (Schnellsuche1->isEnabled())
                Schnellsuche1->setFocus();
            return true;
        case Qt::Key_Escape:
            // Has no lasting effect outside a search, because SearchDuplicates sets the flag back
            // to 0 when it starts.
            AbortRequested = 1;
            return true;
        case Qt::Key_Delete:
            // In the quick-search field Delete has to remove a character, not a record.
            if (Pflegegrid1->hasFocus()) {
                DeleteRecord();
                return true;
            }
            return false;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The first arrow key in the quick-search field only moves the focus to the grid; the
            // selection moves from the next press on.
            if (Schnellsuche1->hasFocus()) {
                Pflegegrid1->setFocus();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    if (ctrl && key == Qt::Key_Backspace) {
        // Taken before the quick-search edit sees it, so it never deletes a word there.
        DeleteRecord();
        return true;
    }
    if (ctrl && key == Qt::Key_D) {
        SearchDuplicates();
        return true;
    }
    return false;
}

bool TMDIChild::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return HandleKey(static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        // Ends the dragging that the press of Ctrl allowed in HandleKey.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
            Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
        return false;
    case QEvent::ShortcutOverride: {
        // Keys the form handles itself are not shortcuts of its children.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Insert) {
            // Qt delivers an accepted ShortcutOverride as an ordinary KeyPress, which then reaches
            // HandleKey instead of triggering a shortcut.
            event->accept();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress:
        // Clicks delivered by the search's processEvents could otherwise start a command on the
        // table it is reading.
        if (searching_)
            return true;
        // A click on the count reads the data again and recounts. The event is passed on
        // afterwards.
        if (watched == Panel3) {
            if (TDataSet* ds = ShownDataSet(); ds && ds->Active()) {
                try {
                    ds->Refresh();
                    ShowCount();
                } catch (const std::exception& e) {
                    ShowError(e);
                }
            }
        }
        return false;
    case QEvent::MouseButtonDblClick:
        if (searching_)
            return true;
        if (watched == Panel1)
            Host().TileChildren();
        return false;
    default:
        return false;
    }
}

void TMDIChild::keyPressEvent(QKeyEvent* event)
{
    // A key that the filter let through can arrive here and run through HandleKey again, so
    // whatever it does before returning false must bear repeating, as setting the drag mode does.
    if (!HandleKey(event))
        QWidget::keyPressEvent(event);
}

void TMDIChild::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    platform::SetGeometry(Panel1, {0, 0, w, kTopBarHeight});
    // 98 is the button's width of 92 plus a margin of 6: at a width of 800 it stands at 702. It
    // never goes left of 390, where it would cover the print button that ends at 386.
    platform::SetGeometry(BitBtn5, {std::max(390, w - 98), 4, 92, 27});
    platform::SetGeometry(Pflegegrid1,
                          {0, kTopBarHeight, w, std::max(0, h - kTopBarHeight - kBottomBarHeight)});
    platform::SetGeometry(Panel2, {0, std::max(kTopBarHeight, h - kBottomBarHeight), w, kBottomBarHeight});
    const int countWidth = 130;
    // At a width of 800 the count stands at 800 - 130 - 6 = 664 and the search field is 664 - 356
    // = 308 wide, ending at 658. At 640 the values are 556 and 200, as in BuildForm.
    const int countLeft = std::max(556, w - countWidth - 6);
    platform::SetGeometry(Panel3, {countLeft, 5, countWidth, 24});
    platform::SetGeometry(Schnellsuche1, {350, 5, std::max(120, countLeft - 356), 24});
}

void TMDIChild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Browse windows open maximised in the main window.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && !shownOnce_) {
        // Set before showMaximized, which can cause another show event. A window the user has
        // restored is not maximised again when it is next shown.
        shownOnce_ = true;
        frame->showMaximized();
    }
}

void TMDIChild::CloseTables()
{
    data_->Close();
}

void TMDIChild::CloseWindow()
{
    // Inside the main window the sub-window goes with it, else an empty frame would stay.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TMDIChild::closeEvent(QCloseEvent* event)
{
    if (searching_) {
        // The search loop runs inside this window: stop it and close when it has returned.
        AbortRequested = 1;
        closeAfterSearch_ = true;
        // The window has to outlive the search loop; SearchDuplicates queues the close again once
        // the loop has returned.
        event->ignore();
        return;
    }
    {
        platform::WaitCursor wait;
        CloseTables();
    }
    event->accept();
}

// --- Layout ---------------------------------------------------------------------------------

int TMDIChild::ZeroWidth() const
{
    // Measures the form's font, not the grid's data font. Loading and saving widths both use this
    // value, so the widths convert back on the same scale.
    return QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));
}

void TMDIChild::RunLayout()
{
    // The timer repeats every millisecond, and the message box below runs its own event loop;
    // without the stop the layout would be entered again from there.
    Timer1->stop();
    Pflegegrid1->hide();
    if (LayoutDone == 0) {
        platform::WaitCursor wait;
        platform::ProfileFile ini(browselayout::IniPath());
        ini.Load();
        // The grid's present font is the base, so a stored size or colour that cannot be read
        // leaves the present one in place.
        GridFont title =
            ParseGridFont(QString::fromStdString(ini.ReadString(browselayout::kFontGroup, "Titel", "Error")),
                          GridFont::FromFont(Pflegegrid1->TitleFont(), Pflegegrid1->TitleColour()));
        GridFont data =
            ParseGridFont(QString::fromStdString(ini.ReadString(browselayout::kFontGroup, "Daten", "Error")),
                          GridFont::FromFont(Pflegegrid1->DataFont(), Pflegegrid1->DataColour()));
        Pflegegrid1->SetTitleFont(title.ToFont(), title.Colour);
        Pflegegrid1->SetDataFont(data.ToFont(), data.Colour);
        LayoutDone = 1;
        // The grid is detached while captions, widths and positions change, and sees the finished
        // columns when the source is set again.
        Pflegegrid1->SetDataSource(nullptr);
        if (TDataSet* ds = ShownDataSet(); ds && ds->Active()) {
            const std::vector<int> replaced = browselayout::ApplyFieldLayout(*ds, ini, ZeroWidth());
            if (!replaced.empty())
                platform::MessageBox(this, browselayout::FieldWidthOutOfRangeMessage(replaced),
                                     QStringLiteral("Fehler"), MessageButtons::Ok, MessageIcon::Warning);
        }
        Pflegegrid1->SetDataSource(data_->DataSource1());
        Pflegegrid1->setFocus();
    }
    Pflegegrid1->show();
    // Enabled here because the search depends on the column selected in the grid.
    Schnellsuche1->setEnabled(true);
}

void TMDIChild::ChooseTitleFont()
{
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, Pflegegrid1->TitleFont(), this);
    // The font dialog offers no colour, so the present one is passed on. The choice lasts beyond
    // this window only after saving.
    if (ok)
        Pflegegrid1->SetTitleFont(f, Pflegegrid1->TitleColour());
}

void TMDIChild::ChooseDataFont()
{
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, Pflegegrid1->DataFont(), this);
    if (ok)
        Pflegegrid1->SetDataFont(f, Pflegegrid1->DataColour());
}

void TMDIChild::ChooseShownFields()
{
    if (!shownFieldsAction_->isEnabled())
        return;
    {
        platform::WaitCursor wait;
        BrowseCommandHandlers().FieldSettings(*this);
    }
    // ApplyFieldLayout moves the fields starting from number order, so that order is restored
    // first, with the grid detached.
    Pflegegrid1->SetDataSource(nullptr);
    if (TDataSet* ds = ShownDataSet(); ds && ds->Active())
        browselayout::RestoreFieldOrder(*ds, true);
    Pflegegrid1->SetDataSource(data_->DataSource1());
    // Makes the next RunLayout do the whole layout again. It also reads the fonts from the ini
    // file, so font choices not yet saved are replaced.
    LayoutDone = 0;
    Timer1->start();
}

void TMDIChild::WriteIni(const std::function<void(platform::ProfileFile&)>& change)
{
    try {
        platform::ProfileFile ini(browselayout::IniPath());
        // The existing file is loaded before the change, so that saving keeps the other groups. If
        // a step throws, Save is not reached; the error is shown and the caller goes on.
        ini.Load();
        change(ini);
        ini.Save();
    } catch (const std::exception& e) {
        ShowError(e);
    }
}

void TMDIChild::SaveFontsTo(platform::ProfileFile& ini) const
{
    // Changes only ini in memory, so SaveSizesThenFonts can write positions and fonts with a
    // single load and save.
    ini.WriteString(browselayout::kFontGroup, "Titel",
                    FormatGridFont(GridFont::FromFont(Pflegegrid1->TitleFont(), Pflegegrid1->TitleColour()))
                        .toStdString());
    ini.WriteString(
        browselayout::kFontGroup, "Daten",
        FormatGridFont(GridFont::FromFont(Pflegegrid1->DataFont(), Pflegegrid1->DataColour())).toStdString());
}

void TMDIChild::SaveFonts()
{
    platform::WaitCursor wait;
    WriteIni([this](platform::ProfileFile& ini) { SaveFontsTo(ini); });
}

void TMDIChild::SaveCaptions()
{
    platform::WaitCursor wait;
    WriteIniSection(QStringLiteral("Feldbeschreibung"));
}

void TMDIChild::SaveSizesThenFonts(bool withDefaultSort)
{
    platform::WaitCursor wait;
    TDataSet* ds = ShownDataSet();
    // Without an open data set nothing is saved, the fonts included.
    if (!ds || !ds->Active())
        return;
    // The order matters: the widths go from the grid into Settings before the section is written
    // from there.
    browselayout::StoreFieldWidths(*ds, ZeroWidth());
    WriteIniSection(QStringLiteral("Feldbeschreibung"));
    if (withDefaultSort)
        WriteIniSection(QStringLiteral("Vorsortierung"));
    // Comes after the sections because WriteIni loads the file afresh; a copy loaded earlier would
    // put the old sections back when saved.
    WriteIni([&](platform::ProfileFile& ini) {
        browselayout::WriteFieldPositions(*ds, ini);
        SaveFontsTo(ini);
    });
}

void TMDIChild::SaveSizes()
{
    SaveSizesThenFonts(false);
}

void TMDIChild::SaveAll()
{
    SaveSizesThenFonts(true);
}

// --- Drag-and-drop copy ---------------------------------------------------------------------

TMDIChild* TMDIChild::WindowOf(TOwnDBGrid* grid)
{
    // Climbs the parents to the browse window around the grid. A null grid, one outside such a
    // window, or one that is not the window's own Pflegegrid1 gives null.
    for (QObject* o = grid; o; o = o->parent())
        if (auto* child = qobject_cast<TMDIChild*>(o))
            return child->Pflegegrid1 == grid ? child : nullptr;
    return nullptr;
}

void TMDIChild::ResetDragModes()
{
    // A drag involves two windows, and the release of Ctrl may have reached neither, so dragging
    // is switched off in each listed window.
    for (TMDIChild* child : Host().BrowseChildren())
        child->Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
    Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
}

bool TMDIChild::AcceptsDropFrom(TOwnDBGrid* source) const
{
    TMDIChild* from = WindowOf(source);
    // An answer window can be the source but not the target, since records are copied into Table1.
    // The null test of from has to stay ahead of its uses.
    bool accept = from && from != this && !from->failed_ && !failed_ && !IsAnswerWindow() &&
                  Table1()->Active() && from->ShownDataSet() && from->ShownDataSet()->Active();
    if (!accept && source) {
        // A refusal gives the focus back to the source grid and ends its dragging, so the caller
        // need not clean up.
        source->setFocus();
        source->SetDragMode(TOwnDBGrid::TDragMode::dmManual);
    }
    return accept;
}

void TMDIChild::DropFrom(TOwnDBGrid* source)
{
    // Asked again because either window's state can have changed since the drag passed over the
    // grid.
    if (!AcceptsDropFrom(source))
        return;
    // The dragged record must still be the source window's current one.
    if (!WindowOf(source)->CheckedCurrentRecord()) {
        ResetDragModes();
        return;
    }
    try {
        platform::WaitCursor wait;
        // Copies into the database table, not into the shown data set. The counts are refreshed
        // only when a record was really added.
        if (CopyRecordInto(*WindowOf(source)->ShownDataSet(), *Table1()) == CopyResult::AlreadyInTarget) {
            NormalCursor box;
            ErrorBox(this, QStringLiteral("Datensatz im Ziel bereits vorhanden."));
        } else {
            Host().RefreshChildCounts();
        }
    } catch (const std::exception& e) {
        ShowError(e);
    }
    // Reached after an error too, since the exception is caught above; otherwise the grids would
    // remain draggable.
    ResetDragModes();
}
