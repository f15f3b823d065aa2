/*
 * Reads and writes print mask files, which are profile files with one header group and a numbered
 * group for each element, and keeps the program's current mask in a tprintmask. ReadPrintMaskFile
 * reports problems in its result and shows nothing itself; LoadPrintMask turns them into messages
 * and takes over the content only if the file is usable. Reading and writing share one list of
 * keys, VisitElementKeys, run with a reader or a writer object. The last part prepares a record
 * slot for one mask field and decides whether that field prints.
 */
#include "printing/printmask.h"

#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/errorbox.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "printing/innerrec.h"
#include "printing/maskformat.h"

#include <array>
#include <string>

// A plain pointer to the object owned by g_printMask. CreatePrintMask and DestroyPrintMask set the
// two together; do not delete through this one.
tprintmask* PrintMask = nullptr;
uint8_t CurrentSlot = 0;
uint8_t CurrentMaskField = 0;

namespace {

std::unique_ptr<tprintmask> g_printMask;

// Indexed by the element type, so the order is fixed: type 2 is "Sonstiger Text", type 16
// "Schlagwortkombo". A caption missing from the end would compile and leave a null pointer for its
// type, so extend the list together with kMaxMaskFieldType.
constexpr const char* kCaptions[kMaxMaskFieldType + 1] = {
    "Neue Seite",
    "Neue Zeile (CR)",
    "Sonstiger Text",
    "Autorenkombo",
    "Titelkombo",
    "Zeitschrift / Reihe",
    "Band",
    "Jahrgang",
    "Seiten / Umfang",
    "Verlag",
    "Jahr",
    "Erscheinungsort",
    "ISBN",
    "ISSN",
    "Standort",
    "Katalog",
    "Schlagwortkombo",
    "Schlagwort   1",
    "Schlagwort   2",
    "Schlagwort   3",
    "Schlagwort   4",
    "Schlagwort   5",
    "Schlagwort   6",
    "Schlagwort   7",
    "Schlagwort   8",
    "Schlagwort   9",
    "Schlagwort 10",
    "Memotext",
    "Aufgenommen von",
    "Aufgenommen am",
    "Status",
    "Bearbeitungsstand",
    "Datensatz-Zähler",
    "Auflage",
};

// Indexed by Farbe minus 1: Farbe 1 is black, Farbe 10 is {255, 0, 0}.
constexpr std::array<MaskColour, 16> kColours = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {128, 128, 128},
    {192, 192, 192},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

constexpr char kInfo[] = "PMK-Info";

// The inverse of ElementGroupNumber for k from 1 up: 12 gives "Feld#12".
std::string FieldGroup(int k)
{
    return "Feld#" + std::to_string(k);
}

// k for a group named "Feld#k" (any case, k in decimal without leading zeros); 0 for any other.
int ElementGroupNumber(const std::string& group)
{
    // At most nine digits are let through, so the largest number, 999999999, still fits an int.
    // "FELD#12" gives 12; "Feld#07", "Feld#" and "Feld#1a" give 0, which the caller takes as not
    // being an element group.
    constexpr std::string_view prefix = "feld#";
    if (group.size() <= prefix.size() || group.size() > prefix.size() + 9 ||
        !platform::EqualsCaseBlind(group.substr(0, prefix.size()), prefix) || group[prefix.size()] == '0')
        return 0;
    int k = 0;
    for (size_t i = prefix.size(); i < group.size(); ++i) {
        if (group[i] < '0' || group[i] > '9')
            return 0;
        k = k * 10 + (group[i] - '0');
    }
    return k;
}

// A profile reader drops the blanks around a value and one pair of enclosing quotes, so a text
// that begins or ends with a blank, or is itself enclosed in quotes, is written in double quotes
// to come back as it was (a fixed text " und " keeps its spaces).
std::string ProfileText(const QString& text)
{
    const std::string v = text.toStdString();
    if (v.empty())
        return v;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The length test keeps a text of one single quote mark from counting as enclosed. A text that
    // is itself "x" with its quotes gets a second pair, and the reader takes off just that outer
    // one.
    const bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    if (blank(v.front()) || blank(v.back()) || quoted)
        return '"' + v + '"';
    return v;
}

// The keys of an element group in writing order, each with its member and read default; the
// condition keys follow only when the visitor's Conditions says so. One list for reading and
// writing, so that the two cannot drift apart.
template <class Field, class Visitor> void VisitElementKeys(Field& f, Visitor& v)
{
    v.Byte("Typ", f.Typ, 0);
    v.Text("Inhalt", f.Inhalt, "Neue Zeile (CR)");
    v.Flag("Opt1", f.Opt1, 0);
    v.Flag("Opt2", f.Opt2, 0);
    v.Flag("Opt3", f.Opt3, 0);
    v.Flag("Opt4", f.Opt4, 0);
    v.Flag("Opt5", f.Opt5, 0);
    v.Flag("Fett", f.Fett, 0);
    v.Flag("Kursiv", f.Kursiv, 0);
    v.Flag("Unter", f.Unter, 0);
    v.Byte("Farbe", f.Farbe, 0);
    v.Flag("Druck:Immer", f.DruckImmer, 1);
    v.Flag("Druck:WennInhalt", f.DruckWennInhalt, 0);
    // The reader goes on in any case and so fills the condition members with stored values or
    // defaults. The writer stops here for an element that always prints, whose group then holds no
    // condition keys.
    if (!v.Conditions(f))
        return;
    v.Flag("Druck:Prefix", f.DruckPrefix, 0);
    v.Byte("Druck:Feld", f.DruckFeld, 0);
    v.Byte("Druck:Bed.", f.DruckBed, 0);
    v.Text("Druck:Wert", f.DruckWert, "");
    v.Byte("Druck:Prefix2", f.DruckPrefix2, 0); // an integer, not a flag
    v.Byte("Druck:Feld2", f.DruckFeld2, 0);
    v.Byte("Druck:Bed.2", f.DruckBed2, 0);
    v.Text("Druck:Wert2", f.DruckWert2, "");
}

struct ElementReader {
    const platform::ProfileFile& ini;
    std::string group;
    // Integers keep their low 8 bits, as the byte members hold them; any non-zero flag is set.
    void Byte(const char* key, uint8_t& m, int def)
    {
        // A stored 300 becomes 44.
        m = static_cast<uint8_t>(ini.ReadInteger(group, key, def));
    }
    void Flag(const char* key, uint8_t& m, int def) { m = ini.ReadInteger(group, key, def) != 0 ? 1 : 0; }
    template <class Member> void Text(const char* key, Member& m, const char* def)
    {
        m = QString::fromStdString(ini.ReadString(group, key, def)); // cut to the member's width
    }
    bool Conditions(const MaskField&) const { return true; }
};

struct ElementWriter {
    platform::ProfileFile& ini;
    std::string group;
    void Byte(const char* key, uint8_t m, int) { ini.WriteInteger(group, key, m); }
    void Flag(const char* key, uint8_t m, int) { ini.WriteString(group, key, m != 0 ? "1" : "0"); }
    void Text(const char* key, const QString& m, const char*) { ini.WriteString(group, key, ProfileText(m)); }
    // DruckImmer set means there is no condition to store.
    bool Conditions(const MaskField& f) const { return f.DruckImmer == 0; }
};

// A group that is absent gives an element made of the defaults in VisitElementKeys, among them
// DruckImmer set. A file whose count exceeds its groups therefore loads with such elements at the
// end.
MaskField ReadField(const platform::ProfileFile& ini, int k)
{
    MaskField f;
    ElementReader reader{ini, FieldGroup(k)};
    VisitElementKeys(f, reader);
    return f;
}

void WriteField(platform::ProfileFile& ini, int k, const MaskField& f)
{
    ElementWriter writer{ini, FieldGroup(k)};
    // Field is deduced as const MaskField here, so the shared key list cannot change f while
    // writing.
    VisitElementKeys(f, writer);
}

// "Name,Punkte": the name before the first comma, the rest a whole positive number.
bool ParseFont(const QString& text, QString& name, int& size)
{
    // "Arial,9" gives the name Arial and size 9, and blanks around the number are allowed.
    // "Arial", "Arial,0" and "Arial,x" are refused, and name and size then stay as they were.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QString sizeText = text.mid(comma + 1).trimmed();
    bool ok = false;
    const int value = sizeText.toInt(&ok, 10);
    if (!ok || value <= 0)
        return false;
    name = text.left(comma);
    size = value;
    return true;
}

} // namespace

