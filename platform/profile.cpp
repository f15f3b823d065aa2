/*
 * Holds an INI file as a list of raw cp1252 lines and parses them again for each lookup, so there
 * is no second model to keep in step with the text. Load splits the bytes into lines_, FindGroup
 * and FindKey turn names into line indexes, and the readers and writers work on those indexes. A
 * caller's name is upper-cased before a search, because names are compared as upper-cased bytes. A
 * Range or index holds until lines_ next grows or shrinks. Save joins the lines and swaps the
 * result in by rename.
 */
#include "platform/profile.h"

#include "engine/error.h"
#include "platform/codepage.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <random>

namespace platform {
namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// What one line is, decoded from its cp1252 bytes.
struct Parsed {
    enum Kind { Other, Header, Entry } kind = Other;
    std::string_view name;  // group name or key, trimmed
    std::string_view value; // trimmed value of an entry
};

// The views in the result point into line, so they last no longer than the string behind it.
// Quotes around a value are kept here; ReadString takes them off.
Parsed Parse(std::string_view line)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';')
        return {};
    if (t.front() == '[') {
        size_t close = t.find(']');
        // For "[Main] x" close is 5 and the name is the 4 characters after the bracket. Without a
        // closing bracket the rest of the line is the name, so "[Main" opens Main too.
        std::string_view name = t.substr(1, close == std::string_view::npos ? t.npos : close - 1);
        return {Parsed::Header, Trim(name), {}};
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return {};
    return {Parsed::Entry, Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// Names as stored in the file (cp1252), for comparing.
std::string Key(std::string_view utf8)
{
    return AnsiUpperBytes(Utf8ToCp1252(Trim(utf8)));
}

bool SameName(std::string_view fileBytes, const std::string& key)
{
    return fileBytes.size() == key.size() && AnsiUpperBytes(fileBytes) == key;
}

std::string OneLine(std::string_view utf8)
{
    std::string s = Utf8ToCp1252(utf8);
    for (char& c : s) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return s;
}

std::string TempNameBeside(const std::string& target)
{
    static std::mt19937 rng{std::random_device{}()};
    static const char kHex[] = "0123456789abcdef";
    std::string name = target + ".tmp";
    for (int i = 0; i < 8; ++i)
        name += kHex[rng() % 16];
    return name;
}

} // namespace

std::optional<int> ParseProfileInteger(std::string_view text)
{
    text = Trim(text);
    int base = 10;
    bool negative = false;
    // The size test leaves a bare "0x" to the decimal parse, which stops at the x and refuses the
    // text. A sign and a prefix do not combine: "-0x10" fails in the same way.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars takes a minus sign of its own, so "--5" would arrive here as -5; the value < 0
    // test refuses it. Comparing end refuses trailing text such as "12px".
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    if (negative)
        value = -value;
    // The range is tested after the sign is applied, in a wider type, so "-2147483648" passes
    // while "2147483648" and "0xFFFFFFFF" do not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

ProfileFile::ProfileFile(std::string path, engine::Env& env) : path_(std::move(path)), env_(env) {}

bool ProfileFile::Load()
{
    lines_.clear();
    std::string data;
    try {
        auto file = env_.Open(path_, engine::OpenMode::ReadOnly);
        data.resize(file->Size());
        // The count from ReadAt sets the final size, so a short read leaves no zero bytes at the
        // end.
        data.resize(file->ReadAt(0, data.data(), data.size()));
    } catch (const engine::Error&) {
        return false;
    }
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        Line line;
        // A last line without a line end is marked None so that Contents can give back the same
        // bytes. A file that does end in a line feed gets no extra empty line, as the loop stops
        // once start reaches the size.
        if (nl == std::string::npos) {
            line.text = data.substr(start);
            line.end = LineEnd::None;
            start = data.size();
        } else {
            size_t len = nl - start;
            line.end = LineEnd::Lf;
            if (len > 0 && data[nl - 1] == '\r') {
                --len;
                line.end = LineEnd::CrLf;
            }
            line.text = data.substr(start, len);
            start = nl + 1;
        }
        lines_.push_back(std::move(line));
    }
    return true;
}

// group must come from Key. With the lines "[A]", "x=1", "", "[B]" the result for A is {0, 3}.
std::optional<ProfileFile::Range> ProfileFile::FindGroup(const std::string& group, size_t from) const
{
    for (size_t i = from; i < lines_.size(); ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind != Parsed::Header || !SameName(p.name, group))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && Parse(lines_[end].text).kind != Parsed::Header)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> ProfileFile::FindKey(const Range& range, const std::string& key) const
{
    for (size_t i = range.header + 1; i < range.end; ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind == Parsed::Entry && SameName(p.name, key))
            return i;
    }
    return std::nullopt;
}

std::string ProfileFile::ReadString(std::string_view group, std::string_view key, std::string_view def) const
{
    auto range = FindGroup(Key(group));
    auto line = range ? FindKey(*range, Key(key)) : std::nullopt;
    if (!line)
        return std::string(def);
    std::string_view value = Parse(lines_[*line].text).value;
    // The size test keeps a lone quote character from counting as its own partner. One pair comes
    // off, and blanks inside it survive because trimming was done before.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Cp1252ToUtf8(value);
}

