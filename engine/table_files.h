#pragma once
// A table's files on disk: the .dbf and its companions (.dbt memo, .mdx production index),
// whose names are found without regard to case, as dBase's home file systems did.
#include "engine/env.h"

#include <string>
#include <string_view>

namespace engine {

// The directory part of a path ("." for a bare name) and the file name without extension.
std::string DirOf(const std::string& path);
std::string StemOf(const std::string& path);

// The table file a caller means: ".dbf" added when the name has no extension; when that exact
// file does not exist, an existing file of the same name in another letter case. Otherwise the
// path as given (for a new table).
std::string ResolveTablePath(Env& env, const std::string& path);

// The existing companion `stem + ext` of a .dbf (ext like ".dbt"), found case-blind; "" if none.
std::string FindCompanion(Env& env, const std::string& dbf_path, std::string_view ext);

// The name a new companion gets: the .dbf's stem and `ext`, upper-case when the .dbf's
// extension is upper-case.
std::string CompanionPath(const std::string& dbf_path, std::string_view ext);

// Where Pack writes the new files before they replace the old ones.
std::string PackTempPath(const std::string& file_path);

// Where a new or rebuilt index (and a new table's memo file) is written before it is renamed
// over `file_path`.
std::string IndexTempPath(const std::string& file_path);

} // namespace engine
