// Fuzzes the table reader with a .dbf and, after it, a .dbt. Input: a 2-byte little-endian
// length of the .dbf part, the .dbf bytes, then the .dbt bytes (none: no memo file).
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t dbf_size = std::min<size_t>(size - 2, data[0] | data[1] << 8);
    const std::string dbf = fuzz::Dir() + "/t.dbf";
    const std::string dbt = fuzz::Dir() + "/t.dbt";
    fuzz::WriteFile(dbf, data + 2, dbf_size);
    if (size - 2 > dbf_size)
        fuzz::WriteFile(dbt, data + 2 + dbf_size, size - 2 - dbf_size);
    else
        std::remove(dbt.c_str());
    fuzz::Exercise(dbf);
    return 0;
}
