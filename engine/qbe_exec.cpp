#include "engine/qbe_exec.h"

#include "engine/collation.h"
#include "engine/error.h"
#include "engine/record_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

namespace engine {

namespace {

// Lower case by the Windows character set: A-Z, the accented capitals 0xC0-0xDE (not the
// multiplication sign 0xD7), and Š Œ Ž Ÿ.
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<unsigned char>(c + 32);
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7)
            t[c] = static_cast<unsigned char>(c + 32);
    t[0x8A] = 0x9A;
    t[0x8C] = 0x9C;
    t[0x8E] = 0x9E;
    t[0x9F] = 0xFF;
    return t;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// The byte other than `c` that folds to `c` (its capital), or `c` itself when there is none.
constexpr unsigned char CapitalOf(unsigned char c)
{
    for (int x = 0; x < 256; ++x)
        if (x != c && kFold[x] == c)
            return static_cast<unsigned char>(x);
    return c;
}

// A search on the bytes looks for a pattern's first byte and its capital only: no byte folds to
// a third one.
constexpr bool AtMostTwoFoldTo()
{
    for (int c = 0; c < 256; ++c) {
        int n = 0;
        for (int x = 0; x < 256; ++x)
            n += kFold[x] == c ? 1 : 0;
        if (n > 2)
            return false;
    }
    return true;
}
static_assert(AtMostTwoFoldTo());

// True when the n bytes at s fold to the n (folded) bytes at folded.
bool FoldedEqual(const char* s, const char* folded, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (kFold[static_cast<unsigned char>(s[i])] != static_cast<unsigned char>(folded[i]))
            return false;
    return true;
}

// The first place in s[0, n) where the folded pattern stands, letter case ignored; nullptr when
// it does not. `first` is the pattern's first byte, `capital` the other byte that folds to it.
const char* FindFolded(const char* s, size_t n, std::string_view pattern, unsigned char first,
                       unsigned char capital)
{
    if (n < pattern.size())
        return nullptr;
    const char* const end = s + (n - pattern.size() + 1); // where a match can no longer start
    auto next = [end](const char* from, unsigned char c) {
        return from < end ? static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(end - from)))
                          : nullptr;
    };
    const char* lower = next(s, first);
    const char* upper = capital == first ? nullptr : next(s, capital);
    while (lower || upper) {
        const bool takeLower = lower && (!upper || lower < upper);
        const char* at = takeLower ? lower : upper;
        if (FoldedEqual(at + 1, pattern.data() + 1, pattern.size() - 1))
            return at;
        if (takeLower)
            lower = next(at + 1, first);
        else
            upper = next(at + 1, capital);
    }
    return nullptr;
}

void Fold(std::string_view in, std::string& out)
{
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<char>(kFold[static_cast<unsigned char>(in[i])]);
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

[[noreturn]] void Fail(int line, const std::string& reason)
{
    throw Error("QBE-Zeile " + std::to_string(line) + ": " + reason);
}

void CheckKind(const QbeCondition& c, const QbeFieldInfo& field, int line)
{
    switch (field.kind) {
    case QbeFieldKind::Text:
    case QbeFieldKind::Memo:
        if (c.kind != QbeValueKind::Text)
            Fail(line, "Feld " + field.name + " erwartet einen Text in Anführungszeichen");
        return;
    case QbeFieldKind::Integer:
        if (c.kind != QbeValueKind::Integer)
            Fail(line, "Feld " + field.name + " erwartet eine Zahl");
        return;
    case QbeFieldKind::Date:
        if (c.kind != QbeValueKind::Date)
            Fail(line, "Feld " + field.name + " erwartet ein Datum");
        return;
    case QbeFieldKind::Other:
        Fail(line, "Feld " + field.name + " kann nicht abgefragt werden");
    }
}

} // namespace

