/*
 * Works out from the table's records which record numbers each tag should yield, then compares
 * that list with what the cursor delivers through the index. The expected keys are made from the
 * raw field bytes and sorted here, so the index's own order is not taken for granted. The cursor
 * is moved on the way and stays on the last tag checked.
 */
#pragma once
// Checks of a table's production index against its records, for the engine's index tests.
#include "engine/cursor.h"
#include "engine/mdx_key.h"
#include "engine/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace karto::test {

// The records of every tag, walked both ways, must be exactly the live records in key order
// (then record order), and the grid places must agree with the walk.
inline void ExpectEveryTagHoldsTheLiveRecords(engine::Cursor& c, const std::vector<std::string>& tags)
{
    c.Refresh();
    engine::Table& t = c.table();
    const engine::Layout& layout = c.layout();
    std::vector<std::string> listed;
    for (const engine::IndexDef& d : c.IndexDefs())
        listed.push_back(d.name);
    // Names and their order must both match; on a mismatch the function returns here without
    // checking any tag.
    ASSERT_EQ(tags, listed);
    for (const engine::IndexDef& d : c.IndexDefs()) {
        size_t f = layout.IndexOf(d.expression);
        engine::KeyType type = layout.field(f).type == engine::FieldType::Character
                                   ? engine::KeyType::Character
                               : layout.field(f).type == engine::FieldType::Date ? engine::KeyType::Date
                                                                                 : engine::KeyType::Numeric;
        std::vector<std::pair<std::string, uint32_t>> expected;
        for (uint32_t r = 1; r <= t.RecordCount(); ++r) {
            engine::Record rec = t.ReadRecord(r);
            if (!rec.deleted())
                expected.emplace_back(
                    engine::MakeKey(
                        type, layout.field(f).width,
                        std::string_view(rec.bytes()).substr(layout.offset(f), layout.field(f).width)),
                    r);
        }
        // Equal keys go by record number: the same key in records 5 and 2 gives 2, 5.
        std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            int k = engine::CompareKeys(type, a.first, b.first);
            return k != 0 ? k < 0 : a.second < b.second;
        });
        std::vector<uint32_t> want, forward, backward;
        for (const auto& e : expected)
            want.push_back(e.second);
        c.SetIndexTag(d.name);
        for (c.First(); !c.Eof(); c.Next())
            forward.push_back(c.RecNo());
        // Inserting at the front turns the backward walk round, so it can be compared with the
        // same list.
        for (c.Last(); !c.Bof(); c.Prior())
            backward.insert(backward.begin(), c.RecNo());
        EXPECT_EQ(want, forward) << d.name;
        EXPECT_EQ(want, backward) << d.name;
        EXPECT_EQ(want.size(), c.RecordCount()) << d.name;
        // Samples at most seven or so places instead of all: 11 records give step 2 and places 0,
        // 2, 4, 6, 8, 10. An empty list skips the loop.
        for (size_t p = 0; p < want.size(); p += 1 + want.size() / 7) {
            ASSERT_TRUE(c.GotoPosition(p));
            EXPECT_EQ(want[p], c.RecNo()) << d.name << " at " << p;
            EXPECT_EQ(p, c.Position()) << d.name;
        }
    }
}

} // namespace karto::test
