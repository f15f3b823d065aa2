/*
 * Keeps a language driver name beside the inherited table and hands it over when the table is
 * created.
 */
#include "platform/ldtable.h"

#include "engine/value.h"

namespace {

constexpr size_t kMaxLangDriver = 255;
constexpr size_t kMaxLangDriverParameter = 30; // what the engine's creation parameter takes

} // namespace

TLDTable::TLDTable(engine::Session& session, QObject* parent) : TTable(session, parent) {}

void TLDTable::SetLangDriver(const std::string& value)
{
    std::string_view cut = engine::CutToWidth(value, kMaxLangDriver);
    if (cut != lang_driver_)
        lang_driver_ = std::string(cut);
}

void TLDTable::CreateTable()
{
    // The stored name stays as it is; this shorter cut applies only to what is passed on.
    CreateWithDriver(std::string(engine::CutToWidth(lang_driver_, kMaxLangDriverParameter)));
}
