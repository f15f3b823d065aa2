// Print jobs into the real word processor: the records arrive with their styles, colours and page
// breaks, the saved document opens in LibreOffice with exactly that text, the document is saved
// after every sixth record, and a word processor that quits stops the job with its message.
#include "platform/messagebox.h"
#include "printing/printit.h"
#include "printing/printjob.h"
#include "printing/wordoutput.h"
#include "printing/wwinfo.h"
#include "word_fixture.h"
#include "wordproc_process.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using karto::test::Element;
using karto::test::SampleRecord;
using karto::test::Styled;

namespace {

// Takes the place of the user and the job window while SetUpWordDocument runs. It names document
// 1, the file the fixture opens at start-up, and refuses to be asked again, so set-up goes on
// without a person.
class ChooseFirstDocument : public WordSetupHost {
public:
    WordDocumentChoice ChooseDocument() override { return {1, 1}; }
    bool AskNameAgain() override { return false; }
    void ProcessPendingMessages() override {}
    void RaiseJobWindow() override {}
};

// Record n: a page break before it from the second on, two lines of fields in three styles and
// a line of the sixteen colours.
PrintJobMask EveryStyleMask()
{
    PrintJobMask mask;
    mask.FontName = QStringLiteral("Liberation Serif");
    mask.FontSize = 11;
    // The condition reads: record counter greater than 1. Record 1 fails it and gets no break,
    // while records 2 and 3 pass, which gives the two breaks that the HTML check counts. DruckFeld
    // holds the counter's type less 2, not the type itself.
    MaskField pageBreak = Element(mfPageBreak);
    pageBreak.DruckPrefix = 1;
    pageBreak.DruckFeld = mfRecordCounter - 2;
    pageBreak.DruckBed = 1; // greater
    pageBreak.DruckWert = QStringLiteral("1");
    MaskField authors = Styled(Element(mfAuthors), true, false, false);
    authors.Opt3 = 1; // capitals: small capitals here
    MaskField colon = Element(mfFixedText, QStringLiteral(":"));
    // Opt4 puts a space after the element's text. The authors have none, so the line reads
    // "Müller, Hans: " with the colon close to the name.
    colon.Opt4 = 1;
    MaskField journal = Styled(Element(mfJournal), false, false, true);
    journal.Opt4 = 1;
    mask.Fields = {pageBreak,
                   authors,
                   colon,
                   Styled(Element(mfTitle), false, true, false),
                   Element(mfLineBreak),
                   journal,
                   Styled(Element(mfYear), false, false, false, 13),
                   Element(mfLineBreak)};
    // Each colour number labels itself: F1 is printed in colour 1 and F16 in colour 16. A wrong
    // colour in the output can thus be traced to its number.
    for (uint8_t c = 1; c <= 16; ++c) {
        MaskField f = Styled(Element(mfFixedText, QStringLiteral("F%1").arg(c)), false, false, false, c);
        f.Opt4 = 1;
        mask.Fields.push_back(f);
    }
    return mask;
}

// Turns a saved document into text or HTML by running LibreOffice without a window, then reads the
// result from the out folder, where it has the same stem and the extension ext. HOME and the
// profile lie in the test's own directory, so a user's settings or a running LibreOffice do not
// come into play. The filter in to may hold spaces, hence its quotes.
QString Convert(const karto::test::TempDir& dir, const std::string& file, const char* to, const char* ext)
{
    const std::string cmd = "cd " + dir.path().string() + " && HOME=" + dir.path().string() +
                            " soffice -env:UserInstallation=file://" + dir.file("lo-profile") +
                            " --headless --convert-to '" + to + "' --outdir " + dir.file("out") + " " + file +
                            " >/dev/null 2>&1";
    // EXPECT and not ASSERT, since a fatal assertion cannot leave a function that returns a value.
    EXPECT_EQ(karto::test::RunCommand(cmd), 0);
    const std::string base = std::filesystem::path(file).stem().string();
    QFile f(QString::fromStdString(dir.file("out/" + base + "." + ext)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    // A byte order mark and carriage returns depend on the export filter; without them the callers
    // can compare with plain "\n" text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QLatin1Char('\r'));
    return text;
}

class WordprocPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path goes to the program at its start, so document 1 belongs to this file and a
        // later save command needs no name. A failed start is fatal here, and then the test body
        // does not run.
        document = scope.dir().file("ausgabe.odt");
        ASSERT_TRUE(wordproc.Start(scope.path(), {QString::fromStdString(document)}));
    }
    // A job of all records of titles through mask into the document, after its set-up.
    PrintJobOutcome PrintAll(const PrintJobMask& mask, const QStringList& titles,
                             std::function<void(PrintJob&)> adjust = {})
    {
        // The order matters: the mask must be set before the job loads mask 0, and adjust runs
        // after ConnectWord, so the hooks a test puts in are the ones in place when Run starts.
        job.SetMask(mask);
        auto table = job.Table(titles);
        PrintJob printJob(*table);
        printJob.loadprintmask(0);
        karto::test::WordJobFixture::ConnectWord(printJob);
        if (adjust)
            adjust(printJob);
        ChooseFirstDocument host;
        // Set-up and writer both work on the mask the job has loaded, not on the argument. The
        // writer is given a pointer to it, and printJob is declared earlier, so it outlives the
        // writer.
        EXPECT_TRUE(SetUpWordDocument(host, printJob.Mask));
        RecordWriterParams params;
        params.Mask = &printJob.Mask;
        auto writer = MakeRecordWriter(OutputTarget::WinWord, params);
        return printJob.Run(PrintScope::AllRecords, *writer, QStringLiteral("Fenster"));
    }
    // Sends the save command directly, as the job itself does not save at its end. Tests call it
    // before they convert the document.
    void Save()
    {
        WordCommand cmd;
        InitWordCommand(cmd, wordcmd::SaveDocument);
        ASSERT_TRUE(CallWord(cmd));
    }
    // The text of the saved document's content part.
    std::string SavedContent()
    {
        // An .odt file is a zip archive, and its text lies in content.xml. This reads the file on
        // disk, so it shows what the last save wrote and not what the program has in memory since.
        std::string out;
        karto::test::RunCommand(
            "/usr/bin/python3 -c \"import zipfile,sys; "
            "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('content.xml').decode())\" " +
                document,
            &out);
        return out;
    }

    // Members are destroyed in reverse order, so the word processor is stopped before the socket
    // scope, which also holds the temporary directory, goes away.
    karto::test::WordSocketScope scope;
    karto::test::WordJobFixture job;
    karto::test::WordprocProcess wordproc;
    std::string document;
};

} // namespace

