#pragma once
// Runs a parsed QBE query (qbe_parser.h) against records, one record at a time: the caller walks
// a table (skipping deleted records), asks Matches for each and copies the hits into the answer.
//
// Meaning of the conditions, for text and memo fields (values compared without their trailing
// blanks; an empty field is blank):
//   equal "t"        the value is exactly t (letter case counts); "" finds blank fields
//   < "t" / > "t"    the value sorts before / after t by the comparator; blank fields never
//   "t"..            the value begins with t, letter case ignored (cp1252 rules)
//   .."t"..          the value contains t, letter case ignored
// For integer and date fields: equal, smaller, greater by value; an empty field never matches,
// unless blankAsZero makes an empty integer field count as 0.
#include "engine/qbe_parser.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class QbeFieldKind { Text, Integer, Date, Memo, Other };

// One field of the table the query runs on; its position in the list is its field number.
// offset and width place a text, integer or date field's bytes in QbeRecord::RecordBytes (width
// 0: the field is read only through the QbeRecord's accessors).
struct QbeFieldInfo {
    std::string name;
    QbeFieldKind kind = QbeFieldKind::Text;
    uint32_t offset = 0;
    uint32_t width = 0;
};

// What the evaluator reads of the current record, by field number. A table cursor implements it.
// Views stay valid until the cursor moves to another record. The evaluator asks a text or memo
// field at most once per record, and a memo only when a condition on it has to be decided.
class QbeRecord {
public:
    virtual ~QbeRecord() = default;
    virtual std::string_view Text(int field) = 0;          // cp1252; trailing blanks allowed
    virtual std::optional<int64_t> Integer(int field) = 0; // nullopt = empty field
    virtual std::optional<int32_t> Date(int field) = 0;    // yyyymmdd; nullopt = empty field
    virtual std::string_view Memo(int field) = 0;          // the memo text; empty = none
    // The record's bytes as a .dbf holds them, or nullptr. When given, the evaluator tests the
    // fields that QbeFieldInfo places on these bytes itself, with the accessors' meaning: text
    // without trailing NUL bytes, then blanks; numbers and dates decoded as QbeTableScan does
    // (engine::Error "Ungültiger Wert in Feld NAME" for bytes that are none).
    virtual const char* RecordBytes() { return nullptr; }
};

// Orders two cp1252 texts: negative, zero or positive. The language driver's collation goes here.
using QbeCompare = std::function<int(std::string_view, std::string_view)>;

// Byte order, for tables without a collation of their own.
int QbeByteCompare(std::string_view a, std::string_view b);

class QbeEvaluator {
public:
    // Binds the query to the table's fields and prepares every condition once. Throws
    // engine::Error "QBE-Zeile <n>: ..." for a field the table lacks or a condition that does not
    // fit its field's kind (a text on a number, a number on a text, any condition on an Other).
    QbeEvaluator(const QbeQuery& query, std::vector<QbeFieldInfo> fields, QbeCompare compare,
                 bool blankAsZero = false);
    ~QbeEvaluator();
    QbeEvaluator(const QbeEvaluator&) = delete;
    QbeEvaluator& operator=(const QbeEvaluator&) = delete;

    // True when one example row of the query holds for the record. Not thread-safe: it keeps
    // per-record scratch state.
    bool Matches(QbeRecord& record);

    // False when no example row can hold for a record with these bytes (a .dbf record, the
    // fields placed as QbeFieldInfo gives them), true when one may: a text compared by < or >, a
    // memo, a field without a place or a number that is none are left to Matches. Allocates
    // nothing and throws nothing, so that a scan can run it where the bytes lie in a file's map.
    bool MayMatch(const char* record) noexcept;
    // Byte offsets in the record that MayMatch reads of every record (the first and last byte of
    // each field it tests first).
    std::vector<uint32_t> ReadsOfEveryRecord() const;
    // Whether MayMatch turns any record down: some condition is decided on the bytes alone.
    bool DecidesOnBytes() const { return decidesOnBytes_; }

    // The table's field numbers of the checked fields, in the query's order: the answer's layout.
    const std::vector<int>& AnswerFields() const { return answerFields_; }

private:
    struct Atom;
    struct Node;

    enum class Verdict : uint8_t { No, Maybe, Yes };

    bool Test(int atom, QbeRecord& record);
    Verdict TestOnBytes(int atom) noexcept;
    Verdict VisitOnBytes(uint32_t node) noexcept;
    void NewStamp() noexcept;
    bool TestBytes(const Atom& atom);
    bool TestTextBytes(const Atom& atom) const noexcept;
    bool ReadNumber(const Atom& atom, std::optional<int64_t>& value) const noexcept;
    std::optional<int64_t> DecodeNumber(const Atom& atom) const;
    bool HoldsNumber(std::optional<int64_t> value, const Atom& atom) const;
    bool Visit(uint32_t node, QbeRecord& record);
    std::string_view FieldText(int field, QbeRecord& record);
    std::string_view FoldedText(int field, QbeRecord& record);

    std::vector<QbeFieldInfo> fields_;
    QbeCompare compare_;
    bool blankAsZero_;
    std::vector<int> answerFields_;
    std::vector<Atom> atoms_; // distinct conditions of the query, each decided at most once a record
    std::vector<Node> nodes_; // the example rows as a prefix tree over atoms; node 0 is the root
    std::vector<std::pair<int, uint32_t>> edges_; // (atom, child node), grouped by node
    // Number and date conditions that every example row has, in the order the tree decides
    // them: tested on the record's bytes before the tree is walked, where most records of a
    // range query are turned down.
    std::vector<int> gates_;
    uint32_t afterGates_ = 0; // the tree's node below the last gate
    bool decidesOnBytes_ = false;
    bool unreadable_ = false; // MayMatch met a number or date that is none

    // Per-record scratch, invalidated by bumping stamp_. atomValue_ holds a Verdict while
    // MayMatch decides, a bool while Matches does.
    uint32_t stamp_ = 0;
    const char* bytes_ = nullptr; // the current record's bytes, when its QbeRecord gives them
    std::vector<uint32_t> atomStamp_;
    std::vector<uint8_t> atomValue_;
    struct FieldScratch {
        uint32_t textStamp = 0, foldStamp = 0, numberStamp = 0;
        std::string_view text;
        std::string folded;
        std::optional<int64_t> number; // decoded from the record's bytes
    };
    std::vector<FieldScratch> scratch_;
};

} // namespace engine
