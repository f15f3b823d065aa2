// The program block's wiring: every browse command the program offers has its handler once the
// units are registered and the main window's commands wired, and a browse window then offers it.
#include "records/browse_fixture.h"

#include "app/wiring.h"
#include "core/mainform.h"
#include "records/browse/childwin.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

using platform::MessageResult;

namespace {

// The main window finds its KARTO.INI (the fixture's) through a WIN.INI of its own.
class ProgramWiring : public karto::test::BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        const std::string winIni = dir.file("WIN.INI");
        std::ofstream(winIni, std::ios::binary)
            << "[Karto]\r\nProgrammverzeichnis=" << dir.path().string() << "\r\n";
        ::setenv("KARTO_WININI", winIni.c_str(), 1);
    }
    void TearDown() override
    {
        BrowseTest::TearDown();
        SetFontHolder(nullptr);
        ::unsetenv("KARTO_WININI");
    }
};

QAction* MenuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

TEST_F(ProgramWiring, EveryBrowseCommandOfTheProgramHasItsHandlerAndIsOffered)
{
    BrowseCommandHandlers() = {};
    RegisterUnits();
    // The fixture's KARTO.INI names neither databases nor print masks: the main window says so.
    boxes.Expect("KARTO.INI: Konnte in der Sektion [Datenbanken]", MessageResult::Ok)
        .Expect("KARTO.INI: Konnte in der Sektion [Druckmasken]", MessageResult::Ok);
    TMainForm form(session);
    WireMenuCommands(form);
    const BrowseCommands& c = BrowseCommandHandlers();
    CreateDatabase("lit.dbf", {{{"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}}});
    TMDIChild* w = Open(1);
    ASSERT_FALSE(w->CreationFailed());

    struct Case {
        const char* command;
        bool handlerSet;
        bool offered;
    };
    const Case cases[] = {
        {"record editor (Neu, Ansehen, Bearbeiten)", bool(c.ShowEditor),
         w->BitBtn6->isEnabled() && w->BitBtn7->isEnabled() && w->BitBtn8->isEnabled()},
        {"replace (Ersetzen)", bool(c.Replace), w->BitBtn4->isEnabled()},
        {"print (Drucken)", bool(c.Print), w->BitBtn3->isEnabled()},
        {"copy and move", bool(c.CopyOrMove),
         MenuItem(w->PopupMenu1, QStringLiteral("Datensätze &kopieren in Datenbank..."))->isEnabled() &&
             MenuItem(w->PopupMenu1, QStringLiteral("Datensätze &verschieben Datenbank..."))->isEnabled()},
        {"export", bool(c.Export),
         MenuItem(w->PopupMenu1, QStringLiteral("Datensätze &exportieren..."))->isEnabled()},
        {"shown fields", bool(c.FieldSettings),
         MenuItem(w->PopupMenu2, QStringLiteral("Anzu&zeigende Felder einstellen..."))->isEnabled()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        EXPECT_TRUE(k.handlerSet);
        EXPECT_TRUE(k.offered);
    }
}

} // namespace
