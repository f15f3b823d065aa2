// The word processor's window: the commands it executes on its documents, its answers to bad
// commands, saving and reading OpenDocument text.
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "support/temp_dir.h"
#include "wordproc/odtreader.h"
#include "wordproc/wordwindow.h"

#include <QAction>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <gtest/gtest.h>

using namespace platform;

namespace {

WordValue Long(int32_t v)
{
    WordValue a;
    a.Type = WordValueType::Long;
    a.Integer = v;
    return a;
}
// The text travels as CP1252, one byte a character, so the result sizes used in these tests count
// characters as well as bytes.
WordValue Text(const QString& t)
{
    WordValue a;
    a.Type = WordValueType::Text;
    a.Text = Utf8ToCp1252(t.toStdString());
    return a;
}
// Command numbers above 32767 wrap in the cast to 16 bits: 32786 becomes -32750. A query also
// gives the type of the answer it wants and the size of the caller's buffer, such as Text and 200;
// plain commands leave both at their defaults.
WordRequest Cmd(int command, std::vector<WordValue> args = {}, WordValueType result = WordValueType::None,
                uint16_t size = 0)
{
    return {static_cast<int16_t>(command), 0, std::move(args), result, size};
}

struct TextRun {
    QString text;
    QTextCharFormat format;
};

// Qt joins neighbouring text of equal format into one fragment, so a new run starts only where the
// format or the paragraph changes. Empty paragraphs add no run.
std::vector<TextRun> Runs(const QTextDocument& doc)
{
    std::vector<TextRun> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().text(), it.fragment().charFormat()});
    return runs;
}

// Builds a short text that can be compared and read in a failure message: letters in the fixed
// order B, I, U, K, then a blank and the colour if one was set. Bold italic silver gives "BI
// #c0c0c0", plain text gives an empty string. The property is tested first because foreground()
// returns a default brush when no colour was set.
QString StyleOf(const QTextCharFormat& f)
{
    QString s;
    if (f.fontWeight() > QFont::Normal)
        s += QLatin1Char('B');
    if (f.fontItalic())
        s += QLatin1Char('I');
    if (f.fontUnderline())
        s += QLatin1Char('U');
    if (f.fontCapitalization() == QFont::SmallCaps)
        s += QLatin1Char('K');
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s += QLatin1Char(' ') + f.foreground().color().name();
    return s;
}

class WordWindowTest : public ::testing::Test {
protected:
    int16_t Exec(const WordRequest& r) { return window.Execute(r).Code; }
    // ASSERT needs a function returning void. A failure here leaves only Insert itself; the
    // calling test goes on.
    void Insert(const QString& t) { ASSERT_EQ(Exec(Cmd(32786, {Text(t)})), kWordDone); }

    WordProcessorWindow window;
    karto::test::TempDir dir;
};

} // namespace

// The style commands are toggles and their state carries over from step to step, so each row lists
// only what changes. The third row sends 32840 again to end bold and 32841 to begin italic, which
// leaves "I". The last row switches small caps off and the other three on, giving "BIU".
TEST_F(WordWindowTest, StyleSwitchesAndColoursShapeTheRunsThatFollow)
{
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    const struct {
        std::vector<int> switches;
        int colour; // 0 = none
        const char* text;
        const char* style;
    } steps[] = {
        {{}, 0, "plain", ""},
        {{32840}, 0, "bold", "B"},
        {{32840, 32841}, 0, "italic", "I"},
        {{32841, 32846}, 13, "underlined maroon", "U #800000"},
        {{32846, 32842}, 2, "small caps blue", "K #0000ff"},
        {{32842, 32840, 32841, 32846}, 16, "all silver", "BIU #c0c0c0"},
    };
    for (const auto& s : steps) {
        for (int c : s.switches)
            ASSERT_EQ(Exec(Cmd(c)), kWordDone);
        // Zero sends no colour command at all, so the first three runs must carry no foreground
        // property, not merely a black one.
        if (s.colour) {
            ASSERT_EQ(Exec(Cmd(32839, {Long(s.colour)})), kWordDone);
        }
        Insert(QString::fromUtf8(s.text));
    }
    const std::vector<TextRun> runs = Runs(*window.DocumentEdit(0)->document());
    // Every step differs in format from the one before, so each insert stays a run of its own. The
    // count must hold before runs and steps are indexed side by side.
    ASSERT_EQ(runs.size(), std::size(steps));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(steps[i].text);
        EXPECT_EQ(runs[i].text, QString::fromUtf8(steps[i].text));
        EXPECT_EQ(StyleOf(runs[i].format), QString::fromUtf8(steps[i].style));
    }
}

