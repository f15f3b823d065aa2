// Writes a shipped side table (_zeitsch.dbf, _verlag.dbf) from its text source in
// resources/sidetables. Run by the build:
//     karto_makesidetables journals|publishers SOURCE.txt TARGET.dbf
//
// The table is what the extended-information import reads at the first start: dBase, language
// driver DBWINUS0, no index, fields ZEITSCHR, TITELEI1..TITELEI4 (journals) or VERLAG,
// VERLAG1..VERLAG4 (publishers), 72 characters each, one row per entry in the source's order.
// Source: UTF-8 lines; "#" starts a comment line, blank lines separate; an entry is a line in
// column 1 (the key) followed by up to four indented lines (its extended information). A key
// longer than its record field (journal 72, publisher 30), a line longer than 72 characters, a
// character outside the Windows character set or a key given twice stops the build with a message
// naming the line. The table is written beside the target and renamed into place when complete.
#include "engine/error.h"
#include "engine/session.h"
#include "engine/value.h"
#include "platform/codepage.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kLines = 4;
constexpr uint8_t kWidth = 72;

struct Kind {
    const char* name;
    const char* key;
    const char* linePrefix;
    size_t keyWidth; // the width of the record field the key is typed into
};

constexpr Kind kKinds[] = {
    {"journals", "ZEITSCHR", "TITELEI", 72},
    {"publishers", "VERLAG", "VERLAG", 30},
};

struct Entry {
    std::string key; // cp1252
    std::array<std::string, kLines> lines;
    size_t lineCount = 0;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string ToCp1252(const std::string& utf8, size_t width, const std::string& where)
{
    if (!platform::FitsCp1252(utf8))
        Fail(where, "Zeichen außerhalb des Windows-Zeichensatzes");
    std::string bytes = platform::Utf8ToCp1252(utf8);
    if (bytes.size() > width)
        Fail(where, "länger als " + std::to_string(width) + " Zeichen");
    return bytes;
}

std::vector<Entry> ReadSource(const std::string& path, const Kind& kind)
{
    std::ifstream in(path);
    if (!in)
        Fail(path, "nicht lesbar");
    std::vector<Entry> entries;
    std::set<std::string> keys;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        if (line[0] != ' ' && line[0] != '\t') {
            Entry entry;
            entry.key = ToCp1252(text, kind.keyWidth, where);
            if (!keys.insert(entry.key).second)
                Fail(where, "Eintrag doppelt");
            entries.push_back(entry);
            continue;
        }
        if (entries.empty())
            Fail(where, "Zeile ohne Eintrag");
        Entry& entry = entries.back();
        if (entry.lineCount == kLines)
            Fail(where, "mehr als vier Zeilen");
        entry.lines[entry.lineCount++] = ToCp1252(text, kWidth, where);
    }
    return entries;
}

void WriteTable(const std::string& target, const Kind& kind, const std::vector<Entry>& entries)
{
    engine::Session session;
    engine::TableDef def; // no index definitions: side tables carry no index
    def.language_driver = "DBWINUS0";
    def.fields.push_back(engine::FieldDef::Text(kind.key, kWidth));
    for (size_t i = 1; i <= kLines; ++i)
        def.fields.push_back(engine::FieldDef::Text(kind.linePrefix + std::to_string(i), kWidth));
    const std::string partial = target + ".part"; // not "*.dbf": the installer copies those
    session.CreateTable(partial, def, /*replace=*/true);
    {
        std::unique_ptr<engine::Cursor> table = session.Open(partial, engine::ShareMode::Exclusive);
        for (const Entry& entry : entries) {
            table->Append();
            table->SetField(size_t{0}, engine::Value::Text(entry.key));
            for (size_t i = 0; i < kLines; ++i)
                table->SetField(i + 1, engine::Value::Text(entry.lines[i]));
            table->Post();
        }
        table->FlushTable();
    }
    if (session.env().Exists(target))
        session.DeleteTable(target);
    session.RenameTable(partial, target);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "Aufruf: %s journals|publishers QUELLE.txt ZIEL.dbf\n", argv[0]);
        return 2;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (std::string(argv[1]) == k.name)
            kind = &k;
    if (!kind) {
        std::fprintf(stderr, "Unbekannte Art: %s\n", argv[1]);
        return 2;
    }
    try {
        WriteTable(argv[3], *kind, ReadSource(argv[2], *kind));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
