/*
 * Tests a service that takes program-manager macros such as [CreateGroup(Karto)] and turns them
 * into freedesktop menu files. Parsing and quoting are checked first as plain functions; after
 * that, requests go to a ProgmanService, the event loop runs until the acknowledgement arrives,
 * and the written files are read back raw and compared. A service keeps its current group between
 * requests, so AddItem depends on an earlier successful CreateGroup. The last test checks how the
 * target folders follow from environment variables.
 */
#include "platform/progman.h"

#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Found by argument-dependent lookup when googletest prints a failed comparison, so it has to sit
// in the global namespace where QString is declared.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace platform {
// Lies in platform for the same lookup. Arguments are joined with | because a comma may be part of
// one.
void PrintTo(const ProgmanMacro& m, std::ostream* os)
{
    *os << m.name.toStdString() << "(" << m.args.join(u'|').toStdString() << ")";
}
} // namespace platform

using platform::ParseProgmanMacros;
using platform::ProgmanDirs;
using platform::ProgmanMacro;
using platform::ProgmanService;
using platform::QuoteProgmanArgument;
using platform::QuoteProgmanString;

namespace {

// Names the folders without creating them, so the service has to make them itself when it writes.
ProgmanDirs DirsIn(const karto::test::TempDir& tmp)
{
    const QString root = QString::fromStdString(tmp.path().string());
    return {root + "/apps", root + "/dirs", root + "/menus"};
}

// Sends one request and waits for its acknowledgement; returns whether it was accepted.
bool Send(ProgmanService& service, const QString& request)
{
    QSignalSpy spy(&service, &ProgmanService::Acknowledged);
    if (service.Execute(request) == 0) {
        ADD_FAILURE() << "refused at once: " << request.toStdString();
        return false;
    }
    // Runs the event loop while waiting, at most five seconds. A timeout returns false like a
    // refusal does, but it also records a failure, so a test that expects a refusal cannot pass by
    // it.
    if (!QTest::qWaitFor([&] { return spy.count() == 1; }, 5000)) {
        ADD_FAILURE() << "no acknowledgement for " << request.toStdString();
        return false;
    }
    return spy.at(0).at(1).toBool();
}

// Returns an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison in the caller.
QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The raw (still escaped) values of a desktop entry, by key.
std::map<QString, QString> ReadEntry(const QString& path)
{
    std::map<QString, QString> keys;
    for (const QString& line : ReadText(path).split(u'\n')) {
        // Splits at the first equals sign only, so Exec=/x=y/prog gives the key Exec and the value
        // /x=y/prog. The header line has no equals sign and is skipped, as is a line that starts
        // with one.
        qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            keys[line.left(eq)] = line.mid(eq + 1);
    }
    return keys;
}

// Hidden files count too, so a leftover temporary file with a leading dot would be noticed. The
// list is sorted by name, and a folder that does not exist gives an empty list.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ProgmanMacros, ParseTable)
{
    struct Case {
        const char* name;
        QString text;
        bool ok;
        std::vector<ProgmanMacro> macros;
    };
    // Positions matter, so empty arguments are kept: in the notepad row four commas stand between
    // the third argument and the last, which gives three empty ones and seven in all. A backslash
    // has no special meaning, so "c:\" ends at its second quote. [ExitProgman] has no arguments,
    // whereas [Reload()] has one empty argument.
    const Case cases[] = {
        {"the installer's three lines",
         "[CreateGroup(Karto)][ShowGroup(Karto,4)]\r\n"
         "[Additem(C:\\KARTO\\Karto.hlp,\"Hilfedatei\",C:\\KARTO\\Karto.exe,2,,,C:\\KARTO)]\r\n"
         "[ShowGroup(Karto,6)]",
         true,
         {{"CreateGroup", {"Karto"}},
          {"ShowGroup", {"Karto", "4"}},
          {"Additem",
           {"C:\\KARTO\\Karto.hlp", "Hilfedatei", "C:\\KARTO\\Karto.exe", "2", "", "", "C:\\KARTO"}},
          {"ShowGroup", {"Karto", "6"}}}},
        {"blanks around arguments, backslash before a closing quote",
         "[AddItem(notepad.exe, \"Notepad\", notepad.exe,,,, \"c:\\\")]",
         true,
         {{"AddItem", {"notepad.exe", "Notepad", "notepad.exe", "", "", "", "c:\\"}}}},
        {"quotes protect commas, brackets, parentheses, line breaks; doubled quote",
         "[AddItem(\"/a,b/(x) [y]/say \"\"hi\"\"\r\n\")]",
         true,
         {{"AddItem", {"/a,b/(x) [y]/say \"hi\"\r\n"}}}},
        {"blanks between and inside macros; inner blanks of a plain argument kept",
         " [ CreateGroup ( My Group ) ]  [ShowGroup(My Group,7)] \r\n",
         true,
         {{"CreateGroup", {"My Group"}}, {"ShowGroup", {"My Group", "7"}}}},
        {"no argument list, empty argument list",
         "[ExitProgman][Reload()]",
         true,
         {{"ExitProgman", {}}, {"Reload", {""}}}},
        {"empty request", "", false, {}},
        {"only blanks", " \r\n\t", false, {}},
        {"no brackets", "CreateGroup(Karto)", false, {}},
        {"missing ]", "[CreateGroup(Karto)", false, {}},
        {"missing )", "[CreateGroup(Karto]", false, {}},
        {"unterminated quote", "[CreateGroup(\"Karto)]", false, {}},
        {"text after a quoted argument", "[CreateGroup(\"Kar\"to)]", false, {}},
        {"quote inside a plain argument", "[CreateGroup(Ka\"rto)]", false, {}},
        {"parenthesis inside a plain argument", "[CreateGroup(a(b))]", false, {}},
        {"bracket inside a plain argument", "[CreateGroup(a]b)]", false, {}},
        {"text after the last macro", "[CreateGroup(Karto)]x", false, {}},
        {"macro without a name", "[(Karto)]", false, {}},
        {"line break inside a plain argument", "[CreateGroup(Kar\r\nto)]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ProgmanMacro> macros;
        QString error;
        EXPECT_EQ(c.ok, ParseProgmanMacros(c.text, &macros, &error));
        if (c.ok)
            EXPECT_EQ(c.macros, macros);
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(ProgmanMacros, QuotedArgumentsParseBackUnchanged)
{
    struct Case {
        QString value;
        QString quoted; // what QuoteProgmanArgument writes
    };
    // Blanks, commas, brackets, line breaks and quotes bring on quoting, while the empty value
    // stays empty. An inner quote is doubled, so a backslash followed by a quote is written as an
    // opening quote, the backslash, two quotes and a closing quote.
    const Case cases[] = {
        {"Karto", "Karto"},
        {"C:\\KARTO\\Karto.exe", "C:\\KARTO\\Karto.exe"},
        {"", ""},
        {"/home/anna/Meine Programme", "\"/home/anna/Meine Programme\""},
        {"/srv/a,b", "\"/srv/a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"(x)[y]", "\"(x)[y]\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"line\r\nbreak", "\"line\r\nbreak\""},
        {"\\\"", "\"\\\"\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(c.quoted, QuoteProgmanArgument(c.value));
        std::vector<ProgmanMacro> macros;
        // The value goes through both quoting functions and has to come back unchanged from each.
        ASSERT_TRUE(ParseProgmanMacros(
            "[AddItem(" + QuoteProgmanArgument(c.value) + "," + QuoteProgmanString(c.value) + ")]", &macros));
        ASSERT_EQ(1u, macros.size());
        EXPECT_EQ(QStringList({c.value, c.value}), macros[0].args);
    }
}

TEST(ProgmanService, AcknowledgesThroughTheEventLoopAndRefusesWhileBusy)
{
    karto::test::TempDir tmp;
    ProgmanService service(DirsIn(tmp));
    QSignalSpy spy(&service, &ProgmanService::Acknowledged);

    // Execute returns a nonzero number for a request it has taken; the work itself waits for the
    // event loop, as the empty folder below shows.
    const quint64 first = service.Execute("[CreateGroup(Karto)]");
    ASSERT_NE(0u, first);
    EXPECT_TRUE(service.Busy());
    EXPECT_EQ(0, spy.count());
    EXPECT_TRUE(FilesIn(service.Dirs().directories).isEmpty()) << "ran before the event loop";
    EXPECT_EQ(0u, service.Execute("[ShowGroup(Karto,7)]")) << "a second request while busy";

    // A receiver of the acknowledgement may send the next request at once.
    quint64 second = 0;
    // Connected before the event loop runs, so it sees the first acknowledgement too. The service
    // must no longer be busy when it emits the signal, or this nested Execute would return 0. The
    // check against first keeps the second acknowledgement from sending a third request.
    QObject::connect(&service, &ProgmanService::Acknowledged, &service, [&](quint64 transaction, bool) {
        if (transaction == first)
            second = service.Execute("[ShowGroup(Karto,7)]");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 2; }, 5000));
    EXPECT_EQ(first, spy.at(0).at(0).toULongLong());
    EXPECT_TRUE(spy.at(0).at(1).toBool());
    EXPECT_NE(0u, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, spy.at(1).at(0).toULongLong());
    EXPECT_TRUE(spy.at(1).at(1).toBool()) << service.LastError().toStdString();
    EXPECT_FALSE(service.Busy());
    EXPECT_EQ(QStringList({"karto-Karto.directory"}), FilesIn(service.Dirs().directories));
}

TEST(ProgmanService, RequestTable)
{
    struct Case {
        const char* name;
        QString before; // an accepted request run first, or empty
        QString request;
        bool accepted;
        bool nothingWritten; // by the request itself
    };
    // Requests with a valid CreateGroup in front of a bad macro must leave no file, so the whole
    // text has to be checked before the first write. In [CreateGroup( )] the blanks are trimmed
    // and the name is empty. The unbalanced row is correct as a macro: its three quotes open the
    // argument and yield one literal quote, and only the resulting command line lacks the partner.
    const Case cases[] = {
        {"group created and shown", "", "[CreateGroup(Karto)][ShowGroup(Karto,7)]", true, false},
        {"macro names compare without case", "", "[createGROUP(Karto)][SHOWgroup(Karto,1)]", true, false},
        {"unknown macro refuses the whole request first", "", "[CreateGroup(Karto)][DeleteGroup(Karto)]",
         false, true},
        {"syntax fault refuses the whole request", "", "[CreateGroup(Karto)][ShowGroup(Karto,4)", false,
         true},
        {"group name missing", "", "[CreateGroup( )]", false, true},
        {"show command out of range", "[CreateGroup(Karto)]", "[ShowGroup(Karto,9)]", false, true},
        {"show command missing", "[CreateGroup(Karto)]", "[ShowGroup(Karto)]", false, true},
        {"showing a group that does not exist", "", "[ShowGroup(Karto,1)]", false, true},
        {"item without a current group", "", "[AddItem(/bin/true,\"T\")]", false, true},
        {"icon index not a number", "[CreateGroup(K)]", "[AddItem(/bin/true,\"T\",,x)]", false, true},
        {"too many arguments", "[CreateGroup(K)]", "[AddItem(/bin/true,,,,,,,,,,)]", false, true},
        {"unbalanced quote in the command line", "[CreateGroup(K)]", "[AddItem(\"\"\"/bin/true x\")]", false,
         true},
        {"item into the group the service last selected", "[CreateGroup(K)]", "[AddItem(/bin/true,\"T\")]",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and service for each row, since the current group and the files would
        // otherwise carry over.
        karto::test::TempDir tmp;
        ProgmanService service(DirsIn(tmp));
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(Send(service, c.before));
        }
        // Taken after the preparing request, so only files from the request under test count. Just
        // the names are compared.
        const QStringList before = FilesIn(service.Dirs().directories) + FilesIn(service.Dirs().applications);
        EXPECT_EQ(c.accepted, Send(service, c.request)) << service.LastError().toStdString();
        EXPECT_EQ(c.accepted, service.LastError().isEmpty());
        const QStringList after = FilesIn(service.Dirs().directories) + FilesIn(service.Dirs().applications);
        EXPECT_EQ(c.nothingWritten, before == after);
    }
}

TEST(ProgmanService, RefusesWhatItCannotWrite)
{
    karto::test::TempDir tmp;
    // A plain file cannot contain folders, so creating a path below it fails even for root, which
    // would ignore permission bits.
    QFile blocker(QString::fromStdString(tmp.file("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ProgmanDirs dirs = DirsIn(tmp);
    dirs.applications = blocker.fileName() + "/apps";
    ProgmanService service(dirs);
    // The group needs just the folders for directories and menus, which are writable; the item
    // fails on the blocked applications folder.
    EXPECT_TRUE(Send(service, "[CreateGroup(Karto)]"));
    EXPECT_FALSE(Send(service, "[AddItem(/bin/true,\"T\")]"));
    EXPECT_FALSE(service.LastError().isEmpty());

    // Now the applications folder is writable again and the menu folder is blocked, so the item
    // below is refused for want of a current group.
    dirs = DirsIn(tmp);
    dirs.menus = blocker.fileName() + "/menus";
    ProgmanService second(dirs);
    EXPECT_FALSE(Send(second, "[CreateGroup(Karto)]"));
    EXPECT_FALSE(Send(second, "[AddItem(/bin/true,\"T\")]")) << "a failed group is not current";
}

TEST(ProgmanService, GroupBecomesAMenuFolder)
{
    struct Case {
        QString group;
        QString base; // file-name stem of the folder's files
    };
    // The second name holds a slash, blanks, an ampersand and angle brackets, which need care both
    // in the file name and in the XML.
    const Case cases[] = {
        {"Karto", "karto-Karto"}, {"Büro/Pläne & <Co>", ""}, // stem not fixed here, but safe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group.toStdString());
        karto::test::TempDir tmp;
        ProgmanService service(DirsIn(tmp));
        ASSERT_TRUE(Send(service, "[CreateGroup(" + QuoteProgmanArgument(c.group) + ")]"));

        const QStringList directories = FilesIn(service.Dirs().directories);
        const QStringList menus = FilesIn(service.Dirs().menus);
        ASSERT_EQ(1, directories.size());
        ASSERT_EQ(1, menus.size());
        const QString base = directories[0].chopped(QString(".directory").size());
        if (!c.base.isEmpty()) {
            EXPECT_EQ(c.base, base);
        }
        EXPECT_FALSE(base.contains(u'/') || base.contains(u' ') || base.contains(u'&'));
        EXPECT_EQ(base + ".menu", menus[0]);
        EXPECT_EQ("[Desktop Entry]\nType=Directory\nName=" + c.group + "\n",
                  ReadText(service.Dirs().directories + "/" + directories[0]));

        // The menu file is well-formed and names the folder description and the category.
        const QString menu = ReadText(service.Dirs().menus + "/" + menus[0]);
        EXPECT_TRUE(menu.startsWith("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\""));
        // path is the stack of open elements, and text is collected under the joined names. That
        // keeps the outer Menu/Name, which is Applications, apart from the inner Menu/Menu/Name,
        // which is the file stem. Text is appended because the reader may deliver it in pieces.
        QXmlStreamReader xml(menu);
        QStringList path;
        std::map<QString, QString> text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement())
                path.append(xml.name().toString());
            else if (xml.isEndElement())
                path.removeLast();
            else if (xml.isCharacters() && !xml.isWhitespace())
                text[path.join(u'/')] += xml.text().toString();
        }
        ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_EQ("Applications", text["Menu/Name"]);
        EXPECT_EQ(base, text["Menu/Menu/Name"]);
        EXPECT_EQ(directories[0], text["Menu/Menu/Directory"]);
        // The category is what ties items to the folder: the menu includes it and the item's entry
        // below lists it, with a closing semicolon as desktop entry lists have.
        const QString category = text["Menu/Menu/Include/Category"];
        EXPECT_TRUE(category.startsWith("X-Progman-"));

        // An item of the group carries that category.
        ASSERT_TRUE(Send(service, "[AddItem(/bin/true,\"T\")]"));
        const QStringList apps = FilesIn(service.Dirs().applications);
        ASSERT_EQ(1, apps.size());
        EXPECT_EQ(category + ";", ReadEntry(service.Dirs().applications + "/" + apps[0])["Categories"]);
    }
}

namespace {

// Command lines over programs in folders with awkward names. "@T" is the test's private folder
// (its name holds letters, digits, "-" and "/" only). Each folder holds "prog", a script that
// records its working directory and arguments, and "Karto.hlp", a document.
struct ExecCase {
    const char* name;
    QString commandLine;
    QString workingDirectory;
    QString exec;     // the Exec value as written in the file
    QStringList argv; // what the program receives
    bool launch;      // false for documents (xdg-open would really open them)
};

// The Exec start of a program run through the shell: /bin/sh -c 'exec "$0" "$@"', quoted and escaped.
const QString kViaShell = "/bin/sh -c \"exec \\\\\"\\\\$0\\\\\" \\\\\"\\\\$@\\\\\"\" ";

const QStringList kFolders = {"with space", "a,b", "q\"u$o`te", "back\\slash", "x=y", "100%"};

// Exec text is escaped in two layers. Inside double quotes a backslash goes before a quote,
// backtick, dollar or backslash, and then the file's string rule doubles each backslash. So one
// backslash in the path ends up as four in the file, and a dollar gets two in front. A percent
// sign is doubled, since a single one starts a field code. A program path with = or % goes to sh
// as $0, with the arguments in $@. The table must stay below kViaShell, because globals in one
// file are initialised in order.
const ExecCase kExecCases[] = {
    {"whole text names a file: one path, blanks kept",
     "@T/with space/prog",
     "",
     "\"@T/with space/prog\"",
     {},
     true},
    {"quoted program and arguments",
     "\"@T/with space/prog\" a \"b c\"",
     "",
     "\"@T/with space/prog\" a \"b c\"",
     {"a", "b c"},
     true},
    {"commas stay, percent doubled",
     "@T/a,b/prog 100% x,y",
     "",
     "@T/a,b/prog 100%% x,y",
     {"100%", "x,y"},
     true},
    {"quote, dollar and backtick escaped",
     "@T/q\"u$o`te/prog",
     "",
     "\"@T/q\\\\\"u\\\\$o\\\\`te/prog\"",
     {},
     true},
    {"backslash escaped twice", "@T/back\\slash/prog", "", "\"@T/back\\\\\\\\slash/prog\"", {}, true},
    {"percent in the program path goes through sh",
     "@T/100%/prog %f",
     "",
     kViaShell + "@T/100%%/prog %%f",
     {"%f"},
     true},
    {"program path with = goes through sh",
     "@T/x=y/prog arg",
     "",
     kViaShell + "@T/x=y/prog arg",
     {"arg"},
     true},
    {"program found in the working directory",
     "prog 'single' \"x;y\" #z",
     "@T/with space",
     "\"@T/with space/prog\" \"'single'\" \"x;y\" \"#z\"",
     {"'single'", "x;y", "#z"},
     true},
    {"document opens with xdg-open",
     "@T/with space/Karto.hlp",
     "",
     "xdg-open \"@T/with space/Karto.hlp\"",
     {},
     false},
    {"relative document against the working directory",
     "Karto.hlp",
     "@T/a,b",
     "xdg-open @T/a,b/Karto.hlp",
     {},
     false},
};

class ProgmanItems : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = QString::fromStdString(tmp_.path().string());
        for (const QString& folder : kFolders) {
            const QString dir = root_ + "/" + folder;
            ASSERT_TRUE(QDir().mkpath(dir));
            QFile prog(dir + "/prog");
            ASSERT_TRUE(prog.open(QIODevice::WriteOnly));
            // The script writes the working directory and then one [argument] per line. Output
            // goes to out.tmp and is renamed to out.txt when complete, so a test that waits for
            // out.txt does not read half of it. root_ stands unquoted in the script, which works
            // because its name has no blanks or shell characters.
            prog.write(
                ("#!/bin/sh\n{ printf '%s\\n' \"$PWD\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
                 " > " +
                 root_ + "/out.tmp && mv " + root_ + "/out.tmp " + root_ + "/out.txt\n")
                    .toUtf8());
            prog.close();
            prog.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile doc(dir + "/Karto.hlp");
            ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        }
    }

    QString At(QString text) const { return text.replace("@T", root_); }

    // Adds the item and returns the path of its desktop entry.
    QString AddItem(ProgmanService& service, const ExecCase& c)
    {
        // The five commas after the title leave the icon file, the icon number and two more
        // arguments empty, so the working directory lands in seventh place. c.name is put between
        // quotes as it is and so must not contain a double quote.
        const QString request = "[CreateGroup(Karto)][AddItem(" + QuoteProgmanArgument(At(c.commandLine)) +
                                ",\"" + c.name + "\",,,,," + QuoteProgmanArgument(At(c.workingDirectory)) +
                                ")]";
        if (!Send(service, request)) {
            ADD_FAILURE() << service.LastError().toStdString();
            return {};
        }
        // The service picks the file name, so the entry is found by its title. Entries of earlier
        // cases are still in the folder.
        for (const QString& file : FilesIn(service.Dirs().applications)) {
            const QString path = service.Dirs().applications + "/" + file;
            if (ReadEntry(path)["Name"] == c.name)
                return path;
        }
        ADD_FAILURE() << "no entry named " << c.name;
        return {};
    }

    karto::test::TempDir tmp_;
    QString root_;
};

} // namespace

TEST_F(ProgmanItems, ExecQuotesEveryCharacterOfTheCommandLine)
{
    ProgmanService service(DirsIn(tmp_));
    for (const ExecCase& c : kExecCases) {
        SCOPED_TRACE(c.name);
        const QString path = AddItem(service, c);
        ASSERT_FALSE(path.isEmpty());
        auto entry = ReadEntry(path);
        EXPECT_EQ("Application", entry["Type"]);
        EXPECT_EQ(At(c.exec), entry["Exec"]);
        // Without a working directory the key has to be absent, not empty. count() is used because
        // [] on a map would add the missing key.
        if (c.workingDirectory.isEmpty())
            EXPECT_EQ(0u, entry.count("Path"));
        else
            EXPECT_EQ(At(c.workingDirectory), entry["Path"]);
    }
}

// Reads the entries back with the desktop's own launcher, so the quoting is checked against the
// reader's rules rather than ours.
TEST_F(ProgmanItems, LauncherStartsExactlyTheProgramAndArguments)
{
    if (QStandardPaths::findExecutable("gio").isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    ProgmanService service(DirsIn(tmp_));
    for (const ExecCase& c : kExecCases) {
        if (!c.launch)
            continue;
        SCOPED_TRACE(c.name);
        const QString path = AddItem(service, c);
        ASSERT_FALSE(path.isEmpty());
        const QString out = root_ + "/out.txt";
        // Removes the previous case's output, which would end the wait below at once.
        QFile::remove(out);
        std::string output;
        // gio may return before the program has done its work, so an exit code of 0 is not enough
        // and the output file is awaited as well.
        ASSERT_EQ(0, karto::test::RunCommand("gio launch '" + path.toStdString() + "'", &output)) << output;
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000)) << "program did not run";
        // The final line end would give an empty last part, so those are skipped. An empty
        // argument would still count, as it is written as [].
        QStringList lines = ReadText(out).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        const QString pwd = lines.takeFirst();
        if (!c.workingDirectory.isEmpty()) {
            EXPECT_EQ(At(c.workingDirectory), pwd);
        }
        QStringList expected;
        for (const QString& arg : c.argv)
            expected.append("[" + arg + "]");
        EXPECT_EQ(expected, lines);
    }
}

TEST_F(ProgmanItems, EntriesGetSafeDistinctNamesAndTheSameTitleReplaces)
{
    ProgmanService service(DirsIn(tmp_));
    // The first three titles differ only in a blank, a slash and a hyphen, which could easily end
    // up as the same file name. ../x would leave the folder if used as it is, and the last title
    // holds a literal backslash and n, not a line break.
    const QStringList titles = {"Karto Tutorial", "Karto/Tutorial", "Karto-Tutorial",
                                "../x",           "Hilfedatei",     "Hilfe\"datei\"\\n"};
    for (const QString& title : titles)
        ASSERT_TRUE(
            Send(service, "[CreateGroup(Karto)][AddItem(/bin/true," + QuoteProgmanString(title) + ")]"));
    // Same title, other program: the entry is replaced, so there are still six files and
    // Hilfedatei starts /bin/false.
    ASSERT_TRUE(Send(service, "[CreateGroup(Karto)][AddItem(/bin/false,\"Hilfedatei\")]"));

    const QStringList files = FilesIn(service.Dirs().applications);
    ASSERT_EQ(titles.size(), files.size());
    QStringList names;
    for (const QString& file : files) {
        EXPECT_TRUE(file.startsWith("karto-Karto-") && file.endsWith(".desktop")) << file.toStdString();
        EXPECT_FALSE(file.contains(u'/') || file.contains(u'\\') || file.contains(u'"') ||
                     file.contains(u' '));
        auto entry = ReadEntry(service.Dirs().applications + "/" + file);
        names.append(entry["Name"]);
        if (entry["Name"] == "Hilfedatei") {
            EXPECT_EQ("/bin/false", entry["Exec"]);
        }
    }
    names.sort();
    QStringList expected = titles;
    expected.replace(5, "Hilfe\"datei\"\\\\n"); // the backslash escaped in the file
    expected.sort();
    EXPECT_EQ(expected, names);
}

TEST_F(ProgmanItems, IconIsTheImageBesideTheIconFile)
{
    struct Case {
        const char* name;
        QStringList images; // created in "@T/with space" before the item
        QString iconFile;
        QString iconIndex;
        QString icon; // expected Icon value, empty for none
    };
    // The numbered image wins over the plain one: number 2 of karto finds karto-2.png although
    // karto.png exists too. Otherwise the extension is replaced, so karto.exe finds karto.svg,
    // although karto.exe itself is not created. If the icon file is an image, it is used directly
    // and number 3 does not matter.
    const Case cases[] = {
        {"image for the icon number",
         {"karto-2.png", "karto.png"},
         "@T/with space/karto",
         "2",
         "@T/with space/karto-2.png"},
        {"image of the file when none for the number",
         {"karto.svg"},
         "@T/with space/karto.exe",
         "0",
         "@T/with space/karto.svg"},
        {"icon file that is an image", {"logo.xpm"}, "@T/with space/logo.xpm", "3", "@T/with space/logo.xpm"},
        {"no image: no icon", {}, "@T/with space/karto", "0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each row, so images of an earlier row cannot be found.
        karto::test::TempDir tmp;
        const QString dir = QString::fromStdString(tmp.path().string()) + "/with space";
        ASSERT_TRUE(QDir().mkpath(dir));
        for (const QString& image : c.images) {
            QFile file(dir + "/" + image);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        auto at = [&](QString text) {
            return text.replace("@T", QString::fromStdString(tmp.path().string()));
        };
        ProgmanService service(DirsIn(tmp));
        ASSERT_TRUE(Send(service, "[CreateGroup(K)][AddItem(/bin/true,\"T\"," +
                                      QuoteProgmanArgument(at(c.iconFile)) + "," + c.iconIndex + ")]"));
        const QStringList files = FilesIn(service.Dirs().applications);
        ASSERT_EQ(1, files.size());
        auto entry = ReadEntry(service.Dirs().applications + "/" + files[0]);
        if (c.icon.isEmpty())
            EXPECT_EQ(0u, entry.count("Icon"));
        else
            EXPECT_EQ(at(c.icon), entry["Icon"]);
    }
}

TEST(ProgmanDirs, FromEnvironment)
{
    struct Case {
        const char* name;
        QByteArray configured, data, config;
        ProgmanDirs expected; // "~" stands for the home folder
    };
    // The configured folder takes the entries directly and overrides both XDG variables, though
    // they are set in that row. XDG paths have to be absolute, so rel is treated like an unset
    // variable and the defaults under the home folder apply.
    const Case cases[] = {
        {"configured folder holds everything",
         "/tmp/k",
         "/d",
         "/c",
         {"/tmp/k", "/tmp/k/desktop-directories", "/tmp/k/menus/applications-merged"}},
        {"XDG folders",
         "",
         "/d",
         "/c",
         {"/d/applications", "/d/desktop-directories", "/c/menus/applications-merged"}},
        {"unset or relative XDG folders fall back to the home folder",
         "",
         "",
         "rel",
         {"~/.local/share/applications", "~/.local/share/desktop-directories",
          "~/.config/menus/applications-merged"}},
    };
    const char* names[] = {"KARTO_APPLICATIONS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    QByteArray saved[3];
    // Tells a variable that was unset from one set to an empty text, since both are empty in
    // saved.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        had[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray values[] = {c.configured, c.data, c.config};
        for (int i = 0; i < 3; ++i)
            values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);
        ProgmanDirs dirs = ProgmanDirs::FromEnvironment();
        auto home = [](QString s) { return s.replace("~", QDir::homePath()); };
        EXPECT_EQ(home(c.expected.applications), dirs.applications);
        EXPECT_EQ(home(c.expected.directories), dirs.directories);
        EXPECT_EQ(home(c.expected.menus), dirs.menus);
    }
    // Restores the environment for later tests in the same process. The loop above uses EXPECT
    // only, because a failed ASSERT would return before reaching this.
    for (int i = 0; i < 3; ++i)
        had[i] ? qputenv(names[i], saved[i]) : qunsetenv(names[i]);
}
