#pragma once
// Batch-job tests: another user's hold on one record, made by a second table of the same session
// on the record with this title.
#include "platform/ttable.h"

#include <gtest/gtest.h>

#include <string>

namespace karto::test {

class RecordHolder {
public:
    RecordHolder(engine::Session& session, const std::string& path, const QString& title) : table_(session)
    {
        table_.SetTableName(path);
        table_.SetIndexName(QStringLiteral("TITEL"));
        table_.Open();
        EXPECT_TRUE(table_.FindKey(title));
    }
    ~RecordHolder() { Release(); }

    void Hold() { table_.Edit(); }
    void Release()
    {
        if (table_.State() == TDataSetState::dsEdit)
            table_.Cancel();
    }

private:
    TTable table_;
};

} // namespace karto::test
