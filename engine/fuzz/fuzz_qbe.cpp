// Fuzzes the QBE reader: the input is a QBE text. A text that reads is bound to a table of the
// four queryable field kinds plus one that is not, and run against two records.
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/qbe_exec.h"
#include "engine/qbe_parser.h"

#include <cstdint>
#include <string>

namespace {

struct Record : engine::QbeRecord {
    std::string text, memo;
    std::optional<int64_t> number;
    std::optional<int32_t> date;
    std::string_view Text(int) override { return text; }
    std::optional<int64_t> Integer(int) override { return number; }
    std::optional<int32_t> Date(int) override { return date; }
    std::string_view Memo(int) override { return memo; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        engine::QbeQuery query = engine::ParseQbe(text);
        using K = engine::QbeFieldKind;
        engine::QbeEvaluator evaluator(
            query,
            {{"AUTOR", K::Text}, {"JAHR", K::Integer}, {"AM", K::Date}, {"MEMO1", K::Memo}, {"X", K::Other}},
            engine::Collate, size % 2 == 1);
        Record blank;
        Record full;
        full.text = "M\xFCller, Hans  ";
        full.memo = "Vorwort \"Ja\" | nein";
        full.number = 1990;
        full.date = 19900201;
        evaluator.Matches(blank);
        evaluator.Matches(full);
    } catch (const engine::Error&) {
    }
    return 0;
}
