/*
 * Fills the slots that the mask preview draws, either with invented samples or with the current
 * record of a data set. CreateRecordSlots must run before RecordSlots is used: it makes the
 * object, points RecordSlots at it and fills it through FillSampleRecords and SampleRecord.
 * LoadRecordSlot overwrites slot 1 alone and lowers SlotCount to 1, so slots 2 to 4 keep what they
 * held, and FillSampleRecords replaces all four again. The memo takes a detour through a temporary
 * file, from which ReadTransferFile and MemoPreviewOf make the short preview.
 */
#include "printing/innerrec.h"

#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/errorbox.h"

#include <QDate>
#include <QFile>

#include <memory>

TInnerrec* RecordSlots = nullptr;

namespace {

std::unique_ptr<TInnerrec> g_recordSlots;

// The members are filled by position in kSamples, so a member added or moved here needs the same
// change in each of the four samples.
struct Sample {
    const char* authors;
    const char* title;
    const char* zeitschr;
    const char* issn;
    const char* isbn;
    const char* band;
    const char* jahrgang;
    const char* zeitschr1;
    int16_t jahr;
    const char* ort;
    const char* verlag;
    const char* standort;
    const char* katalog;
    const char* keywords[10];
    const char* memo;
    const char* von;
    const char* bearb;
    int16_t auflage;
};

// The samples cover different cases: the first has a line break in its memo, only the second has a
// nonzero jahr and auflage, with "Mittelalter" twice among its keywords, and the fourth has ten
// authors but three keywords.
const Sample kSamples[kRecordSlotCount] = {
    {"Muster, Anna; Beispiel, Bernd",
     "Untersuchungen zur Verbreitung einer erdachten Pflanzenart an den Ufern eines fiktiven Sees im "
     "Nirgendwo-Gebirge.",
     "Mitt. z. Musterk.",
     "",
     "",
     "12",
     "1984",
     "7-19",
     0,
     "",
     "",
     "Bibliothek Nord",
     "Z. AB 12",
     {"Uferpflanze", "Gewässerkunde", "Seeufer", "Nirgendwo-Gebirge", "Verbreitung", "Pflanzenart",
      "Flußufer", "Kartierung", "Botanik", ""},
     "Für die eigene\r\nSammlung vormerken.",
     "C. Probe",
     "+",
     0},
    {"Vorlage, E.",
     "Beobachtungen über die Formen erdachter Gefäße aus dem frühen Mittelalter eines nicht bestehenden "
     "Landstrichs, nebst einem Verzeichnis aller Fundorte.",
     "",
     "",
     "",
     "7",
     "",
     "2. Auflage",
     1931,
     "Musterstadt",
     "Beispiel-Reihe",
     "Archiv",
     "",
     {"Gefäß", "Mittelalter", "Formenkunde", "Fundort", "Verzeichnis", "Typologie", "Chronologie",
      "Mittelalter", "", ""},
     "",
     "C. Probe",
     "+",
     2},
    {"Entwurf, Frida; Skizze, Georg",
     "Ein erdachter Rastplatz am Rand einer fiktiven Hochebene, seine Funde und ihre Deutung. (Mit einem "
     "Anhang zur Altersbestimmung der Holzreste aus einer zweiten, ebenfalls erdachten Fundstelle).",
     "Musterblätter",
     "",
     "",
     "41",
     "1976",
     "3-28",
     0,
     "",
     "",
     "Handapparat",
     "Z(eitschrift)",
     {"Rastplatz", "Hochebene", "Fundstelle", "Altersbestimmung", "Holzreste", "Steingerät", "Deutung",
      "Anhang", "", ""},
     "",
     "C. Probe",
     "+",
     0},
    {"Ahorn, Alma; Birke, Bruno; Christdorn, Clara; Distel, Dieter; Esche, Edda;Farn, Felix; Ginster, Greta; "
     "Hasel, H.; Ilex; J.K.",
     "Zur Baugeschichte eines erdachten Klosters im Musterland und zu seiner Ausstattung im späten "
     "Mittelalter.",
     "Heimatblätter Musterland",
     "9999-9994",
     "3-9999-9999-3",
     "19",
     "1995",
     "201-244",
     0,
     "",
     "",
     "Archiv",
     "Z. M 11 2",
     {"Kloster", "Baugeschichte", "Musterländer Kreis", "", "", "", "", "", "", ""},
     "",
     "",
     "",
     0},
};

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The memo's text as the transfer file holds it; empty when it cannot be read.
QString ReadTransferFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The preview ends after 99 characters, so at most 4 * 99 = 396 bytes are read however long
    // the memo is.
    const QByteArray bytes = file.read(4 * kMemoPreviewLength); // enough for 99 characters
    return QString::fromStdString(platform::Cp1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

} // namespace

RecordSlot SampleRecord(int slot)
{
    // Slots count from 1 and the table from 0, so the caller must pass 1 to 4.
    const Sample& s = kSamples[slot - 1];
    RecordSlot r;
    r.LastRecord = slot == kRecordSlotCount ? 1 : 0;
    r.RecordNumber = static_cast<uint8_t>(slot);
    r.Authors = Utf8(s.authors);
    r.LoadedAuthors = r.Authors;
    r.Title = Utf8(s.title);
    r.Zeitschr = Utf8(s.zeitschr);
    r.ISSN = Utf8(s.issn);
    r.ISBN = Utf8(s.isbn);
    r.Band = Utf8(s.band);
    r.Jahrgang = Utf8(s.jahrgang);
    r.Zeitschr1 = Utf8(s.zeitschr1);
    r.Jahr = s.jahr;
    r.Ort = Utf8(s.ort);
    r.Verlag = Utf8(s.verlag);
    r.Standort = Utf8(s.standort);
    r.Katalog = Utf8(s.katalog);
    for (int i = 1; i <= 10; ++i)
        r.Keywords[i] = Utf8(s.keywords[i - 1]);
    // The sample memo goes in as it stands, without the "[...]" that MemoPreviewOf adds to a
    // loaded one.
    r.MemoPreview = Utf8(s.memo);
    r.Von = Utf8(s.von);
    r.Am = QDateTime(QDate::currentDate(), QTime(0, 0));
    r.Status = QStringLiteral("NEU");
    r.Bearb = Utf8(s.bearb);
    r.Auflage = s.auflage;
    return r;
}

QString DefectiveRecordMessage(const QString& title)
{
    return QStringLiteral("Karto hat einen defekten Datensatz gefunden! Titel des defekten Ds: \"") + title +
           QLatin1Char('"');
}

// Whatever text is taken gets the mark, even a short one: "abc" becomes "abc[...]", and 99
// characters become 104. An empty memo, or one that starts with code 26, gives an empty preview
// without the mark.
QString MemoPreviewOf(const QString& memo)
{
    QString preview;
    for (qsizetype i = 0; i < memo.size() && preview.size() < kMemoPreviewLength; ++i) {
        if (memo[i].unicode() == 26)
            break;
        preview += memo[i];
    }
    if (!preview.isEmpty())
        preview += QLatin1String(kMemoPreviewMore);
    return preview;
}

// Calling it again replaces the object, so a pointer kept from the earlier RecordSlots is no
// longer valid.
void TInnerrec::CreateRecordSlots()
{
    g_recordSlots = std::make_unique<TInnerrec>();
    RecordSlots = g_recordSlots.get();
    RecordSlots->FillSampleRecords();
}

// RecordSlots goes null before the object is freed, so it is not left pointing at freed memory.
void TInnerrec::DestroyRecordSlots()
{
    RecordSlots = nullptr;
    g_recordSlots.reset();
}

void TInnerrec::FreeRecordSlots()
{
    if (RecordSlots)
        DestroyRecordSlots();
}

void TInnerrec::FillSampleRecords()
{
    SlotCount = kRecordSlotCount;
    for (int slot = 1; slot <= kRecordSlotCount; ++slot)
        Slots[slot] = SampleRecord(slot);
}

// Reads field by field straight into slot 1. The first std::exception ends the reading, is
// reported in a box and turns the result to false instead of reaching the caller.
bool TInnerrec::LoadRecordSlot(TDataSet& dataSet)
{
    SlotCount = 1;
    RecordSlot& s = Slots[1];
    // Declared outside the try block because the file is read after it and must still exist then.
    std::unique_ptr<MemoTransferFile> memo;
    bool intact = true;
    try {
        const auto text = [&dataSet](const char* name) {
            return dataSet.FieldByName(QLatin1String(name))->AsString();
        };
        const auto number = [&dataSet](const char* name) {
            return static_cast<int16_t>(dataSet.FieldByName(QLatin1String(name))->AsInteger());
        };
        s.LastRecord = 1;
        s.RecordNumber = 1;
        // The space is added even when the second part is empty, so "Muster" with an empty AUTOR1
        // is joined to "Muster ".
        s.Authors = text("AUTOR") + QLatin1Char(' ') + text("AUTOR1");
        s.LoadedAuthors = s.Authors;
        s.Title = text("TITEL") + QLatin1Char(' ') + text("TITEL1");
        s.Zeitschr = text("ZEITSCHR");
        s.ISSN = text("ISSN");
        s.ISBN = text("ISBN");
        s.Band = text("BAND");
        s.Jahrgang = text("JAHRGANG");
        s.Zeitschr1 = text("ZEITSCHR1");
        s.Jahr = number("JAHR");
        s.Ort = text("ORT");
        s.Verlag = text("VERLAG");
        s.Standort = text("STANDORT");
        s.Katalog = text("KATALOG");
        s.Status = text("STATUS");
        s.Keywords[1] = text("SCHLAGW");
        // SCHLAGW0 to SCHLAGW8 go to keywords 2 to 10: i = 0 fills number 2, i = 8 number 10.
        for (int i = 0; i <= 8; ++i)
            s.Keywords[i + 2] = text(("SCHLAGW" + std::to_string(i)).c_str());
        s.Keywords[11] = QString();
        s.Von = text("VON");
        s.Bearb = text("BEARB");
        s.Auflage = number("AUFLAGE");
        // Without a transfer file (temp directory not writable) the memo preview stays empty;
        // the record itself is not defective for that.
        try {
            memo = std::make_unique<MemoTransferFile>();
        } catch (const engine::Error&) {
        }
        if (memo)
            dataSet.FieldByName(QStringLiteral("MEMO1"))->SaveToFile(memo->Path());
        const QDate am = dataSet.FieldByName(QStringLiteral("AM"))->AsDate();
        s.Am = am.isValid() ? QDateTime(am, QTime(0, 0)) : QDateTime();
    } catch (const std::exception&) {
        intact = false;
        platform::ErrorBox(nullptr, DefectiveRecordMessage(s.Title));
    }
    // The transfer file goes with `memo`, also after a defect.
    s.MemoPreview = memo ? MemoPreviewOf(ReadTransferFile(memo->Path())) : QString();
    return intact;
}