TEST_F(WordWindowTest, FontParagraphAndPageBreakCommands)
{
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    // Font and size are set while the document is still empty; they must apply to text inserted
    // afterwards.
    ASSERT_EQ(Exec(Cmd(32892, {Text(QStringLiteral("Times New Roman"))})), kWordDone);
    ASSERT_EQ(Exec(Cmd(32893, {Long(14)})), kWordDone);
    Insert(QStringLiteral("Eins"));
    ASSERT_EQ(Exec(Cmd(32787)), kWordDone);
    Insert(QStringLiteral("Zwei"));
    ASSERT_EQ(Exec(Cmd(159)), kWordDone);
    Insert(QStringLiteral("Drei"));
    ASSERT_EQ(Exec(Cmd(32787)), kWordDone);
    Insert(QStringLiteral("Vier"));

    const QTextDocument& doc = *window.DocumentEdit(0)->document();
    QStringList texts;
    std::vector<bool> breaks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        texts << b.text();
        // The policy is a set of flags, so the one bit is masked out instead of comparing the
        // whole value.
        breaks.push_back(b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    }
    EXPECT_EQ(texts, QStringList({"Eins", "Zwei", "Drei", "Vier"}));
    // Both 32787 and 159 begin a new paragraph, but only 159 puts a page break before it. "Vier"
    // follows "Drei" by 32787 and must not inherit the break from it.
    EXPECT_EQ(breaks, std::vector<bool>({false, false, true, false}));
    const QTextCharFormat f = Runs(doc).front().format;
    EXPECT_EQ(f.fontFamilies().toStringList(), QStringList({"Times New Roman"}));
    EXPECT_EQ(f.fontPointSize(), 14);
}

TEST_F(WordWindowTest, RecordTextIsInsertedAsText)
{
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    // Markup, entities and backslash words must arrive as typed. The control character 0x01 is
    // dropped, and CR LF becomes one paragraph end, not two. The blank after \x01 also ends the
    // hex escape; without it the E of "Ende" would be read as a further hex digit.
    Insert(QStringLiteral("<b>fett</b> &amp; M\u00fcller \\par\x01 Ende\r\nneue Zeile"));
    EXPECT_EQ(window.DocumentEdit(0)->document()->toPlainText(),
              QStringLiteral("<b>fett</b> &amp; M\u00fcller \\par Ende\nneue Zeile"));
    EXPECT_EQ(window.DocumentCount(), 1); // nothing in the text acted as a command
}

TEST_F(WordWindowTest, BadCommandsGetErrorAnswersAndChangeNothing)
{
    // These cases have to run before the first 301, which creates a document and would let the
    // insert succeed.
    const struct {
        const char* name;
        WordRequest request;
        int16_t code;
    } withoutDocument[] = {
        {"insert with no document", Cmd(32786, {Text("x")}), kWordCommandFailed},
        {"save with no document", Cmd(83), kWordCommandFailed},
        {"name of document 1 of none", Cmd(32827, {Long(1)}, WordValueType::Text, 200), kWordCommandFailed},
    };
    for (const auto& c : withoutDocument) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exec(c.request), c.code);
    }
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    // The answer code depends on how far a request gets. An unlisted number is unknown, a missing
    // or wrongly typed argument is a bad message, and a well-formed argument out of range is a
    // failed command. Colours are valid up to 16, as the style test shows, so 0 and 17 lie just
    // outside; document numbers count from 1, so with one document both 0 and 2 fail.
    const struct {
        const char* name;
        WordRequest request;
        int16_t code;
    } cases[] = {
        {"unknown number", Cmd(12345), kWordUnknownCommand},
        {"unknown negative number", Cmd(-7), kWordUnknownCommand},
        {"insert without text", Cmd(32786), kWordBadMessage},
        {"insert with a number", Cmd(32786, {Long(3)}), kWordBadMessage},
        {"colour without number", Cmd(32839), kWordBadMessage},
        {"colour 0", Cmd(32839, {Long(0)}), kWordCommandFailed},
        {"colour 17", Cmd(32839, {Long(17)}), kWordCommandFailed},
        {"font size 0", Cmd(32893, {Long(0)}), kWordCommandFailed},
        {"choose document 0", Cmd(32990, {Long(0)}), kWordCommandFailed},
        {"choose document 2 of 1", Cmd(32990, {Long(2)}), kWordCommandFailed},
        {"name of document 2 of 1", Cmd(32827, {Long(2)}, WordValueType::Text, 200), kWordCommandFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exec(c.request), c.code);
    }
    // Checked once after all cases: text inserted or a document added by any of them would still
    // show here.
    EXPECT_EQ(window.DocumentEdit(0)->document()->toPlainText(), QString());
    EXPECT_EQ(window.DocumentCount(), 1);
}

