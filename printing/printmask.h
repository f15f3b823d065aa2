#pragma once
// The print-mask unit: the one print mask held in memory (`PrintMask`, class tprintmask), its
// element record MaskField with the element types 0..33 and the 16 colours, and the print-mask
// file (".pmk", an INI file in cp1252 with CR LF) that masks are stored in.
//
// File layout: group [PMK-Info] with PMK-Editor-Version, PMK-Typ, PMK-Beschreibung,
// (Leerzeilen-vermeiden, only from "save as"), Schriftart ("Name,Punkte") and Feldanzahl; then one
// group [Feld#<n>] per element, n = 1..Feldanzahl, with Typ, Inhalt, Opt1..Opt5, Fett, Kursiv,
// Unter, Farbe, Druck:Immer, Druck:WennInhalt and, only when Druck:Immer is 0, the ten condition
// keys. Keys are found by name; integers keep their low 8 bits; flags read any non-zero value as 1.
//
// Reading never leaves a half-filled mask: ReadPrintMaskFile gathers the whole mask first and
// LoadPrintMask takes it over only when the file is usable.
#include "common/settings.h"
#include "common/shortstring.h"

#include <QFont>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct RecordSlot;
struct PreviewScrollBox;
class QPainter;
class TInnerrec;

inline constexpr int kMaxMaskFields = 120;
inline constexpr int kMaxMaskFieldType = 33;
inline constexpr char kPrintMaskType[] = "Erweiterte DDE-Druckmaske";
inline constexpr char kPrintMaskEditorVersion[] = "1.00.007";

// Element types (MaskFieldType) by code.
enum MaskFieldType : uint8_t {
    mfPageBreak = 0,
    mfLineBreak = 1,
    mfFixedText = 2,
    mfAuthors = 3,
    mfTitle = 4,
    mfJournal = 5,
    mfVolume = 6,
    mfVolumeYear = 7,
    mfPages = 8,
    mfPublisher = 9,
    mfYear = 10,
    mfPlace = 11,
    mfIsbn = 12,
    mfIssn = 13,
    mfLocation = 14,
    mfCatalogue = 15,
    mfKeywordCombo = 16,
    mfKeyword1 = 17, // .. 26 = keyword 10
    mfKeyword10 = 26,
    mfMemo = 27,
    mfEnteredBy = 28,
    mfEnteredOn = 29,
    mfStatus = 30,
    mfEditState = 31,
    mfRecordCounter = 32,
    mfEdition = 33,
};

// The caption of an element type ("Neue Seite" .. "Auflage"); empty for codes above 33.
QString MaskFieldCaption(int type);

// Colour 1..16 of an element as red, green, blue; nothing for any other value (the colour set
// before stays).
struct MaskColour {
    uint8_t red, green, blue;
    bool operator==(const MaskColour&) const = default;
};
std::optional<MaskColour> MaskFieldColour(int farbe);

// One element of a mask. Integers are bytes; flags 0/1.
struct MaskField {
    uint8_t Typ = 0;
    uint8_t ListPosition = 0; // where the generator inserted it; not stored
    ShortString<255> Inhalt;  // type 2: fixed text; type 16: separator; else the caption
    uint8_t Opt1 = 0, Opt2 = 0, Opt3 = 0, Opt4 = 0, Opt5 = 0;
    uint8_t Fett = 0, Kursiv = 0, Unter = 0;
    uint8_t Farbe = 0;
    uint8_t DruckWennInhalt = 0; // print only when the own field is not empty (numbers > 0)
    uint8_t DruckImmer = 0;      // print always, conditions not looked at
    uint8_t DruckPrefix = 0;     // first condition on
    uint8_t DruckFeld = 0;       // 0 = own type, k = type k + 2
    uint8_t DruckBed = 0;        // 0 equal, 1 greater, 2 less, 3 not equal
    ShortString<72> DruckWert;
    uint8_t DruckPrefix2 = 0; // 0 none, 1 or, 2 and
    uint8_t DruckFeld2 = 0;
    uint8_t DruckBed2 = 0;
    ShortString<72> DruckWert2;

    bool operator==(const MaskField&) const = default;
};

// What a mask file holds, read in full.
struct PrintMaskContent {
    QString Description; // PMK-Beschreibung (default "Keine Beschreibung vorhanden")
    QString FontName = QStringLiteral("Arial");
    int FontSize = 9;
    std::vector<MaskField> Fields; // at most kMaxMaskFields
};

// The outcome of reading a mask file. Problem None: content is the whole mask. Every other
// problem: content is unusable and must not be taken over.
enum class MaskFileProblem {
    None,
    WrongType,     // PMK-Typ names another mask type
    MissingType,   // PMK-Typ missing (also: the file is missing or unreadable)
    BadFont,       // Schriftart is not "Name,Punkte" with a whole positive size
    BadFieldCount, // Feldanzahl is negative or no number
};
struct MaskFileRead {
    MaskFileProblem Problem = MaskFileProblem::None;
    QString Type;           // PMK-Typ as read ("ERROR" when missing)
    QString FontText;       // Schriftart as read
    bool Truncated = false; // Feldanzahl was above kMaxMaskFields; only 1..120 were read
    int StoredCount = 0;    // Feldanzahl as stored
    // The point size of Schriftart lay above kMaxMaskFontSize: Content has the default size.
    bool FontSizeReplaced = false;
    int StoredFontSize = 0;
    PrintMaskContent Content;
};