QString MaskFieldCaption(int type)
{
    // Types can come from a file as arbitrary byte values, so the range is checked before the
    // table is indexed.
    if (type < 0 || type > kMaxMaskFieldType)
        return {};
    return QString::fromUtf8(kCaptions[type]);
}

std::optional<MaskColour> MaskFieldColour(int farbe)
{
    // 0, the default when a mask stores no colour, gives no value; callers must handle that case.
    if (farbe < 1 || farbe > 16)
        return std::nullopt;
    return kColours[static_cast<size_t>(farbe - 1)];
}

QString WrongMaskTypeMessage(const QString& type)
{
    return QStringLiteral(
               "Druckmaske kann nicht mit diesem Editor bearbeitet werden. Der Druckmaskentyp ist >") +
           type + QStringLiteral(" und nicht für diesen Editor verwertbar.");
}

QString MissingMaskTypeMessage(const QString& maskName)
{
    return QStringLiteral("Druckmaske unbrauchbar, da Druckmaskentyp nicht feststellbar. Sie sollten diese "
                          "Druckmaske aus dem System entfernen. Name: ") +
           maskName;
}

QString BadMaskFontMessage(const QString& fontText, const QString& maskName)
{
    return QStringLiteral("Druckmaske unbrauchbar, da die Schriftangabe >") + fontText +
           QStringLiteral("< nicht aus Schriftname, Komma und Punktgröße besteht. Die Druckmaske wurde nicht "
                          "geladen. Name: ") +
           maskName;
}

