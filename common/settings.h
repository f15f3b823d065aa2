#pragma once
// The settings unit: the one settings object `Settings` (class Tdatenbank1) through which every
// part reaches its configuration, and its settings file KARTO.INI in the program directory.
//
// KARTO.INI is read and written one group at a time: callers name a group by a selector text
// ("Datenbanken", "Druckmasken", "Sonderzeichen", "Feldbeschreibung", "Vorsortierung",
// "Ersterstart", "Rahmen", and for writing "esdts"); any other selector reads or writes nothing.
// The file is found case-blind (KARTO.INI, Karto.ini, ...), is cp1252 with CR LF, and every write
// replaces it atomically (platform::ProfileFile).
//
// Two builds of this unit exist: the program's (karto_core) and the library's own copy inside
// Wandler (built with KARTO_SETTINGS_LIBRARY). Each has its own Settings object; they meet only
// through the file. The library variant takes ProgramDir from its caller instead of looking it
// up, and never reads or writes fonts or "esdts".
//
// Texts are QStrings (Unicode); paths use "/" and are kept as given, never upper-cased.
#include "common/querytreeentry.h"
#include "common/shortstring.h"
#include "platform/tempfile.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// A fixed array numbered First..Last, the way the settings lists are numbered (databases from 1,
// fields from 0). An index outside throws std::out_of_range.
template <class T, int First, int Last>
class NumberedArray {
public:
    static constexpr int kFirst = First;
    static constexpr int kLast = Last;

    T& operator[](int i) { return items_.at(static_cast<size_t>(i - First)); }
    const T& operator[](int i) const { return items_.at(static_cast<size_t>(i - First)); }
    void Fill(const T& value) { items_.fill(value); }
    bool operator==(const NumberedArray&) const = default;

private:
    std::array<T, Last - First + 1> items_{};
};

inline constexpr int kMaxDatabases = 20;
inline constexpr int kMaxPrintMasks = 30;
inline constexpr int kReferenceSlots = 8;  // 0..7 used, 9 slots kept
inline constexpr int kRecordFields = 32;   // FieldNumber 0..31

enum class SettingsVariant { Program, Library };

// The settings object. Fields in their declared order; the INI key behind each is told in
// ReadIniSection. "Buffers" (directories and lists) are members that AllocSettingsBuffers and
// FreeSettingsBuffers empty; the hand-over fields are memory only.
class Tdatenbank1 {
public:
    int16_t RightMargin = 0;   // print margins in mm: [Rahmen] Rechts, Links, Oben, Unten
    int16_t LeftMargin = 0;
    int16_t TopMargin = 0;
    int16_t BottomMargin = 0;
    ShortString<255> ProgramDir;    // program directory, without a trailing "/"
    ShortString<255> ExeDir;        // directory of the program file, ending in "/"
    ShortString<255> TempDir;       // [Karto] Tempverzeichnis, without a trailing "/"
    ShortString<255> ReferenceDir;  // [Karto] Hilfsindexverzeichnis, without a trailing "/"
    uint8_t ShowHints = 0;          // [Karto] Quickhelps
    int16_t HintPause = 0;          // [Karto] Quickhelppause, ms
    uint8_t DebugQuery = 0;         // [Karto] Debug
    uint8_t NetworkMode = 0;        // [Karto] Netzwerkmodus (read only)
    NumberedArray<QueryTreeEntry, 1, 12> QueryTree;  // memory only; see common/querytreeentry.h
    int16_t TitleRefAuto = 0;       // [Bildschirmmaske] Titelrefauto
    int16_t CatalogRefAuto = 0;     // [Bildschirmmaske] Katalogrefauto
    uint8_t SmallMask = 0;          // [Karto] Maske-480
    uint8_t BlackWhite = 0;         // [Karto] B&W
    NumberedArray<ShortString<1>, 1, 32> SpecialChars;  // [Sonderzeichen] 1..32
    uint8_t ShowSpecialChars = 0;   // [Karto] Sonderzeichen
    NumberedArray<ShortString<255>, 1, kMaxDatabases> DbPaths;  // [Datenbanken] Datei<i>
    NumberedArray<ShortString<50>, 1, kMaxDatabases> DbNames;
    NumberedArray<ShortString<255>, 0, kReferenceSlots> RefTablePaths;  // built from ReferenceDir
    uint8_t DbCount = 0;            // [Datenbanken] Dateien, at most kMaxDatabases
    uint8_t QueryDbChoice = 0;      // memory only
    NumberedArray<ShortString<255>, 1, kMaxPrintMasks> MaskPaths;  // [Druckmasken] Datei<i>
    NumberedArray<ShortString<50>, 1, kMaxPrintMasks> MaskNames;
    uint8_t MaskCount = 0;          // [Druckmasken] Dateien, at most kMaxPrintMasks
    uint8_t FirstStart = 0;         // [Karto] Ersterstart
    ShortString<12> DefaultSort;    // [Karto] Vorsortierung
    uint8_t CurrentDb = 0;          // memory only, 1-based
    NumberedArray<ShortString<30>, 0, kRecordFields> FieldCaptions;  // [Feldbeschreibung]
    NumberedArray<int16_t, 0, kRecordFields> FieldWidths;            // pixels, 0 = hidden
    uint8_t NextIsQueryWindow = 0;  // memory only
    ShortString<255> AnswerTablePath;  // memory only, without extension
    uint8_t QueryFailed = 0;        // memory only
    NumberedArray<uint8_t, 1, 17> KeepContents;  // [Inhalte beibehalten] FELD1..FELD17

