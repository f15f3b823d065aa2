#pragma once
// The import record and the contract of the import filters.
//
// The import wizard reads a source table record by record through one filter and saves each record
// into a literature database. Between the two stands one ImportRecord: the filter's reader fills it
// from the current source record, the save step stores it. A filter is a pair of routines over an
// open source table (a TDataSet, opened and closed by the caller):
//  - the analyser, run once for the chosen file: is the table usable, and how many records it holds;
//    it keeps what it learnt about the layout for the reads that follow (filter state);
//  - the reader, run once per record: fills the ImportRecord, saves the record's memo into a new
//    memo transfer file in Settings->TempDir (its path goes into MemoTransferName; the save step
//    loads it and deletes it) and moves the table on.
// Neither routine lets an exception out: an engine failure (a missing field, a damaged record or
// memo) becomes the analyser's refusal or the reader's "record not readable".
//
// Texts are Unicode as the data-access layer gives them (decoded from the table's cp1252 bytes);
// text that came from a DOS program is converted with alloem when the save step is asked to.
#include "common/settings.h"
#include "common/shortstring.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TDataSet;
class TField;

struct ImportRecord {
    static constexpr int kKeywordCount = 30;
    using Text255 = ShortString<255>;
    using Text64 = ShortString<64>;

    Text255 Autor;
    Text255 Titel;
    // 1 -> Schlagw, 2..10 -> Schlagw0..Schlagw8; 11..30 only filled by the keyword list.
    NumberedArray<Text64, 1, kKeywordCount> Keywords;
    Text64 ISBN;
    Text64 ISSN;
    Text64 Bearb;
    Text64 Status;
    Text255 Zeitschr;
    Text255 Verlag;
    Text64 Zeitschr1;
    Text64 Band;
    Text64 Jahrgang;
    Text64 Standort;
    Text64 Ort;
    Text64 Jahr; // integer field, as text
    Text64 Katalog;
    Text64 Sondernr; // integer field, as text
    Text64 Am;       // date field, as text (short date format)
    Text64 Von;
    int16_t Auflage = 0;
    bool AuflageNull = false; // the source's Auflage was empty: stored empty, not as 0

    // The clearing at the start of a run: every text empty except Sondernr "0" and Am `today` in
    // the short date format, Auflage 0. Ort and Jahr keep their values (every reader sets them).
    void ClearForRun(const QDate& today);
};

// One text from the DOS character set (code page 850) to the Windows one; same length.
QString oem(const QString& text);
// oem on every text of the record except Jahr (and Auflage, a number).
void alloem(ImportRecord& rec);

// AnalysisStatus values.
enum AnalysisStatusCode : uint8_t {
    asUsable = 0,
    asNotUsable = 1,
    asUsableWithRemark = 2,
    asRefused = 3, // treated like asNotUsable by the wizard; no analyser returns it
};

// ReadResult values.
enum ReadResultCode : uint8_t {
    rrRead = 0,            // record read, the table moved to the next record
    rrUnreadable = 1,      // record not readable, the table moved to the next record
    rrAtEnd = 2,           // the table was at its end before the call; nothing to store
    rrUnreadableAtEnd = 3, // record not readable and the table is at its end
};

// The texts the analysers report.
inline const QString kNotUsableText =
    QStringLiteral("Importdatei ist mit diesem Importfilter nicht verwertbar.");
inline const QString kNoRecordsText =
    QStringLiteral("Datenbank enthält keine Datensätze und kann deshalb nicht importiert werden.");
inline const QString kAnalysedOkText =
    QStringLiteral("Importdatei wurde analysiert. Alles ok. Klicken Sie auf \"Weiter\"");

class ImportFilter {
public:
    virtual ~ImportFilter() = default;

    // Table: open. The texts come in empty from the wizard; a text not set stays as it came.
    // RecordCount is set with asUsable and asUsableWithRemark. Resets the filter state.
    virtual void FilterAnalyser(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText,
                                QString& InfoText, int32_t& RecordCount) = 0;
    // Table: open, on the record to read, analysed by this filter before. Fields of Rec the
    // reader does not set keep their values. With rrRead, MemoTransferName names the new memo
    // transfer file, which the caller owns from then on; otherwise it is unchanged and no file
    // of this call is left behind.
    virtual void FilterReader(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                              QString& MemoTransferName) = 0;
};

// The filter of the wizard's format list index: 0 own format, 1 Litu, 2 keyword list; nullptr
// for any other index.
std::unique_ptr<ImportFilter> MakeImportFilter(int FilterIndex);

// --- Shared by the filter units ---------------------------------------------------------------

// True when one of the table's fields has exactly this name (letter case counts; the engine
// reports dBase field names as stored, normally upper case).
bool FieldExists(TDataSet& Table, const QString& Name);

// An analysis that refuses the table: status asNotUsable, ErrorText := text, InfoText empty.
void RefuseAnalysis(uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText, const QString& text);
// The table's record count for RecordCount (a count beyond 32 bits gives the largest value).
int32_t RecordCountOf(TDataSet& Table);

// The text form of a field of the current record, by name; engine::Error when there is none.
QString FieldText(TDataSet& Table, const QString& Name);
// The field of that name (ASCII, any letter case), found without building texts; engine::Error
// when there is none. For the loops that touch every field of every record.
TField* FieldOf(TDataSet& Table, std::string_view Name);

class PendingMemo;

// Runs `read` on the current record with the readers' result protocol: ReadResult 0 first; an
// exception from `read` gives rrUnreadable (rrUnreadableAtEnd when the table is at its end) and
// the table moves on; success moves the table on, or gives rrAtEnd when it was already at its
// end. A move that fails (a damaged file) ends the table: rrUnreadableAtEnd. `read` saves the
// record's memo into the PendingMemo it is given; only with rrRead is that file kept and named
// in MemoTransferName, otherwise it is removed.
void ReadRecordProtocol(TDataSet& Table, uint8_t& ReadResult, QString& MemoTransferName,
                        const std::function<void(PendingMemo& memo)>& read);

// A new memo transfer file (MakeTempName(TempDir, ".$$$") + ".$$$"), removed again unless it is
// kept (Keep, which stores its path in MemoTransferName).
class PendingMemo {
public:
    PendingMemo();
    QString Path() const;
    // The raw bytes of a memo field of the current record; engine::Error when the field is none.
    void SaveField(TDataSet& Table, const QString& Name);
    // Writes `bytes` (cp1252) as the file's contents.
    void SaveBytes(const std::string& bytes);
    void Keep(QString& MemoTransferName);

private:
    platform::TempFile file_;
};
