#pragma once
// The print job's record image and what every writer of a job shares: the record as the job
// writes it (PrintRecord), the preparation of one mask element for it (restore the authors,
// keyword combination, print decision), the author options a writer applies, the text an element
// takes from the record, and the interface of one output target (RecordWriter).
#include "common/shortstring.h"
#include "printing/maskformat.h"
#include "printing/printmask.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

inline constexpr int kMaxPrintMemoBytes = 32767;

// One record as the job writes it; texts are cut to their widths when they are loaded.
struct PrintRecord {
    int32_t MemoSize = 0;     // bytes of memo text in MemoText; 0 = no memo
    int32_t RecordNumber = 0; // running number within the job, from 1
    uint8_t LastRecord = 0;   // 1 = the last record of the job
    ShortString<255> Authors; // Autor + " " + Autor1; working copy rewritten per element
    ShortString<255> LoadedAuthors;
    ShortString<255> Title; // Titel + " " + Titel1
    ShortString<72> Zeitschr;
    ShortString<12> Band;
    ShortString<12> Jahrgang;
    ShortString<72> Zeitschr1;
    ShortString<72> Verlag;
    int16_t Jahr = 0;
    ShortString<40> Ort;
    ShortString<14> ISBN;
    ShortString<14> ISSN;
    ShortString<32> Standort;
    ShortString<32> Katalog;
    KeywordList Keywords; // 1 = Schlagw, 2..10 = Schlagw0..Schlagw8, 11 empty
    ShortString<255> MemoPreview;
    QString MemoText; // the memo text (at most kMaxPrintMemoBytes characters); empty when MemoSize is 0
    ShortString<12> Von;
    QDateTime Am; // invalid: no date
    ShortString<6> Status;
    ShortString<6> Bearb;
    int16_t Auflage = 0;
};

// The mask of a job as loaded from its file.
struct PrintJobMask {
    QString FontName = QStringLiteral("Arial");
    int FontSize = 9;
    std::vector<MaskField> Fields; // at most kMaxMaskFields
};

// The keyword combination of the element being written (KeywordComboState: 0 none, 1 taken as
// the element's text, 2 first part written and the second pending).
struct KeywordComboParts {
    QString KeywordPart1;
    QString KeywordPart2;
    uint8_t KeywordComboState = 0;
};

// The job's preparation of one element: Authors := LoadedAuthors, the keyword combination of a
// type-16 element into combo (state 1), then the print decision. Returns whether the element is
// printed. Throws ConvertError for a condition value that cannot be converted.
bool PrepareJobField(PrintRecord& record, const MaskField& field, KeywordComboParts& combo);

// The author options of a type-3 element on record.Authors in the writers' order: sort (Opt1),
// capitals (Opt3, only when applyCapitals: LaTeX, RTF and the word processor switch small
// capitals on instead), surnames only (Opt2), first author only (Opt5).
void ApplyAuthorOptions(PrintRecord& record, const MaskField& field, bool applyCapitals);

// The text an element of a text type takes from the record: type 2 its own text, 3..15 and
// 17..33 the record's field (numbers in decimal, the date as dd.MM.yyyy, empty when there is no
// date), 16 the combination's first part followed by the second; empty for 0, 1 and 27 (page and
// line break and the memo have their own rules) and for codes above 33.
QString FieldContentText(const PrintRecord& record, const MaskField& field, const KeywordComboParts& combo);

// A failure of an output target that the user is told about in its German text (file not
// creatable or writable, printer refused, word processor gone).
class PrintOutputError : public std::runtime_error {
public:
    explicit PrintOutputError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// One output target of a print job. The job calls Begin once, WriteRecord for each record and then
// End (normal end) or Abort (cancelled: a printer discards its document, a file writer still writes
// its trailer and closes). Every call throws PrintOutputError on a failure of the target; after a
// failure the job calls Abort and reports nothing as done.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    virtual void Begin(const QString& jobTitle) = 0;
    virtual void WriteRecord(PrintRecord& record) = 0;
    virtual void End() = 0;
    virtual void Abort() = 0;
    // The page being printed (printer only; 0 elsewhere) for the progress line, and the device's
    // name for the job description (printer only; empty elsewhere).
    virtual int PageNumber() const { return 0; }
    virtual QString DeviceName() const { return {}; }
};
