#pragma once
// TTable: the class library's table component, a data set (platform/dataset.h) on one dBase table
// file with its index tag and share mode, its creation from field and index definitions, its tags
// and its deletion.
#include "platform/dataset.h"

enum class TTableType { ttDefault, ttParadox, ttDBase, ttASCII };

// The class library's table: a data set on one table file, with its index tag and share mode.
class TTable : public TDataSet {
    Q_OBJECT
public:
    // The session must outlive the component.
    explicit TTable(engine::Session& session = platform::DefaultSession(), QObject* parent = nullptr);

    // Full path (".dbf" added by the engine when missing). Changing it needs the table closed.
    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& name);
    TTableType TableType() const { return tableType_; }
    void SetTableType(TTableType type) { tableType_ = type; }
    // Open exclusively (set while closed).
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool exclusive);

    // The index tag that orders the records ("" record order), as the caller spelled it. Setting
    // it on an open table switches the order at once, staying on the current record; a tag the
    // table has not throws "Index nicht gefunden: TAG" and keeps the order it had.
    const QString& IndexName() const { return indexName_; }
    void SetIndexName(const QString& tag);

    // Key search on the current index: the first record whose key equals the text (FindKey; the
    // data set stays where it was when there is none) or the first record whose key is not below
    // it (FindNearest; false and on the last record with Eof when every key is below). Text
    // longer than the key's field is cut, trailing blanks do not count; text that cp1252 cannot
    // hold is refused. Both throw "Kein Index ausgewählt" in record order.
    bool FindKey(const QString& key);
    bool FindNearest(const QString& key);

    // IndexDefs are also the tags the table is expected to have when it is opened: they rebuild
    // a production index whose own tag list was lost (an empty list expects none).
    // Creation (the table closed): from FieldDefs and IndexDefs with the engine's default
    // language driver, replacing a table of that name. Throws engine::Error when open, without
    // field definitions, for a table type other than dBase, or with the engine's message.
    std::vector<engine::FieldDef>& FieldDefs() { return fieldDefs_; }
    std::vector<engine::IndexDef>& IndexDefs() { return indexDefs_; }
    void CreateTable();
    // Adds a tag keyed on `field` to the production index (created when the table has none),
    // filled from the records; the table must be open exclusively ("Tabelle ist nicht exklusiv
    // geöffnet"). The tags of the open table's production index.
    void AddIndex(const QString& name, const QString& field);
    std::vector<engine::IndexDef> IndexDefsOfTable();
    // Deletes the table with its memo and index files; the table must be closed.
    void DeleteTable();

protected:
    std::unique_ptr<engine::Cursor> OpenCursor() override;
    std::unique_ptr<engine::Order> MakeRowOrder() override;
    void CreateWithDriver(const std::string& languageDriver);

private:
    std::string tableName_;
    TTableType tableType_ = TTableType::ttDefault;
    bool exclusive_ = false;
    QString indexName_;
    std::vector<engine::FieldDef> fieldDefs_;
    std::vector<engine::IndexDef> indexDefs_;
};