TEST_F(WordprocPrintTest, RecordsArriveWithStylesColoursAndPageBreaksAndOpenInLibreOffice)
{
    // Umlauts and ß check the character coding; tags, an ampersand, braces, a backslash command
    // and bars check that markup in a title arrives as plain text.
    const QStringList titles = {QStringLiteral("Über Ähnlichkeit"),
                                QStringLiteral("<b>Größe</b> & {\\par} |x|"),
                                QStringLiteral("Ende der Straße")};
    platform::ScriptedMessageBoxes boxes;
    ASSERT_EQ(PrintAll(EveryStyleMask(), titles), PrintJobOutcome::Completed);
    Save();

    QString colours;
    for (int c = 1; c <= 16; ++c)
        colours += QStringLiteral("F%1 ").arg(c);
    QString expected;
    // A page break leaves no character in the text export. Each record gives three lines, the last
    // one ending in the space after F16 and then a line end.
    for (const QString& t : titles)
        expected += QStringLiteral("Müller, Hans: ") + t +
                    QStringLiteral("\nZeitschrift für Übersetzung 1994\n") + colours + QStringLiteral("\n");
    EXPECT_EQ(Convert(scope.dir(), document, "txt:Text (encoded):UTF8", "txt"), expected);
    // LibreOffice wraps its lines anywhere between words.
    const QString html =
        Convert(scope.dir(), document, "html", "html").replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The patterns allow other tags and spaces between a style and its text, so the nesting order
    // that LibreOffice picks does not matter.
    auto has = [&html](const QString& pattern) {
        return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption)
            .match(html)
            .hasMatch();
    };
    EXPECT_TRUE(has(QStringLiteral("<b>Müller, Hans</b>"))) << html.toStdString();
    EXPECT_TRUE(has(QStringLiteral("face=\"Liberation Serif\""))); // the mask font
    EXPECT_TRUE(has(QStringLiteral("small-caps[^>]*>(\\s*<[^>]*>)*\\s*Müller, Hans")));
    EXPECT_TRUE(has(QStringLiteral("<i>(\\s*<[^>]*>)*\\s*Über Ähnlichkeit")));
    EXPECT_TRUE(has(QStringLiteral("<u>(\\s*<[^>]*>)*\\s*Zeitschrift für Übersetzung")));
    EXPECT_TRUE(has(QStringLiteral("&lt;b&gt;Größe&lt;/b&gt; &amp; \\{\\\\par\\} \\|x\\|")));
    EXPECT_TRUE(has(QStringLiteral("#0000ff[^>]*>(\\s*<[^>]*>)*\\s*1994")));
    // Ordered by the mask's colour number less one: the year's colour 13 is hex[12], "#0000ff", as
    // checked above.
    const QStringList hex = {"#000000", "#800000", "#008000", "#808000", "#000080", "#800080",
                             "#008080", "#808080", "#c0c0c0", "#ff0000", "#00ff00", "#ffff00",
                             "#0000ff", "#ff00ff", "#00ffff", "#ffffff"};
    for (int c = 1; c <= 16; ++c) {
        SCOPED_TRACE(c);
        // The space after the number is needed: without it the search for F1 would also be met by
        // F10 to F16.
        EXPECT_TRUE(has(hex[c - 1] + QStringLiteral("[^>]*>(\\s*<[^>]*>)*\\s*F%1 ").arg(c)));
    }
    // A page break before records 2 and 3, none before the first.
    EXPECT_EQ(html.count(QRegularExpression(QStringLiteral("page-break-before: always"))), 2);
    // The count alone does not say where the breaks are. This ties one to the record whose title
    // begins with the literal "<b>", the second.
    EXPECT_TRUE(has(QStringLiteral("page-break-before: always[^>]*>(\\s*<[^>]*>)*\\s*Müller, "
                                   "Hans(\\s*<[^>]*>)*\\s*: (\\s*<[^>]*>)*\\s*&lt;b&gt;")));
}

