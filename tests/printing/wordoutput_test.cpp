// Printing into the word processor against a fake one: the command interface, the writer's
// command sequences, its state after a failure, the periodic save and the document set-up.
#include "platform/messagebox.h"
#include "printing/printjob.h"
#include "printing/wordoutput.h"
#include "word_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

using karto::test::Element;
using karto::test::FakeWord;
using karto::test::SampleRecord;
using karto::test::Styled;
using karto::test::Trace;

namespace {

// The member order matters: scope creates the private folder and sets the socket path in the
// environment before word starts on that path. Destruction runs the other way, so the fake goes
// before its folder does.
class WordOutputTest : public ::testing::Test {
protected:
    karto::test::WordSocketScope scope;
    FakeWord word{scope.path()};
};

// Fails every command from the index first on, up to last (inclusive).
FakeWord::Script FailFrom(size_t first, size_t last = SIZE_MAX)
{
    // The index counts requests from 0, so FailFrom(2, 2) fails just the third one. Without a
    // second argument each request from first onwards fails.
    return [first, last](const platform::WordRequest&, size_t i) {
        return i >= first && i <= last ? platform::kWordCommandFailed : platform::kWordDone;
    };
}

} // namespace

// Uses the socket scope without a fake, so the path exists only as a name that nobody listens on.
TEST(WordCommandTest, NobodyListeningFailsAtOnceAndSetsTheFlag)
{
    karto::test::WordSocketScope scope;
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::Reachable);
    EXPECT_EQ(SendWordCommand(cmd), platform::kWordNotRunning);
    // SendWordCommand only returns the result code; it is CallWord that turns a failure into false
    // and raises WinWordFailed.
    EXPECT_EQ(WinWordFailed, 0);
    EXPECT_FALSE(CallWord(cmd));
    EXPECT_EQ(WinWordFailed, 1);
}

TEST_F(WordOutputTest, ResultsReachTheCallersBufferOnlyOnSuccessAndNeverOverrun)
{
    const std::string longName(300, 'n');
    word.SetDocuments({"kurz", longName});

    struct {
        char guardBefore[8];
        char buffer[kWordNameBufferSize];
        char guardAfter[8];
    } area;
    // Fills buffer and guards with a known byte, so that a write outside the buffer shows up as a
    // changed '#'.
    std::memset(&area, '#', sizeof area);
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::DocumentName, kWordResultText, area.buffer, sizeof area.buffer);
    // Documents are numbered from 1, so 2 asks for the 300-character name, which cannot fit. The
    // result must be cut to the buffer size less one, leaving room for the terminating zero.
    cmd.AddLongArg(2);
    ASSERT_TRUE(CallWord(cmd));
    EXPECT_EQ(std::strlen(area.buffer), static_cast<size_t>(kWordNameBufferSize - 1));
    EXPECT_EQ(std::string(area.guardAfter, 8), std::string(8, '#'));
    EXPECT_EQ(std::string(area.guardBefore, 8), std::string(8, '#'));

    // Initialising again drops the earlier argument, so the same command object can be reused. The
    // shorter name must replace the long one completely, including its end.
    InitWordCommand(cmd, wordcmd::DocumentName, kWordResultText, area.buffer, sizeof area.buffer);
    cmd.AddLongArg(1);
    ASSERT_TRUE(CallWord(cmd));
    EXPECT_STREQ(area.buffer, "kurz");

    int32_t count = -1;
    InitWordCommand(cmd, wordcmd::DocumentCount, kWordResultLong, &count, sizeof count);
    ASSERT_TRUE(CallWord(cmd));
    EXPECT_EQ(count, 2);

    // A 32-bit result in a 2-byte slot fills the two bytes only.
    uint8_t small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The count 2 is stored low byte first as 02 00, so the first byte becomes 2 while the third
    // keeps its 0xEE.
    InitWordCommand(cmd, wordcmd::DocumentCount, kWordResultLong, small, 2);
    ASSERT_TRUE(CallWord(cmd));
    EXPECT_EQ(small[0], 2);
    EXPECT_EQ(small[2], 0xEE);

    // With each command failing, the -1 put into count must survive: a failed call leaves the
    // caller's variable as it was.
    word.SetScript(FailFrom(0));
    count = -1;
    InitWordCommand(cmd, wordcmd::DocumentCount, kWordResultLong, &count, sizeof count);
    EXPECT_FALSE(CallWord(cmd));
    EXPECT_EQ(count, -1);
    EXPECT_EQ(WinWordFailed, 1);
}