TEST_F(WordWindowTest, DocumentListCommandsFollowOpenedAndClosedDocuments)
{
    // The number comes back as a Long in a 4-byte result; unlike Exec, these helpers look at the
    // answer's value and not at its code.
    auto count = [&] { return window.Execute(Cmd(32826, {}, WordValueType::Long, 4)).Result.Integer; };
    auto name = [&](int k, uint16_t size = 200) {
        return window.Execute(Cmd(32827, {Long(k)}, WordValueType::Text, size)).Result.Text;
    };
    EXPECT_EQ(count(), 0);
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    // No file exists under this path, yet opening it succeeds and adds an empty document with that
    // name. The 250 umlauts take one byte each in CP1252 but two in UTF-8, so a cut made on UTF-8
    // bytes would give a different text.
    const QString longPath =
        dir.path().c_str() + QStringLiteral("/") + QString(250, QChar(0x00e4)) + QStringLiteral(".odt");
    ASSERT_TRUE(window.OpenDocument(longPath));
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    EXPECT_EQ(count(), 3);
    // The default name follows the document's place in the sequence: the opened file counts as the
    // second, so the next new one is Dokument3.
    EXPECT_EQ(name(1), "Dokument1");
    EXPECT_EQ(name(3), "Dokument3");
    // A name longer than the caller's buffer is cut to leave room for the NUL; one byte a character.
    const std::string cut = name(2);
    EXPECT_EQ(cut.size(), 199u);
    EXPECT_EQ(cut, Utf8ToCp1252(longPath.toStdString()).substr(0, 199));
    // Four bytes hold three characters and the NUL.
    EXPECT_EQ(name(1, 4), "Dok");

    // The command counts documents from 1, while CurrentDocument, DocumentEdit and CloseDocument
    // count from 0. Choosing 1 therefore makes index 0 current, and the following insert must go
    // there and not to the document opened last.
    ASSERT_EQ(Exec(Cmd(32990, {Long(1)})), kWordDone);
    EXPECT_EQ(window.CurrentDocument(), 0);
    Insert(QStringLiteral("in eins"));
    EXPECT_EQ(window.DocumentEdit(0)->document()->toPlainText(), QStringLiteral("in eins"));

    // Index 1 is the long-named document. Those behind it move up, so Dokument3 is now number 2
    // and keeps its name.
    window.CloseDocument(1);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(name(2), "Dokument3");
}

TEST_F(WordWindowTest, SaveAsksForANameOnceAndFailsWhenTheUserCancels)
{
    int asked = 0;
    QString answer;
    // Stands in for the file dialog, so no window waits for input. An empty answer means the user
    // cancelled. The answer is captured by reference, so changing it later changes what the next
    // save gets.
    window.AskSaveName = [&](QWidget*, const QString&) {
        ++asked;
        return answer;
    };
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    Insert(QStringLiteral("Text"));
    EXPECT_EQ(Exec(Cmd(83)), kWordCommandFailed);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window.DocumentName(0), QStringLiteral("Dokument1"));

    // The name is given without an extension; saving adds .odt, and the document takes the
    // completed path as its name.
    answer = QString::fromStdString(dir.file("brief"));
    EXPECT_EQ(Exec(Cmd(83)), kWordDone);
    EXPECT_EQ(window.DocumentName(0), QString::fromStdString(dir.file("brief.odt")));
    EXPECT_TRUE(QFile::exists(window.DocumentName(0)));
    EXPECT_EQ(Exec(Cmd(83)), kWordDone);
    EXPECT_EQ(asked, 2); // a named document is saved without asking

    // Opening a missing file gives the document a name at once, so the save below does not ask but
    // goes straight to writing, which fails and shows a message. The opened document is also the
    // current one, which is why command 83 acts on it.
    ASSERT_TRUE(window.OpenDocument(QString::fromStdString(dir.file("gone/x.odt"))));
    EXPECT_EQ(window.DocumentCount(), 2);
    platform::ScriptedMessageBoxes boxes;
    boxes.Expect(QStringLiteral("kann nicht unter"), platform::MessageResult::Ok);
    EXPECT_EQ(Exec(Cmd(83)), kWordCommandFailed); // its folder does not exist
}

