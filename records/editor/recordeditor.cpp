/*
 * Loads, checks, saves, deletes and steps through the records of one browse window on behalf of
 * the editor form, with messages and questions going through the host. Begin binds a source and
 * mode, ShowRecord loads and in edit mode locks the current row, SaveRecord writes it back, and
 * End lets go of the source. When an answer table is edited, each write goes to the database row
 * first and then to the answer row. The methods share the remembered record numbers recno_ and
 * dbRecno_, to which the cursors are brought back before a write, and the flags RecordChanged,
 * LockHeld and LoadRefused.
 */
#include "records/editor/recordeditor.h"

#include "common/identical.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/waitcursor.h"
#include "records/currentrecord.h"

#include <exception>

namespace {

// What the user reads of a failure: a record another user deleted meanwhile in the browse side's
// words, every other failure as the engine says it.
QString FailureText(const std::exception& e)
{
    if (dynamic_cast<const engine::RecordDeletedError*>(&e))
        return kRecordDeletedByOther;
    return QString::fromUtf8(e.what());
}

using platform::MessageButtons;
using platform::MessageResult;

QString Text(TDataSet& ds, const char* field)
{
    return ds.FieldByName(QString::fromLatin1(field))->AsString();
}

// Stored texts lose their trailing blanks; typed ones are compared the same way.
QString Stored(const QString& typed)
{
    qsizetype n = typed.size();
    while (n > 0 && typed[n - 1] == QLatin1Char(' '))
        --n;
    return typed.left(n);
}

bool SameTitle(TDataSet& a, TDataSet& b)
{
    return Text(a, "TITEL") == Text(b, "TITEL") && Text(a, "TITEL1") == Text(b, "TITEL1");
}

// Does nothing on a closed table or one that is merely browsing, so error paths can call it
// without knowing how far the write had got.
void CancelEditing(TDataSet& ds)
{
    if (ds.Active() && ds.State() != TDataSetState::dsBrowse)
        ds.Cancel();
}

EditorValues EmptyValues()
{
    EditorValues values;
    // The edition input is a number field, so its empty state is the text "0" rather than a blank.
    values[EditorInput::SpinEdit1] = QStringLiteral("0");
    return values;
}

} // namespace

ReferenceAdditions ReferenceAdditions::FromSettings()
{
    ReferenceAdditions a;
    if (!Settings)
        return a;
    a.titles = Settings->TitleRefAuto == 1;
    a.catalogue = Settings->CatalogRefAuto == 1;
    a.titleTable = Settings->RefTablePaths[kTitleSlot];
    a.catalogueTable = Settings->RefTablePaths[kCatalogSlot];
    return a;
}

RecordEditor::RecordEditor(EditorHost& host) : host_(host) {}

RecordEditor::~RecordEditor() = default;

// Resets all state of the previous showing before looking at the source, so a null source still
// leaves clean flags. The additions are read from the settings here, once per showing.
void RecordEditor::Begin(EditorSource* source, EditorMode mode)
{
    source_ = source;
    mode_ = mode;
    EditsQueryRow = false;
    LockHeld = false;
    LoadRefused = false;
    RecordChanged = false;
    MovePending = false;
    recno_ = dbRecno_ = 0;
    Additions = ReferenceAdditions::FromSettings();
    if (!source_)
        return;
    // Viewing never writes through the editor's save, so only new and edit mode pair an answer row
    // with its database row.
    if (mode != EditorMode::View && source_->IsAnswer()) {
        EditsQueryRow = true;
        source_->Database().SetIndexName(QStringLiteral("TITEL"));
    }
    recno_ = Data().RecNo();
}

void RecordEditor::End()
{
    // A refused load ended before LockRecord was reached, so there is no lock of this load to give
    // back.
    if (source_ && !LoadRefused)
        source_->UnlockRecord();
    source_ = nullptr;
    LoadRefused = false;
    LockHeld = false;
}

