/*
 * Turns a table's layout and its records into what the QBE evaluator works on. QbeFieldsOf gives
 * each field's kind and place, and QbeTableScan steps through the records, its accessors reading
 * the one that Next last moved to. Since the scan also hands over the record's bytes, the
 * evaluator decodes placed fields itself and comes to the accessors chiefly for memos.
 */
#include "engine/qbe_cursor.h"

#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/memo_file.h"

namespace engine {

std::vector<QbeFieldInfo> QbeFieldsOf(const Layout& layout)
{
    std::vector<QbeFieldInfo> fields;
    for (const FieldDef& f : layout.fields()) {
        QbeFieldKind kind = QbeFieldKind::Other;
        switch (f.type) {
        case FieldType::Character:
            kind = QbeFieldKind::Text;
            break;
        case FieldType::Numeric:
            kind = f.decimals == 0 ? QbeFieldKind::Integer : QbeFieldKind::Other;
            break;
        case FieldType::Date:
            kind = QbeFieldKind::Date;
            break;
        case FieldType::Memo:
            kind = QbeFieldKind::Memo;
            break;
        case FieldType::Float:
        case FieldType::Logical:
            break;
        }
        // Fields of kind Other are pushed too, so fields.size() is this field's index in the
        // layout and the list position can serve as field number everywhere.
        fields.push_back({f.name, kind, static_cast<uint32_t>(layout.offset(fields.size())), f.width});
    }
    return fields;
}

// The null filter is never asked, because records_ is not given it here.
QbeTableScan::QbeTableScan(Table& table)
    : table_(table), layout_(*table.layout()), filter_(nullptr), records_(table)
{
}

// A query that decides nothing on the bytes alone would let every record through: such a scan
// reads its blocks instead.
QbeTableScan::QbeTableScan(Table& table, QbeEvaluator& evaluator, std::shared_ptr<File> file)
    : table_(table), layout_(*table.layout()), filter_(&evaluator),
      records_(table, evaluator.DecidesOnBytes() ? &filter_ : nullptr, std::move(file))
{
}

QbeTableScan::~QbeTableScan() = default;

std::string_view QbeTableScan::Raw(int field) const
{
    // Needs a current record: current_ is null before the first Next and after the last.
    return {current_ + layout_.offset(static_cast<size_t>(field)),
            layout_.field(static_cast<size_t>(field)).width};
}

void QbeTableScan::BadValue(int field) const
{
    throw Error("Ungültiger Wert in Feld " + layout_.field(static_cast<size_t>(field)).name);
}

std::string_view QbeTableScan::Text(int field)
{
    std::string_view raw = Raw(field);
    // Foreign writers may pad with NUL bytes; the evaluator trims only blanks.
    while (!raw.empty() && raw.back() == '\0')
        raw.remove_suffix(1);
    return raw;
}

std::optional<int64_t> QbeTableScan::Integer(int field)
{
    std::optional<int64_t> value;
    // A blank field parses successfully and leaves value empty; only a failed parse throws.
    if (!ParseIntegerField(Raw(field), value))
        BadValue(field);
    return value;
}

std::optional<int32_t> QbeTableScan::Date(int field)
{
    std::optional<int32_t> value;
    if (!ParseDateField(Raw(field), value))
        BadValue(field);
    return value;
}

std::string QbeTableScan::ReadMemo(size_t field)
{
    // Block 0 means the field has no memo, so the memo file is not touched.
    const uint32_t block = ParseMemoPointer(Raw(static_cast<int>(field)));
    return block == 0 ? std::string() : table_.ReadMemo(block);
}

std::string_view QbeTableScan::Memo(int field)
{
    memo_ = ReadMemo(static_cast<size_t>(field));
    return memo_;
}

} // namespace engine
