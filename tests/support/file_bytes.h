#pragma once
// Whole files as bytes, for tests that check exactly what was written.
#include <fstream>
#include <sstream>
#include <string>

namespace karto::test {

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace karto::test
