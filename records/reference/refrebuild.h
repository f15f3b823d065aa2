#pragma once
// The rebuild of the reference tables from the registered databases: every distinct value of the
// record fields that a reference table collects is added to it once. TRefneugo drives it.
//
// Two modes. Append only: each chosen table gains the values it lacks; nothing else changes.
// Re-create: each chosen table is first replaced by a new one holding only the empty row (the
// publisher key 72 characters wide), so values no record uses disappear; the journal and
// publisher tables are copied aside first ("Zsold.dbf", "vlold.dbf" in the reference directory,
// left there afterwards) and their extended information is read back for the values that are
// still used.
//
// What the rebuild guarantees beyond that:
//  - It re-creates nothing while one of the chosen tables is open elsewhere (another user,
//    another window): it first opens each exclusively, and when one cannot be, it tells so and
//    changes nothing at all.
//  - A journal or publisher table is replaced only after its copy is complete. When the copy
//    fails, the table is not re-created (it is filled like in append-only mode) and the user is
//    told. When the copy cannot be read back completely, or the job ends with an error before
//    reading it back, the user is told that the copy holds the information.
#include "common/settings.h"
#include "engine/session.h"
#include "records/reference/extrasimport.h"

#include <QString>

#include <array>
#include <string>

// The seven tables, in the order of TRefneugo's selectors and of the filling.
enum class RebuildTable { Authors, Titles, Journals, Publishers, Locations, Catalogue, Keywords };
inline constexpr int kRebuildTables = 7;

struct ReferenceRebuildChoice {
    std::array<bool, kRebuildTables> tables{}; // indexed by RebuildTable
    bool appendOnly = true;                    // false: re-create the chosen tables first

    bool& operator[](RebuildTable t) { return tables[static_cast<size_t>(t)]; }
    bool operator[](RebuildTable t) const { return tables[static_cast<size_t>(t)]; }
};

class ReferenceRebuildProgress {
public:
    virtual ~ReferenceRebuildProgress() = default;
    // The step text under the gauges ("" clears it).
    virtual void StepText(const QString& text) { (void)text; }
    // The caption over the first gauge, naming the table being filled.
    virtual void TableCaption(const QString& text) { (void)text; }
    // Both gauges (0..100: within the current table, over all chosen tables); the dialog
    // repaints and serves pending events here (every 17 records, and after each table).
    virtual void Gauges(int table, int total) { (void)table, (void)total; }
    // A message for the user; the job goes on afterwards.
    virtual void Notice(const QString& text) { (void)text; }
    // Reads the extended information of a copy back into the re-created table. True when the
    // whole copy was read. This default runs the import directly; errors count as incomplete.
    virtual bool RestoreExtras(engine::Session& session, const ExtrasImportOptions& options);
};

class ReferenceRebuild {
public:
    // Reads ReferenceDir, RefTablePaths, DbCount and DbPaths of `settings` and writes the
    // RefTablePaths slots of the tables it re-creates. Session and settings must outlive the job.
    ReferenceRebuild(engine::Session& session, Tdatenbank1& settings, ReferenceRebuildChoice choice);

    // Runs the job. Returns false when it refused to re-create (a table open elsewhere; the
    // user was told through Notice and nothing was changed). Errors it does not handle (a
    // database or reference table that cannot be opened, a table that cannot be created, a
    // failed post) end it with engine::Error; what was done before stays done.
    bool Run(ReferenceRebuildProgress& progress);

    int TableCount() const { return tableCount_; }       // chosen tables
    int DatabaseCount() const { return databaseCount_; } // registered databases
    int TableNumber() const { return tableNumber_; }     // 1-based, the table being filled

    // The file names of the two copies in the reference directory.
    static const char* CopyFileName(RebuildTable table); // "Zsold.dbf", "vlold.dbf", else nullptr

private:
    bool CheckExclusive(ReferenceRebuildProgress& progress);
    void Recreate(RebuildTable table, ReferenceRebuildProgress& progress);
    bool CopyAside(RebuildTable table, ReferenceRebuildProgress& progress);
    void Fill(RebuildTable table, ReferenceRebuildProgress& progress);
    void Restore(RebuildTable table, ReferenceRebuildProgress& progress);
    void TellCopyKept(RebuildTable table, ReferenceRebuildProgress& progress);
    std::string DirPath(const char* fileName) const;
    std::string TablePath(RebuildTable table) const; // the table re-created, as found on disk

    engine::Session& session_;
    Tdatenbank1& settings_;
    ReferenceRebuildChoice choice_;
    int tableCount_ = 0;
    int databaseCount_ = 0;
    int tableNumber_ = 1;
    std::array<bool, kRebuildTables> copied_{}; // a copy made in this run waits to be read back
};
