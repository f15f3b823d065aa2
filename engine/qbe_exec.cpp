#include "engine/qbe_exec.h"

#include "engine/error.h"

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

void Fold(std::string_view in, std::string& out)
{
    out.resize(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<char>(kFold[static_cast<unsigned char>(in[i])]);
}

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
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
    int cost; // cheaper atoms are decided first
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
                    if (c.op == QbeOp::Begins || c.op == QbeOp::Contains)
                        Fold(c.text, atom.needle);
                    else
                        atom.needle = std::string(TrimBlanks(c.text));
                    atom.cost = info.kind == QbeFieldKind::Memo   ? 3
                                : info.kind != QbeFieldKind::Text ? 0
                                : c.op == QbeOp::Equal            ? 1
                                                                  : 2;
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

    atomStamp_.assign(atoms_.size(), 0);
    atomValue_.assign(atoms_.size(), 0);
    scratch_.resize(fields_.size());
}

QbeEvaluator::~QbeEvaluator() = default;

bool QbeEvaluator::Matches(QbeRecord& record)
{
    if (++stamp_ == 0) { // wrapped: forget every stamp
        std::fill(atomStamp_.begin(), atomStamp_.end(), 0);
        for (FieldScratch& s : scratch_)
            s.textStamp = s.foldStamp = 0;
        stamp_ = 1;
    }
    return Visit(0, record);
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
        s.text =
            TrimBlanks(fields_[field].kind == QbeFieldKind::Memo ? record.Memo(field) : record.Text(field));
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
    if (atom.kind == QbeFieldKind::Integer || atom.kind == QbeFieldKind::Date) {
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

} // namespace engine
