// Fuzzes the production-index reader. The input is the .mdx of a small fixed table (NAME C 12,
// JAHR N 6, AM D 8; tags NAME, JAHR, AM; a few records). First the index is read as it stands
// (open, verify, walk, search, places, one change), then the table is opened through a session,
// which must repair whatever the input holds and keep it current.
#include "engine/mdx.h"
#include "fuzz_files.h"

#include <vector>

namespace {

// Name, type letter, offset and width of each key field. Offset 0 is the deletion mark, so NAME
// starts at 1, JAHR at 1 + 12 = 13 and AM at 13 + 6 = 19. These must agree with the definition in
// TableBytes().
const std::vector<engine::IndexField> kFields = {
    {"NAME", 'C', 1, 12}, {"JAHR", 'N', 13, 6}, {"AM", 'D', 19, 8}};

// The table's .dbf, made once by the engine itself.
const std::string& TableBytes()
{
    static const std::string bytes = [] {
        const std::string path = fuzz::Dir() + "/seed.dbf";
        engine::Session session;
        engine::TableDef def;
        def.fields = {engine::FieldDef::Text("NAME", 12),
                      {"JAHR", engine::FieldType::Numeric, 6, 0},
                      engine::FieldDef::OfDate("AM")};
        def.indexes = {{"NAME", "NAME", 0}, {"JAHR", "JAHR", 0}, {"AM", "AM", 0}};
        session.CreateTable(path, def, true);
        {
            // The inner scope ends the cursor before the file is read back below.
            auto c = session.Open(path);
            // Covers a cp1252 umlaut, an empty name (stored as Null) and two names that differ
            // only in case. The split literal keeps the "e" from being read as a further digit of
            // the \xDF escape.
            const char* names[] = {"M\xFCller",
                                   "",
                                   "Abel",
                                   "abel",
                                   ("Stra\xDF"
                                    "e"),
                                   "Zander"};
            for (int i = 0; i < 6; ++i) {
                c->Append();
                c->SetField("NAME", names[i][0] ? engine::Value::Text(names[i]) : engine::Value::Null());
                c->SetField("JAHR", engine::Value::Integer(1990 - 7 * i));
                c->SetField("AM", engine::Value::OfDate({2000 + i, 1 + i, 3}));
                c->Post();
            }
            // Record 3 ("Abel", JAHR 1976) stays in the file with its deletion mark, so Live() has
            // a record to turn down.
            c->GotoRecord(3);
            c->Delete();
        }
        auto file = engine::Env::Default().Open(path, engine::OpenMode::ReadOnly);
        std::string b(file->Size(), '\0');
        b.resize(file->ReadAt(0, b.data(), b.size()));
        return b;
    }();
    return bytes;
}

std::optional<std::string_view> Live(const std::string& dbf, uint32_t recno)
{
    // Header of 32 bytes, three field descriptors of 32 and one closing byte put record 1 at 129;
    // with 27 bytes a record (1 + 12 + 6 + 8), record 3 starts at 183. recno counts from 1, and
    // the view returned points into dbf.
    size_t at = 32 + 3 * 32 + 1 + size_t{recno - 1} * 27;
    std::string_view r(dbf.data() + at, 27);
    return r[0] == '*' ? std::nullopt : std::optional(r);
}

void ReadAsItStands(const std::string& path, const std::string& dbf)
{
    try {
        auto mdx = engine::Mdx::Open(engine::Env::Default(), path, kFields);
        mdx->Verify(6, [&](uint32_t r) { return Live(dbf, r); });
        for (size_t t = 0; t < mdx->TagCount(); ++t) {
            // The callback answers true 63 times and false on the 64th entry, which bounds the
            // walk even when damaged pages lead in a circle.
            int budget = 64;
            mdx->Scan(t, nullptr, true, [&](const engine::IndexEntry&) { return --budget > 0; });
            budget = 64;
            mdx->Scan(t, nullptr, false, [&](const engine::IndexEntry&) { return --budget > 0; });
            if (auto e = mdx->FindNearest(t, "M")) {
                mdx->Rank(t, *e);
                mdx->Next(t, *e);
                mdx->Prev(t, *e);
            }
            mdx->Find(t, "1983");
            if (mdx->Count(t) > 0)
                mdx->AtRank(t, mdx->Count(t) / 2);
        }
        // Record 1 is never deleted, so the optional holds a value. Its keys are then entered
        // under number 7, one past the table's six records.
        std::string rec(*Live(dbf, 1));
        auto keys = mdx->ExtractKeys(rec);
        mdx->Update(7, nullptr, &keys);
    } catch (const engine::Error&) {
    }
}

void OpenThroughTheSession(const std::string& dbf_path)
{
    try {
        engine::Session session;
        auto c = session.Open(dbf_path, engine::ShareMode::Shared, "", {{"NAME", "NAME", 0}});
        for (const engine::IndexDef& tag : c->IndexDefs()) {
            c->SetIndexTag(tag.name);
            for (c->First(); !c->Eof(); c->Next())
                c->Field(0);
            c->FindNearest("M");
            c->GotoPosition(c->RecordCount() / 2);
            c->Position();
        }
        c->Append();
        c->SetField("NAME", engine::Value::Text("Neu"));
        c->Post();
        c->First();
        c->Delete();
    } catch (const engine::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& table = TableBytes();
    const std::string dbf = fuzz::Dir() + "/t.dbf";
    const std::string mdx = fuzz::Dir() + "/t.mdx";
    // Written afresh for each input, because the session pass appends and deletes records in it.
    fuzz::WriteFile(dbf, reinterpret_cast<const uint8_t*>(table.data()), table.size());
    fuzz::WriteFile(mdx, data, size);
    ReadAsItStands(mdx, table);
    // Update() in the first pass may have changed the index file, so the session gets the input's
    // own bytes again.
    fuzz::WriteFile(mdx, data, size);
    OpenThroughTheSession(dbf);
    return 0;
}