// The size named as the replacement comes from a default PrintMaskContent, the same source
// ReadPrintMaskFile takes it from, so message and result agree.
QString MaskFontSizeMessage(int storedSize, const QString& maskName)
{
    return QStringLiteral(
               "Die Schriftgröße %1 der Druckmaske %2 liegt nicht zwischen 1 und %3 Punkt. Es wird die "
               "Schriftgröße %4 Punkt verwendet.")
        .arg(storedSize)
        .arg(maskName)
        .arg(kMaxMaskFontSize)
        .arg(PrintMaskContent().FontSize);
}

QString BadMaskFieldCountMessage(const QString& maskName)
{
    return QStringLiteral(
               "Druckmaske unbrauchbar, da die Feldanzahl ungültig ist. Die Druckmaske wurde nicht "
               "geladen. Name: ") +
           maskName;
}

// One arg call fills both places marked %3.
QString MaskCapacityMessage(int storedCount, const QString& maskName)
{
    return QStringLiteral("Die Druckmaske %1 enthält %2 Felder; eine Druckmaske kann höchstens %3 Felder "
                          "enthalten. Es werden nur die ersten %3 Felder geladen.")
        .arg(maskName)
        .arg(storedCount)
        .arg(kMaxMaskFields);
}

// Checks type, font and count in that order and returns at the first problem. Content is then
// filled only as far as it got: after BadFieldCount it has description and font but no fields.
// Callers must look at Problem before they use it.
MaskFileRead ReadPrintMaskFile(const QString& path)
{
    platform::ProfileFile ini(path.toStdString());
    ini.Load(); // a missing file reads as all defaults
    const auto text = [&ini](const char* key, const char* def) {
        return QString::fromStdString(ini.ReadString(kInfo, key, def));
    };
    MaskFileRead result;
    // The default "ERROR" marks a missing key, which sets MissingType apart from a file that names
    // some other type.
    result.Type = text("PMK-Typ", "ERROR");
    if (result.Type != QLatin1String(kPrintMaskType)) {
        result.Problem =
            result.Type == QLatin1String("ERROR") ? MaskFileProblem::MissingType : MaskFileProblem::WrongType;
        return result;
    }
    PrintMaskContent& c = result.Content;
    c.Description = text("PMK-Beschreibung", "Keine Beschreibung vorhanden");
    result.FontText = text("Schriftart", "Arial,9");
    if (!ParseFont(result.FontText, c.FontName, c.FontSize)) {
        result.Problem = MaskFileProblem::BadFont;
        return result;
    }
    if (c.FontSize > kMaxMaskFontSize) {
        // Font metrics of a huge size overflow the layout's figures.
        result.FontSizeReplaced = true;
        result.StoredFontSize = c.FontSize;
        c.FontSize = PrintMaskContent().FontSize;
    }
    int count = 0;
    // A missing count means no elements and is not an error; a count that is present but negative
    // or not a number is.
    if (ini.HasKey(kInfo, "Feldanzahl")) {
        const auto parsed = platform::ParseProfileInteger(ini.ReadString(kInfo, "Feldanzahl", ""));
        if (!parsed || *parsed < 0) {
            result.Problem = MaskFileProblem::BadFieldCount;
            return result;
        }
        count = *parsed;
    }
    // Keeps the count as the file has it, for the capacity message; the local count is cut down
    // next.
    result.StoredCount = count;
    if (count > kMaxMaskFields) {
        result.Truncated = true;
        count = kMaxMaskFields;
    }
    c.Fields.reserve(static_cast<size_t>(count));
    for (int k = 1; k <= count; ++k)
        c.Fields.push_back(ReadField(ini, k));
    return result;
}

