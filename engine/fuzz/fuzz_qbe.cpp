// Fuzzes the QBE reader: the input is a QBE text. A text that reads is bound to a table of the
// four queryable field kinds plus one that is not, and run against a few records, once through
// the field accessors and once on the records' bytes: both must decide alike, and the test a scan
// runs where the bytes lie in the file (MayMatch) must never turn down a record they accept.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/qbe_exec.h"
#include "engine/qbe_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The accessors give what a table scan reads from `bytes`: deletion mark, AUTOR (20), JAHR (11),
// AM (8), MEMO1 (10), X (1).
struct Record : engine::QbeRecord {
    std::string text, memo;
    std::optional<int64_t> number;
    std::optional<int32_t> date;
    std::string bytes;
    std::string_view Text(int) override { return text; }
    std::optional<int64_t> Integer(int) override { return number; }
    std::optional<int32_t> Date(int) override { return date; }
    std::string_view Memo(int) override { return memo; }
    const char* RecordBytes() override { return bytes.data(); }
};

Record Make(const std::string& autor, const std::string& jahr, const std::string& am,
            std::optional<int64_t> number, std::optional<int32_t> date, std::string memo)
{
    Record r;
    r.text = autor.substr(0, autor.find_last_not_of('\0') + 1);
    r.number = number;
    r.date = date;
    r.memo = std::move(memo);
    r.bytes = " " + autor + std::string(20 - autor.size(), ' ') + std::string(11 - jahr.size(), ' ') + jahr +
              am + std::string(8 - am.size(), ' ') + std::string(10, ' ') + "?";
    return r;
}

using K = engine::QbeFieldKind;
const std::vector<engine::QbeFieldInfo> kFields = {
    {"AUTOR", K::Text}, {"JAHR", K::Integer}, {"AM", K::Date}, {"MEMO1", K::Memo}, {"X", K::Other}};
const std::vector<engine::QbeFieldInfo> kPlacedFields = {{"AUTOR", K::Text, 1, 20},
                                                         {"JAHR", K::Integer, 21, 11},
                                                         {"AM", K::Date, 32, 8},
                                                         {"MEMO1", K::Memo, 40, 10},
                                                         {"X", K::Other, 50, 1}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        engine::QbeQuery query = engine::ParseQbe(text);
        engine::QbeEvaluator byAccessors(query, kFields, engine::Collate, size % 2 == 1);
        engine::QbeEvaluator byBytes(query, kPlacedFields, engine::Collate, size % 2 == 1);
        std::vector<Record> records = {
            Make("", "", "", std::nullopt, std::nullopt, ""),
            Make("M\xFCller, Hans  ", "1990", "19900201", 1990, 19900201, "Vorwort \"Ja\" | nein"),
            Make("\xC4RGER \x8A\x9F\xDF\xD7", "-7", "00000000", -7, std::nullopt, ""),
            Make(std::string("ab\0c", 4) + std::string(16, '\0'), "0", "", 0, std::nullopt, "x"),
        };
        for (Record& r : records) {
            const bool may = byBytes.MayMatch(r.bytes.data());
            bool matches;
            try {
                matches = byAccessors.Matches(r);
            } catch (const engine::Error&) {
                // A record the test cannot decide (a bad number) must reach that test.
                if (!may)
                    std::abort();
                throw;
            }
            if (matches != byBytes.Matches(r) || (matches && !may))
                std::abort();
        }
    } catch (const engine::Error&) {
    }
    return 0;
}
