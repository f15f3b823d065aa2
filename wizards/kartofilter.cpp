/*
 * Decides whether a table has the fields of the own literature format, then copies its records one
 * at a time into an ImportRecord. The analysis tests field names and two positions, counts the
 * records and notes in three flags which optional fields exist. The reader goes by those flags and
 * does not test the table again, so the analysis must have run on the same table before the first
 * record is read. A standard exception during the analysis ends in a refusal like a missing field.
 */
#include "wizards/kartofilter.h"

#include "engine/error.h"
#include "platform/dataset.h"

#include <limits>

namespace {

// The fields every layout of the own format has, in the order they are tested.
const char* const kRequiredFields[] = {
    "AUTOR",    "AUTOR1",   "TITEL",    "TITEL1",   "ZEITSCHR", "ZEITSCHR1", "BAND",     "JAHRGANG",
    "JAHR",     "ISBN",     "ISSN",     "ORT",      "STANDORT", "KATALOG",   "STATUS",   "SCHLAGW",
    "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4", "SCHLAGW5",  "SCHLAGW6", "SCHLAGW7",
    "SCHLAGW8", "AM",       "VON",      "BEARB",    "MEMO1",
};
constexpr int kRequiredCount = static_cast<int>(std::size(kRequiredFields));
// Ties the list to the number stated in the header; the analysis also uses it as the limit that
// the table's field count must exceed.
static_assert(kRequiredCount == 29);

const QString kOpenAccessText = QStringLiteral(
    "Dieser Importdatei ist eine Datenbank von Karto für Open Access IV. Aufgrund eines Fehlers in Open "
    "Access kann es sein, daß einige Datensätze in dieser Importdatei unbrauchbar sind; die anderen "
    "Datensätze werden normal übernommen.");

// The name of the field at a position in table order (from 0), empty when there is none.
QString NameAt(TDataSet& Table, size_t position)
{
    const engine::Layout& layout = Table.Cursor().layout();
    return position < layout.size() ? QString::fromStdString(layout.field(position).name) : QString();
}

} // namespace

void KartoFilter::AnalyseKartoFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText,
                                   QString& InfoText, int32_t& RecordCount)
{
    // Cleared outside the try, so that flags from an earlier table cannot survive when one of the
    // field tests throws.
    HasTitel2 = HasVerlag = HasAuflage = false;
    try {
        HasTitel2 = FieldExists(Table, QStringLiteral("TITEL2"));
        HasVerlag = FieldExists(Table, QStringLiteral("VERLAG"));
        HasAuflage = FieldExists(Table, QStringLiteral("AUFLAGE"));
        for (const char* name : kRequiredFields) {
            if (!FieldExists(Table, QString::fromLatin1(name))) {
                RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
                return;
            }
        }
        // Without Sondernr not one record could be read.
        if (Table.FieldCount() <= kRequiredCount || !FieldExists(Table, QStringLiteral("SONDERNR"))) {
            RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
            return;
        }
        // Positions count from 0, so these are the 27th and the 31st field. A table of 30 fields
        // has no position 30: NameAt gives an empty name, the test fails and the table counts as
        // the current layout.
        const bool openAccess =
            NameAt(Table, 26) == QLatin1String("AM") && NameAt(Table, 30) == QLatin1String("ISSN");
        const int32_t count = RecordCountOf(Table);
        if (count == 0) {
            RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNoRecordsText);
            return;
        }
        // Written only here, past the last check, so a refusal leaves the caller's RecordCount as
        // it was.
        RecordCount = count;
        if (openAccess) {
            AnalysisStatus = asUsableWithRemark;
            ErrorText = kOpenAccessText;
            InfoText.clear();
        } else {
            AnalysisStatus = asUsable;
            ErrorText.clear();
            InfoText = kAnalysedOkText;
        }
    } catch (const std::exception&) {
        RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
    }
}

void KartoFilter::ReadKartoRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                                  QString& MemoTransferName)
{
    ReadRecordProtocol(Table, ReadResult, MemoTransferName, [&](PendingMemo& memo) {
        auto f = [&](const char* name) { return FieldOf(Table, name)->AsString(); };
        // The space is added even when the second part is empty: "Meier" and "" are joined to
        // "Meier " with the space at the end.
        Rec.Autor = f("Autor") + ' ' + f("Autor1");
        QString titel = f("Titel") + ' ' + f("Titel1");
        if (HasTitel2)
            titel += ' ' + f("Titel2");
        Rec.Titel = titel;
        Rec.ISBN = f("ISBN");
        Rec.ISSN = f("ISSN");
        Rec.Keywords[1] = f("Schlagw");
        static const char* const kKeywordFields[] = {"Schlagw0", "Schlagw1", "Schlagw2",
                                                     "Schlagw3", "Schlagw4", "Schlagw5",
                                                     "Schlagw6", "Schlagw7", "Schlagw8"};
        // Schlagw already fills keyword 1, so the numbered fields move up by two: Schlagw0 goes to
        // Keywords[2], Schlagw8 to Keywords[10].
        for (int i = 0; i <= 8; ++i)
            Rec.Keywords[i + 2] = f(kKeywordFields[i]);
        Rec.Bearb = f("Bearb");
        Rec.Status = f("Status");
        Rec.Zeitschr = f("Zeitschr");
        Rec.Zeitschr1 = f("Zeitschr1");
        // Assigned in both cases, so a reused Rec cannot keep the publisher of an earlier record.
        Rec.Verlag = HasVerlag ? f("Verlag") : QString();
        Rec.Band = f("Band");
        Rec.Jahrgang = f("Jahrgang");
        Rec.Standort = f("Standort");
        Rec.Ort = f("Ort");
        Rec.Jahr = f("Jahr");
        Rec.Katalog = f("Katalog");
        Rec.Sondernr = f("Sondernr");
        Rec.Am = f("Am");
        Rec.Von = f("Von");
        // A null pointer stands for a table without the column; Auflage is then 0 and AuflageNull
        // false. AuflageNull is true only when the column exists and holds null.
        TField* auflageField = HasAuflage ? FieldOf(Table, "Auflage") : nullptr;
        int64_t auflage = auflageField ? auflageField->AsInteger() : 0;
        // Tested at 64 bits before the cast, which would turn 40000 into -25536 instead of
        // reporting it.
        if (auflage < std::numeric_limits<int16_t>::min() || auflage > std::numeric_limits<int16_t>::max())
            throw engine::Error("Auflage außerhalb des Wertebereichs");
        Rec.Auflage = static_cast<int16_t>(auflage);
        Rec.AuflageNull = auflageField && auflageField->IsNull();
        // Comes last, so a field that throws above does so before the memo is saved.
        memo.SaveField(Table, QStringLiteral("Memo1"));
    });
}
