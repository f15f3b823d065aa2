// The wiring of the program block: the units of the other folders registered with each other
// and the main window's menu commands, apart from main() so that a test can check them.
#include "app/wiring.h"

#include "common/referencetables.h"
#include "common/settings.h"
#include "core/allneu.h"
#include "core/balloon.h"
#include "core/einstell.h"
#include "core/mainform.h"
#include "core/packdbs.h"
#include "core/startup.h"
#include "core/sysinfo.h"
#include "core/wandlercalls.h"
#include "engine/error.h"
#include "engine/session.h"
#include "platform/bevelpanel.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "printing/innerrec.h"
#include "printing/maskcommands.h"
#include "printing/printdlg.h"
#include "printing/printmask.h"
#include "query/q_abfrage.h"
#include "query/q_baum.h"
#include "query/qedit.h"
#include "records/batch/batchcommands.h"
#include "records/batch/ds_akt.h"
#include "records/browse/childwin.h"
#include "records/browse/pflausw.h"
#include "records/editinputs.h"
#include "records/editor/listup.h"
#include "records/editor/me_768.h"
#include "records/reference/hilfbear.h"
#include "records/reference/hilfnew.h"
#include "records/reference/imp_erw.h"
#include "records/reference/imp_erwg.h"
#include "records/reference/refneu.h"
#include "records/reference/sysakt.h"
#include "records/reference/sysrename.h"
#include "records/reference/thes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// The first-start hand-overs run while the main window exists.
TMainForm* TheMainForm()
{
    // MainForm is assigned by main() only after RegisterUnits() has returned, so the handlers
    // registered there call this function when they run. A pointer read at registration time would
    // be taken before that assignment.
    return MainForm;
}

// The reference list serves the look-ups of the query tree and the replace dialog, and its edit
// command runs the system-wide rename.
void WireReferenceList()
{
    // The query tree passes its slot as a plain value, which is cast to ReferenceSlot for the
    // binding and also indexes RefTablePaths directly. It must therefore be a valid slot number.
    // The paths are read at each look-up, so a path changed in the settings applies from the next
    // one.
    SetQueryReferenceLookup([](const ReferenceLookupRequest& r) -> std::optional<QString> {
        ListRequest request;
        request.binding.slot = static_cast<ReferenceSlot>(r.refSlot);
        request.binding.key = r.indexName;
        request.binding.keyword = r.refSlot == kKeywordSlot;
        request.tablePath = Settings->RefTablePaths[r.refSlot];
        request.typedText = r.typedText;
        // The typed text serves twice, as the text the user entered and as the key for the nearest
        // search.
        request.nearestKey = r.typedText;
        request.editButtons = false;
        return ShowReferenceList(r.edit, request);
    });
    // The replace dialog's hook builds the same request as the query tree's, but receives the slot
    // already typed and the edit field by reference, hence the address taken in the final call. A
    // change to one request usually belongs in the other as well.
    ReferenceList() = [](Tds_aktdlg&, QLineEdit& edit, ReferenceSlot slot, const QString& key,
                         const QString& typed) -> std::optional<QString> {
        ListRequest request;
        request.binding.slot = slot;
        request.binding.key = key;
        request.binding.keyword = slot == kKeywordSlot;
        request.tablePath = Settings->RefTablePaths[slot];
        request.typedText = typed;
        request.nearestKey = typed;
        request.editButtons = false;
        return ShowReferenceList(&edit, request);
    };
    // The thesaurus editor checks its broader and narrower terms against the keyword table; the
    // list then offers only "&Übernehmen" and "&Abbruch".
    SetThesaurusPickList([](QWidget*, const ThesaurusTermLookup& lookup) -> std::optional<QString> {
        // Without the list form the look-up gives the same answer as a cancelled one: no term.
        if (!liste)
            return std::nullopt;
        {
            // The inner block confines the wait cursor to the preparation, so it is gone before
            // the list opens for input.
            platform::WaitCursor wait;
            // The list form is shared between look-ups and may still be open on another reference
            // table. It is closed first, then given its name, index definitions and sort tag, and
            // only then reopened; the nearest search further down needs the open table.
            liste->Table2->Close();
            liste->Table2->SetTableName(Settings->RefTablePaths[kKeywordSlot].toStdString());
            liste->Table2->IndexDefs() = ReferenceTags(kKeywordSlot);
            liste->Table2->SetIndexName(QStringLiteral("SCHLAGW"));
            liste->KeyFieldName = lookup.keyField;
            liste->Table2->Open();
            liste->TypedText = lookup.typed;
            liste->Table2->FindNearest(lookup.nearest);
            liste->DataSource2->SetDataSet(liste->Table2);
            // Only the position and width of the given place are used; the height comes from
            // kListHeight.
            liste->setGeometry(QRect(lookup.place.topLeft(), QSize(lookup.place.width(), kListHeight)));
            // The two remaining buttons share the bar, Bitbtn2 on the left and Bitbtn1 on the
            // right. The halving is in integers: a width of 301 gives two buttons of 150 and
            // leaves one pixel free at the right edge.
            const int half = lookup.place.width() / 2;
            liste->Bitbtn2->setGeometry(0, 0, half, Tliste::kButtonBarHeight);
            liste->Bitbtn1->setGeometry(half, 0, half, Tliste::kButtonBarHeight);
            liste->Bitbtn2->setVisible(true);
            liste->Bitbtn1->setVisible(true);
            // Hidden for this look-up only. Both buttons are shown again straight after exec(),
            // before the result is examined, so that a cancelled look-up restores them too.
            liste->Button1->setVisible(false);
            liste->Button2->setVisible(false);
        }
        const int result = liste->exec();
        liste->Button1->setVisible(true);
        liste->Button2->setVisible(true);
        if (result == 2)
            return std::nullopt;
        return QString(liste->ChosenValue);
    });
    SetSystemWideRename([](const RenameRequest& r) {
        // The main window, its session and its font are fetched when a rename is requested. All
        // values must be set before exec() at the end, which returns only when the dialog is
        // closed.
        TSyswideakt rename(TheMainForm(), TheMainForm()->DbSession(), TheMainForm()->schrift->font());
        rename.UpdateField = r.UpdateField;
        rename.OldValue = r.OldValue;
        rename.NewValue = r.NewValue;
        // The record held in the editor is the caller's own: the rename skips it rather than
        // waiting for its lock.
        if (Editmaske && Editmaske->isVisible() && Editmaske->EditMode == 0) {
            // RecordTitle is given its two parts as code page 1252 bytes, whereas the edit fields
            // hold Unicode. Both parts are converted on the way in, and the composed title is
            // converted back for OwnRecordTitle.
            const std::string title = SystemRename::RecordTitle(
                platform::Utf8ToCp1252(Editmaske->edittitel->text().toStdString()),
                platform::Utf8ToCp1252(Editmaske->Edittitel1->toPlainText().toStdString()));
            rename.OwnRecordTitle = QString::fromStdString(platform::Cp1252ToUtf8(title));
        }
        rename.exec();
    });
}

