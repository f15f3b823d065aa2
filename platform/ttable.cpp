/*
 * Keeps the table's name, share mode, index tag and definitions as settings and hands them to the
 * session when the table is opened, created or deleted. Name and share mode are fixed while the
 * table is open; the index tag may change then, which switches the cursor's order. Key searches
 * run through the base class's Navigate, and a switched order is reported to it with
 * OrderReplaced.
 */
#include "platform/ttable.h"

#include "engine/error.h"
#include "engine/order.h"
#include "engine/table.h"

namespace {

bool IsDbaseName(const std::string& path)
{
    // The folder is cut off first, so the dot in "/alt.1/kunden" does not count; a name without a
    // suffix passes as dBase.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || engine::EqualsNoCase(name.substr(dot), ".dbf");
}

} // namespace

TTable::TTable(engine::Session& session, QObject* parent) : TDataSet(session, parent) {}

void TTable::SetTableName(const std::string& name)
{
    // The same name passes even while the table is open, since this test comes first.
    if (name == tableName_)
        return;
    RequireInactive("Tabellenname");
    tableName_ = name;
}

void TTable::SetExclusive(bool exclusive)
{
    if (exclusive == exclusive_)
        return;
    RequireInactive("Exklusiv");
    exclusive_ = exclusive;
}

std::unique_ptr<engine::Cursor> TTable::OpenCursor()
{
    if (tableName_.empty())
        throw engine::Error("Kein Tabellenname angegeben");
    return Session().Open(tableName_, exclusive_ ? engine::ShareMode::Exclusive : engine::ShareMode::Shared,
                          indexName_.toStdString(), indexDefs_);
}

std::unique_ptr<engine::Order> TTable::MakeRowOrder()
{
    engine::Table& table = Cursor().table();
    if (indexName_.isEmpty())
        return std::make_unique<engine::RecordOrder>(table);
    // A table without an index hook ends in the same error as an unknown tag.
    std::unique_ptr<engine::Order> order =
        table.index_hook() ? table.index_hook()->OrderFor(indexName_.toStdString()) : nullptr;
    if (!order)
        throw engine::Error("Index nicht gefunden: " + indexName_.toStdString());
    return order;
}

void TTable::SetIndexName(const QString& tag)
{
    if (!Active()) {
        indexName_ = tag;
        return;
    }
    // Throws for a tag the table has not, so indexName_ changes only afterwards.
    Cursor().SetIndexTag(tag.toStdString());
    indexName_ = tag;
    OrderReplaced();
}

bool TTable::FindKey(const QString& key)
{
    // Encoded before Navigate, so text that cannot be encoded fails before the cursor is touched.
    const std::string bytes = EncodeCp1252(key);
    bool found = false;
    Navigate([&](engine::Cursor& c) { found = c.FindKey(bytes); });
    return found;
}

bool TTable::FindNearest(const QString& key)
{
    const std::string bytes = EncodeCp1252(key);
    bool found = false;
    Navigate([&](engine::Cursor& c) { found = c.FindNearest(bytes); });
    return found;
}

void TTable::CreateTable()
{
    CreateWithDriver({});
}

void TTable::CreateWithDriver(const std::string& languageDriver)
{
    RequireInactive("Tabelle erstellen");
    if (fieldDefs_.empty())
        throw engine::Error("Keine Felddefinitionen");
    // ttDefault goes by the name: "kunden" and "KUNDEN.DBF" pass, "kunden.db" does not.
    bool dbase = tableType_ == TTableType::ttDBase || (tableType_ == TTableType::ttDefault && IsDbaseName(tableName_));
    if (!dbase)
        throw engine::Error("Tabellentyp wird nicht unterstützt");
    engine::TableDef def;
    def.fields = fieldDefs_;
    def.indexes = indexDefs_;
    def.language_driver = languageDriver;
    Session().CreateTable(tableName_, def, /*replace=*/true);
}

void TTable::AddIndex(const QString& name, const QString& field)
{
    Cursor().AddIndex(name.toStdString(), field.toStdString());
}

std::vector<engine::IndexDef> TTable::IndexDefsOfTable()
{
    return Cursor().IndexDefs();
}

void TTable::DeleteTable()
{
    RequireInactive("Tabelle löschen");
    Session().DeleteTable(tableName_);
}
