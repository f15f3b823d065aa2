// The import log: its lines, their order, cp1252 bytes and CR LF line ends.
#include "engine/error.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"
#include "wizards/importlog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The reference is bound to the dereferenced search result, so the tag has to be one that
// ReferenceUpdates() contains. Building a std::string from Tag makes the comparison go by
// characters.
const ReferenceUpdate& Table(const char* tag)
{
    return *std::find_if(ReferenceUpdates().begin(), ReferenceUpdates().end(),
                         [&](const ReferenceUpdate& u) { return std::string(u.Tag) == tag; });
}

// CR LF follows the last line too, so an empty string in the list stands for a blank line: {"a",
// ""} gives "a\r\n\r\n".
std::string Lines(std::initializer_list<std::string> lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

TEST(ImportLogTest, AWholeRunWritesItsBlocksInOrder)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("Import.log");
    // Contents left from an earlier run must be gone after Open. The comparison at the end covers
    // the whole file, so any remains of this text would show there.
    karto::test::WriteFileBytes(path, "old contents that must go");
    ImportLog log;
    log.Open(QString::fromStdString(path));
    EXPECT_TRUE(log.IsOpen());
    // The umlauts go in as Unicode text and must come out as single cp1252 bytes, such as FC for
    // ü.
    log.WriteHeader("/daten/quelle.dbf", "Karto für Windows", "Bücher", "/daten/ziel.dbf");
    log.WriteImportHeading();
    log.WriteIndexesRemoved();
    // The space at the end belongs to the logged line and is expected back unchanged.
    log.Line("Ein Buch ");
    ImportCounters counters;
    // The counters add up to the total passed below: 7 imported, 1 duplicate and 2 faulty make 10.
    counters.ImportedCount = 7;
    counters.DuplicateCount = 1;
    counters.FaultyCount = 2;
    log.WriteStatistics(10, counters);
    log.WriteReferenceHeading();
    log.WriteReferenceTableStart(Table("AUTOR"));
    log.Line("Müller");
    log.WriteReferenceTableEnd(Table("AUTOR"), 1);
    log.WriteReferenceTableStart(Table("SCHLAGW"));
    log.WriteReferenceTableEnd(Table("SCHLAGW"), 0);
    log.WriteReferenceTableStart(Table("VERLAG"));
    log.WriteReferenceTableEnd(Table("VERLAG"), 0);
    // WriteEnd also closes the file, so no separate close is needed before the bytes are read
    // back.
    log.WriteEnd();
    EXPECT_FALSE(log.IsOpen());

    // Some literals are split after a byte escape because a hex escape takes in all hex digits
    // that follow: in "B\xFCcher" the c would become part of the number. The dash counts belong to
    // each block and do not follow the title's length: "Referenztabelle: Autor." has 23 characters
    // over 27 dashes. The Schlagwort and Verlag rules end in a space, the Autor rule does not.
    const std::string expected = Lines({
        "Protokolldatei f\xFCr Karto-Import",
        std::string(34, '-'),
        "",
        "",
        "Zu importierende Datei: /daten/quelle.dbf",
        "                Format: Karto f\xFCr Windows",
        "   Import in Datenbank: B\xFC"
        "cher",
        "                        (/daten/ziel.dbf)",
        std::string(59, '-'),
        "",
        "",
        "Import der Stammdatens\xE4tze.... Aufgelistet sind Duplikate",
        std::string(61, '-'),
        "",
        "Die Indexe der Zieldatenbank wurden zur Beschleunigung des Importvorgangs",
        "kurzzeitig entfernt.",
        "",
        "",
        "Ein Buch ",
        "",
        "Statistik \xFC"
        "ber den Import der Stammdatens\xE4tze",
        std::string(50, '-'),
        "",
        "Zu importierende Datens\xE4tze              :10",
        "Korrekt importierte Datens\xE4tze           :7",
        "Duplikate (nicht importiert)             :1",
        "Fehlerhafte Datens\xE4tze (nicht importiert):2",
        "",
        "",
        "Import der Stammdatens\xE4tze abgeschlossen.",
        "",
        "",
        "Aktualisierung der Referenztabellen ...",
        std::string(42, '-'),
        "",
        "",
        "    Referenztabelle: Autor.",
        "    " + std::string(27, '-'),
        "",
        "    Neue Autoren:",
        "",
        "",
        "M\xFCller",
        "",
        "    Neu erstellte Autoren:1",
        "",
        "",
        "    Referenztabelle: Schlagwort.",
        "    " + std::string(31, '-') + " ",
        "",
        "    Neue Schlagworte:",
        "",
        "",
        "",
        "    Neu erstellte Schlagworte:0",
        "",
        "",
        "    Referenztabelle: Verlag.",
        "    " + std::string(28, '-') + " ",
        "",
        "    Neue Verlage:",
        "",
        "",
        "",
        "    Neu erstellte Verlage:0",
        "",
        "",
        "",
        "Import abgeschlossen.",
    });
    EXPECT_EQ(karto::test::ReadFileBytes(path), expected);
}

TEST(ImportLogTest, ATargetInUseEndsTheLogAndAnUncreatableLogIsAnError)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("Import.log");
    ImportLog log;
    log.Open(QString::fromStdString(path));
    // This message ends the log by itself. The Line call after it must be ignored without an
    // error, which the exact file contents below prove.
    log.WriteTargetInUse();
    EXPECT_FALSE(log.IsOpen());
    log.Line("nothing more");
    EXPECT_EQ(karto::test::ReadFileBytes(path),
              Lines({"Zieldatenbank war bereits ge\xF6"
                     "ffnet. Zum Import von Daten darf die Ziel-",
                     "datenbank nicht von anderen Programmen benutzt werden.", "",
                     "Abbruch des Importmoduls.", ""}));
    // The directory "missing" does not exist, so the file cannot be created. After the exception
    // the same log object must still report itself closed.
    EXPECT_THROW(log.Open(QString::fromStdString(dir.file("missing/Import.log"))), engine::Error);
    EXPECT_FALSE(log.IsOpen());
}

} // namespace