// The reference index editor on one reference table, as the menu's reference editors open it.
struct ReferenceEditorItem {
    // A pointer to member lets the table name a menu action without having a form;
    // WireMenuCommands applies it to the actual window.
    QAction* TMainForm::*item;
    ReferenceSlot slot;
    // The index tag that the editor's table is sorted by.
    const char* tag;
    const char* caption;
    const char* hiddenPrefix; // the four extended-information fields <prefix>1..4, or nullptr
};

void ShowReferenceIndexEditor(TMainForm& form, const ReferenceEditorItem& e)
{
    auto editor =
        std::make_unique<Thilfbearb>(&form, form.DbSession(), form.schrift->font(), form.bsschrift->font());
    try {
        // Name, index definitions and tag are set before Open(), and the fields are looked up
        // after it.
        editor->Table1->SetTableName(Settings->RefTablePaths[e.slot].toStdString());
        editor->Table1->IndexDefs() = ReferenceTags(e.slot);
        editor->Table1->SetIndexName(QString::fromUtf8(e.tag));
        editor->Table1->Open();
        // The prefix "Titelei" hides Titelei1 to Titelei4, and "Verlag" hides Verlag1 to Verlag4
        // while the field Verlag itself is left alone. A field that the table lacks is skipped.
        if (e.hiddenPrefix)
            for (int i = 1; i <= ReferenceTable::kInfoFields; ++i)
                if (TField* f =
                        editor->Table1->FindField(QString::fromUtf8(e.hiddenPrefix) + QString::number(i)))
                    f->SetVisible(false);
    } catch (const engine::Error& err) {
        // If the table can't be opened, the message replaces the editor: the return frees the form
        // before it was ever shown.
        platform::MessageBox(&form, QString::fromStdString(err.what()), QApplication::applicationName(),
                             platform::MessageButtons::Ok, platform::MessageIcon::Error);
        return;
    }
    editor->setWindowTitle(QString::fromUtf8(e.caption));
    editor->exec();
}

} // namespace

// Handlers are only stored here. Whatever needs the main window has to stay inside a lambda.
void RegisterUnits()
{
    RegisterBrowseWindow();
    RegisterBatchCommands();
    // "&Drucken" and F3 of the browse window and the editor's F3: the print dialog over the
    // window's shown data set (the answer table of a query window).
    BrowseCommandHandlers().Print = [](TMDIChild& child) {
        // A window without a data set ignores the print command.
        if (TDataSet* data = child.ShownDataSet())
            RunPrintDialog(&child, *data, child.windowTitle(), [](const QString& text) {
                TheMainForm()->Statusline->SetCaption(text);
                // repaint() draws the text at once, without waiting for the event loop, so
                // progress is visible while printing is still busy.
                TheMainForm()->Statusline->repaint();
            });
    };
    RegisterRecordEditorUnit();
    // The browse window's "Anzu&zeigende Felder einstellen...": the settings dialog on its page
    // "&Datenauflistung".
    BrowseCommandHandlers().FieldSettings = [](TMDIChild& child) { ShowSettingsDialog(&child, 2); };
    WireReferenceList();
    RegisterFirstStartCompletion();
    SetFirstStartRebuildHandler([](QWidget* owner) {
        RunFirstStartRebuild(owner, TheMainForm()->DbSession(), TheMainForm()->schrift->font());
    });
    SetFirstStartExtrasImportHandler([](QWidget* owner, int kind, const QString& file) {
        RunFirstStartExtrasImport(owner, TheMainForm()->DbSession(), TheMainForm()->schrift->font(), kind,
                                  file);
    });
}

