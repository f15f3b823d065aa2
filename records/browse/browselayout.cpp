/*
 * Turns the looks of a browse grid into stored text and numbers and back: fonts into
 * comma-separated values, pixel widths into character widths, and column order into ini entries.
 * The layout functions share Settings->FieldWidths, which holds pixels, with 0 standing for a
 * hidden column. ApplyFieldLayout expects the fields in field-number order, so a second layout on
 * the same data set needs RestoreFieldOrder before it. StoreFieldWidths and WriteFieldPositions
 * take the user's changes back out of the data set.
 */
#include "records/browse/browselayout.h"

#include "common/settings.h"
#include "platform/formgeometry.h"
#include "platform/paths.h"

#include <cmath>

namespace {

// The rgb values carry no alpha, and the words are UTF-8 because of letters such as ü and ß.
struct ColourWord {
    const char* word;
    QRgb rgb;
};

// In the order of the font dialog's colour list.
constexpr ColourWord kColours[] = {
    {"schwarz", 0x000000},    {"rotbraun", 0x800000}, {"grün", 0x008000},        {"olivgrün", 0x808000},
    {"marineblau", 0x000080}, {"violett", 0x800080},  {"petrol", 0x008080},      {"grau", 0x808080},
    {"silber", 0xC0C0C0},     {"rot", 0xFF0000},      {"limonengrün", 0x00FF00}, {"gelb", 0xFFFF00},
    {"blau", 0x0000FF},       {"pink", 0xFF00FF},     {"karibikblau", 0x00FFFF}, {"weiß", 0xFFFFFF},
};

// The fields whose numbers stand right in their columns.
constexpr const char* kRightAligned[] = {"BAND", "JAHRGANG", "ISBN", "ISSN", "AUFLAGE"};

} // namespace

QFont GridFont::ToFont() const
{
    // The colour has no place in a QFont, so callers pass Colour to the grid separately.
    QFont f = platform::ScreenFont(Name, Size);
    f.setBold(Bold);
    f.setItalic(Italic);
    return f;
}

GridFont GridFont::FromFont(const QFont& font, const QColor& colour)
{
    return GridFont{font.family(), platform::PointSizeOf(font), colour, font.bold(), font.italic()};
}

std::optional<QColor> ColourOfWord(const QString& word)
{
    // Case does not matter, but blanks do: "Rot" is found, " rot" is not.
    const QString w = word.toLower();
    for (const ColourWord& c : kColours)
        if (w == QString::fromUtf8(c.word))
            return QColor(c.rgb);
    return std::nullopt;
}

QString WordOfColour(const QColor& colour)
{
    // QColor::rgb() sets the alpha byte, so pure red comes as 0xFFFF0000; the mask cuts it to
    // 0xFF0000 for the comparison.
    for (const ColourWord& c : kColours)
        if ((colour.rgb() & 0xFFFFFF) == c.rgb)
            return QString::fromUtf8(c.word);
    return {};
}

QString StyleWord(bool bold, bool italic)
{
    if (bold && italic)
        return QStringLiteral("Fettkursiv");
    if (bold)
        return QStringLiteral("fett");
    if (italic)
        return QStringLiteral("kursiv");
    return QStringLiteral("normal");
}

GridFont ParseGridFont(const QString& value, const GridFont& current)
{
    // Example: "Arial,10,rot,fett" gives Arial, 10 points, FF0000 and bold. value() yields an
    // empty string for a missing part, so "Arial" alone keeps the current size and colour but
    // clears bold and italic.
    const QStringList parts = value.split(QLatin1Char(','));
    GridFont f = current;
    f.Name = parts.value(0);
    bool ok = false;
    int size = parts.value(1).trimmed().toInt(&ok);
    if (ok && size > 0)
        f.Size = size;
    if (auto colour = ColourOfWord(parts.value(2)))
        f.Colour = *colour;
    // Lower-casing is needed to read back the "Fettkursiv" that StyleWord writes with a capital.
    const QString style = parts.value(3).toLower();
    f.Bold = style == QLatin1String("fett") || style == QLatin1String("fettkursiv");
    f.Italic = style == QLatin1String("kursiv") || style == QLatin1String("fettkursiv");
    return f;
}

QString FormatGridFont(const GridFont& font)
{
    QString colour = WordOfColour(font.Colour);
    if (colour.isEmpty())
        colour = font.Colour.name(QColor::HexRgb);
    return font.Name + QLatin1Char(',') + QString::number(font.Size) + QLatin1Char(',') + colour +
           QLatin1Char(',') + StyleWord(font.Bold, font.Italic);
}

