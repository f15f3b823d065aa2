#pragma once
// Browse-window tests: a program directory with KARTO.INI, literature databases built in the test,
// the settings unit around each test, and browse windows opened the way the main window does.
#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/codepage.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "records/browse/childwin.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace karto::test {

// One record; fields by name (UTF-8 texts as the user typed them).
using Fields = std::map<std::string, std::string>;

inline std::string ReadText(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return platform::Cp1252ToUtf8(s.str());
}

// Writes the answer table `answer` (path without ".dbf") as the query start leaves it: the
// literature layout without tags, holding copies of the records of `sourcePath` whose `field`
// (UTF-8) is one of `values`. Returns the record numbers of the rows copied, in answer order.
inline std::vector<uint32_t> WriteAnswerTable(engine::Session& session, const std::string& sourcePath,
                                              const std::string& answer, const std::string& field,
                                              const std::vector<std::string>& values)
{
    auto source = session.Open(sourcePath);
    engine::TableDef def = LiteratureTable();
    def.indexes.clear();
    session.CreateTable(answer + ".dbf", def, true);
    auto target = session.Open(answer + ".dbf");
    std::vector<uint32_t> recnos;
    for (source->First(); !source->Eof(); source->Next()) {
        const std::string v = platform::Cp1252ToUtf8(source->Field(field).AsText());
        if (std::find(values.begin(), values.end(), v) == values.end())
            continue;
        target->Append();
        for (size_t i = 0; i < source->FieldCount(); ++i)
            target->SetField(i, source->Field(i));
        target->Post();
        recnos.push_back(source->RecNo());
    }
    return recnos;
}

// The request of an answer window on database `db` of the settings (no database rows known
// unless given).
inline BrowseRequest AnswerRequest(int db, const std::string& answer, std::vector<uint32_t> recnos = {})
{
    BrowseRequest request = BrowseRequest::ForDatabase(db);
    request.answer = BrowseAnswer{QString::fromStdString(answer), std::move(recnos)};
    return request;
}

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFileMissingHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        InitSettingsUnit(SettingsVariant::Program);
        AllocSettingsBuffers();
        Settings->ProgramDir = QString::fromStdString(dir.path().string());
        Settings->TempDir = Settings->ProgramDir;
        Settings->NetworkMode = 1;
        Settings->DefaultSort = "AUTOR";
        for (int i = 0; i < kRecordFields; ++i) {
            Settings->FieldCaptions[i] = FieldNameByNumber(i).toLower();
            Settings->FieldWidths[i] = 70;
        }
        WriteIni("[Karto]\r\nVorsortierung=AUTOR\r\n");
    }

    void TearDown() override
    {
        for (QPointer<TMDIChild>& w : windows)
            delete w.data();
        windows.clear();
        QApplication::processEvents();
        BrowseCommandHandlers() = {};
        DoneSettingsUnit();
        SetSettingsFileMissingHandler({});
    }

    std::string IniPath() const { return dir.file("KARTO.INI"); }
    void WriteIni(const std::string& utf8)
    {
        std::ofstream(IniPath(), std::ios::binary) << platform::Utf8ToCp1252(utf8);
    }
    std::string Ini() const { return ReadText(IniPath()); }

    // A literature database with these records (in this record order), registered as the next
    // database of the settings.
    std::string CreateDatabase(const std::string& name, const std::vector<Fields>& records)
    {
        TLDTable t(session);
        t.SetTableName(dir.file(name));
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        for (const Fields& r : records) {
            t.Append();
            for (const auto& [field, value] : r)
                t.FieldByName(QString::fromStdString(field))->SetAsString(QString::fromStdString(value));
            t.Post();
        }
        t.Close();
        int n = ++Settings->DbCount;
        Settings->DbPaths[n] = QString::fromStdString(dir.file(name));
        Settings->DbNames[n] = QString::fromStdString(name);
        return dir.file(name);
    }

    // A browse window on database n, its layout done as after its first timer tick.
    TMDIChild* Open(int database)
    {
        Settings->CurrentDb = static_cast<uint8_t>(database);
        return Track(new TMDIChild(BrowseRequest::ForDatabase(database), session));
    }

    TMDIChild* Track(TMDIChild* w)
    {
        windows.push_back(w);
        if (!w->CreationFailed()) {
            w->resize(900, 500);
            WaitFor([&] { return w->LayoutDone == 1; });
        }
        return w;
    }

    static void WaitFor(const std::function<bool()>& done, int ms = 2000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(done()) << "timed out";
    }

    static QString Field(TDataSet* ds, const char* name)
    {
        return ds->FieldByName(QString::fromLatin1(name))->AsString();
    }

    TempDir dir;
    engine::Session session;
    platform::ScriptedMessageBoxes boxes;
    std::vector<QPointer<TMDIChild>> windows;
};

} // namespace karto::test