TEST_F(WordprocPrintTest, AllRecordsJobSavesTheDocumentAfterEverySixthRecord)
{
    PrintJobMask mask;
    MaskField label = Element(mfFixedText, QStringLiteral("Satz"));
    label.Opt4 = 1;
    mask.Fields = {label, Element(mfRecordCounter), Element(mfLineBreak)};
    QStringList titles;
    // Thirteen is two full groups of six and one more, so record 13 shows whether the job also
    // saves at its end.
    for (int n = 1; n <= 13; ++n)
        titles << QStringLiteral("Titel %1").arg(n);
    std::vector<std::pair<int, std::string>> saves; // records done, document content
    ASSERT_EQ(PrintAll(mask, titles,
                       [&](PrintJob& j) {
                           // Wraps the real save and hands its result back, so the job runs as
                           // usual. The file must be read inside the hook, because the next save
                           // replaces it.
                           j.SaveWordDocument = [&] {
                               const bool ok = SaveWordDocument();
                               saves.emplace_back(j.RecordsDone, SavedContent());
                               return ok;
                           };
                       }),
              PrintJobOutcome::Completed);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].first, 6);
    EXPECT_NE(saves[0].second.find("Satz 6"), std::string::npos);
    // Finding record 6 but not record 7 shows that the save came between the two.
    EXPECT_EQ(saves[0].second.find("Satz 7"), std::string::npos);
    EXPECT_EQ(saves[1].first, 12);
    EXPECT_NE(saves[1].second.find("Satz 12"), std::string::npos);
    EXPECT_EQ(SavedContent().find("Satz 13"), std::string::npos); // not saved at the end
}

