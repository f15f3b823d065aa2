#pragma once
// What both fuzz targets share: a private directory for the table files of one input, and a
// pass that reads (and tries to change) every record the way the program would.
#include "engine/cursor.h"
#include "engine/error.h"
#include "engine/session.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

inline const std::string& Dir()
{
    static const std::string dir = [] {
        char pattern[] = "/tmp/karto-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        static std::string made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return made;
    }();
    return dir;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Opens the table, reads every field of every record both ways, then appends and edits one
// record; engine::Error is the only failure allowed.
inline void Exercise(const std::string& dbf_path)
{
    try {
        engine::Session session;
        auto c = session.Open(dbf_path);
        for (c->First(); !c->Eof(); c->Next())
            for (size_t i = 0; i < c->FieldCount(); ++i)
                c->Field(i);
        for (c->Last(); !c->Bof(); c->Prior()) {
        }
        c->RecordCount();
        c->Append();
        for (size_t i = 0; i < c->FieldCount(); ++i) {
            try {
                c->SetField(i, engine::Value::Text("12"));
            } catch (const engine::Error&) {
            }
        }
        c->Post();
        c->First();
        c->Edit();
        c->Post();
        c->Delete();
    } catch (const engine::Error&) {
    }
}

} // namespace fuzz
