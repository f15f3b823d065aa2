/*
 * Brings table paths into one form and compares them, first as text and then by asking the file
 * system.
 */
#include "wizards/tablepath.h"

#include "platform/paths.h"

#include <filesystem>
#include <system_error>

QString CanonicalTablePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    std::string p = platform::ResolveCaseBlind(path.toStdString());
    std::error_code ec;
    const std::filesystem::path fp(p);
    // An existing file without an extension keeps its name; otherwise "LIT" becomes "LIT.dbf", in
    // the spelling found on disk if there is one.
    if (!std::filesystem::exists(fp, ec) && fp.extension().empty()) {
        const std::string withExt = platform::ResolveCaseBlind(p + ".dbf");
        if (std::filesystem::exists(withExt, ec))
            p = withExt;
        else
            p += ".dbf";
    }
    const std::filesystem::path canonical =
        std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
    return QString::fromStdString(ec ? p : canonical.string());
}

bool SameTable(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = CanonicalTablePath(a), cb = CanonicalTablePath(b);
    if (ca == cb)
        return true;
    // Catches two different paths to one file, such as hard links; an error counts as different.
    std::error_code ec;
    return std::filesystem::equivalent(ca.toStdString(), cb.toStdString(), ec) && !ec;
}