// Fills values from the current row and returns true, or reports the reason and returns false with
// values untouched by a refusal. Only a refusal sets LoadRefused; an exception is reported without
// it. An empty table is no failure: it gives the empty values and takes no lock.
bool RecordEditor::ShowRecord(EditorValues& values)
{
    if (!source_)
        return false;
    TTable& ds = Data();
    auto refuse = [&](const QString& text) {
        host_.Error(text);
        LoadRefused = true;
        return false;
    };
    try {
        if (mode_ == EditorMode::Edit && !ds.IsEmpty()) {
            if (EditsQueryRow) {
                TTable& t1 = source_->Database();
                CancelEditing(t1); // our own lock on the row shown before
                t1.Refresh();      // other users' changes count
                // Exactly one database row must match the answer row. With none there is nothing
                // to write to, and with several a save could change the wrong one.
                switch (source_->FindDatabaseRow()) {
                case IdenticalMatch::None:
                    return refuse(QString::fromUtf8(EditorTexts::kAnswerRowMissing));
                case IdenticalMatch::Several:
                    return refuse(QString::fromUtf8(EditorTexts::kAnswerRowAmbiguous));
                case IdenticalMatch::One:
                    dbRecno_ = t1.RecNo();
                    break;
                }
            }
            // The lock is tested before it is taken so that each way of failing gets its own
            // message.
            const LockTest lock = source_->TestRecordLock();
            switch (lock.state) {
            case RecordLock::Free:
                break;
            case RecordLock::Locked:
                return refuse(QString::fromUtf8(EditorTexts::kLockedClosing));
            case RecordLock::Deleted:
                return refuse(kRecordDeletedByOther);
            case RecordLock::Failed:
                return refuse(lock.error);
            }
            source_->LockRecord();
        }
        values = ds.IsEmpty() ? EmptyValues() : LoadValues(ds);
        recno_ = ds.RecNo();
    } catch (const std::exception& e) {
        host_.Error(FailureText(e));
        return false;
    }
    RecordChanged = false;
    // Set in every mode, not just for a real lock, which is why Step and RestorePosition test it
    // together with edit mode.
    LockHeld = true;
    return true;
}

// KeepContentsFlags governs what is carried over from the last record. Carried-over contents don't
// count as unsaved input until the user changes something.
void RecordEditor::ClearForNewRecord(EditorValues& values)
{
    ::ClearForNewRecord(values, KeepContentsFlags());
    RecordChanged = false;
}

// Brings the cursor back to the remembered record, since other code may have moved it. With recno_
// 0 nothing is remembered and the present position is accepted; false means the record could not
// be reached.
bool RecordEditor::Positioned()
{
    TTable& ds = Data();
    if (recno_ == 0 || ds.RecNo() == recno_)
        return true;
    return ds.GotoRecord(recno_);
}

bool RecordEditor::LocateDatabaseRow()
{
    TTable& ds = Data();
    TTable& t1 = source_->Database();
    if (t1.State() == TDataSetState::dsEdit && t1.RecNo() == dbRecno_)
        return true; // held under our lock since it was found
    t1.Refresh();
    // The record number alone is not enough: the row must also still agree with the answer row in
    // title and contents. This compares against the old answer row, so it has to run before that
    // row is changed or deleted.
    bool found = dbRecno_ != 0 && t1.GotoRecord(dbRecno_) && SameTitle(ds, t1) && RecordsEqual(ds, t1);
    if (!found)
        host_.Error(QString::fromUtf8(EditorTexts::kAnswerRowMissing));
    return found;
}

// Returns true when the new record may be saved. Only the first row equal in both title fields
// raises the question, and that one answer decides; on a no the cursor goes back to the remembered
// record.
bool RecordEditor::AskDuplicateTitle(const EditorValues& values)
{
    TTable& ds = Data();
    ds.SetIndexName(QStringLiteral("TITEL"));
    const QString title = Stored(values[EditorInput::edittitel]);
    const QString title1 = Stored(values[EditorInput::Edittitel1]);
    if (!ds.FindNearest(title))
        return true;
    // In TITEL order equal titles stand together, so the loop can stop at the first different one.
    // Rows with the same TITEL but another TITEL1 are passed over.
    for (; !ds.Eof() && Text(ds, "TITEL") == title; ds.Next()) {
        if (Text(ds, "TITEL1") != title1)
            continue;
        bool yes = host_.Ask(QString::fromUtf8(EditorTexts::kDuplicateTitle), MessageButtons::YesNo) ==
                   MessageResult::Yes;
        if (!yes && recno_ != 0)
            ds.GotoRecord(recno_);
        return yes;
    }
    return true;
}

// The caller must already have put the table into append or edit state. Posting comes before the
// flush, and the refresh last, so the table is re-read with the new row in it.
void RecordEditor::WriteInto(TTable& table, const EditorValues& values)
{
    WriteValues(values, table, host_.Today());
    table.Post();
    source_->FlushTable(table);
    table.Refresh();
}

