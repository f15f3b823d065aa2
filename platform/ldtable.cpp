#include "platform/ldtable.h"

#include "engine/error.h"
#include "engine/value.h"

namespace {

constexpr size_t kMaxLangDriver = 255;
constexpr size_t kMaxLangDriverParameter = 30; // what the engine's creation parameter takes

bool IsDbaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || engine::EqualsNoCase(name.substr(dot), ".dbf");
}

} // namespace

TLDTable::TLDTable(engine::Session& session) : session_(session) {}

TLDTable::~TLDTable() = default;

void TLDTable::SetLangDriver(const std::string& value)
{
    std::string_view cut = engine::CutToWidth(value, kMaxLangDriver);
    if (cut != lang_driver_)
        lang_driver_ = std::string(cut);
}

void TLDTable::CreateTable()
{
    if (Active())
        throw engine::Error("Operation bei geöffneter Datenmenge nicht möglich");
    if (field_defs_.empty())
        throw engine::Error("Keine Felddefinitionen");
    bool dbase = table_type_ == TTableType::ttDBase ||
                 (table_type_ == TTableType::ttDefault && IsDbaseName(table_name_));
    if (!dbase)
        throw engine::Error("Tabellentyp wird nicht unterstützt");
    engine::TableDef def;
    def.fields = field_defs_;
    def.indexes = index_defs_;
    def.language_driver = std::string(engine::CutToWidth(lang_driver_, kMaxLangDriverParameter));
    session_.CreateTable(table_name_, def, /*replace=*/true);
}

void TLDTable::Open()
{
    if (!Active())
        cursor_ = session_.Open(table_name_);
}

void TLDTable::Close()
{
    cursor_.reset();
}

engine::Cursor& TLDTable::Cursor()
{
    if (!cursor_)
        throw engine::Error("Datenmenge ist geschlossen");
    return *cursor_;
}
