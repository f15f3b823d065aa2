/*
 * Builds the source tables that the import filter tests work on and gives them a place to run. A
 * test takes one of the layouts, perhaps with a field removed, and has Make write it with some
 * rows; Open then gives the table to a filter through Analyse. Tables and transfer files lie in
 * one temporary directory per test. Only one source table is open at a time, so a reference from
 * Open is valid until the next call.
 */
#pragma once
// Source tables for the import filters, built in the test: the own format in its current and its
// Open Access IV layout, the two Litu 2.0 files and the keyword list, each with the fields its
// program gives it. Records are written through the engine, texts as cp1252 (or DOS) bytes.
#include "support/temp_dir.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/ttable.h"
#include "wizards/importrecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace importtest {

using engine::FieldDef;
using engine::Value;
using Row = std::map<std::string, Value>;

// The bytes go into the table as given, without conversion, so a test has to supply them in the
// code page it wants to import.
inline Value T(const std::string& bytes)
{
    return Value::Text(bytes);
}

// The Open Access IV layout: 31 fields, AM at 26 and ISSN at 30, TITEL2 but no VERLAG or AUFLAGE.
inline std::vector<FieldDef> OpenAccessFields()
{
    // The order matters. Counting from 0, these 15 fields are followed by SCHLAGW0 to SCHLAGW8 at
    // 15 to 23 and BEARB and VON at 24 and 25, which puts AM at 26 and ISSN at 30.
    std::vector<FieldDef> f = {
        FieldDef::Text("AUTOR", 40),   FieldDef::Text("AUTOR1", 40),   FieldDef::Text("TITEL", 72),
        FieldDef::Text("TITEL1", 72),  FieldDef::Text("ZEITSCHR", 60), FieldDef::Text("ZEITSCHR1", 20),
        FieldDef::Text("BAND", 10),    FieldDef::Text("JAHRGANG", 10), FieldDef::Integer("JAHR"),
        FieldDef::Text("ISBN", 20),    FieldDef::Text("ORT", 30),      FieldDef::Text("STANDORT", 30),
        FieldDef::Text("KATALOG", 30), FieldDef::Text("STATUS", 10),   FieldDef::Text("SCHLAGW", 40)};
    for (int i = 0; i <= 8; ++i)
        f.push_back(FieldDef::Text("SCHLAGW" + std::to_string(i), 40));
    for (FieldDef d : {FieldDef::Text("BEARB", 20), FieldDef::Text("VON", 20), FieldDef::OfDate("AM"),
                       FieldDef::Memo("MEMO1"), FieldDef::Integer("SONDERNR"), FieldDef::Text("TITEL2", 72),
                       FieldDef::Text("ISSN", 20)})
        f.push_back(d);
    return f;
}

// Works on its own copy, so calls can be nested to drop several fields. A name that is not there,
// or is in another letter case, leaves the layout unchanged.
inline std::vector<FieldDef> WithoutField(std::vector<FieldDef> f, const std::string& name)
{
    std::erase_if(f, [&](const FieldDef& d) { return d.name == name; });
    return f;
}

// TITEL is a memo here and JAHR a text of four characters, unlike in the own format, where JAHR is
// a number.
inline std::vector<FieldDef> LituBookFields()
{
    return {FieldDef::OfDate("DATUM"),    FieldDef::Text("AUTOR", 40),   FieldDef::Memo("TITEL"),
            FieldDef::Text("TITEL1", 80), FieldDef::Text("VERLAG", 40),  FieldDef::Text("ORT", 30),
            FieldDef::Text("JAHR", 4),    FieldDef::Text("AUFLAGE", 10), FieldDef::Text("SIGNATUR", 20),
            FieldDef::Text("SIGEL", 10),  FieldDef::Text("PREIS", 10),   FieldDef::Text("LAGERORT", 30),
            FieldDef::Text("SUCH1", 30),  FieldDef::Text("SUCH2", 30),   FieldDef::Text("SUCH3", 30),
            FieldDef::Text("SUCH4", 30)};
}

inline std::vector<FieldDef> LituJournalFields()
{
    return {FieldDef::OfDate("DATUM"),    FieldDef::Text("ZEITSCHRIF", 40), FieldDef::Text("JAHR", 4),
            FieldDef::Text("NUMMER", 10), FieldDef::Text("SEITE", 10),      FieldDef::Text("VERFASSER", 40),
            FieldDef::Text("NAME", 80),   FieldDef::Text("SUCH1", 30),      FieldDef::Text("SUCH2", 30),
            FieldDef::Text("BEM1", 60),   FieldDef::Text("BEM2", 60),       FieldDef::Text("BEM3", 60),
            FieldDef::Text("BEM4", 60),   FieldDef::Text("BEREICH", 20)};
}

inline std::vector<FieldDef> KeywordListFields()
{
    return {FieldDef::Text("AUTOR", 60),       FieldDef::Text("TITEL", 200), FieldDef::Text("BIBLIO", 40),
            FieldDef::Text("STICHWORTE", 254), FieldDef::Memo("INHALT"),     FieldDef::Integer("JAHR")};
}

class ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitSettingsUnit();
        AllocSettingsBuffers();
        // The directory is made first and then entered in the settings, so that transfer files
        // land where TempFiles counts them and not among the tables.
        std::filesystem::create_directory(tempDir());
        Settings->TempDir = QString::fromStdString(tempDir());
    }
    void TearDown() override
    {
        // The table is closed while the settings still exist.
        table_.reset();
        DoneSettingsUnit();
    }

    std::string tempDir() const { return dir.file("temp"); }
    std::string File(const std::string& name) const { return dir.file(name); }
    // Files left in the temp directory.
    size_t TempFiles() const
    {
        // Counts the directory's direct entries; a default-made iterator is the end.
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(tempDir()),
                                                 std::filesystem::directory_iterator()));
    }

    std::string Make(const std::string& name, const std::vector<FieldDef>& fields,
                     const std::vector<Row>& rows)
    {
        const std::string path = File(name);
        session.CreateTable(path, engine::TableDef{fields, {}, {}}, true);
        // The exclusive cursor is local and closes on return, so that Open can have the file
        // afterwards. Fields a row does not name stay unset.
        auto c = session.Open(path, engine::ShareMode::Exclusive);
        for (const Row& row : rows) {
            c->Append();
            for (const auto& [field, value] : row)
                c->SetField(field, value);
            c->Post();
        }
        return path;
    }

    // Opens a source table as the wizard does (closing the one opened before).
    TTable& Open(const std::string& path)
    {
        // The assignment destroys the previous table before the new one is opened, so the same
        // file can be opened twice in a row.
        table_ = std::make_unique<TTable>(session);
        table_->SetTableName(path);
        table_->Open();
        return *table_;
    }

    struct Analysis {
        // Values that no filter reports, so a result that was left untouched can be told from a
        // real one.
        uint8_t status = 99;
        QString error, info;
        int32_t count = -1;
    };
    static Analysis Analyse(ImportFilter& filter, TDataSet& table)
    {
        Analysis a;
        filter.FilterAnalyser(table, a.status, a.error, a.info, a.count);
        return a;
    }

    // Members are destroyed in reverse order: the table goes before its session, and the directory
    // is removed last, when nothing in it is open any more.
    karto::test::TempDir dir;
    engine::Session session{engine::Env::Default(), nullptr};
    std::unique_ptr<TTable> table_;
};

} // namespace importtest
