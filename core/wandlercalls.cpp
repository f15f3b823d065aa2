/*
 * Runs a wizard from a library that is loaded for that one call, and copies tables for handing
 * over. Both wizard calls turn their texts into fixed buffers and pass a lambda to CallEntry,
 * which loads the library, looks up the entry and runs the lambda on it. The buffers are locals of
 * the callers, so the pointers stay valid until the wizard returns.
 */
#include "core/wandlercalls.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/codepage.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/waitcursor.h"
#include "common/filterinfo.h"

#include <array>
#include <filesystem>
#include <optional>
#include <system_error>

namespace {

using ShortText = std::array<uint8_t, platform::kShortTextBuffer>;

// A text as the library takes it; a text longer than 255 bytes is not cut but refused (empty), so
// that a cut path never names another file.
ShortText Prefixed(const QString& text)
{
    ShortText buffer{};
    // The length is tested after the conversion because the limit counts cp1252 bytes: 200 umlauts
    // are 400 bytes in UTF-8 but 200 here, and fit.
    const std::string bytes = platform::Utf8ToCp1252(text.toStdString());
    if (bytes.size() <= platform::kMaxShortText)
        platform::WriteShortText(bytes, buffer.data(), buffer.size());
    return buffer;
}

template <class Fn, class Call> bool CallEntry(const std::string& libraryPath, const char* name, Call call)
{
    bool called = false;
    {
        // Held in an optional so that the wait cursor can end before the library does: it covers
        // loading and lookup, and is gone when the wizard opens.
        std::optional<platform::WaitCursor> wait(std::in_place);
        platform::Library library(libraryPath);
        Fn* entry = library.Function<Fn>(name);
        wait.reset();
        if (entry) {
            call(entry);
            called = true;
        }
    }
    // Stands behind the inner block, so the library is already released when the section is read
    // again.
    ReadIniSection(QStringLiteral("Datenbanken"));
    return called;
}

} // namespace

bool CallImportWizard(const QString& programDir, const std::string& libraryPath)
{
    const ShortText dir = Prefixed(programDir);
    return CallEntry<ShowImportWizardFn>(libraryPath, "SHOWIMPORTWIZARD",
                                         [&](ShowImportWizardFn* entry) { entry(dir.data()); });
}

bool CallExportWizard(const QString& tableName, const QString& programDir, const std::string& libraryPath)
{
    const ShortText table = Prefixed(tableName);
    const ShortText dir = Prefixed(programDir);
    return CallEntry<ShowExportWizardFn>(libraryPath, "SHOWEXPORTWIZARD",
                                         [&](ShowExportWizardFn* entry) { entry(table.data(), dir.data()); });
}

TableSnapshot::TableSnapshot(const QString& tablePath, const QString& dir)
{
    std::string base = tablePath.toStdString();
    if (std::filesystem::path(base).extension().string().size() == 4) // ".dbf" in any letter case
        base.resize(base.size() - 4);
    // Kept without an ending, since ".dbf" and ".dbt" are both added to the same name below.
    name_ = MakeTempName(dir, QStringLiteral(".dbf"));
    const std::string copy = name_.toStdString();
    // The member takes charge of the file before the copy starts: if the constructor throws later,
    // its destructor still runs and removes a partial copy.
    dbf_ = platform::TempFile(copy + ".dbf");
    std::error_code ec;
    std::filesystem::copy_file(platform::ResolveCaseBlind(base + ".dbf"), copy + ".dbf",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        throw engine::Error("Tabelle kann nicht kopiert werden: " + ec.message());
    // The memo file is optional; without one dbt_ stays as it was default-constructed.
    const std::string memo = platform::ResolveCaseBlind(base + ".dbt");
    if (std::filesystem::exists(memo)) {
        dbt_ = platform::TempFile(copy + ".dbt");
        std::filesystem::copy_file(memo, copy + ".dbt", std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec)
            throw engine::Error("Memodatei kann nicht kopiert werden: " + ec.message());
    }
}
