#pragma once
// One record of a table: its bytes as they stand in the .dbf, plus the memo contents set since
// it was read (they reach the .dbt when the record is committed).
//
// Field codec (dBase): C left-aligned and blank-padded, read with trailing blanks removed;
// N/F right-aligned decimal; D YYYYMMDD; L T/F; M a block pointer. Blank reads as null.
#include "engine/layout.h"
#include "engine/value.h"

#include <map>
#include <memory>
#include <string>

namespace engine {

class Record {
public:
    Record() = default;
    // A new record: not deleted, every field blank (null).
    explicit Record(std::shared_ptr<const Layout> layout);
    // A record read from a file; `bytes` must be layout->record_length() long.
    Record(std::shared_ptr<const Layout> layout, std::string bytes);

    // Becomes a record read from a file (as the constructor), reusing this one's storage.
    void Assign(const std::shared_ptr<const Layout>& layout, std::string_view bytes);

    const Layout& layout() const { return *layout_; }
    const std::shared_ptr<const Layout>& shared_layout() const { return layout_; }
    const std::string& bytes() const { return bytes_; }
    bool valid() const { return layout_ != nullptr; }

    bool deleted() const { return bytes_[0] == '*'; }
    void set_deleted(bool d) { bytes_[0] = d ? '*' : ' '; }

    // The value of a field that is not a memo (a memo field throws: its text lives in the .dbt).
    // Throws engine::Error naming the field when its bytes are not a valid value of its type.
    Value Get(size_t field) const;

    // Stores a value; text is cut to the field's width (CutToWidth). Text goes into numeric
    // fields when it is a number; integers into text fields as decimal digits; null blanks the
    // field. For a memo field the text is kept as pending memo (empty text: no memo). Throws
    // engine::Error when the value does not fit the field's type or width.
    void Set(size_t field, const Value& value);

    // The memo block a memo field points to (0: none), and the pending memo text if one was set.
    uint32_t MemoBlock(size_t field) const;
    void SetMemoBlock(size_t field, uint32_t block);
    const std::string* PendingMemo(size_t field) const;
    const std::map<size_t, std::string>& pending_memos() const { return pending_; }
    void ClearPendingMemos() { pending_.clear(); }

private:
    std::string_view Raw(size_t field) const;
    void PutRaw(size_t field, std::string_view text, bool right_align);

    std::shared_ptr<const Layout> layout_;
    std::string bytes_;
    std::map<size_t, std::string> pending_;
};

} // namespace engine