int QbeByteCompare(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// One distinct condition on one field.
struct QbeEvaluator::Atom {
    int field;
    QbeFieldKind kind;
    QbeOp op;
    std::string needle; // text: trailing blanks dropped (equal, <, >) or folded (begins, contains)
    int64_t number;
    int cost;                             // cheaper atoms are decided first
    unsigned char first = 0, capital = 0; // contains: the needle's first byte and its capital
    bool onBytes = false;                 // decided on the record's bytes when its QbeRecord gives them
};

struct QbeEvaluator::Node {
    bool terminal = false; // an example row ends here: everything on the path held
    uint32_t firstEdge = 0, edgeCount = 0;
};

QbeEvaluator::QbeEvaluator(const QbeQuery& query, std::vector<QbeFieldInfo> fields, QbeCompare compare,
                           bool blankAsZero)
    : fields_(std::move(fields)), compare_(compare ? std::move(compare) : QbeCompare(QbeByteCompare)),
      blankAsZero_(blankAsZero)
{
    for (const QbeField& f : query.fields) {
        auto it = std::find_if(fields_.begin(), fields_.end(),
                               [&](const QbeFieldInfo& info) { return SameName(info.name, f.name); });
        if (it == fields_.end())
            Fail(f.line, "Feld " + f.name + " gibt es in der Tabelle nicht");
        answerFields_.push_back(static_cast<int>(it - fields_.begin()));
    }

    // Each example row becomes the set of its distinct conditions (atoms), a cell's comma list
    // giving one atom per condition. An atom's key is its condition, then its field.
    std::map<std::string, int> atomByKey;
    std::vector<const std::string*> keyOf;
    std::vector<std::vector<int>> rows;
    for (const QbeRow& row : query.rows) {
        std::vector<int> cube;
        for (size_t i = 0; i < row.cells.size() && i < answerFields_.size(); ++i) {
            const QbeCell& cell = row.cells[i];
            const int field = answerFields_[i];
            const QbeFieldInfo& info = fields_[field];
            for (const QbeCondition& c : cell.conditions) {
                CheckKind(c, info, cell.line);
                const std::string key = std::to_string(static_cast<int>(c.op)) + ':' +
                                        std::to_string(c.number) + ':' + c.text + '\x1f' +
                                        std::to_string(1000000 + field);
                auto [it, fresh] = atomByKey.emplace(key, static_cast<int>(atoms_.size()));
                if (fresh) {
                    keyOf.push_back(&it->first);
                    Atom atom{field, info.kind, c.op, {}, c.number, 0};
                    if (c.op == QbeOp::Begins || c.op == QbeOp::Contains) {
                        Fold(c.text, atom.needle);
                        if (!atom.needle.empty()) {
                            atom.first = static_cast<unsigned char>(atom.needle[0]);
                            atom.capital = CapitalOf(atom.first);
                        }
                    } else
                        atom.needle = std::string(TrimTrailingBlanks(c.text));
                    atom.cost = info.kind == QbeFieldKind::Memo   ? 3
                                : info.kind != QbeFieldKind::Text ? 0
                                : c.op == QbeOp::Equal            ? 1
                                                                  : 2;
                    atom.onBytes = info.width != 0 && info.kind != QbeFieldKind::Memo;
                    atoms_.push_back(std::move(atom));
                }
                cube.push_back(it->second);
            }
        }
        rows.push_back(std::move(cube));
    }

    // The rows as a prefix tree over atoms ranked cheapest first, then by key: rows that share
    // conditions share their test, and the rows made of one condition in each of several fields
    // (a keyword in any keyword field) branch on that condition's fields one level at a time. A
    // record is checked along the tree, deciding each atom at most once.
    std::vector<int> byRank(atoms_.size()), rank(atoms_.size());
    for (size_t a = 0; a < atoms_.size(); ++a)
        byRank[a] = static_cast<int>(a);
    std::sort(byRank.begin(), byRank.end(), [&](int a, int b) {
        return atoms_[a].cost != atoms_[b].cost ? atoms_[a].cost < atoms_[b].cost : *keyOf[a] < *keyOf[b];
    });
    for (size_t r = 0; r < byRank.size(); ++r)
        rank[byRank[r]] = static_cast<int>(r);
    auto cheaperFirst = [&rank](int a, int b) { return rank[a] < rank[b]; };
    std::vector<std::map<int, uint32_t, decltype(cheaperFirst)>> children;
    std::vector<bool> terminal;
    children.emplace_back(cheaperFirst);
    terminal.push_back(false);
    for (std::vector<int>& cube : rows) {
        std::sort(cube.begin(), cube.end(), cheaperFirst);
        cube.erase(std::unique(cube.begin(), cube.end()), cube.end());
        uint32_t node = 0;
        for (int atom : cube) {
            if (terminal[node])
                break; // a shorter row already covers this one
            auto [it, fresh] = children[node].emplace(atom, static_cast<uint32_t>(children.size()));
            const uint32_t next = it->second;
            if (fresh) {
                children.emplace_back(cheaperFirst);
                terminal.push_back(false);
            }
            node = next;
        }
        terminal[node] = true;
    }
    nodes_.resize(children.size());
    for (size_t n = 0; n < children.size(); ++n) {
        nodes_[n].terminal = terminal[n];
        nodes_[n].firstEdge = static_cast<uint32_t>(edges_.size());
        if (!terminal[n])
            for (const auto& [atom, child] : children[n])
                edges_.emplace_back(atom, child);
        nodes_[n].edgeCount = static_cast<uint32_t>(edges_.size()) - nodes_[n].firstEdge;
    }

    // The atoms on the tree's one path from the root, numbers and dates first (they are the
    // cheapest), become gates, as long as no other atom comes before them.
    for (uint32_t node = 0; !nodes_[node].terminal && nodes_[node].edgeCount == 1;) {
        const auto [atom, child] = edges_[nodes_[node].firstEdge];
        const Atom& a = atoms_[atom];
        if (!a.onBytes || (a.kind != QbeFieldKind::Integer && a.kind != QbeFieldKind::Date))
            break;
        gates_.push_back(atom);
        node = afterGates_ = child;
    }
    decidesOnBytes_ = std::any_of(atoms_.begin(), atoms_.end(), [](const Atom& a) {
        return a.onBytes && (a.kind != QbeFieldKind::Text || (a.op != QbeOp::Less && a.op != QbeOp::Greater));
    });

    atomStamp_.assign(atoms_.size(), 0);
    atomValue_.assign(atoms_.size(), 0);
    scratch_.resize(fields_.size());
}

QbeEvaluator::~QbeEvaluator() = default;

// The number or date an atom's field holds in the current record's bytes; false when the bytes
// are none.
inline bool QbeEvaluator::ReadNumber(const Atom& atom, std::optional<int64_t>& value) const noexcept
{
    const QbeFieldInfo& info = fields_[atom.field];
    const std::string_view raw(bytes_ + info.offset, info.width);
    if (atom.kind == QbeFieldKind::Integer)
        return ParseIntegerField(raw, value);
    std::optional<int32_t> date;
    const bool valid = ParseDateField(raw, date);
    value = date;
    return valid;
}

inline std::optional<int64_t> QbeEvaluator::DecodeNumber(const Atom& atom) const
{
    std::optional<int64_t> value;
    if (!ReadNumber(atom, value))
        throw Error("Ungültiger Wert in Feld " + fields_[atom.field].name);
    return value;
}

inline bool QbeEvaluator::HoldsNumber(std::optional<int64_t> value, const Atom& atom) const
{
    if (!value && atom.kind == QbeFieldKind::Integer && blankAsZero_)
        value = 0;
    return value && (atom.op == QbeOp::Less      ? *value < atom.number
                     : atom.op == QbeOp::Greater ? *value > atom.number
                                                 : *value == atom.number);
}

// Starts the scratch of a new record.
void QbeEvaluator::NewStamp() noexcept
{
    if (++stamp_ == 0) { // wrapped: forget every stamp
        std::fill(atomStamp_.begin(), atomStamp_.end(), 0);
        for (FieldScratch& s : scratch_)
            s.textStamp = s.foldStamp = s.numberStamp = 0;
        stamp_ = 1;
    }
}

bool QbeEvaluator::Matches(QbeRecord& record)
{
    NewStamp();
    bytes_ = record.RecordBytes();
    if (!bytes_)
        return Visit(0, record);
    int field = -1;
    std::optional<int64_t> value;
    for (int index : gates_) {
        const Atom& atom = atoms_[index];
        if (atom.field != field) { // a range has two conditions on one field
            value = DecodeNumber(atom);
            field = atom.field;
        }
        if (!HoldsNumber(value, atom))
            return false;
    }
    return Visit(afterGates_, record);
}

std::vector<uint32_t> QbeEvaluator::ReadsOfEveryRecord() const
{
    std::vector<int> first = gates_;
    if (first.empty()) // else the conditions at the tree's root
        for (uint32_t e = nodes_[0].firstEdge; e < nodes_[0].firstEdge + nodes_[0].edgeCount; ++e)
            first.push_back(edges_[e].first);
    std::vector<uint32_t> reads;
    for (int index : first) {
        const Atom& atom = atoms_[index];
        const QbeFieldInfo& info = fields_[atom.field];
        if (atom.onBytes)
            reads.insert(reads.end(), {info.offset, info.offset + info.width - 1});
    }
    return reads;
}

// Decides what the bytes alone decide, in the order Matches would, so that every condition
// Matches could reach is looked at: a record whose number Matches would find to be none is let
// through, for Matches to report.
bool QbeEvaluator::MayMatch(const char* record) noexcept
{
    NewStamp();
    bytes_ = record;
    unreadable_ = false;
    for (int index : gates_) {
        const Verdict v = TestOnBytes(index);
        if (unreadable_)
            return true;
        if (v == Verdict::No)
            return false;
    }
    return VisitOnBytes(afterGates_) != Verdict::No;
}

QbeEvaluator::Verdict QbeEvaluator::VisitOnBytes(uint32_t node) noexcept
{
    const Node& n = nodes_[node];
    if (n.terminal)
        return Verdict::Yes;
    Verdict best = Verdict::No;
    for (uint32_t e = n.firstEdge; e < n.firstEdge + n.edgeCount; ++e) {
        const Verdict test = TestOnBytes(edges_[e].first);
        if (test == Verdict::No && !unreadable_)
            continue;
        const Verdict v = std::min(test, VisitOnBytes(edges_[e].second));
        if (v == Verdict::Yes || unreadable_)
            return Verdict::Yes;
        best = std::max(best, v);
    }
    return best;
}

QbeEvaluator::Verdict QbeEvaluator::TestOnBytes(int index) noexcept
{
    if (atomStamp_[index] == stamp_)
        return static_cast<Verdict>(atomValue_[index]);
    const Atom& atom = atoms_[index];
    Verdict v = Verdict::Maybe;
    if (!atom.onBytes) {
        // a memo, or a field read only through the accessors
    } else if (atom.kind != QbeFieldKind::Text) {
        FieldScratch& s = scratch_[atom.field];
        if (s.numberStamp != stamp_) {
            if (!ReadNumber(atom, s.number)) {
                unreadable_ = true;
                return Verdict::Maybe;
            }
            s.numberStamp = stamp_;
        }
        v = HoldsNumber(s.number, atom) ? Verdict::Yes : Verdict::No;
    } else if (atom.op != QbeOp::Less && atom.op != QbeOp::Greater) { // the collation is left to Matches
        v = TestTextBytes(atom) ? Verdict::Yes : Verdict::No;
    }
    atomStamp_[index] = stamp_;
    atomValue_[index] = static_cast<uint8_t>(v);
    return v;
}

bool QbeEvaluator::Visit(uint32_t node, QbeRecord& record)
{
    const Node& n = nodes_[node];
    if (n.terminal)
        return true;
    for (uint32_t e = n.firstEdge; e < n.firstEdge + n.edgeCount; ++e)
        if (Test(edges_[e].first, record) && Visit(edges_[e].second, record))
            return true;
    return false;
}

std::string_view QbeEvaluator::FieldText(int field, QbeRecord& record)
{
    FieldScratch& s = scratch_[field];
    if (s.textStamp != stamp_) {
        s.text = TrimTrailingBlanks(fields_[field].kind == QbeFieldKind::Memo ? record.Memo(field)
                                                                              : record.Text(field));
        s.textStamp = stamp_;
    }
    return s.text;
}

std::string_view QbeEvaluator::FoldedText(int field, QbeRecord& record)
{
    std::string_view text = FieldText(field, record);
    FieldScratch& s = scratch_[field];
    if (s.foldStamp != stamp_) {
        Fold(text, s.folded);
        s.foldStamp = stamp_;
    }
    return s.folded;
}

bool QbeEvaluator::Test(int index, QbeRecord& record)
{
    if (atomStamp_[index] == stamp_)
        return atomValue_[index] != 0;
    const Atom& atom = atoms_[index];
    bool holds = false;
    if (bytes_ && atom.onBytes) {
        holds = TestBytes(atom);
    } else if (atom.kind == QbeFieldKind::Integer || atom.kind == QbeFieldKind::Date) {
        std::optional<int64_t> value;
        if (atom.kind == QbeFieldKind::Integer) {
            value = record.Integer(atom.field);
            if (!value && blankAsZero_)
                value = 0;
        } else if (auto d = record.Date(atom.field)) {
            value = *d;
        }
        holds = value && (atom.op == QbeOp::Less      ? *value < atom.number
                          : atom.op == QbeOp::Greater ? *value > atom.number
                                                      : *value == atom.number);
    } else {
        const std::string_view value = FieldText(atom.field, record);
        const std::string& needle = atom.needle;
        switch (atom.op) {
        case QbeOp::Equal:
            holds = value == needle;
            break;
        case QbeOp::Less:
            holds = !value.empty() && compare_(value, needle) < 0;
            break;
        case QbeOp::Greater:
            holds = !value.empty() && compare_(value, needle) > 0;
            break;
        case QbeOp::Begins:
            holds = FoldedText(atom.field, record).substr(0, needle.size()) == needle;
            break;
        case QbeOp::Contains: {
            std::string_view folded = FoldedText(atom.field, record);
            holds = needle.empty() || (folded.size() >= needle.size() &&
                                       memmem(folded.data(), folded.size(), needle.data(), needle.size()));
            break;
        }
        }
    }
    atomStamp_[index] = stamp_;
    atomValue_[index] = holds ? 1 : 0;
    return holds;
}

// Test on the field's bytes in the record, with the meaning Test gives through the accessors:
// text without its trailing NUL bytes and blanks, which is measured only when a comparison
// depends on it.
bool QbeEvaluator::TestBytes(const Atom& atom)
{
    if (atom.kind != QbeFieldKind::Text) {
        FieldScratch& s = scratch_[atom.field];
        if (s.numberStamp != stamp_) {
            s.number = DecodeNumber(atom);
            s.numberStamp = stamp_;
        }
        return HoldsNumber(s.number, atom);
    }
    if (atom.op == QbeOp::Less || atom.op == QbeOp::Greater) {
        const QbeFieldInfo& info = fields_[atom.field];
        const std::string_view raw(bytes_ + info.offset, info.width);
        const std::string_view value = raw.substr(0, TextFieldLength(raw));
        if (value.empty())
            return false;
        const int c = compare_(value, atom.needle);
        return atom.op == QbeOp::Less ? c < 0 : c > 0;
    }
    return TestTextBytes(atom);
}

// A text condition other than < and > on the field's bytes.
bool QbeEvaluator::TestTextBytes(const Atom& atom) const noexcept
{
    const QbeFieldInfo& info = fields_[atom.field];
    const char* const text = bytes_ + info.offset;
    const std::string_view raw(text, info.width);
    const std::string& needle = atom.needle;
    switch (atom.op) {
    case QbeOp::Less:
    case QbeOp::Greater:
        return false; // decided by TestBytes
    case QbeOp::Equal:
        return raw.size() >= needle.size() && std::memcmp(text, needle.data(), needle.size()) == 0 &&
               TextFieldLength(raw) == needle.size();
    case QbeOp::Begins:
        return needle.empty() ||
               (raw.size() >= needle.size() && FoldedEqual(text, needle.data(), needle.size()) &&
                TextFieldLength(raw) >= needle.size());
    case QbeOp::Contains: {
        if (needle.empty())
            return true;
        // The first place found decides: a later one would end later still, past the text's
        // end when this one does.
        const char* at = FindFolded(text, raw.size(), needle, atom.first, atom.capital);
        return at && static_cast<size_t>(at - text) + needle.size() <= TextFieldLength(raw);
    }
    }
    return false;
}

} // namespace engine