void WritePrintMaskFile(const QString& path, MaskSaveMode mode, const QString& description,
                        const QString& fontName, int fontSize, const MaskField* fields, int count)
{
    // Tested before the file is opened, so a refused call changes nothing on disk.
    if (count < 0 || count > kMaxMaskFields)
        throw engine::Error("Eine Druckmaske kann höchstens " + std::to_string(kMaxMaskFields) +
                            " Felder enthalten.");
    platform::ProfileFile ini(path.toStdString());
    // What the file already contains is loaded and written back, so groups that are not erased
    // below survive the save.
    ini.Load();
    if (mode == MaskSaveMode::Save) {
        // The element groups 1..old count go (by the groups present, so a damaged huge count
        // costs nothing); 255 stands for an unknown count and erases none.
        const int old = ini.ReadInteger(kInfo, "Feldanzahl", 255);
        // With an old count of 12 and 8 elements now, groups 9 to 12 disappear. Erasing also
        // matters for groups that are written again: WriteField leaves out the condition keys of
        // an element that always prints, and old ones would otherwise remain and be read back.
        if (old != 255)
            for (const std::string& group : ini.Groups()) {
                const int k = ElementGroupNumber(group);
                if (k >= 1 && k <= old)
                    ini.EraseGroup(group);
            }
        ini.EraseGroup(kInfo);
    }
    ini.WriteString(kInfo, "PMK-Editor-Version", kPrintMaskEditorVersion);
    ini.WriteString(kInfo, "PMK-Typ", kPrintMaskType);
    ini.WriteString(kInfo, "PMK-Beschreibung", ProfileText(description));
    if (mode == MaskSaveMode::SaveAs)
        ini.WriteInteger(kInfo, "Leerzeilen-vermeiden", 0);
    ini.WriteString(kInfo, "Schriftart",
                    (fontName + QLatin1Char(',') + QString::number(fontSize)).toStdString());
    ini.WriteInteger(kInfo, "Feldanzahl", count);
    // Groups count from 1, the array passed in from 0.
    for (int k = 1; k <= count; ++k)
        WriteField(ini, k, fields[k - 1]);
    ini.Save();
}

// --- tprintmask ----------------------------------------------------------------------------------

tprintmask::tprintmask()
{
    // The same font that ReadPrintMaskFile assumes for a file without "Schriftart".
    MaskFont.setFamily(QStringLiteral("Arial"));
    MaskFont.setPointSize(9);
}

void tprintmask::CreatePrintMask()
{
    // Replaces and frees an existing mask, so pointers to the earlier one must not be kept across
    // this call.
    g_printMask = std::make_unique<tprintmask>();
    PrintMask = g_printMask.get();
}

void tprintmask::DestroyPrintMask()
{
    // Cleared before the object goes, so that PrintMask does not point to a mask being destroyed.
    PrintMask = nullptr;
    g_printMask.reset();
}

void tprintmask::FreePrintMask()
{
    if (PrintMask)
        DestroyPrintMask();
}