TEST_F(WordWindowTest, SavedDocumentReadsBackWithItsTextRunsAndPageBreaks)
{
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    Insert(QStringLiteral("Anfang "));
    ASSERT_EQ(Exec(Cmd(32840)), kWordDone);
    Insert(QStringLiteral("fett"));
    ASSERT_EQ(Exec(Cmd(32840)), kWordDone);
    ASSERT_EQ(Exec(Cmd(32842)), kWordDone);
    // Unlike the style toggles, a colour stays until another is set. Nothing resets it here, so
    // the text after the page break is expected in #ff0000 as well.
    ASSERT_EQ(Exec(Cmd(32839, {Long(6)})), kWordDone);
    Insert(QStringLiteral(" Kapit\u00e4lchen rot"));
    ASSERT_EQ(Exec(Cmd(32842)), kWordDone);
    ASSERT_EQ(Exec(Cmd(159)), kWordDone);
    ASSERT_EQ(Exec(Cmd(32841)), kWordDone);
    ASSERT_EQ(Exec(Cmd(32846)), kWordDone);
    Insert(QStringLiteral("Seite zwei"));
    const QString path = QString::fromStdString(dir.file("rund.odt"));
    // The path already ends in .odt and is used unchanged.
    window.AskSaveName = [&](QWidget*, const QString&) { return path; };
    ASSERT_EQ(Exec(Cmd(83)), kWordDone);

    QTextDocument back;
    QString why;
    // Read with the reader directly into a bare document, so the file's content is checked apart
    // from the window that wrote it.
    ASSERT_TRUE(ReadOdtDocument(path, back, &why)) << why.toStdString();
    EXPECT_EQ(back.toPlainText(), window.DocumentEdit(0)->document()->toPlainText());
    QStringList styles;
    for (const TextRun& r : Runs(back))
        styles << r.text + QLatin1Char('=') + StyleOf(r.format);
    EXPECT_EQ(styles, QStringList({"Anfang =", "fett=B", QStringLiteral(" Kapit\u00e4lchen rot=K #ff0000"),
                                   "Seite zwei=IU #ff0000"}));
    // Must hold before the first and last block are told apart; with a single block both checks
    // below would look at the same one.
    ASSERT_EQ(back.blockCount(), 2);
    EXPECT_TRUE(back.lastBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_FALSE(back.firstBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);

    // Opened from the File menu's path, the document comes back named and unchanged.
    ASSERT_TRUE(window.OpenDocument(path));
    EXPECT_EQ(window.DocumentEdit(1)->document()->toPlainText(), back.toPlainText());
    // Loading must not count as an edit, or closing an untouched document would ask whether to
    // save it.
    EXPECT_FALSE(window.DocumentEdit(1)->document()->isModified());
}

TEST_F(WordWindowTest, FilesThatAreNoOpenDocumentTextAreRefused)
{
    // The byte array in the last case needs its explicit length of 22: built from the literal
    // alone it would end at the first NUL byte and no longer be a complete record.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello world")},
        {"zip end record pointing nowhere",
         QByteArray("PK\x05\x06\0\0\0\0\x01\0\x01\0\0\0\0\0\xff\xff\0\0\0\0", 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one name; opening for writing truncates what the case before left.
        const QString path = QString::fromStdString(dir.file("bad.odt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        // Closing flushes the buffered bytes, so the window reads the complete file.
        f.close();
        QString why;
        EXPECT_FALSE(window.OpenDocument(path, &why));
        EXPECT_FALSE(why.isEmpty());
    }
    // A file that exists but cannot be read adds no document, in contrast to a missing file, which
    // opens as a new one.
    EXPECT_EQ(window.DocumentCount(), 0);
}

TEST_F(WordWindowTest, FileMenuMakesSavesAndClosesDocuments)
{
    // QMap sorts by key, so the expected list below is in character order and not in menu order:
    // "&" comes before the letters, and "Ö" after "S".
    QMap<QString, QAction*> actions;
    for (QAction* a : window.menuBar()->actions().first()->menu()->actions())
        if (!a->isSeparator())
            actions.insert(a->text(), a);
    EXPECT_EQ(QStringList(actions.keys()), QStringList({"&Drucken...", "&Neu", "&Speichern", "S&chließen",
                                                        "Speichern &unter...", "Ö&ffnen..."}));

    QStringList asked;
    window.AskSaveName = [&](QWidget*, const QString& suggestion) {
        // Logged before the answer is built, so the first question yields a1 and the second a2.
        asked << suggestion;
        return QString::fromStdString(dir.file("a" + std::to_string(asked.size())));
    };
    actions["&Neu"]->trigger();
    ASSERT_EQ(window.DocumentCount(), 1);
    Insert(QStringLiteral("Text"));
    actions["&Speichern"]->trigger();
    actions["Speichern &unter..."]->trigger(); // asks again, under the present name
    // The first suggestion is the default name with .odt added. The second is the full path of the
    // first save, which shows that saving had renamed the document.
    EXPECT_EQ(asked, QStringList({"Dokument1.odt", QString::fromStdString(dir.file("a1.odt"))}));
    EXPECT_EQ(window.DocumentName(0), QString::fromStdString(dir.file("a2.odt")));

    // Changes the document after its last save; this is what makes closing it ask.
    Insert(QStringLiteral(" mehr"));
    {
        platform::ScriptedMessageBoxes boxes;
        // Cancel must keep the document open. The second round answers No, which closes it and
        // drops the change, so the file still holds only "Text".
        boxes.Expect(QStringLiteral("wurde geändert"), platform::MessageResult::Cancel);
        actions["S&chließen"]->trigger();
        EXPECT_EQ(window.DocumentCount(), 1);
        boxes.Expect(QStringLiteral("wurde geändert"), platform::MessageResult::No);
        actions["S&chließen"]->trigger();
        EXPECT_EQ(window.DocumentCount(), 0);
    }
    QTextDocument back;
    ASSERT_TRUE(ReadOdtDocument(QString::fromStdString(dir.file("a2.odt")), back));
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Text")); // closed without saving the change
}

TEST_F(WordWindowTest, OpensADocumentThatLibreOfficeSaved)
{
    ASSERT_EQ(Exec(Cmd(301)), kWordDone);
    Insert(QStringLiteral("Erste Zeile mit "));
    ASSERT_EQ(Exec(Cmd(32840)), kWordDone);
    Insert(QStringLiteral("Fettdruck"));
    ASSERT_EQ(Exec(Cmd(32840)), kWordDone);
    ASSERT_EQ(Exec(Cmd(159)), kWordDone);
    ASSERT_EQ(Exec(Cmd(32841)), kWordDone);
    // The double blank and the tab are there on purpose: OpenDocument collapses plain white space
    // in its XML, so writer and reader must carry both in elements of their own.
    Insert(QStringLiteral("Größe  und\tMaß"));
    window.AskSaveName = [&](QWidget*, const QString&) { return QString::fromStdString(dir.file("qt.odt")); };
    ASSERT_EQ(Exec(Cmd(83)), kWordDone);

    // LibreOffice writes it anew, with its own styles.
    const std::string cmd = "cd " + dir.path().string() + " && HOME=" + dir.path().string() +
                            " soffice -env:UserInstallation=file://" + dir.file("lo") +
                            " --headless --convert-to odt --outdir " + dir.file("lo-out") +
                            " qt.odt >/dev/null 2>&1";
    // Needs soffice on the path. The home directory and the user profile are placed in the test's
    // own directory, so the run neither uses nor alters the settings of whoever starts the test.
    ASSERT_EQ(karto::test::RunCommand(cmd), 0);
    // The converted file becomes document 1, while document 0 stays as it was for comparison.
    ASSERT_TRUE(window.OpenDocument(QString::fromStdString(dir.file("lo-out/qt.odt"))));
    const QTextDocument& back = *window.DocumentEdit(1)->document();
    EXPECT_EQ(back.toPlainText(), window.DocumentEdit(0)->document()->toPlainText());
    QStringList styles; // without colours
    // Only the part before the first blank is kept: "B #000000" becomes "B", and a lone colour
    // becomes an empty string. A text colour that the conversion adds therefore does not matter
    // here.
    for (const TextRun& r : Runs(back))
        styles << r.text + QLatin1Char('=') + StyleOf(r.format).section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(styles, QStringList({"Erste Zeile mit =", "Fettdruck=B", QStringLiteral("Größe  und\tMaß=I")}));
    EXPECT_TRUE(back.lastBlock().blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}
