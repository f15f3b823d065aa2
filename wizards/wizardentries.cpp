// The two wizard entries of the library: each makes a fresh settings object of the library, shows
// its wizard modally and releases everything again before it returns.
#include "wizards/wandler.h"

#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/dataset.h"
#include "platform/errorbox.h"
#include "platform/library.h"
#include "platform/ttable.h"
#include "platform/waitcursor.h"
#include "wizards/exp_wiz1.h"
#include "wizards/imp_wiz1.h"

#include <QApplication>

#include <optional>

namespace {

// Null and an empty text both come back empty, so the entries below need only one test for a
// missing argument. The result is a copy in UTF-8 form, independent of the caller's buffer.
QString Text(const uint8_t* text)
{
    if (!text)
        return {};
    return QString::fromStdString(
        platform::Cp1252ToUtf8(platform::ReadShortText(text, platform::kShortTextBuffer)));
}

// The library's settings for one wizard: a new object, and a missing KARTO.INI reported without
// ending the program that called us.
class WizardSettings {
public:
    WizardSettings()
    {
        InitSettingsUnit(SettingsVariant::Library);
        // The handler in force before is kept, since it belongs to whoever set it, and the
        // destructor puts it back.
        previous_ = SetSettingsFileMissingHandler(
            [](const QString& message) { platform::ErrorBox(QApplication::activeWindow(), message); });
    }
    ~WizardSettings()
    {
        SetSettingsFileMissingHandler(previous_);
        DoneSettingsUnit();
    }

private:
    SettingsFileMissingHandler previous_;
};

// Shows the message itself, so a caller only has to return when the result is true.
bool Refused(const QString& progDir)
{
    if (!progDir.isEmpty())
        return false;
    platform::ErrorBox(QApplication::activeWindow(),
                       QStringLiteral("Das Programmverzeichnis ist nicht angegeben; der Assistent kann nicht "
                                      "gestartet werden."));
    return true;
}

} // namespace

void SHOWIMPORTWIZARD(const uint8_t* progDir)
{
    const QString dir = Text(progDir);
    // qApp is tested first because the message box in Refused needs a running application; without
    // one the call returns silently.
    if (!qApp || Refused(dir))
        return;
    // Declared before the wizard, so it is destroyed after it: the settings stay valid until the
    // wizard is gone.
    WizardSettings settings;
    WizardProgramDirectory = dir;
    // Held in an optional so that the wait cursor covers only the building of the wizard and is
    // gone before exec starts.
    std::optional<platform::WaitCursor> wait(std::in_place);
    TImp_wiz_main Imp_wiz_main(QApplication::activeWindow(), platform::DefaultSession());
    wait.reset();
    Imp_wiz_main.exec();
}

void SHOWEXPORTWIZARD(const uint8_t* tableName, const uint8_t* progDir)
{
    const QString table = Text(tableName);
    const QString dir = Text(progDir);
    if (!qApp || Refused(dir))
        return;
    if (table.isEmpty()) {
        platform::ErrorBox(QApplication::activeWindow(),
                           QStringLiteral("Es ist keine Datenbank zum Export angegeben."));
        return;
    }
    WizardSettings settings;
    std::optional<platform::WaitCursor> wait(std::in_place);
    TExp_wiz_main Exp_wiz_main(QApplication::activeWindow(), platform::DefaultSession());
    AllocSettingsBuffers();
    // The buffers are allocated before Settings is written to, and the directory is set before the
    // INI section is read.
    Settings->ProgramDir = dir;
    ReadIniSection(QStringLiteral("Datenbanken"));
    Exp_wiz_main.datatable->SetTableName(table.toStdString());
    wait.reset();
    Exp_wiz_main.exec();
}
