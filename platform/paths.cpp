/*
 * Finds the files and directories the program uses, on a file system that may tell upper from
 * lower case. ResolveCaseBlind walks a path one component at a time and asks FindCaseBlind for the
 * real spelling where a name is missing; the other functions join paths or derive them from the
 * environment and the running program. Nothing is cached, so each call sees the disk and the
 * environment as they are then.
 */
#include "platform/paths.h"

#include "platform/codepage.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// lstat does not follow a final link, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `dir` that matches `name` case-blind, or "" when none does.
std::string FindCaseBlind(const std::string& dir, const std::string& name)
{
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == ".." || !EqualsCaseBlind(entry, name))
            continue;
        if (entry == name) {
            best = entry;
            break;
        }
        // Directory order is arbitrary; taking the smallest name makes the choice the same each
        // time.
        if (best.empty() || entry < best)
            best = entry;
    }
    ::closedir(d);
    return best;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $var when it holds an absolute path, else $HOME + fallback.
std::string XdgDir(const char* var, const char* fallback)
{
    std::string dir = Env(var);
    if (!dir.empty() && dir[0] == '/')
        return dir;
    return JoinPath(Env("HOME"), fallback);
}

} // namespace

// With only /data/Karto.ini on disk, /data/KARTO.INI keeps "data", finds "Karto.ini" in it and
// gives /data/Karto.ini.
std::string ResolveCaseBlind(const std::string& path)
{
    if (path.empty() || Exists(path))
        return path;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string current = path[0] == '/' ? "/" : "";
    bool matching = true;
    for (const std::string& part : parts) {
        std::string next = current.empty() ? part : JoinPath(current, part);
        // Once a name has no match, nothing below it is looked up. FindCaseBlind skips the dot
        // entries, so they are kept as written.
        if (matching && part != "." && part != ".." && !Exists(next)) {
            std::string found = FindCaseBlind(current, part);
            if (found.empty())
                matching = false;
            else
                next = current.empty() ? found : JoinPath(current, found);
        }
        current = next;
    }
    if (path.back() == '/' && current.back() != '/')
        current += '/';
    return current;
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string RemoveTrailingSlash(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string WinIniPath()
{
    std::string file = Env("KARTO_WININI");
    if (!file.empty())
        return file;
    return JoinPath(XdgDir("XDG_CONFIG_HOME", ".config"), "karto/win.ini");
}

std::string ProgramFileDirectory()
{
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size())
        return {};
    buf.resize(static_cast<size_t>(n));
    return buf.substr(0, buf.rfind('/') + 1);
}

std::string DefaultProgramDirectory()
{
    return JoinPath(XdgDir("XDG_DATA_HOME", ".local/share"), "karto");
}

} // namespace platform
