#pragma once
// Profile files (the INI format of KARTO.INI, WIN.INI and the print masks) with the semantics of
// the Windows profile functions, read and written by us and never through QSettings.
//
// Format: lines "[group]" open a group; "key=value" lines belong to the group above them; lines
// whose first non-blank character is ";" are comments; other lines (blank, text without "=",
// lines before the first group) are kept but carry nothing. On disk the text is cp1252; in memory
// and through this interface it is UTF-8.
//
// Windows rules kept here:
// - group and key names compare without regard to case (ANSI rules, platform::EqualsCaseBlind);
//   keys may hold any character but "=" and line breaks (":" "." "#" "&" and spaces included).
// - spaces and tabs around a group name, a key and a value are not part of them; blanks inside
//   are. A value enclosed in a pair of matching double or single quotes is returned without
//   them, as GetPrivateProfileString does.
// - a group owns every line from its header to the next header (comments and blank lines too).
// - when a group or key appears twice, reading and writing use the first one.
// - writing a key changes its line in place; a new key goes after the last non-blank line of its
//   group; a new group goes at the end of the file, after one blank line. Every other line stays
//   byte for byte, with its own line end; lines we write end in CR LF. LF-only files are read.
// - erasing a group removes every group of that name with all its lines.
//
// A damaged file (NUL bytes, binary data, very long lines, no final line end) is read as far as it
// makes sense and never makes a call fail.
//
// Changes are made in memory; Save writes the whole file at once through a temporary file in the
// same directory that is then renamed over it, so a crash leaves either the old or the new file.
#include "engine/env.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The integer of a profile value: decimal with an optional sign, or hexadecimal after "0x"/"0X";
// blanks around it are ignored. Nothing when the text is no number or does not fit an int.
std::optional<int> ParseProfileInteger(std::string_view text);

class ProfileFile {
public:
    // A profile for `path`, empty until Load. All file access goes through `env`.
    explicit ProfileFile(std::string path, engine::Env& env = engine::Env::Default());

    // Reads the file. Returns false, leaving the profile empty, when it cannot be opened and read
    // (missing, no permission, a directory).
    bool Load();
    const std::string& Path() const { return path_; }

    // The value of key in group; `def` when the group or the key is missing.
    std::string ReadString(std::string_view group, std::string_view key, std::string_view def) const;
    // The value as ParseProfileInteger reads it; `def` when missing or no number.
    int ReadInteger(std::string_view group, std::string_view key, int def) const;
    bool HasGroup(std::string_view group) const;
    bool HasKey(std::string_view group, std::string_view key) const;
    // The keys of a group in file order, each once, as spelled in the file.
    std::vector<std::string> ReadKeys(std::string_view group) const;
    // The group names in file order, as spelled in the file.
    std::vector<std::string> Groups() const;

    // Sets key in group to value (see the placement rules above). Line breaks in key or value
    // become spaces, since they would split the line.
    void WriteString(std::string_view group, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view group, std::string_view key, int value);
    void EraseGroup(std::string_view group);
    void DeleteKey(std::string_view group, std::string_view key);

    // Writes the profile to Path() (to the target of a symbolic link), keeping the old file's
    // permissions; creates the file when missing. Throws engine::Error when it cannot be written;
    // the file on disk is then unchanged and no temporary file is left.
    void Save();

    // The bytes Save writes.
    std::string Contents() const;

private:
    enum class LineEnd { None, Lf, CrLf };
    struct Line {
        std::string text; // cp1252 bytes without the line end
        LineEnd end = LineEnd::CrLf;
    };
    struct Range {
        size_t header; // index of the "[group]" line
        size_t end;    // one past the group's last line
    };

    std::optional<Range> FindGroup(const std::string& group, size_t from = 0) const;
    std::optional<size_t> FindKey(const Range& range, const std::string& key) const;
    void Insert(size_t at, std::string text);

    std::string path_;
    engine::Env& env_;
    std::vector<Line> lines_;
};

} // namespace platform
