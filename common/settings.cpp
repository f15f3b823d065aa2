/*
 * Moves the program's configuration between one in-memory object and KARTO.INI, a named group at a
 * time. A read or write finds the program directory, loads the whole file, looks the selector up
 * in a table and calls that group's function, which copies values between the file and the object;
 * a write then saves the file. The object must exist before that, so InitSettingsUnit comes first,
 * and a directory must be known before the groups that use it as a default are read. Fonts take a
 * separate path through a replaceable holder, and the variant chosen at initialisation decides
 * whether they and the program-only group take part.
 */
#include "common/settings.h"

#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/profile.h"

#include <QCoreApplication>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <memory>
#include <unistd.h>

extern char** environ;

Tdatenbank1* Settings = nullptr;

namespace {

#ifdef KARTO_SETTINGS_LIBRARY
constexpr SettingsVariant kBuildVariant = SettingsVariant::Library;
#else
constexpr SettingsVariant kBuildVariant = SettingsVariant::Program;
#endif

// Owns the object that Settings points to. InitSettingsUnit and DoneSettingsUnit change the two
// together, so Settings is either null or equal to this pointer.
std::unique_ptr<Tdatenbank1> g_settings;
SettingsVariant g_variant = kBuildVariant;
PlainFontHolder g_plainFonts;
// Never null: SetFontHolder turns a null argument into the plain holder, so the font code uses it
// without a test.
FontHolder* g_fonts = &g_plainFonts;
SettingsFileMissingHandler g_missingHandler;
// No value means the application's own arguments are used; a list that is present but empty means
// there are no arguments at all.
std::optional<QStringList> g_arguments;

// The position is the field number, so reordering changes the meaning of every stored number. The
// names are also the keys of [Feldbeschreibung], and they must stay upper case because
// FieldNumberByName compares an upper-cased name with them exactly.
constexpr const char* kFieldNames[kRecordFields] = {
    "BEARB",    "STATUS",   "AUTOR",    "AUTOR1",   "TITEL",    "TITEL1",    "ZEITSCHR", "ZEITSCHR1",
    "VERLAG",   "BAND",     "JAHRGANG", "JAHR",     "ORT",      "KATALOG",   "STANDORT", "SCHLAGW",
    "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3", "SCHLAGW4", "SCHLAGW5",  "SCHLAGW6", "SCHLAGW7",
    "SCHLAGW8", "ISBN",     "ISSN",     "SONDERNR", "AM",       "VON",       "MEMO1",    "AUFLAGE",
};

// The position is the index in RefTablePaths, so the order is fixed for whoever picks a table by
// number.
constexpr const char* kReferenceFiles[kReferenceSlots] = {
    "Autor.dbf", "Btitel.dbf", "Btitelei.dbf", "Katalog.dbf", "Standort.dbf", "Schlagw.dbf", "Thes.dbf", "Verlag.dbf",
};

Tdatenbank1& S()
{
    // Use before InitSettingsUnit or after DoneSettingsUnit ends in an exception here instead of a
    // null dereference.
    if (!Settings)
        throw std::logic_error("settings unit not initialised");
    return *Settings;
}

std::string Std(const QString& s)
{
    return s.toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool IsProgram()
{
    return g_variant == SettingsVariant::Program;
}

// Integers inside composed values (font sizes, column widths): 0 when no number.
int NumberOrZero(const QString& text)
{
    return platform::ParseProfileInteger(Std(text)).value_or(0);
}

int16_t ToInt16(int value, int16_t fallback)
{
    // The range is tested on the int, before the cast could change the value: 40000 gives the
    // fallback, 32767 passes.
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        return fallback;
    return static_cast<int16_t>(value);
}

// KARTO.INI through QStrings, with the value rules of the settings file.
class Ini {
public:
    // Keeps only a reference, so the profile file must outlive this object.
    explicit Ini(platform::ProfileFile& file) : file_(file) {}

    QString Text(const char* group, const QString& key, const QString& def) const
    {
        return Q(file_.ReadString(group, Std(key), Std(def)));
    }
    int Int(const char* group, const QString& key, int def) const
    {
        return file_.ReadInteger(group, Std(key), def);
    }
    // A 16-bit field: a number that does not fit it counts as no number.
    int16_t Int16(const char* group, const QString& key, int16_t def) const
    {
        // The default serves twice, for a missing number and for one out of range:
        // Quickhelppause=40000 is read as 2000.
        return ToInt16(Int(group, key, def), def);
    }
    // Any number other than 0 becomes 1, so a 2 in the file is later written back as 1.
    uint8_t Flag(const char* group, const QString& key, int def) const { return Int(group, key, def) != 0; }

    void Write(const char* group, const QString& key, const QString& value) { file_.WriteString(group, Std(key), Std(value)); }
    void WriteInt(const char* group, const QString& key, int value) { file_.WriteInteger(group, Std(key), value); }
    void WriteFlag(const char* group, const QString& key, uint8_t value) { WriteInt(group, key, value != 0); }
    void Erase(const char* group) { file_.EraseGroup(group); }

private:
    platform::ProfileFile& file_;
};

// --- Fonts ------------------------------------------------------------------------------------

void ReadDialogFont(const QString& text)
{
    // "Arial,9" splits at index 5 into the name "Arial" and size 9. Without a comma the whole text
    // is the name and the size is 0. Starting from the holder's present font keeps its bold,
    // italic and underline settings, which this entry does not carry.
    qsizetype comma = text.indexOf(',');
    FontSpec font = g_fonts->DialogFont();
    font.Name = comma < 0 ? text : text.left(comma);
    font.Size = comma < 0 ? 0 : NumberOrZero(text.mid(comma + 1));
    g_fonts->SetDialogFont(font);
}

void ReadEditorFont(const QString& text)
{
    // Two cuts are made: "Arial,11,fett" first gives "Arial" and "11,fett", then size 11 and style
    // "fett". With one comma the style stays empty, which means neither bold nor italic.
    qsizetype comma = text.indexOf(',');
    QString rest = comma < 0 ? QString() : text.mid(comma + 1);
    qsizetype second = rest.indexOf(',');
    QString style = second < 0 ? QString() : rest.mid(second + 1);
    FontSpec font = g_fonts->EditorFont();
    font.Name = comma < 0 ? text : text.left(comma);
    font.Size = NumberOrZero(second < 0 ? rest : rest.left(second));
    // The style words are compared with regard to case, in exactly the spelling StyleWord writes.
    // Any other word gives a plain font.
    font.Bold = style == QLatin1String("fett") || style == QLatin1String("Fettkursiv");
    font.Italic = style == QLatin1String("kursiv") || style == QLatin1String("Fettkursiv");
    font.Underline = false;
    g_fonts->SetEditorFont(font);
}

QString StyleWord(const FontSpec& f)
{
    // The file has no word for underlining, so an underlined font is stored as "normal" even when
    // it is also bold or italic. The test must therefore come first.
    if (f.Underline)
        return QStringLiteral("normal");
    // Both flags together must be tested before either alone, or a bold italic font would be
    // stored as merely bold.
    if (f.Bold && f.Italic)
        return QStringLiteral("Fettkursiv");
    if (f.Bold)
        return QStringLiteral("fett");
    if (f.Italic)
        return QStringLiteral("kursiv");
    return QStringLiteral("normal");
}

// --- Lists ------------------------------------------------------------------------------------

// Where "path/description" splits: at the first "/" right after ".dbf" or ".pmk" (any case), so
// that the path may hold "/"; else at the first "/". -1 when there is none.
qsizetype ListSeparator(const QString& value)
{
    // In "daten/a.dbf/Buch" the text ".dbf/" starts at 7, so the separator is at 7 + 4 = 11 and
    // the "/" at 5 stays in the path. If both extensions occur, the earlier one wins.
    qsizetype best = -1;
    for (const char* ext : {".dbf/", ".pmk/"}) {
        qsizetype at = value.indexOf(QLatin1String(ext), 0, Qt::CaseInsensitive);
        if (at >= 0 && (best < 0 || at + 4 < best))
            best = at + 4;
    }
    return best >= 0 ? best : value.indexOf('/');
}

template <int Capacity>
void ReadList(const Ini& ini, const char* group, uint8_t& count,
              NumberedArray<ShortString<255>, 1, Capacity>& paths, NumberedArray<ShortString<50>, 1, Capacity>& names,
              const QString& emptyNotice)
{
    // A negative count is treated as 0. The upper limit is applied before the cast to uint8_t
    // below, which would otherwise turn 300 into 44.
    int n = std::max(ini.Int(group, QStringLiteral("Dateien"), 0), 0);
    if (n > Capacity) {
        platform::MessageBox(nullptr,
                             QStringLiteral("KARTO.INI: In der Sektion [%1] stehen mehr als %2 Eintragungen. "
                                            "Es werden nur die ersten %2 verwendet.")
                                 .arg(QLatin1String(group))
                                 .arg(Capacity),
                             QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Warning);
        n = Capacity;
    }
    count = static_cast<uint8_t>(n);
    // Runs to the capacity and not just to n, so that entries left from an earlier, longer list
    // are emptied.
    for (int i = 1; i <= Capacity; ++i) {
        QString value = i <= n ? ini.Text(group, QStringLiteral("Datei%1").arg(i), QStringLiteral("Error")) : QString();
        // An entry without a separator becomes a name with an empty path. A missing Datei<i>
        // therefore shows up as the name "Error" and keeps its place, so the numbers of later
        // entries do not shift.
        qsizetype slash = ListSeparator(value);
        paths[i] = slash < 0 ? QString() : value.left(slash);
        names[i] = slash < 0 ? value : value.mid(slash + 1);
    }
    // An empty list is expected at a first start and then passes silently. FirstStart comes from
    // the "Ersterstart" group, so that group has to be read beforehand for this to work.
    if (n == 0 && S().FirstStart == 0) {
        platform::MessageBeep(platform::MessageIcon::Error);
        platform::MessageBox(nullptr, emptyNotice, QStringLiteral("Fehler"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
    }
}

template <int Capacity>
void WriteList(Ini& ini, const char* group, uint8_t count, const NumberedArray<ShortString<255>, 1, Capacity>& paths,
               const NumberedArray<ShortString<50>, 1, Capacity>& names)
{
    int n = std::min<int>(count, Capacity);
    // Without erasing, a list cut from five entries to three would leave Datei4 and Datei5 behind
    // in the file.
    ini.Erase(group);
    ini.WriteInt(group, QStringLiteral("Dateien"), n);
    for (int i = 1; i <= n; ++i)
        ini.Write(group, QStringLiteral("Datei%1").arg(i), paths[i] + '/' + names[i]);
}

template <int Capacity>
bool AddToList(uint8_t& count, NumberedArray<ShortString<255>, 1, Capacity>& paths,
               NumberedArray<ShortString<50>, 1, Capacity>& names, const QString& path, const QString& name)
{
    // The lists count from 1, so the raised count is itself the index of the new entry. Testing
    // first keeps that index within the capacity.
    if (count >= Capacity)
        return false;
    ++count;
    paths[count] = path;
    names[count] = name;
    return true;
}

// --- Groups -----------------------------------------------------------------------------------

const char* const kKarto = "Karto";

void ReadDatenbanken(const Ini& ini)
{
    // ProgramDir must already be set, because it is the default of both directories below.
    // ReadIniSection ensures this by calling GetProgramDirectory before any group is read; in the
    // library variant the value is whatever the caller stored.
    Tdatenbank1& s = S();
    s.ShowHints = ini.Flag(kKarto, QStringLiteral("Quickhelps"), 0);
    s.HintPause = ini.Int16(kKarto, QStringLiteral("Quickhelppause"), 2000);
    s.NetworkMode = ini.Flag(kKarto, QStringLiteral("Netzwerkmodus"), 1);
    s.ShowSpecialChars = ini.Flag(kKarto, QStringLiteral("Sonderzeichen"), 0);
    s.TempDir = ini.Text(kKarto, QStringLiteral("Tempverzeichnis"), s.ProgramDir);
    s.DebugQuery = ini.Flag(kKarto, QStringLiteral("Debug"), 0);
    s.TempDir = Q(platform::RemoveTrailingSlash(Std(s.TempDir)));
    s.ReferenceDir = ini.Text(kKarto, QStringLiteral("Hilfsindexverzeichnis"), s.ProgramDir);
    s.ReferenceDir = Q(platform::RemoveTrailingSlash(Std(s.ReferenceDir)));
    // The table paths are derived from ReferenceDir and not stored in the file. Assigning a new
    // ReferenceDir does not change them by itself; they follow when this group is read again.
    for (int k = 0; k < kReferenceSlots; ++k)
        s.RefTablePaths[k] = Q(platform::JoinPath(Std(s.ReferenceDir), kReferenceFiles[k]));
    for (int i = 1; i <= 17; ++i)
        s.KeepContents[i] = ini.Flag("Inhalte beibehalten", QStringLiteral("FELD%1").arg(i), 0);
    s.SmallMask = ini.Flag(kKarto, QStringLiteral("Maske-480"), 0);
    s.BlackWhite = ini.Flag(kKarto, QStringLiteral("B&W"), 0);
    if (IsProgram()) {
        ReadDialogFont(ini.Text(kKarto, QStringLiteral("Standardschrift"), QStringLiteral("Arial,9")));
        ReadEditorFont(ini.Text(kKarto, QStringLiteral("Bsschrift"), QStringLiteral("Arial,11,fett")));
    }
    ReadList(ini, "Datenbanken", s.DbCount, s.DbPaths, s.DbNames,
             QStringLiteral("KARTO.INI: Konnte in der Sektion [Datenbanken] keine Eintragungen finden. Es stehen "
                            "innerhalb von Karto keine Daten zur Verfügung. Weitere Informationen in der Hilfe (F1)."));
}

void WriteDatenbanken(Ini& ini)
{
    // [Karto] also holds keys of other groups, such as Vorsortierung and Ersterstart, so it is
    // updated key by key and not erased. Netzwerkmodus is not written here, which leaves the
    // user's entry as it is.
    const Tdatenbank1& s = S();
    ini.WriteFlag(kKarto, QStringLiteral("Quickhelps"), s.ShowHints);
    ini.WriteInt(kKarto, QStringLiteral("Quickhelppause"), s.HintPause);
    ini.WriteFlag(kKarto, QStringLiteral("Debug"), s.DebugQuery);
    ini.WriteFlag(kKarto, QStringLiteral("Sonderzeichen"), s.ShowSpecialChars);
    ini.Write(kKarto, QStringLiteral("Tempverzeichnis"), s.TempDir);
    ini.Write(kKarto, QStringLiteral("Hilfsindexverzeichnis"), s.ReferenceDir);
    ini.WriteFlag(kKarto, QStringLiteral("Maske-480"), s.SmallMask);
    ini.WriteFlag(kKarto, QStringLiteral("B&W"), s.BlackWhite);
    if (IsProgram()) {
        FontSpec dialog = g_fonts->DialogFont();
        FontSpec editor = g_fonts->EditorFont();
        ini.Write(kKarto, QStringLiteral("Standardschrift"), dialog.Name + ',' + QString::number(dialog.Size));
        ini.Write(kKarto, QStringLiteral("BSSchrift"),
                  editor.Name + ',' + QString::number(editor.Size) + ',' + StyleWord(editor));
    }
    ini.Erase("Inhalte beibehalten");
    for (int i = 1; i <= 17; ++i)
        ini.WriteFlag("Inhalte beibehalten", QStringLiteral("FELD%1").arg(i), s.KeepContents[i]);
    WriteList(ini, "Datenbanken", s.DbCount, s.DbPaths, s.DbNames);
}

void ReadDruckmasken(const Ini& ini)
{
    Tdatenbank1& s = S();
    ReadList(ini, "Druckmasken", s.MaskCount, s.MaskPaths, s.MaskNames,
             QStringLiteral("KARTO.INI: Konnte in der Sektion [Druckmasken] keine Eintragungen finden. Es stehen "
                            "innerhalb von Karto keine Druckmasken zur Verfügung. "));
}

void WriteDruckmasken(Ini& ini)
{
    const Tdatenbank1& s = S();
    WriteList(ini, "Druckmasken", s.MaskCount, s.MaskPaths, s.MaskNames);
}

void ReadSonderzeichen(const Ini& ini)
{
    // This group spans two sections. The section [Sonderzeichen] holds the characters, while the
    // key of the same name in [Karto] is the display flag handled with "Datenbanken".
    Tdatenbank1& s = S();
    for (int i = 1; i <= 32; ++i)
        s.SpecialChars[i] = ini.Text("Sonderzeichen", QString::number(i), QString());
    s.TitleRefAuto = ini.Int16("Bildschirmmaske", QStringLiteral("Titelrefauto"), 0);
    s.CatalogRefAuto = ini.Int16("Bildschirmmaske", QStringLiteral("Katalogrefauto"), 0);
}

void WriteSonderzeichen(Ini& ini)
{
    const Tdatenbank1& s = S();
    // Only the numbered section is rewritten whole; [Bildschirmmaske] is updated key by key, so
    // its other keys are not erased.
    ini.Erase("Sonderzeichen");
    for (int i = 1; i <= 32; ++i)
        ini.Write("Sonderzeichen", QString::number(i), s.SpecialChars[i]);
    ini.WriteInt("Bildschirmmaske", QStringLiteral("Titelrefauto"), s.TitleRefAuto);
    ini.WriteInt("Bildschirmmaske", QStringLiteral("Katalogrefauto"), s.CatalogRefAuto);
}

// Two backslash characters at run time. ReadFeldbeschreibung skips exactly two characters after
// finding the mark, so a change of its length must be made there as well.
const QString kCaptionMark = QStringLiteral("\\\\");

void ReadFeldbeschreibung(const Ini& ini)
{
    // With the text Titel\\120 the mark is at 5, the caption is "Titel" and the width is read from
    // position 7 as 120. A missing key or an entry without the mark gives an empty caption and
    // width 0, which hides the field; so does a width beyond 16 bits, though its caption is kept.
    Tdatenbank1& s = S();
    for (int i = 0; i < kRecordFields; ++i) {
        QString value = ini.Text("Feldbeschreibung", FieldNameByNumber(i), QStringLiteral("Error"));
        qsizetype mark = value.indexOf(kCaptionMark);
        s.FieldCaptions[i] = mark < 0 ? QString() : value.left(mark);
        s.FieldWidths[i] = mark < 0 ? 0 : ToInt16(NumberOrZero(value.mid(mark + 2)), 0);
    }
}

void WriteFeldbeschreibung(Ini& ini)
{
    const Tdatenbank1& s = S();
    ini.Erase("Feldbeschreibung");
    for (int i = 0; i < kRecordFields; ++i)
        ini.Write("Feldbeschreibung", FieldNameByNumber(i), s.FieldCaptions[i] + kCaptionMark + QString::number(s.FieldWidths[i]));
}

void ReadVorsortierung(const Ini& ini)
{
    S().DefaultSort = ini.Text(kKarto, QStringLiteral("Vorsortierung"), QStringLiteral("Error"));
}

void WriteVorsortierung(Ini& ini)
{
    ini.Write(kKarto, QStringLiteral("Vorsortierung"), S().DefaultSort);
}

void ReadErsterstart(const Ini& ini)
{
    S().FirstStart = ini.Flag(kKarto, QStringLiteral("Ersterstart"), 0);
}

void WriteErsterstart(Ini& ini)
{
    // Writes 0 whatever FirstStart holds: saving this group marks the first start as done in the
    // file, while the value in memory stays until the group is read again.
    ini.WriteInt(kKarto, QStringLiteral("Ersterstart"), 0);
}

// A margin of [Rahmen]; a negative one gives the default, with a message.
int16_t ReadMargin(const Ini& ini, const QString& key, int16_t def)
{
    // The message appears only for negative numbers that fit the field: -5 is reported, whereas
    // 40000 has already become the default here and passes without a message.
    int16_t value = ini.Int16("Rahmen", key, def);
    if (value >= 0)
        return value;
    platform::MessageBox(nullptr, MarginOutOfRangeMessage(key, value, def), QStringLiteral("Fehler"),
                         platform::MessageButtons::Ok, platform::MessageIcon::Warning);
    return def;
}

void ReadRahmen(const Ini& ini)
{
    // Only the sign can be judged at this point, as no page size is known. Whether the margins fit
    // a page is decided later by MarginsForPage.
    Tdatenbank1& s = S();
    s.LeftMargin = ReadMargin(ini, QStringLiteral("Links"), kDefaultLeftMargin);
    s.RightMargin = ReadMargin(ini, QStringLiteral("Rechts"), kDefaultRightMargin);
    s.TopMargin = ReadMargin(ini, QStringLiteral("Oben"), kDefaultTopMargin);
    s.BottomMargin = ReadMargin(ini, QStringLiteral("Unten"), kDefaultBottomMargin);
}

void WriteRahmen(Ini& ini)
{
    const Tdatenbank1& s = S();
    ini.WriteInt("Rahmen", QStringLiteral("Links"), s.LeftMargin);
    ini.WriteInt("Rahmen", QStringLiteral("Rechts"), s.RightMargin);
    ini.WriteInt("Rahmen", QStringLiteral("Oben"), s.TopMargin);
    ini.WriteInt("Rahmen", QStringLiteral("Unten"), s.BottomMargin);
}

void WriteEsdts(Ini& ini)
{
    // Only the font name follows the user's choice; sizes, colours, styles and the field position
    // are fixed texts. Nothing is taken from the settings object.
    QString name = g_fonts->EditorFont().Name;
    ini.Write("Schrifteinstellungen", QStringLiteral("Titel"), name + QStringLiteral(",8,blau,fett"));
    ini.Write("Schrifteinstellungen", QStringLiteral("Daten"), name + QStringLiteral(",9,violett,fett"));
    ini.WriteInt("Feldposition", QStringLiteral("Auflage"), 9);
}

// One selectable group. A null read or write means that this direction does nothing and still
// counts as success; programOnly hides the row from the library variant.
struct Group {
    const char* selector;
    void (*read)(const Ini&);
    void (*write)(Ini&);
    bool programOnly;
};

// The single list of selectors for reading and writing. A new group needs its row here, otherwise
// its selector is silently accepted and has no effect.
constexpr Group kGroups[] = {
    {"Datenbanken", ReadDatenbanken, WriteDatenbanken, false},
    {"Druckmasken", ReadDruckmasken, WriteDruckmasken, false},
    {"Sonderzeichen", ReadSonderzeichen, WriteSonderzeichen, false},
    {"Feldbeschreibung", ReadFeldbeschreibung, WriteFeldbeschreibung, false},
    {"Vorsortierung", ReadVorsortierung, WriteVorsortierung, false},
    {"Ersterstart", ReadErsterstart, WriteErsterstart, false},
    {"Rahmen", ReadRahmen, WriteRahmen, false},
    {"esdts", nullptr, WriteEsdts, true},
};

const Group* FindGroup(const QString& selector)
{
    // Selectors are compared with regard to case, so "rahmen" finds nothing. A program-only group
    // in the library variant gives null just like an unknown selector, so callers need no separate
    // test.
    for (const Group& g : kGroups) {
        if (selector == QLatin1String(g.selector) && (!g.programOnly || IsProgram()))
            return &g;
    }
    return nullptr;
}

void DefaultMissingHandler(const QString& message)
{
    platform::MessageBox(nullptr, message, QStringLiteral("Fehler"), platform::MessageButtons::Ok,
                         platform::MessageIcon::Error);
    // Ends the process, so the return of false in ReadIniSection is reached only with an installed
    // handler that returns.
    std::exit(1);
}

}  // namespace

// --- Unit -------------------------------------------------------------------------------------

void InitSettingsUnit()
{
    InitSettingsUnit(kBuildVariant);
}

void InitSettingsUnit(SettingsVariant variant)
{
    // Only the variant and the object are renewed; an installed font holder, missing-file handler
    // and argument list stay in force. Pointers or references into a previous object become
    // invalid.
    g_variant = variant;
    g_settings = std::make_unique<Tdatenbank1>();
    Settings = g_settings.get();
}

void DoneSettingsUnit()
{
    // The public pointer is cleared first, so it never points to freed memory.
    Settings = nullptr;
    g_settings.reset();
}

SettingsVariant CurrentSettingsVariant()
{
    return g_variant;
}

void AllocSettingsBuffers()
{
    // Only the directories, lists and query tree are emptied. Counts, margins, flags and the
    // special characters keep their values. Clearing ProgramDir also makes the program variant
    // look its directory up again on the next call of GetProgramDirectory.
    Tdatenbank1& s = S();
    for (ShortString<255>* dir : {&s.ProgramDir, &s.ExeDir, &s.TempDir, &s.ReferenceDir})
        *dir = QString();
    s.DbPaths.Fill({});
    s.DbNames.Fill({});
    s.MaskPaths.Fill({});
    s.MaskNames.Fill({});
    s.RefTablePaths.Fill({});
    s.FieldCaptions.Fill({});
    s.FieldWidths.Fill(0);
    s.KeepContents.Fill(0);
    s.QueryTree.Fill(QueryTreeEntry{});
}

void FreeSettingsBuffers()
{
    // The buffers are members of the settings object, so there is no separate memory to release.
    // Because the object is still needed, this has to run before DoneSettingsUnit.
    AllocSettingsBuffers();
}

bool Tdatenbank1::AddDatabase(const QString& path, const QString& description)
{
    // Changes the list in memory only; it reaches the file with WriteIniSection("Datenbanken").
    return AddToList(DbCount, DbPaths, DbNames, path, description);
}

bool Tdatenbank1::AddPrintMask(const QString& path, const QString& description)
{
    return AddToList(MaskCount, MaskPaths, MaskNames, path, description);
}

// --- Program directory --------------------------------------------------------------------------

std::optional<QString> GetEnvVar(const QString& name)
{
    std::string wanted = Std(name);
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text = *entry;
        // For "KARTO" the "=" must stand at index 5, which keeps "KARTOX=..." from matching. The
        // length test comes first so that this index exists. "KARTO=" gives an empty text, which
        // is different from no value.
        if (text.size() > wanted.size() && text[wanted.size()] == '=' &&
            platform::EqualsCaseBlind(text.substr(0, wanted.size()), wanted))
            return QString::fromStdString(std::string(text.substr(wanted.size() + 1)));
    }
    return std::nullopt;
}

void SetProgramArguments(std::optional<QStringList> arguments)
{
    g_arguments = std::move(arguments);
}

QString GetProgramDirectory()
{
    Tdatenbank1& s = S();
    if (!IsProgram())
        return s.ProgramDir;
    // Without an application object Qt has no argument list to offer, so an empty list is used and
    // the look-up goes on without a parameter.
    QStringList args = g_arguments ? *g_arguments
                                   : (QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
    QString dir;
    if (args.size() > 1) {
        std::string first = platform::AnsiUpper(Std(args[1]));
        if (first == "/DOSENV" || first == "-DOSENV")
            dir = GetEnvVar(QStringLiteral("KARTO")).value_or(QString());
    }
    // Reached without the switch as well as with a KARTO variable that is unset or empty. WIN.INI
    // is consulted only while ProgramDir is empty, so later calls use the stored directory.
    if (dir.isEmpty()) {
        if (!s.ProgramDir.isEmpty()) {
            dir = s.ProgramDir;
        } else {
            platform::ProfileFile winIni(platform::ResolveCaseBlind(platform::WinIniPath()));
            winIni.Load();
            // Without the entry the text "ERROR" is treated as a directory name like any other.
            // KARTO.INI is then sought below it, and the path in the missing-file message shows
            // what happened.
            dir = Q(winIni.ReadString("Karto", "Programmverzeichnis", "ERROR"));
        }
    }
    // The returned text may still carry the trailing "/" that is removed for ProgramDir.
    s.ProgramDir = Q(platform::RemoveTrailingSlash(Std(dir)));
    s.ExeDir = Q(platform::ProgramFileDirectory());
    return dir;
}

// --- KARTO.INI ----------------------------------------------------------------------------------

QString SettingsFilePath(const QString& dir)
{
    return Q(platform::ResolveCaseBlind(platform::JoinPath(Std(dir), "KARTO.INI")));
}

QString SettingsFileMissingMessage(const QString& path)
{
    return path + QStringLiteral(" konnte nicht gefunden werden; Überprüfen Sie die Win.ini auf folgenden Eintrag:") +
           QStringLiteral(" >>>  [Karto] Programmverzeichnis=") + Q(platform::DefaultProgramDirectory()) +
           QStringLiteral("  <<< oder die DOS-Umgebungsvariable ") + QStringLiteral("\"KARTO\"") + '.';
}

SettingsFileMissingHandler SetSettingsFileMissingHandler(SettingsFileMissingHandler handler)
{
    SettingsFileMissingHandler previous = std::move(g_missingHandler);
    g_missingHandler = std::move(handler);
    return previous;
}

bool ReadIniSection(const QString& selector)
{
    // The directory look-up comes first because it also fills ProgramDir for the groups. The file
    // is loaded afresh on each call, so changes made on disk in the meantime are seen.
    QString path = SettingsFilePath(GetProgramDirectory());
    platform::ProfileFile file(Std(path));
    if (!file.Load()) {
        QString message = SettingsFileMissingMessage(path);
        if (g_missingHandler)
            g_missingHandler(message);
        else
            DefaultMissingHandler(message);
        return false;
    }
    if (const Group* group = FindGroup(selector); group && group->read)
        group->read(Ini(file));
    return true;
}

bool WriteIniSection(const QString& selector)
{
    // Looked up before anything else, so a selector with nothing to write neither touches the file
    // nor triggers the directory look-up.
    const Group* group = FindGroup(selector);
    if (!group || !group->write)
        return true;
    QString path = SettingsFilePath(GetProgramDirectory());
    platform::ProfileFile file(Std(path));
    QString failure;
    // A failed load is acceptable only when no file exists; the group then starts a new one. If
    // the file is there but unreadable, saving would replace its unknown contents with this one
    // group, so the write is refused.
    if (!file.Load() && ::access(Std(path).c_str(), F_OK) == 0) {
        failure = QStringLiteral("Die Datei kann nicht gelesen werden.");
    } else {
        Ini ini(file);
        // The group changes only the loaded copy; the disk is touched by Save. An exception thrown
        // here lies outside the try block and passes to the caller with the file unchanged.
        group->write(ini);
        try {
            file.Save();
            return true;
        } catch (const engine::Error& e) {
            failure = QString::fromStdString(e.what());
        }
    }
    platform::MessageBox(nullptr, path + QStringLiteral(" konnte nicht gespeichert werden. ") + failure,
                         QStringLiteral("Fehler"), platform::MessageButtons::Ok, platform::MessageIcon::Error);
    return false;
}

// --- Field names, temporary files, fonts ------------------------------------------------------------

QString FieldNameByNumber(int number)
{
    // The names are a plain array without a bounds check of its own.
    if (number < 0 || number >= kRecordFields)
        return QString();
    return QLatin1String(kFieldNames[number]);
}

int FieldNumberByName(const QString& name)
{
    std::string upper = platform::AnsiUpper(Std(name));
    for (int i = 0; i < kRecordFields; ++i) {
        if (upper == kFieldNames[i])
            return i;
    }
    return -1;
}

QString MarginOutOfRangeMessage(const QString& key, int value, int def)
{
    return QStringLiteral("KARTO.INI: Der Rand %1=%2 in [Rahmen] liegt außerhalb der Seite. Es wird %3 mm "
                          "verwendet.")
        .arg(key)
        .arg(value)
        .arg(def);
}

PrintMargins MarginsForPage(int pageWidthMm, int pageHeightMm)
{
    const Tdatenbank1& s = S();
    // Works on a copy, so a correction for one page size does not alter the configured margins.
    PrintMargins m{s.LeftMargin, s.RightMargin, s.TopMargin, s.BottomMargin};
    // Each pair must leave some of the page to print on; else the pair's defaults (or none).
    auto fit = [](int& a, int& b, int defA, int defB, int page, bool& replaced) {
        // The sum must be strictly smaller than the page. On a width of 210, margins of 150 and 60
        // leave nothing and become 15 and 10; on a width of 20 even those add up to 25, so both
        // become 0.
        if (a >= 0 && b >= 0 && a + b < page)
            return;
        // Only ever set, never cleared, so a fitting second pair cannot hide that the first was
        // replaced.
        replaced = true;
        a = defA + defB < page ? defA : 0;
        b = defA + defB < page ? defB : 0;
    };
    fit(m.Left, m.Right, kDefaultLeftMargin, kDefaultRightMargin, pageWidthMm, m.Replaced);
    fit(m.Top, m.Bottom, kDefaultTopMargin, kDefaultBottomMargin, pageHeightMm, m.Replaced);
    return m;
}

QString MakeTempName(const QString& /*dir*/, const QString& ext)
{
    std::string path = platform::CreateUniqueFile(Std(S().TempDir), Std(ext));
    // The extension is cut by its length in UTF-8 bytes, since path is a byte string; the QString
    // length could differ. The empty file stays on disk to reserve the name, and the caller has to
    // remove it.
    return Q(path.substr(0, path.size() - Std(ext).size()));
}

// MakeTempName returns the name without its extension, so the same ".$$$" is appended again to
// reach the file it has just created. Both texts must stay equal, or the reserved file would be
// left behind.
MemoTransferFile::MemoTransferFile()
    : file_(Std(MakeTempName(S().TempDir, QStringLiteral(".$$$")) + QStringLiteral(".$$$")))
{
}

FontHolder* SetFontHolder(FontHolder* holder)
{
    // The plain holder is reported as nullptr, so passing the result back to this function
    // restores the earlier state in either case.
    FontHolder* previous = g_fonts == &g_plainFonts ? nullptr : g_fonts;
    g_fonts = holder ? holder : &g_plainFonts;
    return previous;
}

FontHolder& SettingsFonts()
{
    // The reference follows no later change: after SetFontHolder it still means the earlier
    // holder.
    return *g_fonts;
}
