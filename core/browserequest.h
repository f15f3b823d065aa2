#pragma once
// What a new browse window is to show: a literature database, or the answer table of a query on
// it, and the sort tag it opens with. The query start and the database choice fill one and hand
// it to OpenChildWindow; the browse window's data (BrowseData) opens from it.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The answer table of a query and, for each of its rows, the database row it was copied from.
struct BrowseAnswer {
    QString tablePath; // without ".dbf"; the browse window deletes it when it closes
    // databaseRecNos[i] is the database's record number of answer row i + 1; rows past its end
    // have no known database row.
    std::vector<uint32_t> databaseRecNos;
};

struct BrowseRequest {
    QString databasePath; // the database table (receives every change made in an answer)
    QString description;  // the database's description in the settings
    std::optional<BrowseAnswer> answer;
    QString defaultSort; // the tag the shown table opens with; "" for record order

    // Database slot `db` of the settings, with their default sort.
    static BrowseRequest ForDatabase(int db);
};
