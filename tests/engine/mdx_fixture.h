#pragma once
// Test helper: a small table layout (a wide text field, a number, a date) with raw dBase
// records, the index over it, and a model of the live records to check the index against.
#include "engine/mdx.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace karto::test {

struct MiniTable {
    // NAME C(width) at 1, JAHR N(6) after it, AM D(8) last; byte 0 is the deletion flag.
    explicit MiniTable(uint32_t nameWidth = 30) : nameWidth(nameWidth)
    {
        fields = {
            {"Name", 'C', 1, nameWidth}, {"Jahr", 'N', 1 + nameWidth, 6}, {"Am", 'D', 7 + nameWidth, 8}};
    }
    uint32_t RecordLength() const { return 15 + nameWidth; }

    std::string Record(const std::string& name, const std::string& jahr, const std::string& am) const
    {
        std::string r(RecordLength(), ' ');
        r.replace(1, std::min<size_t>(name.size(), nameWidth), name.substr(0, nameWidth));
        std::string j = jahr.substr(0, 6);
        r.replace(1 + nameWidth + 6 - j.size(), j.size(), j);
        r.replace(7 + nameWidth, std::min<size_t>(am.size(), 8), am.substr(0, 8));
        return r;
    }

    // Live records by number; a deleted record is absent.
    std::optional<std::string_view> Live(uint32_t recno) const
    {
        auto it = records.find(recno);
        if (it == records.end())
            return std::nullopt;
        return std::string_view(it->second);
    }

    bool Verify(engine::Mdx& mdx) const
    {
        uint32_t count = records.empty() ? 0 : records.rbegin()->first;
        return mdx.Verify(count, [this](uint32_t r) { return Live(r); });
    }

    // Every tag's expected entries in order, from the live records.
    std::vector<engine::IndexEntry> Expected(engine::Mdx& mdx, size_t tag) const
    {
        std::vector<engine::IndexEntry> out;
        for (const auto& [recno, rec] : records)
            out.push_back({mdx.ExtractKey(tag, rec), recno});
        std::sort(out.begin(), out.end(),
                  [&](const auto& a, const auto& b) { return mdx.Compare(tag, a, b) < 0; });
        return out;
    }

    static std::vector<engine::IndexEntry> Walk(engine::Mdx& mdx, size_t tag, bool forward = true)
    {
        std::vector<engine::IndexEntry> out;
        mdx.Scan(tag, nullptr, forward, [&](const engine::IndexEntry& e) {
            out.push_back(e);
            return true;
        });
        return out;
    }

    uint32_t nameWidth;
    std::vector<engine::IndexField> fields;
    std::map<uint32_t, std::string> records;
};

inline const std::vector<engine::TagSpec> kMiniTags = {{"NAME", "Name"}, {"jahr", "JAHR"}, {"Am", "am"}};

} // namespace karto::test