namespace browselayout {

std::string IniPath()
{
    return platform::ResolveCaseBlind(platform::JoinPath(Settings->ProgramDir.toStdString(), "Karto.ini"));
}

int CharsOfPixels(int pixels, int zeroWidth)
{
    // Avoids a division by zero when no character width is known.
    if (zeroWidth <= 0)
        return pixels;
    // With a zero width of 8, 20 pixels are 2.5 characters and give 2, while 28 pixels are 3.5 and
    // give 4.
    return static_cast<int>(std::nearbyint(static_cast<double>(pixels) / zeroWidth));
}

int PixelsOfChars(int chars, int zeroWidth)
{
    return chars * zeroWidth;
}

std::vector<int> ApplyFieldLayout(TDataSet& dataSet, const platform::ProfileFile& ini, int zeroWidth)
{
    std::vector<int> replaced;
    // With a zero width of 8 the limit is 254 x 8 = 2032 pixels. The lower bound of 1 keeps it
    // from becoming 0, which would hide every column.
    const int widest = PixelsOfChars(kMaxColumnChars, std::max(zeroWidth, 1));
    for (int i = 0; i < kRecordFields; ++i) {
        // Checked before any field is looked up, so a bad width is reported even if the data set
        // lacks that field. The 0 stays in Settings, and a later layout does not report it again.
        if (Settings->FieldWidths[i] < 0 || Settings->FieldWidths[i] > widest) {
            Settings->FieldWidths[i] = 0;
            replaced.push_back(i);
        }
    }
    for (int i = 0; i < kRecordFields; ++i) {
        TField* f = dataSet.FindField(FieldNameByNumber(i));
        if (!f)
            continue;
        f->SetDisplayLabel(Settings->FieldCaptions[i]);
        int width = Settings->FieldWidths[i];
        f->SetVisible(width > 0);
        if (width > 0)
            f->SetDisplayWidth(CharsOfPixels(width, zeroWidth));
    }
    // A move can shift fields placed earlier, so the direction counts: of two fields with the same
    // position, the lower number is moved last and gets it.
    for (int i = kRecordFields - 1; i >= 0; --i) {
        TField* f = dataSet.FindField(FieldNameByNumber(i));
        if (!f || Settings->FieldWidths[i] <= 0)
            continue;
        f->SetIndex(ini.ReadInteger(kPositionGroup, FieldNameByNumber(i).toStdString(), 1));
    }
    for (const char* name : kRightAligned)
        if (TField* f = dataSet.FindField(QString::fromLatin1(name)))
            f->SetAlignment(Qt::AlignRight);
    return replaced;
}

QString FieldWidthOutOfRangeMessage(const std::vector<int>& fieldNumbers)
{
    QStringList names;
    for (int i : fieldNumbers)
        names << FieldNameByNumber(i);
    return QStringLiteral("KARTO.INI: Die Spaltenbreite von %1 in [Feldbeschreibung] liegt außerhalb des "
                          "Rasters. Die Spalte wird nicht angezeigt.")
        .arg(names.join(QStringLiteral(", ")));
}

void RestoreFieldOrder(TDataSet& dataSet, bool showAll)
{
    // Ascending order matters: field i is fetched from behind the fields already placed, so it
    // does not disturb them.
    for (int i = 0; i < kRecordFields; ++i) {
        TField* f = dataSet.FindField(FieldNameByNumber(i));
        if (!f)
            continue;
        f->SetIndex(i);
        if (showAll)
            f->SetVisible(true);
    }
}

void StoreFieldWidths(TDataSet& dataSet, int zeroWidth)
{
    for (int i = 0; i < kRecordFields; ++i) {
        TField* f = dataSet.FindField(FieldNameByNumber(i));
        // A hidden field still has a display width; storing it would make the column appear at the
        // next layout. Stored widths are whole characters: 100 pixels at a zero width of 8 were
        // shown as 12 characters and come back as 96.
        if (f && Settings->FieldWidths[i] > 0)
            Settings->FieldWidths[i] = static_cast<int16_t>(PixelsOfChars(f->DisplayWidth(), zeroWidth));
    }
}

void WriteFieldPositions(TDataSet& dataSet, platform::ProfileFile& ini)
{
    // Hidden fields are written too. This changes ini in memory; the caller saves it.
    for (int i = 0; i < kRecordFields; ++i)
        if (TField* f = dataSet.FindField(FieldNameByNumber(i)))
            ini.WriteInteger(kPositionGroup, FieldNameByNumber(i).toStdString(), f->Index());
}

} // namespace browselayout
