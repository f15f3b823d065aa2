/*
 * Checks the Program Manager conversation at two levels: the macro text built for a request, and
 * the desktop files the service makes of it. The text can be examined without a service, because
 * MacroLines is filled even when nobody receives the request. With a service, a request is handed
 * over at once but its outcome arrives later through the Acknowledged signal, so the event loop
 * has to run before the next request is accepted. Error texts are collected through the message
 * function instead of being shown, and the service writes into a temporary directory.
 */
#include "core/ddeauto.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace, where QString lives. It makes failed comparisons show readable text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// None of the three directories is created here; the service has to make those it needs.
platform::ProgmanDirs DirsIn(const QString& root)
{
    return {root + "/apps", root + "/dirs", root + "/menus"};
}

// Runs the event loop, without which no acknowledgement could arrive. The count has to match
// exactly: one signal too many also ends in the timeout and returns false.
bool WaitForAcknowledgements(QSignalSpy& spy, int count)
{
    return QTest::qWaitFor([&] { return spy.count() == count; }, 5000);
}

// Splits at the first equals sign, so a value may contain further ones. Lines without a key, such
// as the group header, are skipped, and a file that cannot be opened gives an empty map, which
// then fails the comparisons.
std::map<QString, QString> ReadEntry(const QString& path)
{
    std::map<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys[line.left(eq)] = line.mid(eq + 1);
    }
    return keys;
}

} // namespace