    // Append a database or print mask to its list (texts cut to their widths). False, with the
    // list unchanged, when the list is full; the dialog then tells the user.
    bool AddDatabase(const QString& path, const QString& description);
    bool AddPrintMask(const QString& path, const QString& description);

    bool operator==(const Tdatenbank1&) const = default;
};

// The settings object of this build; null before InitSettingsUnit and after DoneSettingsUnit.
// Not owned by the holder of the pointer: the unit owns it.
extern Tdatenbank1* Settings;

// Creates Settings anew, every field zero or empty (a previous object is freed). The first form
// uses this build's variant (the library's inside Wandler).
void InitSettingsUnit();
void InitSettingsUnit(SettingsVariant variant);
// Frees Settings; nothing may use it afterwards.
void DoneSettingsUnit();
SettingsVariant CurrentSettingsVariant();

// Empty the directory texts and lists, and set the 12 QueryTree entries to empty texts, mode 0,
// colour 0x00FFFFFF and font colour 0. Called before the first read and at shut-down.
void AllocSettingsBuffers();
void FreeSettingsBuffers();

// The program directory, also storing it (one trailing "/" removed) in ProgramDir and the
// program file's directory in ExeDir. Program: with the first command-line argument "/DOSENV" or
// "-DOSENV" (any case) and the environment variable KARTO set and not empty, that value; else
// ProgramDir when already set; else WIN.INI (platform::WinIniPath) [Karto] Programmverzeichnis,
// default "ERROR". Library: ProgramDir unchanged, no look-up, ExeDir untouched.
QString GetProgramDirectory();

// The value of an environment variable: the first entry of the process environment whose name
// equals `name` without regard to case; nothing when none.
std::optional<QString> GetEnvVar(const QString& name);

// Reads the selector's group from KARTO.INI into Settings. When the file cannot be read, the
// missing-file handler is called (by default: message box and exit code 1); when it returns, this
// returns false and Settings is unchanged. Missing keys and values that are no numbers (or do not
// fit the field) give the defaults; texts are cut to their field widths; a list longer than its
// capacity is read up to the capacity with a message. Also for unknown selectors the file is
// tested (and nothing read).
bool ReadIniSection(const QString& selector);

// Writes the selector's group from Settings into KARTO.INI (created when missing, in the program
// directory). List groups are erased first and rewritten whole. Returns false after an error box
// when the file cannot be written or exists but cannot be read (it is then left as it was).
// Unknown selectors write nothing and return true.
bool WriteIniSection(const QString& selector);

