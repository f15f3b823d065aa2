#pragma once
// The records of an open table as a QBE query reads them: the records in record order, handed
// to the evaluator (qbe_exec.h) as the record's bytes, which it tests in place. Given the query's
// evaluator, the scan first tests each record where it lies in the .dbf's memory map
// (engine/record_scan.h) and hands on only those that may match, so a full scan costs little
// more than touching the tested fields; without one, or where the file does not map, every
// record is read in large sequential blocks.
//
// The scan sees the records the table counted when it began (record_scan.h). Memos are read
// from the table's memo file only when asked for.
#include "engine/qbe_exec.h"
#include "engine/record_scan.h"
#include "engine/table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How the evaluator treats each field of a layout: C text, N without decimals integer, D date,
// M memo; every other field (N with decimals, F, L) can be checked and copied, not queried.
// Each field's place in the record is given, so that the evaluator tests records on their bytes.
std::vector<QbeFieldInfo> QbeFieldsOf(const Layout& layout);

class QbeTableScan final : public QbeRecord {
public:
    // Prepares a scan of records 1..table.RecordCount(); the table must stay open while the
    // scan is used. Throws engine::Error when the file cannot be read or its header no longer
    // fits the table's layout.
    explicit QbeTableScan(Table& table);
    // The same, handing on only records the evaluator may accept (QbeEvaluator::MayMatch), which
    // must outlive the scan; the caller still asks Matches for each. Reads through `file` when
    // given (Session::ScanFile).
    QbeTableScan(Table& table, QbeEvaluator& evaluator, std::shared_ptr<File> file = nullptr);
    ~QbeTableScan() override;
    QbeTableScan(const QbeTableScan&) = delete;
    QbeTableScan& operator=(const QbeTableScan&) = delete;

    // Moves to the next record that is not deleted; false (and no current record) at the end.
    // Throws engine::Error "Tabelle beschädigt: ..." when the file ends before its records.
    bool Next()
    {
        current_ = records_.Next();
        memo_.clear();
        return current_ != nullptr;
    }
    // The current record's number (1-based) and its bytes (deletion mark first, then the fields
    // at the layout's offsets); the view stays valid until Next.
    uint32_t RecNo() const { return records_.RecNo(); }
    std::string_view Bytes() const { return {current_, records_.record_length()}; }
    // The memo a memo field of the current record points to (raw bytes); empty when it has none.
    // Throws engine::Error when the pointer or the memo file is damaged.
    std::string ReadMemo(size_t field);

    // QbeRecord over the current record. Text is the field's bytes (trailing blanks kept);
    // Integer and Date are nullopt for a blank field and throw engine::Error "Ungültiger Wert
    // in Feld NAME" for bytes that are no number or date; Memo stays valid until Next.
    std::string_view Text(int field) override;
    std::optional<int64_t> Integer(int field) override;
    std::optional<int32_t> Date(int field) override;
    std::string_view Memo(int field) override;
    const char* RecordBytes() override { return current_; }

private:
    // Lets the scan ask the evaluator where the records lie in the map.
    class Filter final : public RecordFilter {
    public:
        explicit Filter(QbeEvaluator* evaluator) : evaluator_(evaluator) {}
        bool MayMatch(const char* record) noexcept override { return evaluator_->MayMatch(record); }
        std::vector<uint32_t> ReadsOfEveryRecord() const override { return evaluator_->ReadsOfEveryRecord(); }

    private:
        QbeEvaluator* evaluator_;
    };

    std::string_view Raw(int field) const;
    [[noreturn]] void BadValue(int field) const;

    Table& table_;
    const Layout& layout_;
    Filter filter_;
    RecordScan records_;
    const char* current_ = nullptr;
    std::string memo_; // the memo last asked for by the evaluator
};

} // namespace engine
