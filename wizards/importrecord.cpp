/*
 * Turns source table records into ImportRecords and provides the helpers that the import filters
 * share. A filter picked by MakeImportFilter uses FieldExists, RecordCountOf and RefuseAnalysis
 * for its analysis, and can run each read through ReadRecordProtocol, which turns exceptions into
 * result codes and moves the table on. The memo travels beside the record in a temporary file held
 * by PendingMemo, which deletes it unless Keep hands it over. DOS text stays unconverted here
 * until alloem is called on the filled record.
 */
#include "wizards/importrecord.h"

#include "engine/cursor.h"
#include "engine/env.h"
#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "wizards/kartofilter.h"
#include "wizards/keywordlistfilter.h"
#include "wizards/litufilter.h"

#include <algorithm>
#include <limits>
#include <optional>

void ImportRecord::ClearForRun(const QDate& today)
{
    Autor = QString();
    Titel = QString();
    Keywords.Fill(Text64());
    ISBN = QString();
    ISSN = QString();
    Bearb = QString();
    Status = QString();
    Zeitschr = QString();
    Verlag = QString();
    Zeitschr1 = QString();
    Band = QString();
    Jahrgang = QString();
    Standort = QString();
    Katalog = QString();
    Von = QString();
    Sondernr = QStringLiteral("0");
    Am = FormatShortDate(today);
    Auflage = 0;
    // With false, an Auflage of 0 is saved as the number 0; true makes the save step clear the
    // field.
    AuflageNull = false;
}

// The DOS byte 0x84 arrives as the cp1252 low quotation mark, is encoded back to 0x84 and becomes
// 0xE4, an a-umlaut. A second pass would read 0xE4 as a DOS byte again and spoil the letter, so
// each text may be converted only once.
QString oem(const QString& text)
{
    // The texts were decoded from the table's bytes as cp1252, which maps every byte; encoding
    // them again gives the DOS bytes back.
    return QString::fromStdString(
        platform::Cp1252ToUtf8(platform::OemToAnsi(platform::Utf8ToCp1252(text.toStdString()))));
}

// Changes the record in place, so it must run once per filled record, before titles are split or
// compared.
void alloem(ImportRecord& rec)
{
    for (ImportRecord::Text255* t : {&rec.Autor, &rec.Titel, &rec.Zeitschr, &rec.Verlag})
        *t = oem(*t);
    for (int i = 1; i <= ImportRecord::kKeywordCount; ++i)
        rec.Keywords[i] = oem(rec.Keywords[i]);
    for (ImportRecord::Text64* t :
         {&rec.ISBN, &rec.ISSN, &rec.Bearb, &rec.Status, &rec.Zeitschr1, &rec.Band, &rec.Jahrgang,
          &rec.Standort, &rec.Ort, &rec.Katalog, &rec.Sondernr, &rec.Am, &rec.Von})
        *t = oem(*t);
}

std::unique_ptr<ImportFilter> MakeImportFilter(int FilterIndex)
{
    switch (FilterIndex) {
    case 0:
        return std::make_unique<KartoFilter>();
    case 1:
        return std::make_unique<LituFilter>();
    case 2:
        return std::make_unique<KeywordListFilter>();
    default:
        return nullptr;
    }
}

bool FieldExists(TDataSet& Table, const QString& Name)
{
    for (int i = 0; i < Table.FieldCount(); ++i)
        if (Table.Fields(i)->FieldName() == Name)
            return true;
    return false;
}

void RefuseAnalysis(uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText, const QString& text)
{
    AnalysisStatus = asNotUsable;
    ErrorText = text;
    InfoText.clear();
}

int32_t RecordCountOf(TDataSet& Table)
{
    // The limit is applied before the cast: a count of 3000000000 gives 2147483647 instead of a
    // negative number.
    return static_cast<int32_t>(std::min<uint64_t>(Table.RecordCount(), std::numeric_limits<int32_t>::max()));
}

QString FieldText(TDataSet& Table, const QString& Name)
{
    return Table.FieldByName(Name)->AsString();
}

TField* FieldOf(TDataSet& Table, std::string_view Name)
{
    const int index = Table.Cursor().FieldIndex(Name);
    TField* field = index < 0 ? nullptr : Table.FieldOfNo(static_cast<size_t>(index));
    if (!field)
        throw engine::Error("Feld nicht gefunden: " + std::string(Name));
    return field;
}

void ReadRecordProtocol(TDataSet& Table, uint8_t& ReadResult, QString& MemoTransferName,
                        const std::function<void(PendingMemo& memo)>& read)
{
    ReadResult = rrRead;
    std::optional<PendingMemo> memo;
    bool failed = false;
    try {
        // Created inside the try, so a missing temp directory also ends as an unreadable record
        // and not as an exception.
        memo.emplace();
        read(*memo);
    } catch (const std::exception&) {
        failed = true;
    }
    try {
        // Tested before the move, so the last record still counts as read: with three records,
        // calls one to three give rrRead and the fourth gives rrAtEnd.
        if (Table.Eof()) {
            // The values repeat the last record; the caller stores nothing, so no memo either.
            ReadResult = failed ? rrUnreadableAtEnd : rrAtEnd;
            return;
        }
        // Runs after a failed read too; otherwise the next call would meet the same bad record
        // again.
        Table.Next();
    } catch (const std::exception&) {
        // The table cannot move past this record: nothing after it can be read.
        ReadResult = rrUnreadableAtEnd;
        return;
    }
    if (failed) {
        ReadResult = rrUnreadable;
        return;
    }
    // Reached only when both the read and the move succeeded, so memo is set here; every earlier
    // return destroys it and its file.
    memo->Keep(MemoTransferName);
}

namespace {

std::string NewMemoTransferPath()
{
    if (!Settings)
        throw engine::Error("Kein Temp-Verzeichnis eingestellt");
    return (MakeTempName(Settings->TempDir, QStringLiteral(".$$$")) + QStringLiteral(".$$$")).toStdString();
}

// Writes a transfer file's contents (MakeTempName has just made it, empty; see engine::ReplaceAll
// for why it is not cut to empty first).
void WriteTransferFile(const std::string& path, std::string_view bytes)
{
    try {
        engine::ReplaceAll(*engine::Env::Default().Open(path, engine::OpenMode::Create), bytes);
    } catch (const engine::Error&) {
        throw engine::Error("Memo-Übergabedatei kann nicht geschrieben werden: " + path);
    }
}

} // namespace

PendingMemo::PendingMemo() : file_(NewMemoTransferPath()) {}

QString PendingMemo::Path() const
{
    return QString::fromStdString(file_.Path());
}

void PendingMemo::SaveField(TDataSet& Table, const QString& Name)
{
    TField* field = Table.FieldByName(Name);
    if (!field->IsMemo())
        throw engine::Error("Feld " + Name.toStdString() + " ist kein Memofeld");
    field->SaveToFile(Path());
}

void PendingMemo::SaveBytes(const std::string& bytes)
{
    WriteTransferFile(file_.Path(), bytes);
}

void PendingMemo::Keep(QString& MemoTransferName)
{
    // Release ends the automatic deletion, so from here the receiver of the path must remove the
    // file.
    MemoTransferName = QString::fromStdString(file_.Release());
}
