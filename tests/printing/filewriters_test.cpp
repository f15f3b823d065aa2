// The file writers' bytes: escapes, raw mode, styles and colours, memos, keyword combinations,
// header and trailer, the text code pages and the failures of the output file.
#include "writer_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

using namespace writer_test;
using karto::test::ReadFileBytes;
using karto::test::RunCommand;
using karto::test::TempDir;

namespace {

// Unscoped, so the values convert to the int that Written and MakeFileWriter take as target
// number; a changed value would select another format.
enum Target { WinText = 2, DosText = 3, Latex = 4, Rtf = 5, Html = 6 };

// What a job writes between the header and the trailer.
std::string Body(int target, const PrintJobMask& mask, std::vector<PrintRecord> records)
{
    // The same job is run with and without records, and the difference is what the records wrote.
    // The split holds only while the records' text does not begin with the first byte of the
    // trailer; otherwise the shared prefix would run on past the header.
    const std::string all = Written(target, mask, std::move(records));
    const std::string empty = Written(target, mask, {});
    size_t head = 0;
    while (head < empty.size() && head < all.size() && empty[head] == all[head])
        ++head;
    // What the empty job has behind the header is its trailer. With a header of 6 bytes, a trailer
    // of 4 and 25 bytes in all, the result is the 15 bytes from offset 6.
    const size_t tail = empty.size() - head;
    return all.substr(head, all.size() - head - tail);
}

// TeX builds an accented letter from a command and the letter, RTF gives the cp1252 byte in
// hexadecimal, HTML the Unicode code point in decimal. Codes without a printable character, such
// as 0x7F and 0x81, are expected as a space and not as nothing.
TEST(EscapeFunctions, CharactersOfEachFormat)
{
    const struct {
        std::string_view (*escape)(uint8_t);
        uint8_t ch;
        std::string_view expected;
    } cases[] = {
        {ansi2tex, '%', "\\%"},       {ansi2tex, '&', "\\&"},
        {ansi2tex, '#', "\\#"},       {ansi2tex, 0xFC, "\\\"u"},
        {ansi2tex, 0xC9, "\\'{E}"},   {ansi2tex, 0xF4, "\\^{o}"},
        {ansi2tex, 0xE3, "\\~{a}"},   {ansi2tex, 0xDD, "\\'{Y}"},
        {ansi2tex, 0xDF, "{\\ss}"},   {ansi2tex, 0x80, "EUR"},
        {ansi2tex, 0x09, " "},        {ansi2rtf, 0xE9, "\\'E9"},
        {ansi2rtf, '{', "\\{"},       {ansi2rtf, '\\', "\\\\"},
        {ansi2rtf, '|', "|"},         {ansi2rtf, 0x00, " "},
        {ansi2html, '&', "&amp;"},    {ansi2html, '<', "&lt;"},
        {ansi2html, '"', "&quot;"},   {ansi2html, 0xFC, "&#252;"},
        {ansi2html, 0x80, "&#8364;"}, // the euro sign's code point, not its cp1252 byte
        {ansi2html, 0x93, "&#8220;"}, {ansi2html, 0x7F, " "},
        {ansi2html, 0x81, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ch);
        EXPECT_EQ(c.escape(c.ch), c.expected);
    }
}

TEST(EscapeFunctions, EveryCharacterBecomesSevenBitText)
{
    for (auto escape : {ansi2tex, ansi2rtf, ansi2html})
        for (int ch = 0; ch < 256; ++ch) {
            SCOPED_TRACE(ch);
            const std::string_view form = escape(static_cast<uint8_t>(ch));
            ASSERT_FALSE(form.empty());
            // Where char is signed, a byte from 0x80 up is negative and fails the lower bound;
            // where it is unsigned, it fails the upper one. The casts make the message show a
            // number from 0 to 255.
            for (char c : form)
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(static_cast<uint8_t>(c));
        }
}

TEST(RawMode, OnlyInTheMasksOwnTexts)
{
    PrintRecord r = Record(U("A|b<c>&{d}"), QString());
    r.Keywords[1] = U("k1<");
    r.Keywords[2] = U("k2");
    // In a mask text each bar switches raw mode on or off and is not written itself. In the first
    // case the bold tags lie in raw stretches and pass unchanged, while the ampersand between them
    // is escaped. The bar in A|b comes from the record and stays a character. Plain text has no
    // raw mode, so there the mask's bars are written too.
    const struct {
        const char* name;
        int target;
        std::vector<MaskField> fields;
        std::string expected;
    } cases[] = {
        {"html: markup between the marks is written raw, the record escaped",
         Html,
         {F(mfFixedText, U("|<b>|&|</b>|")), F(mfAuthors)},
         "<b>&amp;</b>A|b&lt;c&gt;&amp;{d}"},
        {"html: an odd mark ends with its text",
         Html,
         {F(mfFixedText, U("|<i>")), F(mfAuthors)},
         "<i>A|b&lt;c&gt;&amp;{d}"},
        {"rtf: a control word between the marks",
         Rtf,
         {F(mfFixedText, U("x|\\tab |y")), F(mfAuthors)},
         "x\\tab yA|b<c>&\\{d\\}"},
        {"latex: raw code, the record's bar and braces escaped",
         Latex,
         {F(mfFixedText, U("|\\hfill|&")), F(mfAuthors)},
         "\\hfill\\&A$|$b$<$c$>$\\&\\{d\\}"},
        {"latex: non-ASCII stays 7-bit in raw mode", Latex, {F(mfFixedText, U("|ä|"))}, "\\\"a"},
        {"html: the keyword separator is a mask text",
         Html,
         {F(mfKeywordCombo, U("|<br>|"))},
         "k1&lt;<br> k2"},
        {"text: no escaping at all", WinText, {F(mfFixedText, U("|x|")), F(mfAuthors)}, "|x|A|b<c>&{d}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(c.target, Mask(c.fields), {r}), c.expected);
    }
}

// Styles nest in a fixed order and close in reverse: in HTML the colour is outermost, then bold,
// italic and underline. RTF collects the styles in one group inside that of the colour.
TEST(Styles, OpeningsAndClosingsOfEachFormat)
{
    const PrintRecord r = Record(U("Muster, Anna"), U("Titel"));
    // RTF colours go through a table, so the mask's number is not the one written: 9 gives \cf16
    // and 13 gives \cf2. A line break has no letters to style, so of its bold and colour only the
    // colour group appears.
    const struct {
        const char* name;
        int target;
        MaskField field;
        std::string expected;
    } cases[] = {
        {"html bold and italic", Html, F(mfTitle).Bold().Italic(), "<b><i>Titel</i></b>"},
        {"html all three in a colour", Html, F(mfTitle).Bold().Italic().Under().Colour(2),
         "<font color=#800000><b><i><u>Titel</u></i></b></font>"},
        {"html capitals instead of small capitals", Html, F(mfAuthors).Opt(3), "MUSTER, ANNA"},
        {"rtf italic and underline: one group", Rtf, F(mfTitle).Italic().Under(), "{\\i\\ul Titel}"},
        {"rtf small capitals with bold", Rtf, F(mfAuthors).Opt(3).Bold(), "{\\scaps\\b Muster, Anna}"},
        {"rtf colour around the style", Rtf, F(mfTitle).Bold().Colour(9), "{\\cf16 {\\b Titel}}"},
        {"rtf black and unknown colours write none", Rtf, F(mfTitle).Colour(1), "Titel"},
        {"rtf a line break keeps its colour", Rtf, F(mfLineBreak).Colour(13).Bold(), "{\\cf2 \\par\r\n}"},
        {"latex bold italic combine", Latex, F(mfTitle).Bold().Italic(), "{\\bfseries {\\itshape Titel}}"},
        {"latex underline word by word", Latex, F(mfAuthors).Under().Opt(3),
         "{{\\scshape \\underline{Muster,} \\underline{Anna}}}"},
        {"latex has no colours", Latex, F(mfTitle).Colour(5), "Titel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(c.target, Mask({c.field}), {r}), c.expected);
    }
}

TEST(Fields, TextsSpacesBreaksAndMemos)
{
    // Trailing spaces are cut before Opt(4) adds its own, so the two behind the name become one.
    // By the same rule a fixed text of one space gives exactly one, whereas the empty journal gets
    // none at all.
    PrintRecord r = Record(U("Muster, Anna  "), U("Titel"));
    r.Jahr = 0;
    // With Opt(1) plain text keeps the memo as it is. Without it each CR LF becomes one space and
    // the tab is dropped, which gives "Zeile 1 Zeile2 ". In HTML the tab becomes a space.
    SetMemo(r, U("Zeile 1\r\nZeile\t2\r\n"));
    const struct {
        const char* name;
        int target;
        std::vector<MaskField> fields;
        std::string expected;
    } cases[] = {
        {"trailing spaces go, Opt4 adds one",
         WinText,
         {F(mfAuthors).Opt(4), F(mfTitle)},
         "Muster, Anna Titel"},
        {"an empty fixed text with Opt4 is one space",
         WinText,
         {F(mfTitle), F(mfFixedText, U(" ")).Opt(4), F(mfTitle)},
         "Titel Titel"},
        {"an empty field writes nothing, not even its space",
         WinText,
         {F(mfJournal).Opt(4), F(mfTitle)},
         "Titel"},
        {"year 0 prints 0", WinText, {F(mfYear)}, "0"},
        {"memo keeping its line breaks", WinText, {F(mfMemo).Opt(1)}, "Zeile 1\r\nZeile\t2\r\n"},
        {"memo as one paragraph", WinText, {F(mfMemo)}, "Zeile 1 Zeile2 "},
        {"markup memo keeps line ends, other controls become spaces",
         Html,
         {F(mfMemo).Opt(1)},
         "Zeile 1\r\nZeile 2\r\n"},
        {"line and page breaks", WinText, {F(mfLineBreak), F(mfPageBreak)}, "\r\n\r\n"},
        {"latex breaks", Latex, {F(mfLineBreak), F(mfPageBreak)}, "\\leavevmode\\\\\r\n\\newpage\r\n"},
        {"rtf breaks", Rtf, {F(mfLineBreak), F(mfPageBreak)}, "\\par\r\n\\page\r\n"},
        {"html breaks", Html, {F(mfLineBreak), F(mfPageBreak)}, "<br>\r\n<hr>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Body(c.target, Mask(c.fields), {r}), c.expected);
    }
}

// Every element type writes the text the content table gives it.
TEST(Fields, EachTypeWritesItsContent)
{
    PrintRecord r = Record(U("Autor, A"), U("Titel"));
    r.Zeitschr = U("Zeitschrift");
    r.Band = U("Band 3");
    r.Jahrgang = U("Jg. 7");
    r.Zeitschr1 = U("S. 1-9");
    r.Verlag = U("Verlag");
    r.Jahr = 1987;
    r.Ort = U("Ort");
    r.ISBN = U("3-12-345678-9");
    r.ISSN = U("1234-5678");
    r.Standort = U("Regal 4");
    r.Katalog = U("K 12");
    for (int k = 1; k <= 10; ++k)
        r.Keywords[k] = QStringLiteral("S%1").arg(k);
    r.Von = U("ab");
    r.Am = QDateTime(QDate(2001, 2, 3), QTime(0, 0));
    r.Status = U("neu");
    r.Bearb = U("fertig");
    r.RecordNumber = 42;
    r.Auflage = 5;
    for (int typ = mfFixedText; typ <= kMaxMaskFieldType; ++typ) {
        if (typ == mfKeywordCombo || typ == mfMemo)
            continue;
        SCOPED_TRACE(typ);
        const MaskField field = F(static_cast<uint8_t>(typ), U("fest"));
        // The expected text comes from FieldContentText, so this checks that the writer passes it
        // on unaltered apart from the code page, not that the content itself is right.
        const QString expected = FieldContentText(r, field, {});
        // An empty text would equal an empty body and prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Body(WinText, Mask({field}), {r}), platform::Utf8ToCp1252(expected.toStdString()));
    }
}

TEST(Fields, MemoWithNulKeepsTheTextBehindIt)
{
    PrintRecord r;
    // The NUL is added as a QChar because a C string literal would end at it. memoohneenter drops
    // it and turns the CR LF into one space: 3 + 4 + 1 + 4 characters make the size of 12.
    SetMemo(r, U("vor") + QChar(0) + U("nach\r\nzwei"));
    memoohneenter(r);
    EXPECT_EQ(r.MemoText, U("vornach zwei"));
    EXPECT_EQ(r.MemoSize, 12);
}

TEST(Fields, KeywordCombinationAndItsSpace)
{
    PrintRecord few = Record({}, {});
    few.Keywords[1] = U("B");
    few.Keywords[3] = U("A");
    PrintRecord many = Record({}, {});
    for (int i = 1; i <= 7; ++i)
        many.Keywords[i] = QStringLiteral("k%1").arg(i);
    const auto mask = [](bool sort) {
        F combo(mfKeywordCombo, U("/"));
        combo.Opt(4);
        if (sort)
            combo.Opt(3);
        return Mask({combo, F(mfFixedText, U("."))});
    };
    // Between two keywords stand the separator and a space; after the last comes only the space
    // from Opt(4). The empty slot 2 is skipped, and sorting puts A from slot 3 before B from slot
    // 1. With no keywords even the closing space is left out.
    EXPECT_EQ(Body(WinText, mask(true), {few}), "A/ B .");
    EXPECT_EQ(Body(WinText, mask(false), {few}), "B/ A .");
    EXPECT_EQ(Body(WinText, mask(false), {many}), "k1/ k2/ k3/ k4/ k5/ k6/ k7 .");
    EXPECT_EQ(Body(WinText, mask(false), {Record({}, {})}), ".");
}

TEST(HeaderAndTrailer, EmptyJobWritesTheFrameOnly)
{
    const std::string latex = Written(Latex, EveryStyleMask(), {});
    // With start position 0, rfind can match at the very beginning only, so this tests how the
    // output starts.
    EXPECT_EQ(latex.rfind("% **********************************************************\r\n"
                          "% Karto/Win Ausdruck 27.12.2026  17:05:09\r\n%\r\n",
                          0),
              0u);
    EXPECT_NE(
        latex.find(
            "\\begin{document}\r\n\r\n\\frenchspacing\r\n\r\n\r\n\\nonfrenchspacing\r\n\\end{document}\r\n"
            "\r\n% Ende der Literaturliste\r\n\r\n"),
        std::string::npos);
    const std::string html = Written(Html, EveryStyleMask(), {});
    EXPECT_NE(html.find(" Karto/Win Ausdruck 27.12.2026  17:05:09\r\n\r\n"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 28), "<body>\r\n\r\n</body>\r\n</html>\r\n");
    // The RTF header is karto.dat byte for byte, and the trailer's brace closes the group which
    // that file opens.
    EXPECT_EQ(Written(Rtf, EveryStyleMask(), {}), ReadFileBytes(KartoDat()) + "}\r\n");
    EXPECT_EQ(Written(WinText, EveryStyleMask(), {}), "");
}

TEST(TextFiles, WindowsTextIsCp1252WithCrLf)
{
    PrintRecord r = Record(U("Müller, Jürgen; Éva"), U("Größe – „Maß“ €"));
    r.Jahr = 1999;
    SetMemo(r, U("Zeile\r\nzwei"));
    // Opt(2) shortens each author to the part before the comma: "Müller, Jürgen; Éva" becomes
    // "Müller; Éva".
    const PrintJobMask mask =
        Mask({F(mfAuthors).Opt(4).Opt(2), F(mfFixedText, U("(")), F(mfYear), F(mfFixedText, U("):")).Opt(4),
              F(mfTitle), F(mfLineBreak), F(mfMemo).Opt(1), F(mfLineBreak)});
    // The literal is split behind \xDF because a hex escape takes every hex digit that follows,
    // and the e of "Größe" would be read as part of it.
    EXPECT_EQ(Written(WinText, mask, {r}), "M\xFCller; \xC9va (1999): Gr\xF6\xDF"
                                           "e \x96 \x84Ma\xDF\x93 \x80\r\n"
                                           "Zeile\r\nzwei\r\n");
}

TEST(TextFiles, DosTextIsCp850Throughout)
{
    PrintRecord r = Record(U("Müller, Jürgen"), U("Größe"));
    SetMemo(r, U("Übersee"));
    const PrintJobMask mask = Mask({F(mfFixedText, U("Verfasser: Ä")).Opt(4), F(mfAuthors), F(mfLineBreak),
                                    F(mfTitle), F(mfLineBreak), F(mfMemo)});
    TempDir dir;
    // Python decodes the bytes, so the expected text does not rest on the project's own code page
    // conversion.
    karto::test::WriteFileBytes(dir.file("dos.txt"), Written(DosText, mask, {r}));
    std::string decoded;
    ASSERT_EQ(
        RunCommand("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(open(sys.argv[1], 'rb').read()"
                   ".decode('cp850').encode('utf-8'))\" " +
                       dir.file("dos.txt"),
                   &decoded),
        0)
        << decoded;
    EXPECT_EQ(decoded, "Verfasser: Ä Müller, Jürgen\r\nGröße\r\nÜbersee");
}

// --- failures of the output file ---

bool DirectoryIsEmpty(const std::filesystem::path& dir)
{
    // A default-constructed directory_iterator is the end iterator, so equality means that there
    // is no entry.
    return std::filesystem::directory_iterator(dir) == std::filesystem::directory_iterator();
}

TEST(OutputFailures, FileThatCannotBeCreated)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("fehlt/liste.tex"));
    for (int target : {WinText, DosText, Latex, Rtf, Html}) {
        SCOPED_TRACE(target);
        // The resources directory lets the RTF writer find karto.dat; without it that target would
        // stop earlier, with RtfHeaderMissingError.
        auto writer = MakeFileWriter(target, EveryStyleMask(), name,
                                     QString::fromStdString(KARTO_SOURCE_DIR "/resources"));
        try {
            writer->Begin({});
            FAIL() << "no failure reported";
        } catch (const PrintOutputError& e) {
            EXPECT_EQ(e.Message(), OutputCreateMessage(name));
            EXPECT_TRUE(e.Message().contains(name));
        }
        // Abort must also be possible after a Begin that failed, when there is no file to finish.
        writer->Abort();
    }
    EXPECT_TRUE(DirectoryIsEmpty(dir.path()));
}

// A full disk, made by a file size limit: the job hears of it and nothing partial is left behind.
TEST(OutputFailures, FullDiskLeavesNoFile)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("liste.html"));
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write call fail with an error that the writer can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again afterwards.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    auto writer = MakeFileWriter(Html, EveryStyleMask(), name, {});
    // The result is only noted in the handler and checked once the limit and the signal handler
    // are restored, because both apply to the whole process, later tests included.
    bool reported = false;
    try {
        writer->Begin({});
        for (PrintRecord& r : BadRecords())
            writer->WriteRecord(r);
        // End belongs inside the try: buffered bytes may reach the disk only here.
        writer->End();
    } catch (const PrintOutputError& e) {
        reported = e.Message() == OutputWriteMessage(name);
        writer->Abort();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(reported);
    EXPECT_TRUE(DirectoryIsEmpty(dir.path()));
}

TEST(OutputFailures, MissingRtfHeaderStopsBeforeTheFile)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("liste.rtf"));
    auto writer =
        MakeFileWriter(Rtf, EveryStyleMask(), name, QString::fromStdString(dir.path().string() + "/"));
    try {
        writer->Begin({});
        FAIL() << "no failure reported";
    } catch (const RtfHeaderMissingError& e) {
        EXPECT_EQ(e.Message(),
                  QString::fromStdString(dir.path().string()) +
                      U("/karto.dat nicht gefunden. Diese Datei ist zum Drucken in eine RTF-Datei "
                        "absolut notwendig. Druck wird abgebrochen. Wie Sie eine neue karto.dat "
                        "erstellen können, lesen Sie in der Hilfe."));
    }
    // karto.dat is looked for before the output is opened, so not even an empty file is left.
    EXPECT_TRUE(DirectoryIsEmpty(dir.path()));
}

TEST(OutputFailures, CancelledJobIsStillAWholeDocument)
{
    TempDir dir;
    const std::string path = dir.file("liste.tex");
    auto writer = MakeFileWriter(Latex, Mask({F(mfTitle)}), QString::fromStdString(path), {});
    writer->Begin({});
    PrintRecord r = Record({}, U("Erster"));
    writer->WriteRecord(r);
    EXPECT_FALSE(std::filesystem::exists(path)); // not in place while the job runs
    // Abort without a preceding write error completes the document: it writes the trailer and puts
    // the file in place. After a failed write, as in the full disk test, it leaves nothing.
    writer->Abort();
    const std::string bytes = ReadFileBytes(path);
    EXPECT_NE(bytes.find("Erster"), std::string::npos);
    EXPECT_NE(bytes.find("\\end{document}"), std::string::npos);
}

} // namespace