// The path of KARTO.INI in dir (found case-blind; "KARTO.INI" when none exists yet), without
// doubling a trailing "/".
QString SettingsFilePath(const QString& dir);

// The message for a settings file that cannot be read.
QString SettingsFileMissingMessage(const QString& path);

// What happens when KARTO.INI cannot be read. Returns the previous handler; an empty function
// puts the default back (error box with the message, then exit code 1).
using SettingsFileMissingHandler = std::function<void(const QString& message)>;
SettingsFileMissingHandler SetSettingsFileMissingHandler(SettingsFileMissingHandler handler);

// The command line GetProgramDirectory looks at (arguments[1] is the first parameter); nothing
// means the application's own arguments.
void SetProgramArguments(std::optional<QStringList> arguments);

// Record field names by FieldNumber 0..31 ("BEARB" .. "AUFLAGE"); "" outside.
QString FieldNameByNumber(int number);
// The FieldNumber of a field name compared without regard to case; -1 for no field.
int FieldNumberByName(const QString& name);

// The defaults of the [Rahmen] margins, in mm.
inline constexpr int16_t kDefaultLeftMargin = 15, kDefaultRightMargin = 10, kDefaultTopMargin = 10,
                         kDefaultBottomMargin = 10;
// The message for a margin of [Rahmen] read as its default (a negative value is never used).
QString MarginOutOfRangeMessage(const QString& key, int value, int def);
// The Settings margins checked against a page of the given size in mm: left and right together
// must stay below the width, top and bottom below the height; a pair that does not is replaced by
// its defaults (by 0 when even those do not fit) and Replaced is set, for a message of the caller.
struct PrintMargins {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    bool Replaced = false;
};
PrintMargins MarginsForPage(int pageWidthMm, int pageHeightMm);

// A new path in Settings->TempDir (whatever dir says: every caller passes TempDir) whose file
// path + ext did not exist: the file is created empty and exclusively, so no other caller gets the
// same name. Returned without the extension. Throws engine::Error when TempDir is not writable.
QString MakeTempName(const QString& dir, const QString& ext);

// The file through which a memo's bytes move between tables or to the print engine: a new empty
// file MakeTempName(TempDir, ".$$$") + ".$$$", removed when the object goes. Throws engine::Error
// when it cannot be created.
class MemoTransferFile {
public:
    MemoTransferFile();
    QString Path() const { return QString::fromStdString(file_.Path()); }

private:
    platform::TempFile file_;
};

// The two configured fonts. They belong to the main window's hidden labels (dialog font and
// record-editor font); the reader and writer reach them through a FontHolder, which the main
// window implements over its labels. Until one is installed (and in tests and the library) a
// PlainFontHolder of the unit holds them.
struct FontSpec {
    QString Name;
    int Size = 0;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool operator==(const FontSpec&) const = default;
};

class FontHolder {
public:
    virtual ~FontHolder() = default;
    virtual FontSpec DialogFont() const = 0;
    virtual void SetDialogFont(const FontSpec& font) = 0;
    virtual FontSpec EditorFont() const = 0;
    virtual void SetEditorFont(const FontSpec& font) = 0;
};

class PlainFontHolder final : public FontHolder {
public:
    FontSpec DialogFont() const override { return dialog_; }
    void SetDialogFont(const FontSpec& font) override { dialog_ = font; }
    FontSpec EditorFont() const override { return editor_; }
    void SetEditorFont(const FontSpec& font) override { editor_ = font; }

private:
    FontSpec dialog_{QStringLiteral("Arial"), 9};
    FontSpec editor_{QStringLiteral("Arial"), 11, true};
};

// Installs holder (not owned; it must outlive its use or be replaced first) and returns the one
// before; nullptr puts the unit's plain holder back.
FontHolder* SetFontHolder(FontHolder* holder);
FontHolder& SettingsFonts();
