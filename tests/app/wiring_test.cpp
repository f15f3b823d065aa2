// The program block's wiring: every browse command the program offers has its handler once the
// units are registered, and a browse window then offers it.
#include "records/browse_fixture.h"

#include "app/wiring.h"
#include "records/browse/childwin.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace {

class ProgramWiring : public karto::test::BrowseTest {};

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
        {"copy and move", bool(c.CopyOrMove),
         MenuItem(w->PopupMenu1, QStringLiteral("Datensätze &kopieren in Datenbank..."))->isEnabled() &&
             MenuItem(w->PopupMenu1, QStringLiteral("Datensätze &verschieben Datenbank..."))->isEnabled()},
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
