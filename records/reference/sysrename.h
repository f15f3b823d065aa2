#pragma once
// The system-wide rename: every literature record of every registered database whose field holds
// the old value of a reference table gets the new value. TSyswideakt drives it.
//
// Which fields: "AUTOR", "TITEL", "ZEITSCHR", "VERLAG", "STANDORT", "KATALOG" name that one field
// (never the continuation fields AUTOR1, TITEL1, ZEITSCHR1); "SCHLAGW" names all ten keyword
// fields, worked in the order SCHLAGW, SCHLAGW0 .. SCHLAGW8; any other name touches nothing (each
// database is still opened and named). Names compare without regard to case.
//
// How: per database and field, the records are visited in the order of the field's index tag;
// each pass starts again at the first record that still carries the old value, so a record the
// run changed is never met twice. Each change is one edit, post and FlushTable of one record.
//
// Locks: a record another user (or another cursor of this program) holds is waited for: the run
// re-reads the table and tries again until the lock goes or the progress cancels. The record the
// caller itself holds (ownRecordTitle: its TITEL, and " " + TITEL1 when TITEL1 is longer than
// two blanks) is skipped and stays unchanged.
//
// What the run guarantees beyond that:
//  - An empty old value renames nothing (it would fill every empty field of every record).
//  - A new value longer than a field is stored cut to the field's width, and the result says so
//    (cutWidth). A field where the cut new value equals the old one is left alone.
//  - Records left with the old value are never left silently: the result lists the skipped own
//    record and, after a cancel or an error, the databases in which records still carry it.
#include "common/settings.h"
#include "engine/cursor.h"
#include "engine/session.h"

#include <QString>

#include <string>
#include <vector>

struct SystemRenameRequest {
    std::string field;          // UpdateField, e.g. "AUTOR" or "SCHLAGW"
    std::string oldValue;       // cp1252 bytes
    std::string newValue;       // cp1252 bytes
    std::string ownRecordTitle; // cp1252 bytes; empty when the caller holds no record
};

// What the run reports to its dialog.
class SystemRenameProgress {
public:
    enum class LockState { None, Waiting, OwnRecord };

    virtual ~SystemRenameProgress() = default;
    // Database i (1-based) is being worked, under its description.
    virtual void Database(int i, const QString& name) { (void)i, (void)name; }
    // The gauge in percent (0..100) and the number of values replaced so far.
    virtual void Gauge(int percent) { (void)percent; }
    virtual void Updated(int count) { (void)count; }
    // The lock state of the record being worked.
    virtual void Lock(LockState state) { (void)state; }
    // Called between records (waiting: while a record is locked, before it is tried again; the
    // dialog pauses a little there). Returns false to cancel the run; nothing more is changed.
    virtual bool Continue(bool waiting)
    {
        (void)waiting;
        return true;
    }
};

struct SystemRenameResult {
    struct Left {
        QString database; // description (DbNames)
        int records = 0;  // records (fields, for keywords) that still carry the old value
    };
    int updated = 0;                 // values replaced (a record changed in two keyword fields counts 2)
    bool cancelled = false;          // the progress cancelled the run
    bool finished = false;           // every database was worked to its end
    int cutWidth = 0;                // > 0: the new value was stored cut to this width somewhere
    std::vector<QString> ownSkipped; // "database: title" of records skipped as the caller's own
    std::vector<Left> left;          // after a cancel or an error: where the old value remains
};

class SystemRename {
public:
    // Reads DbCount, DbPaths and DbNames of `settings`; both must outlive the job.
    SystemRename(engine::Session& session, const Tdatenbank1& settings, SystemRenameRequest request);

    // The fields of the literature table that a field name covers (upper case); empty for none.
    static std::vector<std::string> FieldsOf(const std::string& updateField);
    // The title the own-record test compares: TITEL without one trailing blank, then " " + TITEL1
    // when TITEL1 compares greater than two blanks, then one trailing blank removed again.
    static std::string RecordTitle(const std::string& titel, const std::string& titel1);

    // Runs the job. An engine error (a database that cannot be opened, a missing tag, a failed
    // post) ends it with engine::Error; what was changed stays, and Result() tells where the old
    // value remains (as far as the databases can still be read).
    const SystemRenameResult& Run(SystemRenameProgress& progress);
    const SystemRenameResult& Result() const { return result_; }

private:
    enum class Outcome { Changed, Skipped, Waited, Gone, Cancelled };
    // Works field `field` of the open database; false when cancelled.
    bool RenameField(engine::Cursor& db, int i, size_t field, bool keywords, int k,
                     SystemRenameProgress& progress);
    Outcome ReplaceCurrent(engine::Cursor& db, int i, size_t field, const std::string& newValue, bool step,
                           SystemRenameProgress& progress);
    void CountLeft();

    engine::Session& session_;
    const Tdatenbank1& settings_;
    SystemRenameRequest request_;
    SystemRenameResult result_;
};