bool tprintmask::LoadPrintMask(uint8_t Index)
{
    // Index counts from 1, unlike the maskNumber of PrintJob::loadprintmask. An index out of range
    // returns false without a message.
    if (!Settings || Settings->MaskCount == 0 || Index < 1 || Index > Settings->MaskCount)
        return false;
    const QString name = Settings->MaskNames[Index];
    const MaskFileRead read = ReadPrintMaskFile(Settings->MaskPaths[Index]);
    switch (read.Problem) {
    case MaskFileProblem::None:
        break;
    case MaskFileProblem::WrongType:
        platform::ErrorBox(nullptr, WrongMaskTypeMessage(read.Type));
        return false;
    case MaskFileProblem::MissingType:
        platform::ErrorBox(nullptr, WrongMaskTypeMessage(read.Type));
        platform::MessageBox(nullptr, MissingMaskTypeMessage(name), QStringLiteral("Fehler"),
                             platform::MessageButtons::Cancel, platform::MessageIcon::Error);
        return false;
    case MaskFileProblem::BadFont:
        platform::ErrorBox(nullptr, BadMaskFontMessage(read.FontText, name));
        return false;
    case MaskFileProblem::BadFieldCount:
        platform::ErrorBox(nullptr, BadMaskFieldCountMessage(name));
        return false;
    }
    // A shortened mask and a replaced font size are only warnings: both may be shown for one file,
    // and the load goes on.
    if (read.Truncated)
        platform::MessageBox(nullptr, MaskCapacityMessage(read.StoredCount, name), QStringLiteral("Hinweis"),
                             platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    if (read.FontSizeReplaced)
        platform::MessageBox(nullptr, MaskFontSizeMessage(read.StoredFontSize, name),
                             QStringLiteral("Hinweis"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Warning);
    // Reached only without a problem, so after a failed load the mask in memory is still the
    // previous one.
    Assign(read.Content);
    return true;
}

void tprintmask::Assign(const PrintMaskContent& content)
{
    MaskFont.setFamily(content.FontName);
    MaskFont.setPointSize(content.FontSize);
    // MaskFields starts at index 1 and content.Fields at 0. Entries above the new count keep their
    // old contents, so readers have to stop at MaskFieldCount.
    const int count = std::min<int>(static_cast<int>(content.Fields.size()), kMaxMaskFields);
    for (int k = 1; k <= count; ++k) {
        // Assigning the whole field would overwrite ListPosition, so it is put aside and restored.
        const uint8_t position = MaskFields[k].ListPosition; // not part of the file
        MaskFields[k] = content.Fields[static_cast<size_t>(k - 1)];
        MaskFields[k].ListPosition = position;
    }
    MaskFieldCount = static_cast<uint8_t>(count);
}

void tprintmask::SaveToFile(const QString& path, MaskSaveMode mode, const QString& description) const
{
    // Starts at element 1, since slot 0 is not part of the mask; MaskFields[1] is written as
    // "Feld#1".
    WritePrintMaskFile(path, mode, description, MaskFont.family(), MaskFont.pointSize(), &MaskFields[1],
                       MaskFieldCount);
}

// --- Formatting and conditions on a slot ---------------------------------------------------------

namespace {
// Lets op work on a full QString copy, so a list that grows for a moment is not cut until it is
// stored back.
template <class Op> void OnAuthors(RecordSlot& slot, Op op)
{
    QString authors = slot.Authors;
    op(authors);
    slot.Authors = authors; // cut to the member's width
}
} // namespace

void tprintmask::FormatNameList(RecordSlot& slot)
{
    OnAuthors(slot, SortAuthorList);
}
void tprintmask::FormatShortNameList(RecordSlot& slot)
{
    OnAuthors(slot, SurnamesOnly);
}
void tprintmask::FirstAuthorOnly(RecordSlot& slot)
{
    OnAuthors(slot, FirstAuthorOfList);
}
void tprintmask::UpperCaseAuthors(RecordSlot& slot)
{
    OnAuthors(slot, CapitalizeAuthors);
}
void tprintmask::SortKeywords(RecordSlot& slot)
{
    SortKeywordList(slot.Keywords);
}

bool tprintmask::TestPrintCondition(const RecordSlot& slot, uint8_t FieldType, uint8_t Mode,
                                    const QString& Value)
{
    // The same test that PrepareMaskField passes to DecidePrint, so both judge a condition alike.
    return TestCondition(slot, FieldType, Mode, Value);
}

void tprintmask::PrepareMaskField(RecordSlot& slot, const MaskField& field)
{
    // Starts again from the authors as loaded, because the options below change slot.Authors in
    // place. Without this, the surnames made for one field would carry over into the next.
    slot.Authors = slot.LoadedAuthors;
    if (field.Typ == mfAuthors) {
        // The order counts: sorting comes first and the cut to one author last, so with Opt1 and
        // Opt5 both set the author kept is the first of the sorted list, not the first one
        // entered.
        if (field.Opt1)
            FormatNameList(slot);
        if (field.Opt2)
            FormatShortNameList(slot);
        if (field.Opt3)
            UpperCaseAuthors(slot);
        if (field.Opt5)
            FirstAuthorOnly(slot);
    }
    if (field.Typ == mfKeywordCombo) {
        const KeywordCombination combo = CombineKeywords(slot.Keywords, field.Inhalt, field.Opt3 != 0);
        // Set for a keyword combination only; for other field types both parts keep the values of
        // an earlier call.
        KeywordPart1 = combo.Part1;
        KeywordPart2 = combo.Part2;
        KeywordComboState = 1;
    }
    // Runs after the author options, so a condition that looks at the authors sees the list in its
    // changed form.
    PrintThisField = DecidePrint(field, [&slot](uint8_t type, uint8_t mode, const QString& value) {
        return TestCondition(slot, type, mode, value);
    });
}

QString tprintmask::MemoWithoutBreaks(const QString& Text)
{
    // The leading :: calls the free function of the same name; without it the method would call
    // itself.
    return ::MemoWithoutBreaks(Text);
}
int tprintmask::LastCharPos(const QString& Text, const QString& Character)
{
    return ::LastCharPos(Text, Character);
}
