#pragma once
// Shared vocabulary of the record editor tests: a literature database and its query answer in a
// private directory, a browse window stand-in with the record locks, and a host that asks
// through the scripted message boxes.
#include "common/identical.h"
#include "common/literaturetable.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/error.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "records/editor/recordeditor.h"
#include "support/dataset_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace karto::test {

inline const QDate kToday(2024, 3, 5);

// One record by field name; fields not named stay empty.
using Fields = std::map<QString, QString>;

inline std::string CreateDatabase(const TempDir& dir, const std::string& name,
                                  const std::vector<Fields>& rows)
{
    TLDTable t;
    t.SetTableName(dir.file(name));
    SetLiteratureLayout(t);
    t.CreateTable();
    t.Open();
    for (const Fields& row : rows) {
        t.Append();
        for (const auto& [field, value] : row)
            t.FieldByName(field)->SetAsString(value);
        t.Post();
    }
    t.Close();
    return dir.file(name);
}

// Every record of a table in record order, as "TITEL|AUTOR|<field>".
inline QStringList Rows(const std::string& path, const QString& field = QStringLiteral("AUTOR"))
{
    auto t = OpenTable(path);
    QStringList rows;
    for (t->First(); !t->IsEmpty() && !t->Eof(); t->Next())
        rows << t->FieldByName("TITEL")->AsString() + "|" + t->FieldByName("AUTOR")->AsString() + "|" +
                    t->FieldByName(field)->AsString();
    return rows;
}

// The browse window as the editor sees it: its database, or its answer with the database behind
// it, and the record locks of network mode.
class FakeBrowseWindow : public EditorSource {
public:
    FakeBrowseWindow(const std::string& database, const std::string& answer = {})
        : table1(OpenTable(database, QStringLiteral("TITEL")))
    {
        if (!answer.empty()) {
            query = OpenTable(answer, QStringLiteral("TITEL"));
            query->SetName(QStringLiteral("Querytable"));
        }
    }

    TTable& Shown() override { return query ? *query : *table1; }
    TTable& Database() override { return *table1; }
    bool IsAnswer() override { return query != nullptr; }
    QString Caption() override { return QStringLiteral("Pflege: Testdaten"); }
    LockTest TestRecordLock() override { return ::TestRecordLock(*table1); }
    bool IsRecordLocked()
    {
        try {
            table1->Edit();
        } catch (const engine::Error&) {
            return true;
        }
        table1->Cancel();
        return false;
    }
    bool LockRecord() override
    {
        if (IsAnswer() && !FindIdenticalRecord(*query, *table1))
            return false;
        if (IsRecordLocked())
            return false;
        table1->Edit();
        return true;
    }
    bool UnlockRecord() override
    {
        bool locked = IsRecordLocked();
        if (query && query->State() != TDataSetState::dsBrowse)
            query->Cancel();
        return locked;
    }
    IdenticalMatch FindDatabaseRow() override { return FindIdenticalRecords(*query, *table1); }
    void FlushTable(TDataSet& ds) override
    {
        ds.SaveChanges();
        ++flushes;
    }
    void ShowCount(const QString& text) override { count = text; }

    std::unique_ptr<TTable> table1;
    std::unique_ptr<TTable> query;
    int flushes = 0;
    QString count;
};

// Asks and tells through the message boxes (scripted by the test); remembers the status line.
class TestHost : public EditorHost {
public:
    platform::MessageResult Ask(const QString& text, platform::MessageButtons buttons) override
    {
        return platform::MessageBox(nullptr, text, QStringLiteral("Karto"), buttons,
                                    platform::MessageIcon::Question);
    }
    void Error(const QString& text) override
    {
        platform::MessageBox(nullptr, text, QStringLiteral("Karto"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
    }
    void StatusLine(const QString& text) override { status = text; }
    void RefreshChildCounts() override { ++recounts; }
    QDate Today() override { return kToday; }

    QString status;
    int recounts = 0;
};

// Settings for one test: initialised, reference paths into dir; freed afterwards.
class SettingsScope {
public:
    SettingsScope()
    {
        InitSettingsUnit();
        AllocSettingsBuffers();
    }
    ~SettingsScope() { DoneSettingsUnit(); }
};

} // namespace karto::test
