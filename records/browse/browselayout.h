#pragma once
// The looks of a browse window's grid and where they are kept: the two grid fonts of
// [Schrifteinstellungen] (name, size, colour word, style word), the column positions of
// [Feldposition], and the captions and pixel widths of the settings (FieldCaptions, FieldWidths).
// Plain logic over a data set's fields; the browse window (records/browse/childwin.h) drives it.
#include "platform/dataset.h"
#include "platform/profile.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

// A grid font as [Schrifteinstellungen] holds it. Sizes are points.
struct GridFont {
    QString Name;
    int Size = 0;
    QColor Colour = Qt::black;
    bool Bold = false;
    bool Italic = false;
    bool operator==(const GridFont&) const = default;

    // The font as the screen shows it (96-dpi pixel size) and back.
    QFont ToFont() const;
    static GridFont FromFont(const QFont& font, const QColor& colour);
};

// The sixteen colours of the standard font dialog by their German words ("rot" FF0000, ...).
std::optional<QColor> ColourOfWord(const QString& word); // the word compared lower-cased
QString WordOfColour(const QColor& colour);              // "" for any other colour

// "fett", "kursiv", "Fettkursiv" or "normal".
QString StyleWord(bool bold, bool italic);

// Reads a value "name,size,colour,style" over `current`: the name is the text before the first
// comma; the size the integer of the second part (no number: the size stays); a colour word that
// is not one of the sixteen leaves the colour; the style word (lower-cased) "fett", "kursiv" or
// "fettkursiv" gives bold / italic / both, anything else plain.
GridFont ParseGridFont(const QString& value, const GridFont& current);
// Writes name + "," + size + "," + colour word + "," + style word. A colour outside the sixteen
// is written as "#rrggbb", which the reader does not know and so leaves the colour as it is.
QString FormatGridFont(const GridFont& font);

namespace browselayout {

inline constexpr const char* kFontGroup = "Schrifteinstellungen";
inline constexpr const char* kPositionGroup = "Feldposition";

// The settings file the browse window reads and writes itself (found case-blind).
std::string IniPath();

// Display width in characters of a pixel width, for the pixel width of "0" in the window's font:
// rounded to the nearest whole number, halves to even. And back (characters x pixels).
int CharsOfPixels(int pixels, int zeroWidth);
int PixelsOfChars(int chars, int zeroWidth);

// The widest column the grid lays out, in characters: a text field's 254.
inline constexpr int kMaxColumnChars = 254;

// Lays the fields of a literature data set out (they stand in field-number order): captions from
// FieldCaptions, fields with width 0 hidden, the others with their display width; then, for the
// field numbers 31 down to 0 with a width above 0, the field moves to its [Feldposition] (default
// 1); BAND, JAHRGANG, ISBN, ISSN and AUFLAGE are aligned right. Fields the data set lacks are
// skipped. A FieldWidths value below 0 or above kMaxColumnChars characters is set to 0 (hidden,
// as a missing one); the field numbers of those are returned, for the caller's message.
std::vector<int> ApplyFieldLayout(TDataSet& dataSet, const platform::ProfileFile& ini, int zeroWidth);
// The message for those fields.
QString FieldWidthOutOfRangeMessage(const std::vector<int>& fieldNumbers);

// Moves every field back to the position of its field number; with `showAll` every field is made
// visible too.
void RestoreFieldOrder(TDataSet& dataSet, bool showAll);

// FieldWidths of the shown fields := their display width x zeroWidth (width-0 fields stay 0).
void StoreFieldWidths(TDataSet& dataSet, int zeroWidth);
// [Feldposition] := the current position of each of the 32 fields.
void WriteFieldPositions(TDataSet& dataSet, platform::ProfileFile& ini);

} // namespace browselayout