TEST_F(WordOutputTest, ArgumentsArriveTypedAndA35thIsRefusedWithoutSending)
{
    WordCommand cmd;
    InitWordCommand(cmd, 1);
    cmd.AddShortArg(-5);
    cmd.AddLongArg(100000);
    cmd.AddDoubleArg(2.5);
    cmd.AddStringArg(QStringLiteral("Größe"));
    ASSERT_TRUE(CallWord(cmd));
    const platform::WordRequest r = word.Requests().at(0);
    ASSERT_EQ(r.Args.size(), 4u);
    EXPECT_EQ(r.Args[0].Type, platform::WordValueType::Short);
    EXPECT_EQ(r.Args[0].Integer, -5);
    EXPECT_EQ(r.Args[1].Integer, 100000);
    EXPECT_EQ(r.Args[2].Real, 2.5);
    // The literal is split because a hex escape takes in all hex digits that follow, and the "e"
    // would otherwise become part of \xDF.
    EXPECT_EQ(r.Args[3].Text, "Gr\xF6\xDF"
                              "e"); // cp1252

    InitWordCommand(cmd, 2);
    // Adds one argument too many. ArgCount stops at 34, and the command remembers the overflow, so
    // sending gives kWordBadMessage. The fake still holds only the one request from the first half
    // of the test.
    for (int i = 0; i < 35; ++i)
        cmd.AddLongArg(i);
    EXPECT_EQ(cmd.ArgCount, 34);
    EXPECT_EQ(SendWordCommand(cmd), platform::kWordBadMessage);
    EXPECT_EQ(word.Requests().size(), 1u);
}

