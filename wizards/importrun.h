#pragma once
// The logic of the import run that the import wizard drives, without its pages: saving an
// ImportRecord into the target database (with the duplicate test against it), the removal and
// rebuild of the target's index tags around a large import, and the update of the reference
// tables from the target afterwards.
//
// Tables are open data sets given by the caller, who opens and closes them: the target (opened
// exclusively, current index TITEL) and the duplicates database during the import; the target and
// one reference table (current index its key tag) during the update. Engine failures reach the
// caller as engine::Error; what each call leaves behind is told with it.
#include "wizards/importrecord.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TDataSet;
class TTable;

// The 0-based index of the last occurrence of c in text, -1 when there is none.
int lastpos(const QString& text, QChar c);

// A text split for a 72-character field and its continuation field: a longer text is cut before
// its last space at or before position 72 (the continuation starts with that space); a longer
// text without such a space (or with one only at its very start) is cut after 72 characters.
// A text of at most 72 stays whole.
struct SplitText {
    QString First;
    QString Rest;
};
SplitText SplitForField(const QString& text);

// What saveactiverecord stores in the four name fields, and the prepared record.
struct StoredParts {
    QString Autor, Autor1, Titel, Titel1;
};
// The preparation of the save step: alloem when convertDos, then the title and author split with
// their spaces dropped as the stored fields need them. Rec's Titel and Autor lose their trailing
// spaces as well (one for Titel twice over, two for Autor), so that they compare with the stored
// parts joined again.
StoredParts PrepareForSave(ImportRecord& Rec, bool ConvertDosText);

// True when the current record of the table holds Rec: Titel (+ " " + Titel1 when not empty) and
// Autor (likewise) against Rec's, then Zeitschr, Zeitschr1, ISSN, ISBN, Band, Jahrgang, Jahr, Ort,
// Verlag, Standort, Katalog, Status, Am, Von, Bearb, the ten keyword fields and Auflage, each
// exactly (letter case counts). Sondernr and the memo do not count.
bool recordsequal(TDataSet& Table, const ImportRecord& Rec);

// The duplicate test: the table (current index TITEL) is searched from the nearest title to
// FirstPart over the titles that begin like it (up to the first space and three characters
// more) for a record that recordsequal finds equal. The table is left where the search ended.
bool dbrecordexists(TTable& Table, const ImportRecord& Rec, const QString& FirstPart);

enum class SaveOutcome { Imported, Duplicate };
struct SaveResult {
    SaveOutcome Outcome = SaveOutcome::Imported;
    QString LogLine; // for a duplicate: the title's two parts joined by one space
};
// Stores Rec (PrepareForSave first): a duplicate of a target record goes into `Duplicates` when
// it is given ("Duplikate importieren ?" ticked), else nowhere; any other record is appended to
// the target. The memo comes from the file MemoTransferName, which is deleted in every case (an
// empty name: no memo). A failure (a text the target field cannot take, a memo that cannot be
// loaded into the target) throws engine::Error with the new record cancelled and the memo file
// deleted; a failure with the memo of a duplicate is ignored.
SaveResult saveactiverecord(ImportRecord& Rec, TTable& Target, TDataSet* Duplicates, bool ConvertDosText,
                            const QString& MemoTransferName);

// The counters of the import loop.
struct ImportCounters {
    uint32_t RecordNo = 1; // the source record read next, from 1
    uint32_t ImportedCount = 0;
    uint32_t FaultyCount = 0;
    uint32_t DuplicateCount = 0;
    // The engine's message for the first record the target could not take ("" when none): a full
    // disk, a lock, a value the field cannot hold.
    QString SaveError = {};
};
// What the loop tells its page: Log gets each log line of the loop (a duplicate's title, or
// "DS unbrauchbar:" + the title of an unreadable record); Progress is called every 7 records;
// ProcessMessages once in those 7 (where the stop button can set StopRequested). Each may be empty.
struct ImportLoopHooks {
    std::function<void(const QString& line)> Log;
    std::function<void(const ImportCounters& counters)> Progress;
    std::function<void()> ProcessMessages;
};
// The import loop: reads up to RecordsToImport records of Source through the filter (analysed
// before) and saves each read one (saveactiverecord). Unreadable records are counted as faulty
// and the loop goes on; one at the source's end, the end itself, or StopRequested set ends it. A
// record the target cannot take is counted as faulty too. StopRequested is set to 0 first and to
// 1 when the source ends before RecordsToImport records.
// The target's records are written in chunks (a duplicate test that could meet a record not yet
// written writes them first, so it finds what a record-by-record save would): they count as
// imported when handed over, and every record handed over is in the target when the loop ends.
// A chunk the target cannot take (a full disk) counts its records as faulty, logs each with
// "DS unbrauchbar:" and keeps the message in SaveError; the chunks before it stay.
ImportCounters ImportLoop(ImportFilter& Filter, TDataSet& Source, TTable& Target, TDataSet* Duplicates,
                          int64_t RecordsToImport, bool ConvertDosText, ImportRecord& Rec,
                          QString& MemoTransferName, uint8_t& StopRequested,
                          const ImportLoopHooks& hooks = {});

// --- Index tags around a large import --------------------------------------------------------

// Whether the target's tags are removed: more than 200 records into a target that is empty or
// holds more than 1000.
bool ShouldRemoveIndexes(int64_t RecordsToImport, uint64_t TargetRecords);
// Deletes every tag of the target (open exclusively) but TITEL when ShouldRemoveIndexes; returns
// whether it did (IndexesDropped). The caller closes and reopens the target and logs it.
bool checkforindexes(TTable& Target, int64_t RecordsToImport);
// The minutes the rebuild is estimated to take: 25 per 17000 records, to the nearest integer.
int64_t ReindexMinutes(uint64_t TargetRecords);
// With fewer than 18 tags: adds every missing tag of AUTOR (named "Autor"), ZEITSCHR, BAND, JAHR,
// JAHRGANG, KATALOG, STANDORT, VERLAG, SCHLAGW, SCHLAGW0..SCHLAGW8, STATUS (target open
// exclusively); returns whether it rebuilt. 18 or 19 tags are left as they are.
bool checkindexesok(TTable& Target);

// --- Reference tables --------------------------------------------------------------------------

// True when the table's current index holds the value: the nearest search reaches a record whose
// first field is exactly the value.
bool dbexists(TTable& Table, const QString& value);

// One reference table of the update, in its order: authors, titles, journals, catalogue,
// location, keywords, publishers (the thesaurus is not touched).
struct ReferenceUpdate {
    int Slot;           // the reference slot (RefTablePaths)
    const char* Label;  // "Aktuelle Referenztabelle:" shows it
    const char* Name;   // the log's table name
    const char* Plural; // the log's plural
    const char* Tag;    // the reference table's index and key field
};
const std::vector<ReferenceUpdate>& ReferenceUpdates();

// Adds to the reference table (open, index on its key) the values of the target's fields that it
// lacks, in walk order, and returns them; empty values are never added. Authors, titles and
// SCHLAGW..SCHLAGW2 are walked in record order, the other fields in the order of the target's index
// of that field, from its first key. The target's order is changed. `progress` (may be empty) is called after
// every 17 target records with the record number, the field's number in the walk (0 for all but the keywords)
// and the target's count.
std::vector<QString> UpdateReferenceTable(TTable& Target, TTable& Reference, const ReferenceUpdate& table,
                                          const std::function<void(uint64_t, int, uint64_t)>& progress = {});
