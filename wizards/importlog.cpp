/*
 * Writes the German text log of an import, section by section, through Line, which converts to
 * code page 1252 and ends each line with CR LF. While no file is open Line does nothing, so the
 * sections can be called without a log. WriteTargetInUse and WriteEnd close the file, and whatever
 * follows them is dropped.
 */
#include "wizards/importlog.h"

#include "engine/error.h"
#include "platform/codepage.h"

#include <cstring>

namespace {

QString Dashes(int n)
{
    return QString(n, QLatin1Char('-'));
}

// A statistics label: the text padded so that the colons align after 41 characters.
QString Label(const char* text)
{
    // Converted from UTF-8 before padding, so an umlaut counts as one character. "Duplikate (nicht
    // importiert)" has 28 and gets 13 blanks; the longest label has exactly 41 and gets none. A
    // longer one would push its colon out of line.
    return QString::fromUtf8(text).leftJustified(41) + QLatin1Char(':');
}

// The underline below a reference table's name: four spaces and dashes.
QString ReferenceUnderline(const ReferenceUpdate& table)
{
    // strcmp compares the tag's characters, not the pointers, and is case-sensitive; a tag in
    // other case gets the default underline.
    if (std::strcmp(table.Tag, "SCHLAGW") == 0)
        return "    " + Dashes(31) + ' ';
    if (std::strcmp(table.Tag, "VERLAG") == 0)
        return "    " + Dashes(28) + ' ';
    return "    " + Dashes(27);
}

} // namespace

// A log still open is closed first, and an existing file is emptied. After the exception no file
// is open, so later lines go nowhere.
void ImportLog::Open(const QString& path)
{
    Close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw engine::Error("Protokolldatei kann nicht angelegt werden: " + path.toStdString());
}

void ImportLog::Close()
{
    if (file_.isOpen())
        file_.close();
}

void ImportLog::Line(const QString& text)
{
    if (!file_.isOpen())
        return;
    // The file is opened without the Text flag, so these two bytes are written unchanged on each
    // platform.
    const std::string bytes = platform::Utf8ToCp1252(text.toStdString()) + "\r\n";
    file_.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void ImportLog::WriteHeader(const QString& sourcePath, const QString& formatText,
                            const QString& targetDescription, const QString& targetPath)
{
    Line(QStringLiteral("Protokolldatei für Karto-Import"));
    Line(Dashes(34));
    Line();
    Line();
    Line("Zu importierende Datei: " + sourcePath);
    Line("                Format: " + formatText);
    Line("   Import in Datenbank: " + targetDescription);
    // The 24 blanks match the width of the labels above, so the path stands below the description.
    Line(QString(24, QLatin1Char(' ')) + '(' + targetPath + ')');
    Line(Dashes(59));
    Line();
    Line();
}

void ImportLog::WriteImportHeading()
{
    Line(QStringLiteral("Import der Stammdatensätze.... Aufgelistet sind Duplikate"));
    Line(Dashes(61));
    Line();
}

// Closes the log itself, as the import ends here.
void ImportLog::WriteTargetInUse()
{
    Line(QStringLiteral("Zieldatenbank war bereits geöffnet. Zum Import von Daten darf die Ziel-"));
    Line(QStringLiteral("datenbank nicht von anderen Programmen benutzt werden."));
    Line();
    Line(QStringLiteral("Abbruch des Importmoduls."));
    Line();
    Close();
}

void ImportLog::WriteIndexesRemoved()
{
    Line(QStringLiteral("Die Indexe der Zieldatenbank wurden zur Beschleunigung des Importvorgangs"));
    Line(QStringLiteral("kurzzeitig entfernt."));
    Line();
    Line();
}

void ImportLog::WriteStatistics(int64_t recordsToImport, const ImportCounters& counters)
{
    Line();
    Line(QStringLiteral("Statistik über den Import der Stammdatensätze"));
    Line(Dashes(50));
    Line();
    Line(Label("Zu importierende Datensätze") + QString::number(recordsToImport));
    Line(Label("Korrekt importierte Datensätze") + QString::number(counters.ImportedCount));
    Line(Label("Duplikate (nicht importiert)") + QString::number(counters.DuplicateCount));
    Line(Label("Fehlerhafte Datensätze (nicht importiert)") + QString::number(counters.FaultyCount));
    Line();
    Line();
    Line(QStringLiteral("Import der Stammdatensätze abgeschlossen."));
    Line();
    Line();
}

void ImportLog::WriteReferenceHeading()
{
    Line(QStringLiteral("Aktualisierung der Referenztabellen ..."));
    Line(Dashes(42));
    Line();
    Line();
}

// Ends with an open heading, below which the new values belong until WriteReferenceTableEnd adds
// their number.
void ImportLog::WriteReferenceTableStart(const ReferenceUpdate& table)
{
    Line("    Referenztabelle: " + QString::fromUtf8(table.Name) + '.');
    Line(ReferenceUnderline(table));
    Line();
    Line("    Neue " + QString::fromUtf8(table.Plural) + ':');
    Line();
    Line();
}

void ImportLog::WriteReferenceTableEnd(const ReferenceUpdate& table, size_t added)
{
    Line();
    Line("    Neu erstellte " + QString::fromUtf8(table.Plural) + ':' + QString::number(added));
    Line();
    Line();
}

// Must come last, because it closes the file.
void ImportLog::WriteEnd()
{
    Line();
    Line(QStringLiteral("Import abgeschlossen."));
    Close();
}