// Each case compares the complete list of requests for one record. The style commands are
// switches: the same "B" turns bold on and off again, so a styled field normally shows its letters
// twice, once on each side of the text.
TEST_F(WordOutputTest, WriterSendsEachFieldsStylesColourAndText)
{
    MaskField smallCapsAuthors = Element(mfAuthors);
    smallCapsAuthors.Opt3 = 1;
    MaskField spaced = Styled(Element(mfFixedText, QStringLiteral("Titel:")), false, false, true);
    spaced.Opt4 = 1;
    MaskField keywords = Element(mfKeywordCombo, QStringLiteral(";"));
    keywords.Opt4 = 1;
    MaskField memo = Styled(Element(mfMemo), false, false, true);
    memo.Opt1 = 1;
    PrintRecord record = SampleRecord(QStringLiteral("Titel"));
    // Seven keywords are enough to need both halves of the combination: the first insert carries 1
    // to 5 with a separator after each, the second carries 6 and 7, and the trailing space follows
    // by itself.
    for (int k = 1; k <= 7; ++k)
        record.Keywords[k] = QStringLiteral("S%1").arg(k);
    record.MemoText = QStringLiteral("Zeile 1\r\nZeile 2");
    // MemoSize is kept in step with the text by hand, since the record is filled directly and not
    // loaded from a table.
    record.MemoSize = record.MemoText.size();

    // The colour case runs mask colour 13 to 2 and 16 to 8. The field between them has colour 0
    // and sends no colour command, so it keeps the colour set before it.
    const struct {
        const char* name;
        std::vector<MaskField> fields;
        QStringList trace;
    } cases[] = {
        {"bold and underline, then plain",
         {Styled(Element(mfFixedText, "A"), true, false, true), Element(mfFixedText, "B")},
         {"B", "U", "[A]", "B", "U", "[B]"}},
        {"underline is off before the trailing space and stays off",
         {spaced, Element(mfFixedText, "x")},
         {"U", "[Titel:]", "U", "[ ]", "[x]"}},
        {"colour by Word's numbers; none for 0",
         {Styled(Element(mfFixedText, "blau"), false, false, false, 13), Element(mfFixedText, "wie vor"),
          Styled(Element(mfFixedText, "weiß"), false, false, false, 16)},
         {"colour 2", "[blau]", "[wie vor]", "colour 8", QStringLiteral("[weiß]")}},
        {"small caps for capital authors, first in the order",
         {Styled(smallCapsAuthors, true, true, false)},
         {"K", "B", "I", QStringLiteral("[Müller, Hans]"), "B", "I", "K"}},
        {"page and line breaks, trailing spaces cut",
         {Element(mfPageBreak), Element(mfFixedText, "Ende   "), Element(mfLineBreak)},
         {"page", "[Ende]", "par"}},
        {"keyword combination in two halves, one space after the second",
         {keywords},
         {"[S1; S2; S3; S4; S5; ]", "[S6; S7]", "[ ]"}},
        {"memo in one command, then one space not underlined",
         {memo},
         {"U", "[Zeile 1\r\nZeile 2]", "U", "[ ]"}},
        {"record text that looks like commands is sent as text",
         {Element(mfFixedText, "<b>\\par{}|")},
         {"[<b>\\par{}|]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.ClearRequests();
        PrintJobMask mask;
        mask.Fields = c.fields;
        WordRecordWriter writer(mask, false);
        // A fresh copy for each case, so nothing a writer does to its record can reach the next
        // one.
        PrintRecord r = record;
        writer.WriteRecord(r);
        EXPECT_EQ(Trace(word), c.trace);
    }
}

// The request indexes are 0 B, 1 U, 2 [eins], 3 B, 4 U. If only 2 fails, the writer ends the
// record by sending B and U, and the next record starts clean. If 2 to 6 fail, switching off fails
// too; the writer remembers the styles as still on and sends B and U ahead of the next record.
TEST_F(WordOutputTest, FailureInARecordEndsItWithTheStylesSwitchedOff)
{
    PrintJobMask mask;
    mask.Fields = {Styled(Element(mfFixedText, "eins"), true, false, true), Element(mfFixedText, "zwei")};
    // Requests of one record: B U [eins] B U [zwei].
    const struct {
        const char* name;
        size_t failFirst, failLast;
        QStringList next; // what the following record sends before its own
    } cases[] = {
        {"insert fails; both styles are switched off at once", 2, 2, {}},
        {"switching off fails too; the next record switches off first", 2, 6, {"B", "U"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer carries the style state from record to record, so each case needs its own,
        // while both records within a case must share it.
        WordRecordWriter writer(mask, false);
        word.ClearRequests();
        word.SetScript(FailFrom(c.failFirst, c.failLast));
        PrintRecord r = SampleRecord("t");
        writer.WriteRecord(r);
        // Taking the failure also clears it, which is why WinWordFailed is 0 straight afterwards.
        EXPECT_TRUE(TakeWordFailure()); // for the job's loop to report
        EXPECT_EQ(WinWordFailed, 0);
        // Marks where the second record's requests begin, so that the comparison leaves out those
        // of the failed one.
        const size_t sent = word.Requests().size();
        word.SetScript({});
        writer.WriteRecord(r);
        const QStringList all = Trace(word);
        QStringList expected = c.next;
        expected << "B"
                 << "U"
                 << "[eins]"
                 << "B"
                 << "U"
                 << "[zwei]";
        EXPECT_EQ(all.mid(static_cast<qsizetype>(sent)), expected);
    }
}

// With the second constructor argument true, the writer throws PrintOutputError from WriteRecord
// instead of only leaving the flag for a job loop to collect.
TEST_F(WordOutputTest, SingleRecordJobReportsAFailedCommand)
{
    PrintJobMask mask;
    mask.Fields = {Element(mfTitle)};
    WordRecordWriter writer(mask, true);
    writer.Begin(QString());
    EXPECT_EQ(Trace(word), QStringList({"end", "font Arial", "size 9"}));
    // Begin has used indexes 0 to 2 for "end", font and size, so index 3 is the insert of the
    // title.
    word.SetScript(FailFrom(3));
    PrintRecord r = SampleRecord("Titel");
    EXPECT_THROW(writer.WriteRecord(r), PrintOutputError);

    // A failure already in the set-up commands is reported with the record too.
    word.SetScript(FailFrom(0));
    WordRecordWriter second(mask, true);
    second.Begin(QString());
    // Commands succeed again from here on, so the exception can only come from the failure
    // remembered from Begin, which itself did not throw.
    word.SetScript({});
    EXPECT_THROW(second.WriteRecord(r), PrintOutputError);
}

// The mask prints just the record counter, so the inserted texts tell how far the job got. With
// nine records, a stop after the sixth or third is clearly earlier than the end of the table.
TEST_F(WordOutputTest, JobStopsWithTheMessageWhenTheWordProcessorFailsOrCannotSave)
{
    karto::test::WordJobFixture fixture;
    PrintJobMask mask;
    mask.Fields = {Element(mfRecordCounter)};
    fixture.SetMask(mask);
    // A failing insert is still listed, because the fake records a request before or apart from
    // its answer: "[3]" appears although the third record failed.
    const struct {
        const char* name;
        std::function<bool(const platform::WordRequest&)> fails;
        QStringList inserted; // the records written before the job stopped
    } cases[] = {
        {"the save after the sixth record fails",
         [](const platform::WordRequest& r) { return r.Command == wordcmd::SaveDocument; },
         {"[1]", "[2]", "[3]", "[4]", "[5]", "[6]"}},
        {"the third record fails",
         [](const platform::WordRequest& r) {
             return r.Command == wordcmd::InsertText && r.Args[0].Text == "3";
         },
         {"[1]", "[2]", "[3]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.ClearRequests();
        WinWordFailed = 0; // as the print dialog does before each job
        // The script refers to c, which lives as long as this round of the loop; the next round
        // installs its own script before it runs a job.
        word.SetScript([&c](const platform::WordRequest& r, size_t) {
            return c.fails(r) ? platform::kWordCommandFailed : platform::kWordDone;
        });
        auto table = fixture.Table({"1", "2", "3", "4", "5", "6", "7", "8", "9"});
        PrintJob job(*table);
        // Loads the one mask that SetMask registered. The job must have it before the writer is
        // made, since the writer's parameters point at job.Mask.
        job.loadprintmask(0);
        // Gives the job its callbacks for saving the document and for collecting a failure. Both
        // cases depend on them: one on the save, the other on the failed insert being noticed.
        karto::test::WordJobFixture::ConnectWord(job);
        RecordWriterParams params;
        params.Mask = &job.Mask;
        auto writer = MakeRecordWriter(OutputTarget::WinWord, params);
        platform::ScriptedMessageBoxes boxes;
        boxes.ExpectExact(kWordPrintFailedMessage, platform::MessageResult::Ok);
        EXPECT_EQ(job.Run(PrintScope::AllRecords, *writer, QString()), PrintJobOutcome::Cancelled);
        QStringList inserted;
        // Keeps only the inserts, as the full trace also holds the set-up and save commands.
        for (const QString& t : Trace(word))
            if (t.startsWith('['))
                inserted << t;
        EXPECT_EQ(inserted, c.inserted);
    }
}

// Unlike a run over all records, which ends as Cancelled, a failure in a single-record job gives
// the outcome Failed, with the same message.
TEST_F(WordOutputTest, SingleRecordJobThroughTheJobIsReportedAsFailed)
{
    karto::test::WordJobFixture fixture;
    PrintJobMask mask;
    mask.Fields = {Element(mfTitle)};
    fixture.SetMask(mask);
    auto table = fixture.Table({"Titel"});
    PrintJob job(*table);
    job.loadprintmask(0);
    karto::test::WordJobFixture::ConnectWord(job);
    RecordWriterParams params;
    params.Mask = &job.Mask;
    params.SingleRecord = true;
    auto writer = MakeRecordWriter(OutputTarget::WinWord, params);
    // Only inserting text fails, so the set-up commands go through. The failed insert is the last
    // request: nothing is saved or sent after it.
    word.SetScript([](const platform::WordRequest& r, size_t) {
        return r.Command == wordcmd::InsertText ? platform::kWordCommandFailed : platform::kWordDone;
    });
    platform::ScriptedMessageBoxes boxes;
    boxes.ExpectExact(kWordPrintFailedMessage, platform::MessageResult::Ok);
    EXPECT_EQ(job.Run(PrintScope::ActiveRecord, *writer, QString()), PrintJobOutcome::Failed);
    EXPECT_EQ(Trace(word), QStringList({"end", "font Arial", "size 9", "[Titel]"}));
}

namespace {
// Stands in for the user during document set-up. The choice is fixed, and the answers about naming
// again are used up one by one; at() throws if the set-up asks more often than the case foresees.
class ScriptedSetupHost : public WordSetupHost {
public:
    WordDocumentChoice choice;
    std::vector<bool> nameAgain; // answers, in order
    int asked = 0;
    WordDocumentChoice ChooseDocument() override { return choice; }
    bool AskNameAgain() override { return nameAgain.at(static_cast<size_t>(asked++)); }
    void ProcessPendingMessages() override {}
    void RaiseJobWindow() override {}
};
} // namespace

TEST_F(WordOutputTest, DocumentSetUpFollowsTheUsersChoices)
{
    PrintJobMask mask;
    mask.FontName = QStringLiteral("Times New Roman");
    mask.FontSize = 12;
    // A choice of {0, 0} sends nothing, {1, 2} picks document 2 and {2, 0} makes a new one. When
    // naming is declined, both saves fail, the answers are yes and then no, and the set-up ends
    // without sending font or size.
    const struct {
        const char* name;
        WordDocumentChoice choice;
        std::vector<bool> nameAgain;
        int failingSaves;
        bool done;
        QStringList trace;
    } cases[] = {
        {"cancelled list", {0, 0}, {}, 0, false, {}},
        {"chosen document", {1, 2}, {}, 0, true, {"choose 2", "save", "font Times New Roman", "size 12"}},
        {"new document", {2, 0}, {}, 0, true, {"new", "save", "font Times New Roman", "size 12"}},
        {"named on the second try",
         {2, 0},
         {true},
         1,
         true,
         {"new", "save", "save", "font Times New Roman", "size 12"}},
        {"naming declined", {2, 0}, {true, false}, 2, false, {"new", "save", "save"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        word.ClearRequests();
        // Shared, so that the count lives on in the stored script and the lambda can raise it
        // without being mutable.
        auto saves = std::make_shared<int>(0);
        const int failing = c.failingSaves;
        word.SetScript([saves, failing](const platform::WordRequest& r, size_t) {
            // Only saves advance the count. With failing at 1, the first save sees 0 and fails,
            // the second sees 1 and succeeds.
            if (r.Command == wordcmd::SaveDocument && (*saves)++ < failing)
                return platform::kWordCommandFailed;
            return platform::kWordDone;
        });
        ScriptedSetupHost host;
        host.choice = c.choice;
        host.nameAgain = c.nameAgain;
        // Starts with an old failure on purpose: a completed set-up must leave the flag at 0, even
        // when a save failed on the way.
        WinWordFailed = 1;
        EXPECT_EQ(SetUpWordDocument(host, mask), c.done);
        EXPECT_EQ(Trace(word), c.trace);
        // Each scripted answer must have been asked for, so a set-up that gives up too early is
        // noticed too.
        EXPECT_EQ(host.asked, static_cast<int>(c.nameAgain.size()));
        if (c.done) {
            EXPECT_EQ(WinWordFailed, 0);
        }
    }
}

// The condition's value "keine Zahl" cannot be read as a number, so the second field throws
// ConvertError before its text is sent. The third field is not reached, and the closing "B" shows
// that the bold of the first has been switched off again.
TEST_F(WordOutputTest, ConditionThatCannotBeConvertedStopsTheRecordWithStylesOff)
{
    MaskField broken = Element(mfFixedText, "nie");
    broken.DruckPrefix = 1;
    broken.DruckFeld = mfRecordCounter - 2;
    broken.DruckWert = QStringLiteral("keine Zahl");
    PrintJobMask mask;
    mask.Fields = {Styled(Element(mfFixedText, "fett"), true, false, false), broken,
                   Element(mfFixedText, "danach")};
    WordRecordWriter writer(mask, false);
    PrintRecord r = SampleRecord("t");
    EXPECT_THROW(writer.WriteRecord(r), ConvertError);
    EXPECT_EQ(Trace(word), QStringList({"B", "[fett]", "B"}));
}
