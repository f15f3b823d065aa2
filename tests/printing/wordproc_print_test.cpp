// Printing into the real word processor: the records arrive with their styles, colours and page
// breaks, the saved document opens in LibreOffice with exactly that text, the document is saved
// after every sixth record, and a word processor that quits stops the job with its message.
#include "printing/wordoutput.h"
#include "word_fixture.h"
#include "wordproc_process.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using karto::test::Element;
using karto::test::SampleRecord;
using karto::test::Styled;

namespace {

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
    MaskField pageBreak = Element(mfPageBreak);
    pageBreak.DruckPrefix = 1;
    pageBreak.DruckFeld = mfRecordCounter - 2;
    pageBreak.DruckBed = 1; // greater
    pageBreak.DruckWert = QStringLiteral("1");
    MaskField authors = Styled(Element(mfAuthors), true, false, false);
    authors.Opt3 = 1; // capitals: small capitals here
    MaskField colon = Element(mfFixedText, QStringLiteral(":"));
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
    for (uint8_t c = 1; c <= 16; ++c) {
        MaskField f = Styled(Element(mfFixedText, QStringLiteral("F%1").arg(c)), false, false, false, c);
        f.Opt4 = 1;
        mask.Fields.push_back(f);
    }
    return mask;
}

QString Convert(const karto::test::TempDir& dir, const std::string& file, const char* to, const char* ext)
{
    const std::string cmd = "cd " + dir.path().string() + " && HOME=" + dir.path().string() +
                            " soffice -env:UserInstallation=file://" + dir.file("lo-profile") +
                            " --headless --convert-to '" + to + "' --outdir " + dir.file("out") + " " + file +
                            " >/dev/null 2>&1";
    EXPECT_EQ(karto::test::RunCommand(cmd), 0);
    const std::string base = std::filesystem::path(file).stem().string();
    QFile f(QString::fromStdString(dir.file("out/" + base + "." + ext)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QLatin1Char('\r'));
    return text;
}

class WordprocPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = scope.dir().file("ausgabe.odt");
        ASSERT_TRUE(wordproc.Start(scope.path(), {QString::fromStdString(document)}));
    }
    void Save()
    {
        WordCommand cmd;
        InitWordCommand(cmd, wordcmd::SaveDocument);
        ASSERT_TRUE(CallWord(cmd));
    }
    // The text of the saved document's content part.
    std::string SavedContent()
    {
        std::string out;
        karto::test::RunCommand(
            "/usr/bin/python3 -c \"import zipfile,sys; "
            "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('content.xml').decode())\" " +
                document,
            &out);
        return out;
    }

    karto::test::WordSocketScope scope;
    karto::test::WordprocProcess wordproc;
    std::string document;
};

} // namespace

TEST_F(WordprocPrintTest, RecordsArriveWithStylesColoursAndPageBreaksAndOpenInLibreOffice)
{
    const PrintJobMask mask = EveryStyleMask();
    ChooseFirstDocument host;
    ASSERT_TRUE(SetUpWordDocument(host, mask));
    WordRecordWriter writer(mask, false);
    writer.Begin(QString());
    const QStringList titles = {QStringLiteral("Über Ähnlichkeit"),
                                QStringLiteral("<b>Größe</b> & {\\par} |x|"),
                                QStringLiteral("Ende der Straße")};
    for (int n = 1; n <= 3; ++n) {
        PrintRecord r = SampleRecord(titles[n - 1]);
        r.RecordNumber = n;
        r.LastRecord = n == 3;
        writer.WriteRecord(r);
    }
    writer.End();
    Save();

    QString colours;
    for (int c = 1; c <= 16; ++c)
        colours += QStringLiteral("F%1 ").arg(c);
    QString expected;
    for (const QString& t : titles)
        expected += QStringLiteral("Müller, Hans: ") + t +
                    QStringLiteral("\nZeitschrift für Übersetzung 1994\n") + colours + QStringLiteral("\n");
    EXPECT_EQ(Convert(scope.dir(), document, "txt:Text (encoded):UTF8", "txt"), expected);

    // LibreOffice wraps its lines anywhere between words.
    const QString html =
        Convert(scope.dir(), document, "html", "html").replace(QLatin1Char('\n'), QLatin1Char(' '));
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
    const QStringList hex = {"#000000", "#800000", "#008000", "#808000", "#000080", "#800080",
                             "#008080", "#808080", "#c0c0c0", "#ff0000", "#00ff00", "#ffff00",
                             "#0000ff", "#ff00ff", "#00ffff", "#ffffff"};
    for (int c = 1; c <= 16; ++c) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(has(hex[c - 1] + QStringLiteral("[^>]*>(\\s*<[^>]*>)*\\s*F%1 ").arg(c)));
    }
    // A page break before records 2 and 3, none before the first.
    EXPECT_EQ(html.count(QRegularExpression(QStringLiteral("page-break-before: always"))), 2);
    EXPECT_TRUE(has(QStringLiteral("page-break-before: always[^>]*>(\\s*<[^>]*>)*\\s*Müller, "
                                   "Hans(\\s*<[^>]*>)*\\s*: (\\s*<[^>]*>)*\\s*&lt;b&gt;")));
}

TEST_F(WordprocPrintTest, AllRecordsJobSavesTheDocumentAfterEverySixthRecord)
{
    PrintJobMask mask;
    MaskField counter = Element(mfRecordCounter);
    MaskField label = Element(mfFixedText, QStringLiteral("Satz"));
    label.Opt4 = 1;
    mask.Fields = {label, counter, Element(mfLineBreak)};
    ChooseFirstDocument host;
    ASSERT_TRUE(SetUpWordDocument(host, mask));
    WordRecordWriter writer(mask, false);
    writer.Begin(QString());
    for (int n = 1; n <= 7; ++n) {
        PrintRecord r = SampleRecord("t");
        r.RecordNumber = n;
        writer.WriteRecord(r);
        const std::string content = SavedContent();
        SCOPED_TRACE(n);
        EXPECT_EQ(content.find("Satz 1") != std::string::npos, n >= 6);
        EXPECT_EQ(content.find("Satz 7"), std::string::npos);
    }
}

TEST_F(WordprocPrintTest, WordProcessorQuittingInTheMiddleStopsTheJobWithItsMessage)
{
    PrintJobMask mask;
    mask.Fields = {Styled(Element(mfTitle), true, false, false), Element(mfLineBreak)};
    ChooseFirstDocument host;
    ASSERT_TRUE(SetUpWordDocument(host, mask));
    WordRecordWriter writer(mask, false);
    writer.Begin(QString());
    PrintRecord r = SampleRecord("Titel");
    writer.WriteRecord(r);
    writer.WriteRecord(r);
    wordproc.Kill();
    try {
        writer.WriteRecord(r);
        ADD_FAILURE() << "the job went on";
    } catch (const PrintOutputError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Fehler beim Drucken an WinWord. Ausdruck wird abgebrochen."));
    }
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::Reachable);
    EXPECT_EQ(SendWordCommand(cmd), platform::kWordNotRunning);
}
