#pragma once
// What the engine tells about itself: its version, how it shares tables and which language
// driver it uses. The system information shows these beside the counts it gathers itself.
// Everything here is fixed when the engine is built; nothing is read from disk.
#include <string>

namespace engine {

struct SystemInfo {
    std::string name;                 // "Karto dBase-Engine"
    int version = 0;                  // engine version, major * 100 + minor
    int interface_level = 0;          // level of the interface the program is written against
    int year = 0, month = 0, day = 0; // when this engine was built
    int hour = 0, minute = 0;
    std::string language_driver; // the driver of new tables and of text comparison: "DBWINUS0"
    bool local_share = false;    // tables on a local disk can be opened by several programs at once
    int drivers = 0;             // table drivers built in (dBase)
    int lock_wait_seconds = 0;   // how long a locked record is waited for (record locks never wait)
};

// The engine's facts. Never throws.
SystemInfo GetSystemInfo();

} // namespace engine
