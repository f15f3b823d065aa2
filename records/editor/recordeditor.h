#pragma once
// The record editor's work on the data, without widgets: which record it shows, the lock it
// holds, saving with the duplicate-title question and the reference additions, deleting, the
// questions before a move or a close. The form TEditmaske (records/editor/me_768.h) drives it and
// copies the inputs to and from EditorValues.
//
// The editor works on one browse window (EditorSource) and tells the user through EditorHost.
// It owns its position: the record it shows is remembered by record number (in an answer window
// also the database row behind it), and every save, delete or move starts from there, so other
// work on the same data set (printing from the editor) cannot make it write into another record.
//
// An answer row is never changed alone: saving or deleting it changes the database row first,
// and when that row cannot be found, or several database records equal the answer row, nothing
// is changed and the user is told.
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "records/currentrecord.h"
#include "records/editor/editorfields.h"
#include "records/editorsource.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>

// What the editor needs of the program around it.
class EditorHost {
public:
    virtual ~EditorHost() = default;
    virtual platform::MessageResult Ask(const QString& text, platform::MessageButtons buttons) = 0;
    virtual void Error(const QString& text) = 0;
    virtual void StatusLine(const QString& text) = 0;
    // Every browse window counts its records again.
    virtual void RefreshChildCounts() = 0;
    virtual QDate Today() = 0;
};

// The reference additions on saving (Settings->TitleRefAuto, CatalogRefAuto; RefTablePaths).
struct ReferenceAdditions {
    bool titles = false;
    bool catalogue = false;
    QString titleTable;     // path of the titles table (slot 1)
    QString catalogueTable; // path of the catalogue table (slot 3)
    // From Settings (nothing without a settings object).
    static ReferenceAdditions FromSettings();
};

class RecordEditor {
public:
    explicit RecordEditor(EditorHost& host);
    ~RecordEditor();

    // The show handler's part: works on `source` (nullptr: nothing to work on) in `mode`.
    // Edit and new mode on an answer window set EditsQueryRow and order Table1 by TITEL.
    void Begin(EditorSource* source, EditorMode mode);
    // Closing: releases the lock (unless the load was refused) and forgets the window.
    void End();

    EditorSource* Source() const { return source_; }
    EditorMode Mode() const { return mode_; }
    // The editor form's state flags, kept here for its logic.
    bool EditsQueryRow = false;
    bool LockHeld = false;
    bool LoadRefused = false;
    bool RecordChanged = false;
    bool MovePending = false;
    ReferenceAdditions Additions;

    // Loads the current record of the data set into `values` (edit mode: finds the database row
    // of an answer row, tests and takes the lock first). False when the load was refused: the
    // user was told, `values` are unchanged, LoadRefused is 1 and the form closes itself.
    bool ShowRecord(EditorValues& values);
    // Empties `values` for a new record as the carry-over flags say.
    void ClearForNewRecord(EditorValues& values);

    // Saves `values` (only when RecordChanged is 1 and the mode is not view; else nothing is
    // written and the result is true). New mode asks before saving a second record of the same
    // title; afterwards `values` are emptied for the next record. Tells the status line
    // "Datensatz abgespeichert" or "Datensatz NICHT abgespeichert.", makes every browse window
    // count again, and in edit mode takes the lock again. RecordChanged is 0 after a save, 1
    // when nothing was saved.
    bool SaveRecord(EditorValues& values);

    // The delete command: asks `question`; Yes deletes the record shown (in an answer window the
    // database row first, then the answer row) and loads the record now current into `values`.
    void DeleteRecord(EditorValues& values, const QString& question);

    // First / last record (asking about unsaved input first); loads it into `values`. False when
    // the user cancelled.
    bool MoveToEnd(bool last, EditorValues& values);
    // Previous / next record by key (F5 / F7): nothing at the beginning / end; asks about unsaved
    // input (Yes saves and stays, Cancel stays). True when it moved: MovePending is 1 and the
    // form shows the record when the key is released.
    bool StepByKey(bool forward, EditorValues& values);
    // One step of the button repetition: releases the lock when held, moves one record.
    void Step(bool forward);
    // Unsaved input that a move would lose: RecordChanged outside view mode.
    bool HasUnsavedInput() const;

    // The close question ("Aktueller Datensatz ist verändert worden. Speichern ?") when there is
    // unsaved input; Yes saves, No drops the edit. False (stay open) on Cancel.
    bool CanClose(EditorValues& values);

    // Brings the data set back to the record shown after others moved it (the print dialog) and,
    // in edit mode, takes the lock again. False when the record is gone.
    bool RestorePosition();

private:
    TTable& Data() const { return source_->Shown(); }
    bool Positioned();
    bool LocateDatabaseRow();
    bool AskDuplicateTitle(const EditorValues& values);
    bool WriteRecord(const EditorValues& values);
    void WriteInto(TTable& table, const EditorValues& values);
    void AddReference(const QString& table, const QString& key, const QString& value);
    void ReleaseLock();
    // "Datensatz noch nicht gespeichert. Jetzt abspeichern?" when there is unsaved input (Yes
    // saves); Ok when there was nothing to ask.
    platform::MessageResult AskBeforeMove(EditorValues& values);

    EditorHost& host_;
    EditorSource* source_ = nullptr;
    EditorMode mode_ = EditorMode::Edit;
    uint32_t recno_ = 0;   // the record shown in the data set
    uint32_t dbRecno_ = 0; // its database row (answer windows)
    std::unique_ptr<TTable> referenztable_;
};

// The messages the editor shows.
namespace EditorTexts {
inline constexpr const char* kAnswerRowMissing =
    "Datensatz aus Abfrage konnte nicht in der zugrundeliegenden Datenbank gefunden werden. "
    "Bearbeitung nicht möglich.";
inline constexpr const char* kAnswerRowAmbiguous =
    "Datensatz aus Abfrage ist in der zugrundeliegenden Datenbank mehrfach vorhanden. Bearbeitung "
    "nicht möglich.";
inline constexpr const char* kLockedClosing =
    "Datensatz von anderem Benutzer gesperrt. Bearbeitung nicht möglich, Bildschirmmaske wird "
    "geschlossen.";
inline constexpr const char* kRecordGone = "Der Datensatz ist in der Datenbank nicht mehr vorhanden.";
inline constexpr const char* kDuplicateTitle =
    "Ein Datensatz mit diesem Titel ist bereits in dieser Datenbank vorhanden. Trotzdem abspeichern?";
inline constexpr const char* kSaved = "Datensatz abgespeichert";
inline constexpr const char* kNotSaved = "Datensatz NICHT abgespeichert.";
inline constexpr const char* kSaveBeforeMove = "Datensatz noch nicht gespeichert. Jetzt abspeichern?";
inline constexpr const char* kChangedSave = "Aktueller Datensatz ist verändert worden. Speichern ?";
inline constexpr const char* kDeleteButton = "Wollen Sie den Datensatz wirklich löschen ?";
inline constexpr const char* kDeleteKey = "Datensatz wirklich löschen ?";
} // namespace EditorTexts
