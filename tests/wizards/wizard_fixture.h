#pragma once
// A program directory for the wizards: KARTO.INI naming the temp and reference directories and the
// registered databases, the eight reference tables with their first empty row, literature
// databases made empty, and source tables written by python3-dbf (the dBase program of the test).
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wizardtest {

using engine::FieldDef;

// The python3-dbf field list of a layout ("NAME C(72); JAHR N(11,0); AM D; MEMO1 M").
inline std::string DbfFieldList(const std::vector<FieldDef>& fields)
{
    std::string list;
    for (const FieldDef& f : fields) {
        if (!list.empty())
            list += "; ";
        list += f.name + " ";
        switch (f.type) {
        case engine::FieldType::Character:
            list += "C(" + std::to_string(f.width) + ")";
            break;
        case engine::FieldType::Numeric:
            list += "N(" + std::to_string(f.width) + "," + std::to_string(f.decimals) + ")";
            break;
        case engine::FieldType::Date:
            list += "D";
            break;
        case engine::FieldType::Memo:
            list += "M";
            break;
        default:
            list += "L";
            break;
        }
    }
    return list;
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Path("temp"));
        std::filesystem::create_directories(Path("ref"));
        InitSettingsUnit();
        AllocSettingsBuffers();
        Settings->ProgramDir = QString::fromStdString(dir.path().string());
        MakeReferenceTables();
        WriteIni();
        platform::SetScriptFailureReporter([](const std::string& m) { ADD_FAILURE() << m; });
    }
    void TearDown() override { DoneSettingsUnit(); }

    std::string Path(const std::string& name) const { return dir.file(name); }
    QString QPath(const std::string& name) const { return QString::fromStdString(Path(name)); }

    // Registers databases (path, description) in KARTO.INI and reads them back into Settings.
    void WriteIni(const std::vector<std::pair<std::string, std::string>>& databases = {})
    {
        std::string ini = "[Karto]\r\nTempverzeichnis=" + Path("temp") +
                          "\r\nHilfsindexverzeichnis=" + Path("ref") +
                          "\r\n\r\n[Datenbanken]\r\nDateien=" + std::to_string(databases.size()) + "\r\n";
        for (size_t i = 0; i < databases.size(); ++i)
            ini += "Datei" + std::to_string(i + 1) + "=" + databases[i].first + "/" +
                   platform::Utf8ToCp1252(databases[i].second) + "\r\n";
        karto::test::WriteFileBytes(Path("KARTO.INI"), ini);
        platform::ScriptedMessageBoxes boxes;
        if (databases.empty())
            boxes.Expect(QStringLiteral("keine Eintragungen"), platform::MessageResult::Ok);
        ASSERT_TRUE(ReadIniSection(QStringLiteral("Datenbanken")));
    }

    // An empty literature database with its 20 tags.
    std::string MakeDatabase(const std::string& name)
    {
        const std::string path = Path(name);
        session.CreateTable(path, LiteratureTable(), true);
        return path;
    }

    // The reference tables: key field (and the four info lines of journals and publishers), the
    // key's tag, and the empty first row every reference table has.
    void MakeReferenceTables()
    {
        struct Ref {
            int slot;
            const char* key;
            const char* info;
        } refs[] = {{0, "AUTOR", nullptr},   {1, "TITEL", nullptr},    {2, "ZEITSCHR", "TITELEI"},
                    {3, "KATALOG", nullptr}, {4, "STANDORT", nullptr}, {5, "SCHLAGW", nullptr},
                    {7, "VERLAG", "VERLAG"}};
        ReadIniSectionPaths();
        for (const Ref& r : refs) {
            std::vector<FieldDef> fields = {FieldDef::Text(r.key, 72)};
            for (int i = 1; r.info && i <= 4; ++i)
                fields.push_back(FieldDef::Text(std::string(r.info) + std::to_string(i), 72));
            const std::string path = Settings->RefTablePaths[r.slot].toStdString();
            session.CreateTable(path, {fields, {{r.key, r.key, 0}}, "DBWINUS0"}, true);
            auto c = session.Open(path, engine::ShareMode::Exclusive);
            c->Append();
            c->Post();
        }
    }

    // The reference directory's paths in Settings before KARTO.INI exists.
    void ReadIniSectionPaths()
    {
        karto::test::WriteFileBytes(Path("KARTO.INI"),
                                    "[Karto]\r\nHilfsindexverzeichnis=" + Path("ref") + "\r\n");
        platform::ScriptedMessageBoxes boxes;
        boxes.Expect(QStringLiteral("keine Eintragungen"), platform::MessageResult::Ok);
        ReadIniSection(QStringLiteral("Datenbanken"));
    }

    // Runs a python3 script (Debian's interpreter, where python3-dbf and python3-dbfread live) with
    // the arguments; its standard output.
    std::string Python(const std::string& script, const std::string& args)
    {
        const std::string path = Path("script.py");
        karto::test::WriteFileBytes(path, script);
        std::string out;
        const int rc = karto::test::RunCommand("/usr/bin/python3 " + path + " " + args, &out);
        EXPECT_EQ(rc, 0) << out;
        return out;
    }

    // All records of a table in record order: field name -> text (nulls as "<null>").
    std::vector<std::map<QString, QString>> Records(const std::string& path)
    {
        TTable t(session);
        t.SetTableName(path);
        t.Open();
        std::vector<std::map<QString, QString>> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            std::map<QString, QString> row;
            for (int i = 0; i < t.FieldCount(); ++i) {
                TField* f = t.Fields(i);
                row[f->FieldName().toUpper()] = f->IsNull() ? QStringLiteral("<null>") : f->AsString();
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    size_t TagCount(const std::string& path)
    {
        TTable t(session);
        t.SetTableName(path);
        t.Open();
        return t.IndexDefsOfTable().size();
    }

    karto::test::TempDir dir;
    engine::Session& session = platform::DefaultSession();
};

} // namespace wizardtest

namespace wizardtest {

// With KARTO_WIZARD_SHOTS naming a directory, a form's picture is saved there under name (to look
// at the pages under a real display); otherwise nothing happens.
inline void Shot(QWidget& form, const QString& name)
{
    const QByteArray dir = qgetenv("KARTO_WIZARD_SHOTS");
    if (dir.isEmpty())
        return;
    form.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace wizardtest
