// Truncated, damaged and foreign-but-invalid files give engine::Error, never a crash or a read
// past the end of a file (AddressSanitizer watches the reads).
#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/session.h"
#include "table_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Offsets in the sample table: header 161 bytes, records of 50 (mark, NAME 20, JAHR 11, AM 8,
// MEMO1 10); memo file: header 512, first memo block at 512.
constexpr size_t kRecord1 = 161, kJahr = kRecord1 + 21, kAm = kRecord1 + 32, kMemo = kRecord1 + 40;
// The field descriptors follow the 32-byte file header, 32 bytes each, with the name at +0, the
// type at +11 and the length at +16. AM is the third field, so its length byte is at 32 + 2 * 32 +
// 16 = 112. Four descriptors and the end mark at 160 make up the 161 header bytes.
constexpr size_t kField0 = 32;

// Both files as bytes in memory, so a case damages a copy and not the disk. has_dbt = false means
// the memo file is absent, which is a different case from an empty dbt.
struct Files {
    std::string dbf, dbt;
    bool has_dbt = true;
};

// Opens the table and reads every field of every record; the error message, "" when none.
std::string ReadEverything(const std::string& path)
{
    // The session and cursor live inside the try: an error from opening and one from a later field
    // read both come back as text, and the table is closed before the caller rewrites its files.
    try {
        engine::Session s;
        auto c = s.Open(path);
        // Reading each field matters because a bad date, number or memo reference sits in a
        // record, not in the header.
        for (c->First(); !c->Eof(); c->Next())
            for (size_t i = 0; i < c->FieldCount(); ++i)
                c->Field(i);
        c->Last();
        while (c->Prior()) {
        }
    } catch (const engine::Error& e) {
        return e.what();
    }
    return "";
}