bool RecordEditor::WriteRecord(const EditorValues& values)
{
    TTable& ds = Data();
    TTable& t1 = source_->Database();
    try {
        if (mode_ == EditorMode::New) {
            if (EditsQueryRow) {
                // The database comes first: if this write throws, the answer table has not been
                // touched yet.
                t1.Append();
                WriteInto(t1, values);
            }
            ds.Append();
            WriteInto(ds, values);
        } else {
            if (!Positioned()) {
                host_.Error(QString::fromUtf8(EditorTexts::kRecordGone));
                return false;
            }
            if (EditsQueryRow) {
                if (!LocateDatabaseRow())
                    return false;
                t1.Edit();
                WriteInto(t1, values);
                // The number is taken afresh after the write, so that the next save or delete
                // finds the same row.
                dbRecno_ = t1.RecNo();
            }
            ds.Edit();
            WriteInto(ds, values);
        }
        recno_ = ds.RecNo();
        return true;
    } catch (const std::exception& e) {
        CancelEditing(t1);
        CancelEditing(ds);
        host_.Error(FailureText(e));
        return false;
    }
}

void RecordEditor::AddReference(const QString& table, const QString& key, const QString& value)
{
    if (value.isEmpty())
        return;
    try {
        if (!referenztable_)
            referenztable_ = std::make_unique<TTable>();
        referenztable_->Close();
        referenztable_->SetTableName(table.toStdString());
        // A reference table's one tag keys the field of its name.
        referenztable_->IndexDefs() = {{key.toStdString(), key.toStdString(), 0}};
        referenztable_->SetIndexName(key);
        referenztable_->Open();
        // The nearest key need not be the value itself: looking for "Bach" in a table holding only
        // "Bachmann" stops at "Bachmann", so the texts are compared and "Bach" is appended. A
        // value already present is not added twice.
        if (!referenztable_->FindNearest(value) || referenztable_->FieldByName(key)->AsString() != value) {
            referenztable_->Append();
            referenztable_->FieldByName(key)->SetAsString(value);
            referenztable_->Post();
            referenztable_->SaveChanges();
        }
        referenztable_->Close();
    } catch (const std::exception& e) {
        // A failure here is reported but does not undo the save, since the record was written
        // before the additions began.
        CancelEditing(*referenztable_);
        referenztable_->Close();
        host_.Error(FailureText(e));
    }
}

// Returns true also when there was nothing to save, so callers can go on. A failed check, a
// refused duplicate or a failed write gives false and leaves RecordChanged set, so the input still
// counts as unsaved.
bool RecordEditor::SaveRecord(EditorValues& values)
{
    if (!source_ || !HasUnsavedInput())
        return true;
    TTable& ds = Data();
    bool saved = true;
    QString problem = ValuesProblem(values, ds);
    // An answer table and its database are checked separately, because the same values are about
    // to be written into both.
    if (problem.isEmpty() && EditsQueryRow)
        problem = ValuesProblem(values, source_->Database());
    if (!problem.isEmpty()) {
        host_.Error(problem);
        saved = false;
    } else if (mode_ == EditorMode::New) {
        saved = AskDuplicateTitle(values);
    }
    if (saved) {
        platform::WaitCursor wait;
        saved = WriteRecord(values);
        if (saved) {
            if (Additions.titles)
                AddReference(Additions.titleTable, QStringLiteral("TITEL"),
                             Stored(values[EditorInput::edittitel]));
            if (Additions.catalogue)
                AddReference(Additions.catalogueTable, QStringLiteral("KATALOG"),
                             Stored(values[EditorInput::Editkatalog]));
            source_->ShowCount(QString::number(ds.RecordCount()) + QStringLiteral(" Datensätze"));
        }
    }
    // Clearing has to wait until here, because the reference additions above still read the title
    // and catalogue from values.
    if (mode_ == EditorMode::New && saved)
        ClearForNewRecord(values);
    RecordChanged = !saved;
    host_.StatusLine(QString::fromUtf8(saved ? EditorTexts::kSaved : EditorTexts::kNotSaved));
    host_.RefreshChildCounts();
    // Runs after a failed save too, so the record still on the screen is locked again for further
    // editing.
    if (mode_ == EditorMode::Edit)
        source_->LockRecord();
    return saved;
}

