// Fuzzes the memo reader: the input is a .dbt; the table beside it has one memo field whose
// records point at blocks 1..8. The first input byte chooses dBase IV (even) or dBase III (odd).
#include "engine/dbf_format.h"
#include "engine/memo_file.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string table =
        engine::BuildDbfHeader({engine::FieldDef::Memo("M")}, engine::kDbWinUs0, {2024, 1, 1});
    table[0] = static_cast<char>((data[0] & 1) ? engine::kVersionDbase3Memo : engine::kVersionDbase4Memo);
    constexpr uint32_t kRecords = 8;
    engine::PutLE32(table, engine::kHdrRecordCount, kRecords);
    for (uint32_t block = 1; block <= kRecords; ++block)
        table += " " + engine::FormatMemoPointer(block);
    table.push_back(engine::kFileEnd);
    const std::string dbf = fuzz::Dir() + "/m.dbf";
    fuzz::WriteFile(dbf, reinterpret_cast<const uint8_t*>(table.data()), table.size());
    fuzz::WriteFile(fuzz::Dir() + "/m.dbt", data + 1, size - 1);
    fuzz::Exercise(dbf);
    return 0;
}
