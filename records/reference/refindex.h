#pragma once
// The work of the reference index editor (Thilfbearb) on one reference table, without widgets.
//
// The table is a TTable open on the reference table, ordered by its key tag; its first field is
// the key field, named like the literature field it collects ("AUTOR", ..., "SCHLAGW"). Keys
// compare as stored (letter case counts); a value is cut to a field's width before it is compared
// with that field.
#include "common/settings.h"
#include "engine/session.h"
#include "platform/ttable.h"

#include <QString>

#include <functional>
#include <string>

class ReferenceIndex {
public:
    // The key of the current row ("" for an empty key or no row).
    static QString Key(TTable& table);

    // The editor's start: when the table has rows but none with an empty key, one is appended
    // with an empty key and posted. Returns whether a row was added.
    static bool EnsureEmptyRow(TTable& table);

    // Whether a literature record of a registered database (DbCount, DbPaths) carries `value` in
    // the field(s) that `keyField` names: that field for "AUTOR", "TITEL", "ZEITSCHR", "VERLAG",
    // "STANDORT", "KATALOG", the ten keyword fields for "SCHLAGW"; false for any other name.
    // An empty value is in use while a record has the field empty. Throws engine::Error when a
    // database cannot be opened or lacks the tag.
    static bool InUse(engine::Session& session, const Tdatenbank1& settings, const QString& keyField,
                      const QString& value);

    // Deletes every row but the first of each group of equal keys, walking the table in key order.
    // `status` gets the percentage done and the rows deleted after every 71st step and once at the
    // end (100 for a table without rows). Returns the rows deleted.
    static int DeleteDuplicates(TTable& table, const std::function<void(int percent, int deleted)>& status);
    static QString DuplicateStatus(int percent,
                                   int deleted); // "Entferne Dubletten ... 5% fertig. 2 gelöscht."

    // After a rename: deletes the rows that duplicate `value` (all but the first row with that key);
    // `between` runs after each deletion. When one was deleted the table steps back one row.
    static int RemoveCopiesOf(TTable& table, const QString& value, const std::function<void()>& between);
};