TEST_F(WordprocPrintTest, WordProcessorQuittingInTheMiddleStopsTheJobWithItsMessage)
{
    PrintJobMask mask;
    mask.Fields = {Styled(Element(mfTitle), true, false, false), Element(mfLineBreak)};
    QStringList titles;
    for (int n = 1; n <= 10; ++n)
        titles << QStringLiteral("Titel %1").arg(n);
    int written = 0;
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact(QStringLiteral("Fehler beim Drucken an WinWord. Ausdruck wird abgebrochen."),
                      platform::MessageResult::Ok);
    const PrintJobOutcome outcome = PrintAll(mask, titles, [&](PrintJob& j) {
        // The kill happens in the third call, after record 3 has gone through, so that call still
        // finds no failure. Record 4 then meets a dead program, and the fourth call reports it.
        j.TakeWordFailure = [&] {
            if (++written == 3)
                wordproc.Kill();
            return TakeWordFailure();
        };
    });
    EXPECT_EQ(outcome, PrintJobOutcome::Cancelled);
    EXPECT_EQ(written, 4); // the record after the quit failed; the job stopped there
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::Reachable);
    EXPECT_EQ(SendWordCommand(cmd), platform::kWordNotRunning);
}

TEST_F(WordprocPrintTest, JobWindowPrintsIntoTheChosenDocumentOrClosesWhenTheListIsCancelled)
{
    PrintJobMask mask;
    mask.Fields = {Element(mfTitle), Element(mfLineBreak)};
    job.SetMask(mask);
    auto table = job.Table({QStringLiteral("Eins"), QStringLiteral("Zwei"), QStringLiteral("Drei")});
    // The cancelled case comes first on purpose: had it printed anything, the exact text compared
    // at the end would hold more than one set of titles.
    const struct {
        const char* name;
        bool cancel;
        PrintJobOutcome outcome;
    } cases[] = {
        {"document list cancelled", true, PrintJobOutcome::NotRun},
        {"printed into the selected document", false, PrintJobOutcome::Completed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDrucken window(nullptr, QFont(QStringLiteral("Arial"), 8), *table, QStringLiteral("Pflege"));
        window.OutputTarget = 1;
        bool listShown = false;
        // The document list is modal and blocks normal flow, but timers still fire in its event
        // loop. This one looks every 20 ms for the list and presses a button as a user would.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* list = qobject_cast<TWinWordinfo*>(QApplication::activeModalWidget());
            if (!list)
                return;
            // Stopped before the click, so that no later tick presses a button again while the
            // click is being handled.
            user.stop();
            listShown = true;
            (c.cancel ? list->BitBtn3 : list->BitBtn2)->click();
        });
        user.start();
        window.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window.isVisible() || window.Outcome() != PrintJobOutcome::NotRun; }, 20000));
        // NotRun is also the outcome before anything happens, so the cancelled case needs this
        // proof that the list really appeared.
        EXPECT_TRUE(listShown);
        EXPECT_EQ(window.Outcome(), c.outcome);
        EXPECT_EQ(window.isVisible(), !c.cancel) << "a cancelled list closes the window itself";
        window.BitBtn1->click();
    }
    Save();
    EXPECT_EQ(Convert(scope.dir(), document, "txt:Text (encoded):UTF8", "txt"),
              QStringLiteral("Eins\nZwei\nDrei\n\n")); // the last line break opens an empty paragraph
}