// The commands keep a reference to the form, which must outlive them; main() destroys it only
// after the message loop has ended.
void WireMenuCommands(TMainForm& form)
{
    // The array must stay static: the commands created in the loop below hold references to its
    // entries and use them long after this function has returned.
    static const ReferenceEditorItem kReferenceEditors[] = {
        {&TMainForm::Autorenindex1, kAuthorSlot, "AUTOR", "Hilfsindex bearbeiten: Autor", nullptr},
        {&TMainForm::Titelindex1, kTitleSlot, "TITEL", "Hilfsindex bearbeiten: Titel", nullptr},
        {&TMainForm::Zeitschriftenindex1, kJournalSlot, "ZEITSCHR",
         "Hilfsindex bearbeiten: Zeitschrift / Reihe", "Titelei"},
        {&TMainForm::Verlagindex1, kPublisherSlot, "Verlag", "Hilfsindex bearbeiten: Verlag", "Verlag"},
        {&TMainForm::Standortindex1, kLocationSlot, "Standort", "Hilfsindex bearbeiten: Standort", nullptr},
        {&TMainForm::Katalogindex1, kCatalogSlot, "KATALOG", "Hilfsindex bearbeiten: Katalog", nullptr},
        {&TMainForm::Schlagwortindex1, kKeywordSlot, "SCHLAGW", "Hilfsindex bearbeiten: Schlagwort", nullptr},
    };
    for (const ReferenceEditorItem& e : kReferenceEditors)
        form.SetCommand(form.*e.item, [&form, &e] { ShowReferenceIndexEditor(form, e); });
    form.SetCommand(form.Thesaurusbearbeiten1, [&form] {
        TThesaurusdialog dialog(&form, form.DbSession(), form.schrift->font());
        dialog.exec();
    });
    InstallPflegeCommand(form);
    form.SetCommand(form.Systemeinstellungen1, [&form] {
        platform::WaitCursor wait;
        ShowSettingsDialog(&form, 0);
    });
    form.SetCommand(form.Referenztabellenneuaufbauen1, [&form] {
        Thilfneu dialog(&form, form.DbSession(), form.schrift->font());
        dialog.exec();
    });
    // The kind is captured by value because the parameter ends with this call, while the command
    // runs later. It is handed to the dialog before exec().
    const auto importCommand = [&form](QAction* item, uint8_t kind) {
        form.SetCommand(item, [&form, kind] {
            TForm1 dialog(&form, form.DbSession(), form.schrift->font());
            dialog.PrepareImportKind(kind);
            dialog.exec();
        });
    };
    importCommand(form.Zeitschrifteninformationen1, 0);
    importCommand(form.Verlagsinformationen1, 1);
    importCommand(form.Thesaurusimportieren1, 2);
    form.SetCommand(form.Datenbankenverkleinern1, [&form] {
        TVerkleinerndialog dialog(&form, form.DbSession(), form.schrift->font());
        dialog.exec();
    });
    form.SetCommand(form.Systeminformationen1, [&form] {
        TSysinfodlg dialog(&form, form.DbSession(), form.schrift->font());
        dialog.exec();
    });
    form.SetCommand(form.Stammdatensaetzeimportieren1,
                    [] { CallImportWizard(Settings->ProgramDir, WandlerLibraryPath()); });
    BrowseCommandHandlers().Export = [](TMDIChild& child) {
        TTable* shown = child.ShownTable();
        if (!shown)
            return;
        const QString table = QString::fromStdString(shown->TableName());
        // An ordinary database window passes its table to the wizard by name, with no copy made.
        if (!child.IsAnswerWindow()) {
            CallExportWizard(table, Settings->ProgramDir, WandlerLibraryPath());
            return;
        }
        // The window holds its answer table exclusively; the wizard reads a copy of it.
        try {
            // Flushing comes before the copy, so that the snapshot is taken from the written state
            // of the answer table. The snapshot object stays in scope until the wizard call
            // returns, and an engine error in any of the three steps ends in the message below.
            BrowseData::Flush(shown);
            TableSnapshot snapshot(table, Settings->TempDir);
            CallExportWizard(snapshot.TableName(), Settings->ProgramDir, WandlerLibraryPath());
        } catch (const engine::Error& e) {
            // Qt falls back to the application name when no display name is set, so this box
            // carries the title given in main().
            platform::MessageBox(&child, QString::fromStdString(e.what()),
                                 QApplication::applicationDisplayName(), platform::MessageButtons::Ok,
                                 platform::MessageIcon::Error);
        }
    };
    form.SetCommand(form.Abfrage1, [&form] { OpenQueryWindows(form); });
    InstallPrintMaskCommands(form);
    SetQueryWindowCloser(CloseQueryWindows);
}
