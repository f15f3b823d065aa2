/*
 * Works on the one reference table the caller passes in and keeps no state between calls.
 * EnsureEmptyRow, DeleteDuplicates and RemoveCopiesOf move that table's position and rely on its
 * key order, in which equal keys lie side by side. InUse leaves it alone and searches the
 * literature databases through cursors of its own.
 */
#include "records/reference/refindex.h"

#include "common/literaturetable.h"
#include "engine/cursor.h"
#include "engine/error.h"
#include "records/jobgauge.h"
#include "records/reference/referencekeys.h"
#include "records/reference/sysrename.h"

#include <memory>

QString ReferenceIndex::Key(TTable& table)
{
    if (table.IsEmpty())
        return QString();
    return table.FieldOfNo(0)->AsString();
}

bool ReferenceIndex::EnsureEmptyRow(TTable& table)
{
    // The empty key sorts before the others, so the nearest row to it is the empty-key row if
    // there is one. A table without rows gets none.
    table.FindNearest(QString());
    if (table.IsEmpty() || Key(table).isEmpty())
        return false;
    table.Append();
    table.FieldOfNo(0)->Clear();
    table.Post();
    return true;
}

bool ReferenceIndex::InUse(engine::Session& session, const Tdatenbank1& settings, const QString& keyField,
                           const QString& value)
{
    const std::vector<std::string> fields = SystemRename::FieldsOf(keyField.toStdString());
    if (fields.empty())
        return false;
    const std::string text = EncodeCp1252(value);
    for (int i = 1; i <= settings.DbCount; ++i) {
        std::unique_ptr<engine::Cursor> db =
            session.Open(settings.DbPaths[i].toStdString(), engine::ShareMode::Shared, {}, LiteratureTags());
        for (const std::string& name : fields) {
            int field = db->FieldIndex(name);
            if (field < 0)
                throw engine::Error("Feld nicht gefunden: " + name);
            db->SetIndexTag(name);
            const std::string fitted = ReferenceKeys::Fit(*db, static_cast<size_t>(field), text);
            db->FindNearest(fitted);
            // FindNearest also stops on a neighbouring key when there is no match, so the text it
            // found has to be compared.
            if (!db->Eof() && ReferenceKeys::Text(*db, static_cast<size_t>(field)) == fitted)
                return true;
        }
    }
    return false;
}

QString ReferenceIndex::DuplicateStatus(int percent, int deleted)
{
    return QStringLiteral("Entferne Dubletten ... %1% fertig. %2 gelöscht.").arg(percent).arg(deleted);
}

int ReferenceIndex::DeleteDuplicates(TTable& table,
                                     const std::function<void(int percent, int deleted)>& status)
{
    table.First();
    const double n = static_cast<double>(table.RecordCount());
    int p = 0, d = 0, s = 0;
    auto percent = [&] { return n > 0 ? GaugeValue(p / n * 100.0) : 100; };
    auto step = [&] {
        ++p;
        if (s == 70) {
            status(percent(), d);
            s = 0;
        } else {
            ++s;
        }
    };
    if (n > 0) {
        while (!table.Eof()) {
            const QString key = Key(table);
            table.Next();
            step();
            // Delete leaves the table on the row that followed, so this loop has no Next. With
            // keys A, A, B the first A is passed, the second deleted, and B ends the loop; p ends
            // at 3, the row count taken before the deletions, and d at 1.
            while (!table.Eof() && Key(table) == key) {
                table.Delete();
                ++d;
                step();
            }
        }
    }
    status(percent(), d);
    return d;
}

int ReferenceIndex::RemoveCopiesOf(TTable& table, const QString& value, const std::function<void()>& between)
{
    table.FindNearest(value);
    // Passes over the first row with the key, which is the one that stays.
    table.Next();
    int deleted = 0;
    while (!table.Eof() && Key(table) == value) {
        table.Delete();
        ++deleted;
        if (between)
            between();
    }
    if (deleted > 0)
        table.Prior();
    return deleted;
}