TEST(TDDEAuto, MacroLinesTable)
{
    struct Case {
        const char* name;
        QString group;
        ProgmanItem item;
        QStringList itemLines; // DDEAddItem
        QString createLine;    // DDECreateGroup(group)
        QString showLine;      // DDEShowGroup(group, "7")
    };
    // The title is quoted in all of these cases, a path or group only where it contains a blank, a
    // comma or a quote. Quotes inside are doubled: say "hi" ends as say ""hi"" within the outer
    // quotes. The icon index stays a bare number, even at -1.
    const Case cases[] = {
        {"the installer's example, byte for byte",
         "Karto",
         {"Hilfedatei", "C:\\KARTO\\Karto.hlp", "C:\\KARTO", "C:\\KARTO\\Karto.exe", 2},
         {"[CreateGroup(Karto)][ShowGroup(Karto,4)]",
          "[Additem(C:\\KARTO\\Karto.hlp,\"Hilfedatei\",C:\\KARTO\\Karto.exe,2,,,C:\\KARTO)]",
          "[ShowGroup(Karto,6)]"},
         "[CreateGroup(Karto)]",
         "[ShowGroup(Karto,7)]"},
        {"plain Linux paths and icon 0 stay unquoted",
         "Karto",
         {"Karto Literaturdatenbank", "/opt/karto/karto", "/opt/karto", "/opt/karto/karto", 0},
         {"[CreateGroup(Karto)][ShowGroup(Karto,4)]",
          "[Additem(/opt/karto/karto,\"Karto Literaturdatenbank\",/opt/karto/karto,0,,,/opt/karto)]",
          "[ShowGroup(Karto,6)]"},
         "[CreateGroup(Karto)]",
         "[ShowGroup(Karto,7)]"},
        {"paths with blanks are quoted",
         "Karto",
         {"Karto Tutorial", "/home/anna/Meine Programme/Tutorial.doc", "/home/anna/Meine Programme",
          "/home/anna/Meine Programme/karto", 2},
         {"[CreateGroup(Karto)][ShowGroup(Karto,4)]",
          "[Additem(\"/home/anna/Meine Programme/Tutorial.doc\",\"Karto Tutorial\","
          "\"/home/anna/Meine Programme/karto\",2,,,\"/home/anna/Meine Programme\")]",
          "[ShowGroup(Karto,6)]"},
         "[CreateGroup(Karto)]",
         "[ShowGroup(Karto,7)]"},
        {"paths with commas and quotes, a title with quotes, a group with a blank",
         "Meine Gruppe",
         {"Das \"Handbuch\"", "/srv/a,b/say \"hi\"", "/srv/a,b", "/srv/a,b/karto", -1},
         {"[CreateGroup(\"Meine Gruppe\")][ShowGroup(\"Meine Gruppe\",4)]",
          "[Additem(\"/srv/a,b/say \"\"hi\"\"\",\"Das "
          "\"\"Handbuch\"\"\",\"/srv/a,b/karto\",-1,,,\"/srv/a,b\")]",
          "[ShowGroup(\"Meine Gruppe\",6)]"},
         "[CreateGroup(\"Meine Gruppe\")]",
         "[ShowGroup(\"Meine Gruppe\",7)]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDDEAuto dde(nullptr, nullptr);
        // Without a service DDECreateGroup reports a failure. The text is of no interest here, so
        // it is swallowed.
        dde.SetMessageFunction([](const QString&) {});
        dde.DDEAddItem(c.group, c.item);
        EXPECT_EQ(c.itemLines, dde.MacroLines);

        // Program Manager reads back exactly the values that were sent.
        std::vector<platform::ProgmanMacro> macros;
        ASSERT_TRUE(platform::ParseProgmanMacros(dde.MacroLines.join("\r\n"), &macros));
        // Three lines give four macros, because the first line carries both CreateGroup and
        // ShowGroup.
        ASSERT_EQ(4u, macros.size());
        EXPECT_EQ(QStringList({c.group}), macros[0].args);
        EXPECT_EQ(QStringList({c.group, "4"}), macros[1].args);
        // The two unused places between icon index and working directory must survive as empty
        // arguments; if they were dropped, the directory would be read from the wrong position.
        EXPECT_EQ(QStringList({c.item.CommandLine, c.item.Caption, c.item.IconFile,
                               QString::number(c.item.IconIndex), "", "", c.item.WorkingDirectory}),
                  macros[2].args);
        EXPECT_EQ(QStringList({c.group, "6"}), macros[3].args);

        dde.DDECreateGroup(c.group);
        // MacroLines holds only the latest request: the lines of the item added before are gone.
        EXPECT_EQ(QStringList({c.createLine}), dde.MacroLines);
        dde.DDEShowGroup(c.group, "7");
        EXPECT_EQ(QStringList({c.showLine}), dde.MacroLines);
    }
}

// The first-start window's conversation: group, show, three items, each request 3 s after the
// previous one (here: after its acknowledgement).
TEST(TDDEAuto, FirstStartGroupBecomesThreeDesktopEntries)
{
    karto::test::TempDir tmp;
    const QString root = QString::fromStdString(tmp.path().string());
    // The blank in the directory name forces quoting, both in the macros and in the Exec lines
    // checked below.
    const QString programDir = root + "/Karto Programme";
    ASSERT_TRUE(QDir().mkpath(programDir));
    for (const char* name : {"Karto.hlp", "Tutorial.doc", "karto"}) {
        QFile file(programDir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The files are empty, but karto may be executed. The expected Exec lines start it directly,
    // while the two documents go through xdg-open.
    QFile(programDir + "/karto").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    platform::ProgmanService service(DirsIn(root));
    QSignalSpy acks(&service, &platform::ProgmanService::Acknowledged);
    TDDEAuto dde(nullptr, &service);
    QStringList messages;
    dde.SetMessageFunction([&](const QString& text) { messages.append(text); });

    EXPECT_TRUE(dde.DDECreateGroup("Karto"));
    EXPECT_FALSE(dde.DDEShowGroup("Karto", "7")) << "sent before the acknowledgement: refused";
    // The refused request produces no acknowledgement of its own, so exactly one is awaited.
    ASSERT_TRUE(WaitForAcknowledgements(acks, 1));

    const ProgmanItem items[] = {
        {"Hilfedatei", programDir + "/Karto.hlp", programDir, programDir + "/karto", 2},
        {"Karto Tutorial", programDir + "/Tutorial.doc", programDir, programDir + "/karto", 2},
        {"Karto Literaturdatenbank", programDir + "/karto", programDir, programDir + "/karto", 0},
    };
    for (const ProgmanItem& item : items) {
        // The count is taken before sending, so the acknowledgement awaited below belongs to this
        // item and its success flag, the second signal argument, is the one examined.
        const int before = acks.count();
        EXPECT_TRUE(dde.DDEAddItem("Karto", item));
        ASSERT_TRUE(WaitForAcknowledgements(acks, before + 1));
        EXPECT_TRUE(acks.last().at(1).toBool()) << service.LastError().toStdString();
    }
    EXPECT_TRUE(messages.isEmpty());

    // The opening quote is part of this prefix; each expected line adds the file name and the
    // closing quote.
    const QString quoted = "\"" + programDir + "/";
    const std::map<QString, QString> exec = {
        {"Hilfedatei", "xdg-open " + quoted + "Karto.hlp\""},
        {"Karto Tutorial", "xdg-open " + quoted + "Tutorial.doc\""},
        {"Karto Literaturdatenbank", quoted + "karto\""},
    };
    // The names of the files are not assumed. An entry is recognised by its Name key, and that key
    // is checked first because at() would throw for an unknown one.
    const QStringList files = QDir(root + "/apps").entryList(QDir::Files);
    ASSERT_EQ(3, files.size());
    for (const QString& file : files) {
        auto entry = ReadEntry(root + "/apps/" + file);
        SCOPED_TRACE(entry["Name"].toStdString());
        ASSERT_EQ(1u, exec.count(entry["Name"]));
        EXPECT_EQ(exec.at(entry["Name"]), entry["Exec"]);
        EXPECT_EQ(programDir, entry["Path"]);
        EXPECT_EQ("X-Progman-Karto;", entry["Categories"]);
    }
    EXPECT_TRUE(QFile::exists(root + "/dirs/karto-Karto.directory"));
    EXPECT_TRUE(QFile::exists(root + "/menus/karto-Karto.menu"));
}

TEST(TDDEAuto, CreateGroupFailedOnEveryRefusalOthersStaySilent)
{
    enum class Setup { NoProgramManager, Busy, RefusedInAcknowledgement };
    struct Case {
        const char* name;
        Setup setup;
        // Tells an immediate refusal, where the message is there when the call returns, from one
        // that arrives with the acknowledgement.
        bool handedOver; // DDECreateGroup's return
    };
    const Case cases[] = {
        {"no Program Manager", Setup::NoProgramManager, false},
        {"previous request not yet acknowledged", Setup::Busy, false},
        {"Program Manager refuses the group", Setup::RefusedInAcknowledgement, true},
    };
    const ProgmanItem item = {"T", "/bin/true", "", "", 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        karto::test::TempDir tmp;
        const QString root = QString::fromStdString(tmp.path().string());
        platform::ProgmanDirs dirs = DirsIn(root);
        if (c.setup == Setup::RefusedInAcknowledgement) {
            // A plain file stands where a parent directory would be needed, so creating the
            // group's directory fails even for a privileged user.
            QFile blocker(root + "/blocker");
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            dirs.directories = blocker.fileName() + "/dirs";
        }
        platform::ProgmanService service(dirs);
        QSignalSpy acks(&service, &platform::ProgmanService::Acknowledged);
        TDDEAuto dde(nullptr, c.setup == Setup::NoProgramManager ? nullptr : &service);
        QStringList messages;
        dde.SetMessageFunction([&](const QString& text) { messages.append(text); });

        if (c.setup == Setup::Busy) {
            // Leaves a request unacknowledged on purpose, as the event loop does not run before
            // the next call.
            ASSERT_TRUE(dde.DDEShowGroup("Karto", "7"));
        }
        EXPECT_EQ(c.handedOver, dde.DDECreateGroup("Karto"));
        if (c.handedOver) {
            EXPECT_TRUE(messages.isEmpty()) << "the refusal comes with the acknowledgement";
            ASSERT_TRUE(WaitForAcknowledgements(acks, 1));
        }
        // One message per failed attempt, with the same text whichever way the refusal came.
        EXPECT_EQ(QStringList({"CreateGroup Failed"}), messages);

        // Refusals of the other two requests are not reported.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.Busy(); }, 5000));
        // Only messages from the two calls below may count. With a service, the second call also
        // meets a pending first one, so a busy refusal is covered as well.
        messages.clear();
        dde.DDEShowGroup("Karto", "7");
        dde.DDEAddItem("Karto", item);
        // Waits until the service is idle, so that a message coming with a late acknowledgement
        // would still be caught.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.Busy(); }, 5000));
        EXPECT_TRUE(messages.isEmpty());
    }
}
