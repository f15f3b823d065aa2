// The written files in the programs users open them with: pdflatex and pdftotext for LaTeX,
// LibreOffice for RTF, an HTML5 parser for HTML. One set of records holding every printable cp1252
// character, markup of each format, "|", a NUL and a 32 KB memo, through a mask with every style
// code and colour.
#include "writer_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace writer_test;
using karto::test::ReadFileBytes;
using karto::test::RunCommand;
using karto::test::TempDir;
using karto::test::WriteFileBytes;

namespace {

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// The texts of the records that a reader must find, whole.
std::vector<QString> RecordTexts()
{
    std::vector<QString> texts;
    for (const PrintRecord& r : BadRecords())
        for (const QString& t : {QString(r.LoadedAuthors), QString(r.Title), QString(r.Zeitschr),
                                 QString(r.Verlag), QString(r.Ort), QString(r.Keywords[1])})
            if (!t.isEmpty())
                texts.push_back(t);
    return texts;
}

std::string WriteFile(const TempDir& dir, int target, const std::string& name)
{
    const std::string path = dir.file(name);
    WriteFileBytes(path, Written(target, EveryStyleMask(), BadRecords()));
    return path;
}

TEST(LatexFile, CompilesAndHoldsTheWords)
{
    TempDir dir;
    const std::string tex = WriteFile(dir, 4, "liste.tex");
    std::string log;
    const int rc = RunCommand("cd " + dir.path().string() + " && HOME=" + dir.path().string() +
                                  " timeout 120 pdflatex -interaction=nonstopmode -halt-on-error liste.tex",
                              &log);
    ASSERT_EQ(rc, 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    std::string fonts;
    ASSERT_EQ(RunCommand("pdffonts " + dir.file("liste.pdf"), &fonts), 0);
    EXPECT_EQ(fonts.find("Type 3"), std::string::npos) << "needs fonts the base system lacks:\n" << fonts;
    std::string text;
    ASSERT_EQ(RunCommand("pdftotext -enc UTF-8 " + dir.file("liste.pdf") + " -", &text), 0);
    // accents come as combining marks behind their letter; words broken by hyphenation are joined
    QString pdf = QString::fromStdString(text)
                      .normalized(QString::NormalizationForm_C)
                      .replace(QRegularExpression(QStringLiteral("-\\n")), QString());
    for (const char* word : {"Müller", "Jürgen", "Åberg", "Köln", "Größe", "Übersee", "Straße", "Einführung",
                             "Bibliographie", "Öffentlichkeit", "Ökologie", "script", "wort2999", "danach",
                             "Dritter", "Ohne", "Autor", "Stern", "Zeilenanfang"}) {
        SCOPED_TRACE(word);
        EXPECT_TRUE(pdf.contains(U(word)));
    }
}

TEST(RtfFile, LibreOfficeReadsTextAndStyles)
{
    TempDir dir;
    const std::string rtf = WriteFile(dir, 5, "liste.rtf");
    const std::string soffice = "cd " + dir.path().string() + " && HOME=" + dir.path().string() +
                                " timeout 180 soffice -env:UserInstallation=file://" + dir.path().string() +
                                "/profile --headless --convert-to ";
    std::string log;
    ASSERT_EQ(RunCommand(soffice + "'txt:Text (encoded):UTF8' liste.rtf", &log), 0) << log;
    const QString text = QString::fromStdString(ReadFileBytes(dir.file("liste.txt")));
    ASSERT_FALSE(text.isEmpty()) << log;
    for (const QString& t : RecordTexts()) {
        SCOPED_TRACE(Utf8(t));
        EXPECT_TRUE(text.contains(t));
    }
    EXPECT_TRUE(text.contains(U("Zweite Zeile mit NUL danach")));

    ASSERT_EQ(RunCommand(soffice + "html liste.rtf", &log), 0) << log;
    const QString html = QString::fromStdString(ReadFileBytes(dir.file("liste.html")));
    // every mask colour 2..16 through the colour table of karto.dat
    for (int farbe = 2; farbe <= 16; ++farbe) {
        const MaskColour c = *MaskFieldColour(farbe);
        const QString hex = QStringLiteral("#%1%2%3")
                                .arg(c.red, 2, 16, QLatin1Char('0'))
                                .arg(c.green, 2, 16, QLatin1Char('0'))
                                .arg(c.blue, 2, 16, QLatin1Char('0'));
        SCOPED_TRACE(Utf8(hex));
        EXPECT_TRUE(html.contains(hex, Qt::CaseInsensitive));
    }
    // the runs of the styles: bold, italic, underline and small capitals around record words
    for (const char* pattern : {"<b>", "<i>", "<u>", "small-caps"}) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(html.contains(
            QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption)))
            << Utf8(html.left(4000));
    }
}

TEST(HtmlFile, ParsesWithoutErrorsAndKeepsTheText)
{
    TempDir dir;
    const std::string html = WriteFile(dir, 6, "liste.html");
    // Strict parsing fails on any parse error; the text of the body and the element names follow.
    const std::string script = R"(
import sys, html5lib
with open(sys.argv[1], 'rb') as f:
    doc = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False).parse(f)
body = doc.find('body')
names = sorted({e.tag for e in body.iter()})
sys.stdout.buffer.write(('\n'.join(names) + '\n=====\n' + ''.join(body.itertext())).encode('utf-8'))
)";
    WriteFileBytes(dir.file("parse.py"), script);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + dir.file("parse.py") + " " + html, &out), 0) << out;
    const QString result = QString::fromStdString(out);
    const QString elements = result.section(QStringLiteral("\n=====\n"), 0, 0);
    const QString text = result.section(QStringLiteral("\n=====\n"), 1);
    EXPECT_EQ(elements.split(QLatin1Char('\n')),
              QStringList({U("b"), U("body"), U("br"), U("font"), U("hr"), U("i"), U("u")}));
    for (const QString& t : RecordTexts()) {
        SCOPED_TRACE(Utf8(t));
        EXPECT_TRUE(text.contains(t));
    }
}

TEST(ShippedFiles, RtfOpeningLiesBesideTheProgram)
{
    const std::string shipped = ReadFileBytes(std::string(KARTO_BINARY_DIR) + "/bin/karto.dat");
    EXPECT_EQ(shipped, ReadFileBytes(KartoDat()));
    EXPECT_EQ(shipped.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
}

} // namespace