void RecordEditor::DeleteRecord(EditorValues& values, const QString& question)
{
    if (!source_ || Data().IsEmpty())
        return;
    if (host_.Ask(question, MessageButtons::YesNo) != MessageResult::Yes)
        return;
    TTable& ds = Data();
    try {
        platform::WaitCursor wait;
        if (!Positioned()) {
            host_.Error(QString::fromUtf8(EditorTexts::kRecordGone));
            return;
        }
        if (source_->IsAnswer()) {
            if (!LocateDatabaseRow())
                return;
            // The database row goes first, while the answer row it was matched against still
            // exists.
            source_->Database().Delete();
            source_->FlushTable(source_->Database());
        }
        ds.Delete();
        source_->FlushTable(ds);
    } catch (const std::exception& e) {
        CancelEditing(source_->Database());
        CancelEditing(ds);
        host_.Error(FailureText(e));
        return;
    }
    LockHeld = false;
    // After the deletion the cursor's new row becomes the remembered one, and ShowRecord loads it,
    // or the empty values if that was the last record.
    recno_ = ds.RecNo();
    host_.RefreshChildCounts();
    ShowRecord(values);
}

bool RecordEditor::HasUnsavedInput() const
{
    return RecordChanged && mode_ != EditorMode::View;
}

void RecordEditor::ReleaseLock()
{
    source_->UnlockRecord();
    LockHeld = false;
}

// Ok means there was nothing to ask about. Cancel must stop the move; No lets it go on without
// saving.
MessageResult RecordEditor::AskBeforeMove(EditorValues& values)
{
    if (!HasUnsavedInput())
        return MessageResult::Ok;
    MessageResult answer =
        host_.Ask(QString::fromUtf8(EditorTexts::kSaveBeforeMove), MessageButtons::YesNoCancel);
    if (answer == MessageResult::Yes)
        SaveRecord(values);
    return answer;
}

bool RecordEditor::MoveToEnd(bool last, EditorValues& values)
{
    if (!source_ || AskBeforeMove(values) == MessageResult::Cancel)
        return false;
    if (mode_ == EditorMode::Edit)
        ReleaseLock();
    if (last)
        Data().Last();
    else
        Data().First();
    recno_ = Data().RecNo();
    ShowRecord(values);
    return true;
}

bool RecordEditor::StepByKey(bool forward, EditorValues& values)
{
    if (!source_)
        return false;
    TTable& ds = Data();
    // The cursor is put back first, so that the end-of-table test applies to the record shown and
    // not to wherever the cursor was left.
    Positioned();
    if (forward ? ds.Eof() : ds.Bof())
        return false;
    MovePending = false;
    if (MessageResult answer = AskBeforeMove(values);
        answer == MessageResult::Yes || answer == MessageResult::Cancel)
        return false; // saved, or cancelled: the record stays
    MovePending = true;
    Step(forward);
    // True means the cursor has moved but the new record is not loaded yet; showing it is left to
    // the caller.
    return true;
}

void RecordEditor::Step(bool forward)
{
    if (!source_)
        return;
    // ReleaseLock clears LockHeld, so in a run of steps without a load in between only the first
    // one unlocks.
    if (mode_ == EditorMode::Edit && LockHeld)
        ReleaseLock();
    TTable& ds = Data();
    Positioned();
    if (forward)
        ds.Next();
    else
        ds.Prior();
    recno_ = ds.RecNo();
}

bool RecordEditor::CanClose(EditorValues& values)
{
    if (!source_)
        return true;
    if (HasUnsavedInput()) {
        MessageResult answer =
            host_.Ask(QString::fromUtf8(EditorTexts::kChangedSave), MessageButtons::YesNoCancel);
        if (answer == MessageResult::Cancel)
            return false;
        // A failed save keeps the form open, whereas No drops the input and lets it close.
        if (answer == MessageResult::Yes && !SaveRecord(values))
            return false; // nothing was saved: the input stays on the screen
        if (answer == MessageResult::No)
            CancelEditing(Data());
        RecordChanged = false;
    }
    return true;
}

// For use after something else has moved the shared cursor: returns to the remembered record and,
// in edit mode, takes its lock again. False means there is no source or the record could not be
// reached.
bool RecordEditor::RestorePosition()
{
    if (!source_ || !Positioned())
        return false;
    if (mode_ == EditorMode::Edit && LockHeld)
        source_->LockRecord();
    return true;
}