// Reads a mask file; never throws and never shows anything.
MaskFileRead ReadPrintMaskFile(const QString& path);

// How a mask is written: Save over the registered file ("S&peichern": the old element groups
// and [PMK-Info] are erased first) or SaveAs to a new file ("Speic&h. unter": nothing is erased,
// Leerzeilen-vermeiden=0 is written).
enum class MaskSaveMode { Save, SaveAs };

// Writes fields[0..count) with the font and description into path (cp1252, CR LF, atomically).
// Throws engine::Error when the file cannot be written or when count exceeds kMaxMaskFields;
// the file is then unchanged.
void WritePrintMaskFile(const QString& path, MaskSaveMode mode, const QString& description,
                        const QString& fontName, int fontSize, const MaskField* fields, int count);

// The user's messages about a mask file (German texts).
QString WrongMaskTypeMessage(const QString& type);
QString MissingMaskTypeMessage(const QString& maskName);
QString BadMaskFontMessage(const QString& fontText, const QString& maskName);
// The largest point size a mask's font may have; a larger one is read as the default size.
inline constexpr int kMaxMaskFontSize = 200;
QString MaskFontSizeMessage(int storedSize, const QString& maskName);
QString BadMaskFieldCountMessage(const QString& maskName);
QString MaskCapacityMessage(int storedCount, const QString& maskName);

// Element numbers 1..120.
using MaskFieldArray = NumberedArray<MaskField, 1, kMaxMaskFields>;

class tprintmask {
public:
    tprintmask();

    MaskFieldArray MaskFields;     // elements 1..MaskFieldCount are the mask
    QFont MaskFont;                // family and point size from Schriftart
    ShortString<255> KeywordPart1; // keyword combination being drawn
    ShortString<255> KeywordPart2;
    uint8_t KeywordComboState = 0; // 0 none, 1 prepared, 2 first part drawn
    uint8_t PrintThisField = 0;    // print decision of the element being drawn
    uint8_t LineOverflow = 0;      // rendering flag
    uint8_t MaskFieldCount = 0;    // 0..120

    // The one instance: CreatePrintMask makes a fresh PrintMask (freeing an old one),
    // DestroyPrintMask / FreePrintMask free it when it exists; PrintMask is null then.
    static void CreatePrintMask();
    static void DestroyPrintMask();
    static void FreePrintMask();

    // Reads MaskPaths[Index] (1-based) of Settings into this mask: font, count and elements.
    // Does nothing when MaskCount is 0 or Index is outside 1..MaskCount. A file of another type,
    // without a type, with a damaged Schriftart or Feldanzahl is reported to the user and leaves
    // the mask as it was; a Feldanzahl above 120 is reported and elements 1..120 are read.
    // Returns whether the mask was taken over.
    bool LoadPrintMask(uint8_t Index);

    // Takes over a mask read in full.
    void Assign(const PrintMaskContent& content);
    // Writes this mask (elements 1..MaskFieldCount, MaskFont) to path; see WritePrintMaskFile.
    void SaveToFile(const QString& path, MaskSaveMode mode, const QString& description) const;

    // --- Formatting and print conditions, on the record slot being drawn ---
    // Author options on slot.Authors, keyword sort on slot.Keywords (see printing/maskformat.h).
    static void FormatNameList(RecordSlot& slot);
    static void FormatShortNameList(RecordSlot& slot);
    static void FirstAuthorOnly(RecordSlot& slot);
    static void UpperCaseAuthors(RecordSlot& slot);
    static void SortKeywords(RecordSlot& slot);
    // One condition on slot (throws ConvertError, printing/maskformat.h, for a value of type 29, 32
    // or 33 that cannot be converted).
    static bool TestPrintCondition(const RecordSlot& slot, uint8_t FieldType, uint8_t Mode,
                                   const QString& Value);
    // The preview's preparation of one element for slot: Authors restored from LoadedAuthors, the
    // author options of a type-3 element (sort, surnames, capitals, first author), the keyword
    // combination of a type-16 element (KeywordPart1/2, KeywordComboState = 1), and the print
    // decision in PrintThisField. Throws ConvertError as TestPrintCondition does.
    void PrepareMaskField(RecordSlot& slot, const MaskField& field);
    static QString MemoWithoutBreaks(const QString& Text);
    static int LastCharPos(const QString& Text, const QString& Character);

    // --- Rendering (printing/maskrender.h) ---
    // Draws the records of Slots (1..SlotCount) through this mask onto PaintBox: one running text
    // from (20, 5 + line height), wrapped at ScrollBox.Width - 40, whose vertical range grows as
    // lines are added. Everything is drawn anew on every call. Returns the message of a condition
    // value that cannot be converted (the pass stops there; the caller reports it) or "".
    QString RenderRecords(QPainter& PaintBox, PreviewScrollBox& ScrollBox, TInnerrec& Slots);
};

// The print mask while the main window exists (owned by the unit; null before CreatePrintMask and
// after FreePrintMask).
extern tprintmask* PrintMask;
// The renderer's loop counters: record slot and element being drawn.
extern uint8_t CurrentSlot;
extern uint8_t CurrentMaskField;
