#include "engine/sysinfo.h"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {

constexpr int kEngineVersion = 101;
constexpr int kInterfaceLevel = 101;

// __DATE__ is "Mmm dd yyyy", __TIME__ "hh:mm:ss".
void BuildStamp(SystemInfo& info)
{
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    char month[4] = {};
    std::sscanf(__DATE__, "%3s %d %d", month, &info.day, &info.year);
    const char* at = std::strstr(kMonths, month);
    info.month = at ? int(at - kMonths) / 3 + 1 : 0;
    int second = 0;
    std::sscanf(__TIME__, "%d:%d:%d", &info.hour, &info.minute, &second);
}

} // namespace

SystemInfo GetSystemInfo()
{
    SystemInfo info;
    info.name = "Karto dBase-Engine";
    info.version = kEngineVersion;
    info.interface_level = kInterfaceLevel;
    BuildStamp(info);
    info.language_driver = "DBWINUS0";
    info.local_share = true; // byte-range locks in the table file itself work between programs
    info.drivers = 1;
    info.lock_wait_seconds = 0;
    return info;
}

} // namespace engine