// Only engine::Error is turned into a message, so an exception of another type fails the test as
// well.
TEST(DamageTest, DamagedFilesGiveAnErrorAndNeverACrash)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("lit.dbf");
    {
        // This scope closes the cursor and session before the files are read back as raw bytes.
        engine::Session s;
        s.CreateTable(path, karto::test::SampleDef());
        auto c = s.Open(path);
        // The 600-character memo reaches past one 512-byte block, so the cut at 512 + 300 below
        // falls inside its text.
        karto::test::AppendRow(*c, {"eins", 1, engine::Date{2001, 1, 1}, std::string(600, 'm')});
        karto::test::AppendRow(*c, {"zwei", 2, std::nullopt, "kurz"});
    }
    const Files good{karto::test::ReadFileBytes(path), karto::test::ReadFileBytes(dir.file("lit.dbt"))};
    // 161 + 2 * 50 + 1 = 262, the last byte being the end-of-file mark. A changed SampleDef stops
    // here instead of letting the edits below hit the wrong bytes.
    ASSERT_EQ(kRecord1 + 2 * 50 + 1, good.dbf.size());

    using Damage = std::function<void(Files&)>;
    // Overwrites in place without changing the size, so later offsets stay valid. The texts fill
    // their fields exactly: 8 characters for AM, 11 for JAHR, 10 for MEMO1.
    auto put = [](std::string& s, size_t at, const std::string& bytes) {
        s.replace(at, bytes.size(), bytes);
    };
    // Each case breaks one thing. Record 2 starts at 211, so a cut at 161 + 70 = 231 leaves 20 of
    // its 50 bytes; a record length of 49 contradicts the fields, which add up to 1 + 20 + 11 + 8
    // + 10 = 50.
    struct Case {
        const char* name;
        Damage damage;
    } cases[] = {
        {"leere Tabellendatei", [](Files& f) { f.dbf.clear(); }},
        {"Kopf abgeschnitten", [](Files& f) { f.dbf.resize(20); }},
        {"Feldliste abgeschnitten", [](Files& f) { f.dbf.resize(100); }},
        {"fremde Version", [](Files& f) { f.dbf[0] = 0x30; }},
        {"dBase-7-Version", [](Files& f) { f.dbf[0] = 0x04; }},
        {"Kopflänge hinter dem Dateiende", [](Files& f) { engine::PutLE16(f.dbf, 8, 60000); }},
        {"Kopflänge zu klein", [](Files& f) { engine::PutLE16(f.dbf, 8, 40); }},
        {"Feldliste ohne Ende", [](Files& f) { f.dbf[kRecord1 - 1] = 'X'; }},
        {"Satzanzahl zu groß", [](Files& f) { engine::PutLE32(f.dbf, 4, 1000); }},
        {"Satzanzahl riesig", [](Files& f) { engine::PutLE32(f.dbf, 4, 0xFFFFFFFF); }},
        {"letzter Satz abgeschnitten", [](Files& f) { f.dbf.resize(kRecord1 + 70); }},
        {"unbekannter Feldtyp", [](Files& f) { f.dbf[kField0 + 11] = 'B'; }},
        {"Feldlänge 0", [](Files& f) { f.dbf[kField0 + 16] = 0; }},
        {"Datumsfeld falscher Länge", [](Files& f) { f.dbf[kField0 + 2 * 32 + 16] = 9; }},
        {"Satzlänge passt nicht", [](Files& f) { engine::PutLE16(f.dbf, 10, 49); }},
        {"Feldname leer", [](Files& f) { f.dbf[kField0] = 0; }},
        {"Datum ungültig", [&](Files& f) { put(f.dbf, kAm, "2024AB01"); }},
        {"Datum 31. Februar", [&](Files& f) { put(f.dbf, kAm, "20240231"); }},
        {"Zahl ungültig", [&](Files& f) { put(f.dbf, kJahr, "    12x4567"); }},
        {"Memoverweis ungültig", [&](Files& f) { put(f.dbf, kMemo, "      12ab"); }},
        {"Memoverweis hinter der Datei", [&](Files& f) { put(f.dbf, kMemo, "     99999"); }},
        {"Memodatei fehlt", [](Files& f) { f.has_dbt = false; }},
        {"Memodatei leer", [](Files& f) { f.dbt.clear(); }},
        {"Memokopf abgeschnitten", [](Files& f) { f.dbt.resize(10); }},
        {"Memoblock ohne Kennung", [](Files& f) { f.dbt[512] = 0; }},
        {"Memolänge zu groß", [](Files& f) { engine::PutLE32(f.dbt, 516, 0x7FFFFFFF); }},
        {"Memolänge kleiner als ihr Kopf", [](Files& f) { engine::PutLE32(f.dbt, 516, 3); }},
        {"Memodatei mitten im Block abgeschnitten", [](Files& f) { f.dbt.resize(512 + 300); }},
        {"Memodatei im Blockkopf abgeschnitten", [](Files& f) { f.dbt.resize(512 + 4); }},
        {"Memoblockgröße zu klein", [](Files& f) { engine::PutLE16(f.dbt, 20, 8); }},
    };
    // The undamaged table must read without error, or the failures expected below would prove
    // nothing.
    EXPECT_EQ("", ReadEverything(path));
    for (const Case& k : cases) {
        // A fresh copy for each case keeps damage from adding up.
        Files f = good;
        k.damage(f);
        karto::test::WriteFileBytes(path, f.dbf);
        // Both files are put back each time, so a memo file removed by one case is there again for
        // the next; without the removal, the previous case's file would remain.
        if (f.has_dbt)
            karto::test::WriteFileBytes(dir.file("lit.dbt"), f.dbt);
        else
            engine::Env::Default().Remove(dir.file("lit.dbt"));
        EXPECT_NE("", ReadEverything(path)) << k.name;
    }
}

} // namespace

TEST(DamageTest, ATableCutShortUnderAnOpenReaderGivesAnErrorNotACrash)
{
    // Records are read from the file's memory map: the pages another program cut off must
    // give the engine's error, not end the process. More records than one read window holds.
    karto::test::TempDir dir;
    const std::string path = dir.file("kurz.dbf");
    engine::Session s;
    engine::TableDef def = karto::test::SampleDef();
    def.indexes = {{"NAME", "Name", 0}};
    s.CreateTable(path, def);
    {
        auto w = s.Open(path);
        // 7919 and 2000 share no factor, so each number from 0 to 1999 comes once, but scattered:
        // N0, N1919, N1838. Walking by NAME therefore jumps about in the file.
        for (int i = 0; i < 2000; ++i)
            karto::test::AppendRow(*w, {"N" + std::to_string(i * 7919 % 2000)});
    }
    auto c = s.Open(path, engine::ShareMode::Shared, "NAME");
    // A full walk before the cut shows that the reader works and has already used the file.
    for (c->First(); !c->Eof(); c->Next())
        c->Field("NAME");
    // Leaves 161 + 500 = 661 bytes, ten whole records, while the header still counts 2000.
    std::filesystem::resize_file(path, kRecord1 + 50 * 10);
    // The whole walk is inside, since the error may come from a move as well as from a field read.
    EXPECT_THROW(
        {
            for (c->First(); !c->Eof(); c->Next())
                c->Field("NAME");
        },
        engine::Error);
}
