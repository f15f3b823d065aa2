#include "engine/qbe_cursor.h"

#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/memo_file.h"

#include <algorithm>

namespace engine {
namespace {

// Large enough that reading is a few system calls per megabyte, small enough to stay in cache.
constexpr size_t kBlockBytes = 256 * 1024;

// Without leading and trailing blanks (and the NUL bytes some writers pad with).
std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(" \0", 0, 2);
    return first == std::string_view::npos
               ? std::string_view()
               : s.substr(first, s.find_last_not_of(" \0", s.npos, 2) - first + 1);
}

} // namespace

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
        fields.push_back({f.name, kind});
    }
    return fields;
}

QbeTableScan::QbeTableScan(Table& table)
    : table_(table), layout_(*table.layout()), file_(table.env().Open(table.path(), OpenMode::ReadOnly)),
      record_length_(layout_.record_length()), count_(table.RecordCount())
{
    std::string fixed(kFixedHeader, '\0');
    if (file_->ReadAt(0, fixed.data(), fixed.size()) != fixed.size())
        throw Error("Tabelle beschädigt: Kopf unvollständig");
    DbfHeader h = ParseFixedHeader(fixed);
    if (h.record_length != record_length_)
        throw Error("Tabelle beschädigt: Kopf verändert");
    header_length_ = h.header_length;
    block_.resize(std::max<size_t>(1, kBlockBytes / record_length_) * record_length_);
}

QbeTableScan::~QbeTableScan() = default;

bool QbeTableScan::Next()
{
    for (;;) {
        if (recno_ >= count_) {
            recno_ = count_;
            current_ = nullptr;
            return false;
        }
        ++recno_;
        if (recno_ >= block_first_ + block_count_) {
            const uint32_t n = static_cast<uint32_t>(
                std::min<uint64_t>(block_.size() / record_length_, uint64_t{count_} - recno_ + 1));
            const size_t bytes = size_t{n} * record_length_;
            if (file_->ReadAt(header_length_ + uint64_t{recno_ - 1} * record_length_, block_.data(), bytes) !=
                bytes)
                throw Error("Tabelle beschädigt: Datensätze fehlen");
            block_first_ = recno_;
            block_count_ = n;
        }
        current_ = block_.data() + size_t{recno_ - block_first_} * record_length_;
        memo_.clear();
        number_field_ = -1;
        if (*current_ != '*')
            return true;
    }
}

std::string_view QbeTableScan::Raw(int field) const
{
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
    // A range ("> a, < b") asks for the same number twice.
    if (field != number_field_) {
        number_ = ParseInteger(field);
        number_field_ = field;
    }
    return number_;
}

std::optional<int64_t> QbeTableScan::ParseInteger(int field) const
{
    std::string_view t = Trim(Raw(field));
    if (t.empty())
        return std::nullopt;
    const bool negative = t.front() == '-';
    if (negative || t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.size() > 18)
        BadValue(field);
    int64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            BadValue(field);
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::optional<int32_t> QbeTableScan::Date(int field)
{
    std::string_view t = Trim(Raw(field));
    if (t.empty() || t == "00000000")
        return std::nullopt;
    if (t.size() != 8 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        BadValue(field);
    int32_t ymd = 0;
    for (char c : t)
        ymd = ymd * 10 + (c - '0');
    if (!engine::Date{ymd / 10000, ymd / 100 % 100, ymd % 100}.IsValid())
        BadValue(field);
    return ymd;
}

std::string QbeTableScan::ReadMemo(size_t field)
{
    const uint32_t block = ParseMemoPointer(Raw(static_cast<int>(field)));
    return block == 0 ? std::string() : table_.ReadMemo(block);
}

std::string_view QbeTableScan::Memo(int field)
{
    memo_ = ReadMemo(static_cast<size_t>(field));
    return memo_;
}

} // namespace engine
