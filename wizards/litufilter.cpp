/*
 * Reads two kinds of table, books and journal articles, into the same ImportRecord. The analysis
 * tries the two field lists in turn and keeps the outcome in IsJournalFile; the reader takes its
 * branch from that flag, so the analysis of the same table has to come first. Source fields
 * without a counterpart of the same name go into other fields of the record, so the mapping has to
 * be read line by line.
 */
#include "wizards/litufilter.h"

#include "platform/codepage.h"
#include "platform/dataset.h"

namespace {

const char* const kBookFields[] = {"DATUM", "AUTOR",   "TITEL",    "TITEL1", "VERLAG", "ORT",
                                   "JAHR",  "AUFLAGE", "SIGNATUR", "SIGEL",  "PREIS",  "LAGERORT",
                                   "SUCH1", "SUCH2",   "SUCH3",    "SUCH4"};
const char* const kJournalFields[] = {"DATUM",     "ZEITSCHRIF", "JAHR",  "NUMMER", "SEITE",
                                      "VERFASSER", "NAME",       "SUCH1", "SUCH2",  "BEM1",
                                      "BEM2",      "BEM3",       "BEM4",  "BEREICH"};

// N is deduced from the array, so one function serves both lists and a list can grow without a
// count to adjust.
template <size_t N> bool AllFieldsExist(TDataSet& Table, const char* const (&names)[N])
{
    for (const char* name : names)
        if (!FieldExists(Table, QString::fromLatin1(name)))
            return false;
    return true;
}

} // namespace

void LituFilter::AnalyseLituFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText,
                                 QString& InfoText, int32_t& RecordCount)
{
    IsJournalFile = false;
    try {
        // The book list is tried first, so a table that had the fields of both lists would be read
        // as a book file.
        if (!AllFieldsExist(Table, kBookFields)) {
            if (!AllFieldsExist(Table, kJournalFields)) {
                RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
                return;
            }
            IsJournalFile = true;
        }
        const int32_t count = RecordCountOf(Table);
        if (count == 0) {
            RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNoRecordsText);
            return;
        }
        AnalysisStatus = IsJournalFile ? asUsableWithRemark : asUsable;
        ErrorText.clear();
        InfoText = kAnalysedOkText;
        RecordCount = count;
    } catch (const std::exception&) {
        RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
    }
}

void LituFilter::ReadLituRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                                QString& MemoTransferName)
{
    ReadRecordProtocol(Table, ReadResult, MemoTransferName, [&](PendingMemo& memo) {
        auto f = [&](const char* name) { return FieldText(Table, QString::fromLatin1(name)); };
        Rec.Status = QStringLiteral("IMP");
        Rec.Sondernr = QStringLiteral("0");
        // Neither kind has more than four keywords. Entries 1 to 4 are set below in both branches,
        // so together with this loop entries 1 to 10 are all overwritten for each record.
        for (int i = 5; i <= 10; ++i)
            Rec.Keywords[i] = QString();
        Rec.Bearb = QString();
        Rec.Von = QString();
        Rec.Am = f("DATUM");
        Rec.Keywords[1] = f("Such1");
        Rec.Keywords[2] = f("Such2");
        if (!IsJournalFile) {
            Rec.Autor = f("Autor");
            // The short title comes from Titel1, because Titel is the memo saved at the end of
            // this branch.
            Rec.Titel = f("Titel1");
            Rec.ISBN = f("SIGNATUR");
            Rec.Keywords[3] = f("Such3");
            Rec.Keywords[4] = f("Such4");
            Rec.Zeitschr = QString();
            Rec.Verlag = f("Verlag");
            // The edition is stored as text in Zeitschr1, not in a field of its own; the journal
            // branch uses the same field for the page.
            Rec.Zeitschr1 = f("Auflage");
            Rec.Band = QString();
            Rec.Jahrgang = QString();
            Rec.Standort = f("Lagerort");
            Rec.Ort = f("Ort");
            Rec.Jahr = f("Jahr");
            Rec.Katalog = f("Sigel");
            memo.SaveField(Table, QStringLiteral("Titel"));
        } else {
            Rec.Autor = f("Verfasser");
            Rec.Titel = f("Name");
            Rec.ISBN = QString();
            Rec.ISSN = QString();
            Rec.Keywords[3] = QString();
            Rec.Keywords[4] = QString();
            Rec.Zeitschr = f("Zeitschrif");
            Rec.Verlag = QString();
            Rec.Zeitschr1 = f("SEITE");
            Rec.Band = f("Nummer");
            // The year of an article goes into Jahrgang; Jahr itself gets the fixed text "0".
            Rec.Jahrgang = f("Jahr");
            Rec.Standort = QString();
            Rec.Ort = QString();
            Rec.Jahr = QStringLiteral("0");
            Rec.Katalog = QString();
            std::string lines;
            // The memo is saved as raw bytes, so the UTF-8 text is converted to cp1252 here. Empty
            // fields still give their line end: four empty ones make 8 bytes.
            for (const char* name : {"BEM1", "BEM2", "BEM3", "BEM4"})
                lines += platform::Utf8ToCp1252(f(name).toStdString()) + "\r\n";
            memo.SaveBytes(lines);
        }
    });
}
