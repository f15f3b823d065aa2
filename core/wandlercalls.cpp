#include "core/wandlercalls.h"

#include "core/settings.h"
#include "platform/codepage.h"
#include "platform/library.h"
#include "platform/waitcursor.h"
#include "wizards/filterinfo.h"

#include <array>
#include <optional>

namespace {

using ShortText = std::array<uint8_t, platform::kShortTextBuffer>;

// A text as the library takes it; a text longer than 255 bytes is not cut but refused (empty), so
// that a cut path never names another file.
ShortText Prefixed(const QString& text)
{
    ShortText buffer{};
    const std::string bytes = platform::Utf8ToCp1252(text.toStdString());
    if (bytes.size() <= platform::kMaxShortText)
        platform::WriteShortText(bytes, buffer.data(), buffer.size());
    return buffer;
}

template <class Fn, class Call> bool CallEntry(const std::string& libraryPath, const char* name, Call call)
{
    bool called = false;
    {
        std::optional<platform::WaitCursor> wait(std::in_place);
        platform::Library library(libraryPath);
        Fn* entry = library.Function<Fn>(name);
        wait.reset();
        if (entry) {
            call(entry);
            called = true;
        }
    }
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
