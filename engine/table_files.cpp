/*
 * Works on path strings split at the last '/', and looks on disk through Env only to find names
 * that differ in letter case. ResolveTablePath and FindCompanion both end in FindNoCase, which
 * returns an empty string when nothing matches. CompanionPath and the two temp-name functions
 * build names without checking whether such a file exists.
 */
#include "engine/table_files.h"

#include "engine/layout.h"

namespace engine {
namespace {

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinDir(const std::string& path, const std::string& name)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// An existing file in the directory of `path` whose name equals `name` without regard to case.
std::string FindNoCase(Env& env, const std::string& path, const std::string& name)
{
    // The exact name wins over a listed one, so with both a.dbf and A.DBF present the caller gets
    // the one it named.
    std::string exact = JoinDir(path, name);
    if (env.Exists(exact))
        return exact;
    try {
        for (const std::string& entry : env.List(DirOf(path)))
            if (EqualsNoCase(entry, name))
                return JoinDir(path, entry);
    } catch (const std::exception&) {
        // An unreadable directory holds nothing we can find.
    }
    return {};
}

} // namespace

std::string DirOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.dbf" the slash is at 0 and substr would give "", so the root is returned by hand.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string StemOf(const std::string& path)
{
    std::string name = NameOf(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ResolveTablePath(Env& env, const std::string& path)
{
    std::string name = NameOf(path);
    // Only the name is searched for a dot: "v1.2/kunden" still becomes "v1.2/kunden.dbf".
    std::string full = name.find('.') == std::string::npos ? path + ".dbf" : path;
    std::string found = FindNoCase(env, full, NameOf(full));
    return found.empty() ? full : found;
}

std::string FindCompanion(Env& env, const std::string& dbf_path, std::string_view ext)
{
    return FindNoCase(env, dbf_path, StemOf(dbf_path) + std::string(ext));
}

std::string CompanionPath(const std::string& dbf_path, std::string_view ext)
{
    std::string name = NameOf(dbf_path);
    size_t dot = name.rfind('.');
    std::string dbf_ext = dot == std::string::npos ? "" : name.substr(dot);
    bool has_upper = false, has_lower = false;
    for (char c : dbf_ext) {
        has_upper = has_upper || (c >= 'A' && c <= 'Z');
        has_lower = has_lower || (c >= 'a' && c <= 'z');
    }
    // "A.DBF" with ".dbt" gives "A.DBT"; "A.Dbf" or a bare "A" keeps `ext` as passed.
    bool upper = has_upper && !has_lower;
    std::string e(ext);
    return JoinDir(dbf_path, StemOf(dbf_path) + (upper ? UpperAscii(e) : e));
}

std::string PackTempPath(const std::string& file_path)
{
    return file_path + ".pk";
}

std::string IndexTempPath(const std::string& file_path)
{
    return file_path + ".neu";
}

} // namespace engine
