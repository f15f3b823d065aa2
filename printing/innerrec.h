#pragma once
// The record slots of the print-mask preview: the one object `RecordSlots` (class TInnerrec)
// holding up to four records in the compact form RecordSlot, filled either from the current record
// of a data set (slot 1 only) or with four built-in sample records.
#include "common/settings.h"
#include "common/shortstring.h"
#include "printing/maskformat.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

class TDataSet;

inline constexpr int kRecordSlotCount = 4;

// One record; texts are cut to their widths.
struct RecordSlot {
    uint8_t LastRecord = 0;         // 1 = the last record of the output
    uint8_t RecordNumber = 0;       // running number from 1
    ShortString<255> Authors;       // Autor + " " + Autor1; working copy rewritten per element
    ShortString<255> LoadedAuthors; // Authors as loaded
    ShortString<255> Title;         // Titel + " " + Titel1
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
    KeywordList Keywords;         // 1 = Schlagw, 2..10 = Schlagw0..Schlagw8, 11 empty
    ShortString<255> MemoPreview; // first 99 memo characters + "[...]" when there are any
    ShortString<12> Von;
    QDateTime Am; // invalid: no date
    ShortString<6> Status;
    ShortString<6> Bearb;
    int16_t Auflage = 0;

    bool operator==(const RecordSlot&) const = default;
};

inline constexpr int kMemoPreviewLength = 99;
inline constexpr char kMemoPreviewMore[] = "[...]";

using RecordSlotArray = NumberedArray<RecordSlot, 1, kRecordSlotCount>;

class TInnerrec {
public:
    RecordSlotArray Slots; // slots 1..SlotCount are drawn
    uint8_t SlotCount = 0;

    // The one instance: CreateRecordSlots makes RecordSlots anew and fills it with the samples;
    // DestroyRecordSlots / FreeRecordSlots free it when it exists (RecordSlots is null then).
    static void CreateRecordSlots();
    static void DestroyRecordSlots();
    static void FreeRecordSlots();

    // Slot 1 := the current record of dataSet (fields by column name, case-blind), SlotCount := 1.
    // The memo travels through a memo transfer file that is always deleted. A record that fails
    // while its fields are read shows "Karto hat einen defekten Datensatz gefunden! ..." (the
    // members read before the failure hold the new values, the later ones the old); when no
    // transfer file can be made the memo preview stays empty. Returns false after a defect.
    bool LoadRecordSlot(TDataSet& dataSet);

    // The four samples into the slots, SlotCount := 4; Am is today in each.
    void FillSampleRecords();
};

// The four sample records (Am today).
RecordSlot SampleRecord(int slot);

// The message for a defective record whose title was read as far as title.
QString DefectiveRecordMessage(const QString& title);

// The memo preview of a memo's text: its first 99 characters up to an end-of-file character
// (code 26), then "[...]" when any were taken.
QString MemoPreviewOf(const QString& memo);

// The record slots while the main window exists (owned by the unit).
extern TInnerrec* RecordSlots;
