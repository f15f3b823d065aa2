/*
 * Imports a table whose keywords stand as words in one text field and whose title may carry the
 * journal as well. The analysis only tests that the fields exist; the splitting is left to the
 * reader, which cuts the keyword text at spaces and hands the title to SplitKeywordListTitle. Both
 * steps rely on the two trim functions. Nothing is kept in the filter between calls.
 */
#include "wizards/keywordlistfilter.h"

#include "platform/codepage.h"
#include "platform/dataset.h"

namespace {

constexpr int kMaxJournalLength = 72;

QString Trimmed(const QString& s)
{
    return TrimLeadingSpaces(TrimTrailingSpaces(s));
}

} // namespace

QString TrimTrailingSpaces(const QString& s)
{
    qsizetype n = s.size();
    while (n > 1 && s[n - 1] == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString TrimLeadingSpaces(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() - 1 && s[i] == QLatin1Char(' '))
        ++i;
    return s.mid(i);
}

void SplitKeywordListTitle(const QString& t, QString& Titel, QString& Zeitschr)
{
    // The search runs on an upper-case copy but the position cuts t itself, so the copy must keep
    // the length of the text. "Foo in: Bar" gives p = 4, the journal "Bar" and the title "Foo".
    const qsizetype p =
        QString::fromStdString(platform::AnsiUpper(t.toStdString())).indexOf(QLatin1String("IN:"));
    if (p < 0) {
        Titel = t;
        Zeitschr.clear();
        return;
    }
    // The journal starts behind "IN:"; the space that normally follows goes with the trimming.
    Zeitschr = TrimTrailingSpaces(TrimLeadingSpaces(t.mid(p + 3)));
    Titel = TrimTrailingSpaces(t.left(p));
    if (Zeitschr.size() > kMaxJournalLength) {
        Zeitschr.clear();
        Titel = t;
    }
}

void KeywordListFilter::AnalyseKeywordListFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText,
                                               QString& InfoText, int32_t& RecordCount)
{
    try {
        for (const char* name : {"AUTOR", "TITEL", "BIBLIO", "STICHWORTE", "INHALT"}) {
            if (!FieldExists(Table, QString::fromLatin1(name))) {
                RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
                return;
            }
        }
        RecordCount = RecordCountOf(Table);
        AnalysisStatus = asUsable;
    } catch (const std::exception&) {
        RefuseAnalysis(AnalysisStatus, ErrorText, InfoText, kNotUsableText);
    }
}

void KeywordListFilter::ReadKeywordListRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                                              QString& MemoTransferName)
{
    ReadRecordProtocol(Table, ReadResult, MemoTransferName, [&](PendingMemo& memo) {
        auto f = [&](const char* name) { return FieldText(Table, QString::fromLatin1(name)); };
        // Cleared first, because the loop below writes only as many entries as there are words.
        Rec.Keywords.Fill(ImportRecord::Text64());
        Rec.Autor = f("AUTOR");
        Rec.Ort = f("BIBLIO");
        Rec.Jahr = f("JAHR");
        memo.SaveField(Table, QStringLiteral("INHALT"));

        QString s = f("Stichworte").left(255);
        if (!s.isEmpty()) {
            s = Trimmed(s);
            int j = 1;
            qsizetype p = s.indexOf(QLatin1Char(' '));
            // Here p is the first space of what is left. With "a b c", Keywords[1] becomes "a" and
            // the rest "b c"; after "b" no space is left, so the else branch stores "c" and ends
            // the loop by emptying s.
            while (j < ImportRecord::kKeywordCount && !s.isEmpty()) {
                if (p >= 0) {
                    Rec.Keywords[j] = Trimmed(s.left(p + 1));
                    // Cutting at p keeps the space, and the trimming takes it away with those that
                    // follow it, so two spaces between words make no empty keyword.
                    s = Trimmed(s.mid(p));
                    p = s.indexOf(QLatin1Char(' '));
                } else {
                    Rec.Keywords[j] = Trimmed(s);
                    s.clear();
                }
                ++j;
            }
        }

        QString titel, zeitschr;
        SplitKeywordListTitle(f("Titel"), titel, zeitschr);
        Rec.Titel = titel;
        Rec.Zeitschr = zeitschr;
    });
}