int ProfileFile::ReadInteger(std::string_view group, std::string_view key, int def) const
{
    if (!HasKey(group, key))
        return def;
    return ParseProfileInteger(ReadString(group, key, "")).value_or(def);
}

bool ProfileFile::HasGroup(std::string_view group) const
{
    return FindGroup(Key(group)).has_value();
}

bool ProfileFile::HasKey(std::string_view group, std::string_view key) const
{
    auto range = FindGroup(Key(group));
    return range && FindKey(*range, Key(key));
}

std::vector<std::string> ProfileFile::ReadKeys(std::string_view group) const
{
    std::vector<std::string> keys;
    std::vector<std::string> seen;
    auto range = FindGroup(Key(group));
    if (!range)
        return keys;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        Parsed p = Parse(lines_[i].text);
        if (p.kind != Parsed::Entry)
            continue;
        std::string upper = AnsiUpperBytes(p.name);
        if (std::find(seen.begin(), seen.end(), upper) != seen.end())
            continue;
        seen.push_back(upper);
        keys.push_back(Cp1252ToUtf8(p.name));
    }
    return keys;
}

std::vector<std::string> ProfileFile::Groups() const
{
    std::vector<std::string> groups;
    for (const Line& line : lines_) {
        Parsed p = Parse(line.text);
        if (p.kind == Parsed::Header)
            groups.push_back(Cp1252ToUtf8(p.name));
    }
    return groups;
}

void ProfileFile::Insert(size_t at, std::string text)
{
    // The old last line may lack a line end; without one the new text would be glued to it.
    if (at > 0 && lines_[at - 1].end == LineEnd::None)
        lines_[at - 1].end = LineEnd::CrLf;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), LineEnd::CrLf});
}

void ProfileFile::WriteString(std::string_view group, std::string_view key, std::string_view value)
{
    std::string keyBytes = OneLine(Trim(key));
    std::string valueBytes = OneLine(value);
    auto range = FindGroup(Key(group));
    if (!range) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty())
            Insert(lines_.size(), "");
        std::string heading = "[";
        heading.append(OneLine(Trim(group))).append("]");
        Insert(lines_.size(), heading);
        Insert(lines_.size(), keyBytes + "=" + valueBytes);
        return;
    }
    if (auto line = FindKey(*range, AnsiUpperBytes(keyBytes))) {
        // Keep the key as the file spells it; only the value changes.
        std::string fileKey(Parse(lines_[*line].text).name);
        // fileKey is a copy because the view from Parse points into the text being replaced here.
        // "  Key = old" becomes "Key=new", and the line keeps its line end.
        lines_[*line].text = fileKey + "=" + valueBytes;
        return;
    }
    // Steps back over the blank lines that separate this group from the next, but not past the
    // header. With the header at 0, "x=1" at 1, a blank at 2 and end 3, the new key goes in at 2.
    size_t at = range->end;
    while (at > range->header + 1 && Trim(lines_[at - 1].text).empty())
        --at;
    Insert(at, keyBytes + "=" + valueBytes);
}

void ProfileFile::WriteInteger(std::string_view group, std::string_view key, int value)
{
    WriteString(group, key, std::to_string(value));
}

void ProfileFile::EraseGroup(std::string_view group)
{
    std::string name = Key(group);
    // Each erase shifts the later indexes, so the search starts over. It ends because every pass
    // removes at least one header.
    while (auto range = FindGroup(name)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    }
}

void ProfileFile::DeleteKey(std::string_view group, std::string_view key)
{
    auto range = FindGroup(Key(group));
    if (!range)
        return;
    if (auto line = FindKey(*range, Key(key)))
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*line));
}

std::string ProfileFile::Contents() const
{
    std::string data;
    for (const Line& line : lines_) {
        data += line.text;
        if (line.end == LineEnd::CrLf)
            data += "\r\n";
        else if (line.end == LineEnd::Lf)
            data += '\n';
    }
    return data;
}

void ProfileFile::Save()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string target = path_;
    // A rename onto a link would replace the link itself, so the file behind it becomes the
    // target.
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (!ec)
            target = real.string();
    }
    std::string data = Contents();
    std::string temp;
    std::unique_ptr<engine::File> file;
    for (int attempt = 0; !file; ++attempt) {
        temp = TempNameBeside(target);
        try {
            file = env_.Open(temp, engine::OpenMode::CreateNew);
        } catch (const engine::Error&) {
            if (attempt == 3)
                throw;
        }
    }
    try {
        file->WriteAt(0, data.data(), data.size());
        // Sync comes before the rename so that a crash cannot leave the target name on data not
        // yet written. Permissions are copied while the file still has its temporary name; failing
        // to copy them does not stop the save.
        file->Sync();
        file.reset();
        fs::file_status old = fs::status(target, ec);
        if (!ec && fs::exists(old))
            fs::permissions(temp, old.permissions(), ec);
        env_.Rename(temp, target);
    } catch (...) {
        file.reset();
        try {
            env_.Remove(temp);
        } catch (const engine::Error&) {
        }
        throw;
    }
}

} // namespace platform
