#pragma once
// Masks, records and a job runner for the tests of the file writers.
#include "platform/codepage.h"
#include "printing/filewriters.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <QString>

#include <string>
#include <vector>

namespace writer_test {

inline QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds one mask element, printed always.
struct F {
    MaskField f;
    explicit F(uint8_t typ, const QString& inhalt = {})
    {
        f.Typ = typ;
        f.Inhalt = inhalt.isEmpty() ? MaskFieldCaption(typ) : inhalt;
        f.DruckImmer = 1;
    }
    F& Bold()
    {
        f.Fett = 1;
        return *this;
    }
    F& Italic()
    {
        f.Kursiv = 1;
        return *this;
    }
    F& Under()
    {
        f.Unter = 1;
        return *this;
    }
    F& Colour(uint8_t c)
    {
        f.Farbe = c;
        return *this;
    }
    F& Opt(int n)
    {
        (n == 1 ? f.Opt1 : n == 2 ? f.Opt2 : n == 3 ? f.Opt3 : n == 4 ? f.Opt4 : f.Opt5) = 1;
        return *this;
    }
    operator MaskField() const { return f; }
};

inline PrintJobMask Mask(std::vector<MaskField> fields)
{
    PrintJobMask mask;
    mask.Fields = std::move(fields);
    return mask;
}

inline void SetMemo(PrintRecord& r, const QString& memo)
{
    r.MemoText = memo.left(kMaxPrintMemoBytes);
    r.MemoSize = static_cast<int32_t>(r.MemoText.size());
    r.MemoPreview = r.MemoText.left(254);
}

inline PrintRecord Record(const QString& authors, const QString& title)
{
    PrintRecord r;
    r.Authors = r.LoadedAuthors = authors;
    r.Title = title;
    return r;
}

// Every character of Windows-1252 that is printable: 32..126, the 27 defined codes of 128..159
// and 160..255.
inline QString EveryPrintableCp1252()
{
    QString s;
    for (int b = 32; b < 256; ++b) {
        if (b == 127 || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            continue;
        s += QChar(static_cast<char16_t>(platform::Cp1252ToUnicode(static_cast<uint8_t>(b))));
    }
    return s;
}

// The records that a bibliography must survive: every printable cp1252 character, markup of every
// format, "|", a NUL in the memo, a 32 KB memo.
inline std::vector<PrintRecord> BadRecords()
{
    std::vector<PrintRecord> records;
    PrintRecord a = Record(U("Müller, Jürgen; Åberg, Åsa; {Brace}, Back\\Slash"), EveryPrintableCp1252());
    a.Zeitschr = U("<script>alert('x')</script>");
    a.Verlag = U("100% & $5 #1 | a_b ^~ [x] *y*");
    a.Ort = U("Köln");
    a.Jahr = 1999;
    a.Keywords[1] = U("Größe");
    a.Keywords[2] = U("Übersee");
    a.Keywords[3] = U("Straße");
    SetMemo(a, U("Erste Zeile\r\nZweite Zeile mit NUL") + QChar(0) + U("danach\r\n\r\nDritter Absatz"));
    records.push_back(a);

    PrintRecord b = Record(U("Schmidt, Anna"), U("Einführung in die Bibliographie"));
    b.Zeitschr = U("Zeitschrift für Öffentlichkeit");
    b.Jahr = 2001;
    b.Keywords[1] = U("Ökologie");
    QString big;
    for (int i = 0; big.size() < kMaxPrintMemoBytes; ++i)
        big += QStringLiteral("wort%1 ").arg(i);
    SetMemo(b, big);
    records.push_back(b);

    PrintRecord c = Record(QString(), U("Ohne Autor"));
    SetMemo(c, U("[3] *Stern* am Zeilenanfang"));
    records.push_back(c);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].RecordNumber = static_cast<int32_t>(i + 1);
        records[i].LastRecord = i + 1 == records.size() ? 1 : 0;
    }
    return records;
}

// A mask with every style code (bold, italic, underline and small capitals in all combinations)
// and every colour, each element on a line of its own, then a keyword combination and the memos.
inline PrintJobMask EveryStyleMask()
{
    std::vector<MaskField> fields = {F(mfAuthors), F(mfLineBreak)};
    const uint8_t textTypes[] = {mfTitle, mfJournal,  mfPublisher,    mfPlace,
                                 mfYear,  mfKeyword1, mfRecordCounter};
    for (int code = 0; code < 16; ++code) {
        F f(code & 8 ? uint8_t{mfAuthors} : textTypes[code % 7]);
        if (code & 1)
            f.Bold();
        if (code & 2)
            f.Italic();
        if (code & 4)
            f.Under();
        if (code & 8)
            f.Opt(3);
        f.Colour(static_cast<uint8_t>(code + 1));
        fields.push_back(F(mfFixedText, QStringLiteral("S%1:").arg(code)).Opt(4));
        fields.push_back(f);
        fields.push_back(F(mfLineBreak));
    }
    fields.push_back(F(mfKeywordCombo, QStringLiteral(";")).Opt(4));
    fields.push_back(F(mfLineBreak));
    fields.push_back(F(mfMemo).Opt(1));
    fields.push_back(F(mfLineBreak));
    fields.push_back(F(mfMemo));
    fields.push_back(F(mfPageBreak));
    return Mask(fields);
}

// Runs a whole job into path: Begin, every record, End.
inline void RunJob(FileRecordWriter& writer, std::vector<PrintRecord> records)
{
    writer.SetPrintTime(QDateTime(QDate(2026, 12, 27), QTime(17, 5, 9)));
    writer.Begin(QStringLiteral("Literatur"));
    for (PrintRecord& r : records)
        writer.WriteRecord(r);
    writer.End();
}

inline std::string KartoDat()
{
    return std::string(KARTO_SOURCE_DIR) + "/resources/karto.dat";
}

// The bytes a job of target 2..6 writes.
inline std::string Written(int target, const PrintJobMask& mask, std::vector<PrintRecord> records)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("out");
    auto writer = MakeFileWriter(target, mask, QString::fromStdString(path),
                                 QString::fromStdString(std::string(KARTO_SOURCE_DIR) + "/resources"));
    RunJob(*writer, std::move(records));
    return karto::test::ReadFileBytes(path);
}

} // namespace writer_test
