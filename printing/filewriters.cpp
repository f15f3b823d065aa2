#include "printing/filewriters.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kFlushSize = 1 << 16;

using FormTable = std::array<std::string, 256>;

bool IsControl(uint8_t ch)
{
    return ch < 0x20 || ch == 0x7F || ch == 0x81 || ch == 0x8D || ch == 0x8F || ch == 0x90 || ch == 0x9D;
}

// The 7-bit LaTeX of the characters 128..255; only OT1 fonts and the kernel's commands are used, so
// nothing needs fonts that the base installation lacks. Accents on i use the dotless i.
const char* const kTexUpper[128] = {
    "EUR",
    " ",
    ",",
    "$f$",
    "{,,}",
    "{\\ldots}",
    "$\\dagger$",
    "$\\ddagger$", // 80
    "\\^{}",
    "\\%o",
    "\\v{S}",
    "$<$",
    "{\\OE}",
    " ",
    "\\v{Z}",
    " ", // 88
    " ",
    "{`}",
    "{'}",
    "{``}",
    "{''}",
    "$\\bullet$",
    "{--}",
    "{---}", // 90
    "\\~{}",
    "\\textsuperscript{TM}",
    "\\v{s}",
    "$>$",
    "{\\oe}",
    " ",
    "\\v{z}",
    "\\\"Y", // 98
    "~",
    "{!`}",
    "{\\rlap/c}",
    "$\\mathsterling$",
    "$\\otimes$",
    "{\\rlap=Y}",
    "$|$",
    "$\\mathsection$", // A0
    "\\\"{}",
    "{\\ooalign{\\hfil\\raise.07ex\\hbox{c}\\hfil\\crcr$\\bigcirc$}}",
    "\\textsuperscript{a}",
    "$\\ll$",
    "$\\neg$",
    "\\-",
    "{\\ooalign{\\hfil\\raise.07ex\\hbox{r}\\hfil\\crcr$\\bigcirc$}}",
    "\\={}", // A8
    "$^{\\circ}$",
    "$\\pm$",
    "$^{2}$",
    "$^{3}$",
    "\\'{}",
    "$\\mu$",
    "$\\mathparagraph$",
    "$\\cdot$", // B0
    "\\c{}",
    "$^{1}$",
    "\\textsuperscript{o}",
    "$\\gg$",
    "$\\frac{1}{4}$",
    "$\\frac{1}{2}$",
    "$\\frac{3}{4}$",
    "{?`}", // B8
    "\\`{A}",
    "\\'{A}",
    "\\^{A}",
    "\\~{A}",
    "\\\"A",
    "{\\AA}",
    "{\\AE}",
    "\\c{C}", // C0
    "\\`{E}",
    "\\'{E}",
    "\\^{E}",
    "\\\"E",
    "\\`{I}",
    "\\'{I}",
    "\\^{I}",
    "\\\"I", // C8
    "{\\rlap{\\raise.3ex\\hbox{\\kern.05em-}}D}",
    "\\~N",
    "\\`{O}",
    "\\'{O}",
    "\\^{O}",
    "\\~{O}",
    "\\\"O",
    "$\\times$", // D0
    "{\\O}",
    "\\`{U}",
    "\\'{U}",
    "\\^{U}",
    "\\\"U",
    "\\'{Y}",
    "{Th}",
    "{\\ss}", // D8
    "\\`{a}",
    "\\'{a}",
    "\\^{a}",
    "\\~{a}",
    "\\\"a",
    "{\\aa}",
    "{\\ae}",
    "\\c{c}", // E0
    "\\`{e}",
    "\\'{e}",
    "\\^{e}",
    "\\\"e",
    "\\`{\\i}",
    "\\'{\\i}",
    "\\^{\\i}",
    "\\\"{\\i}", // E8
    "{\\rlap{\\raise.85ex\\hbox{\\kern.25em-}}d}",
    "\\~n",
    "\\`{o}",
    "\\'{o}",
    "\\^{o}",
    "\\~{o}",
    "\\\"o",
    "$\\div$", // F0
    "{\\o}",
    "\\`{u}",
    "\\'{u}",
    "\\^{u}",
    "\\\"u",
    "\\'{y}",
    "{th}",
    "\\\"y", // F8
};

std::string TexSpecial(uint8_t ch)
{
    switch (ch) {
    case '#':
        return "\\#";
    case '$':
        return "$\\$$";
    case '%':
        return "\\%";
    case '&':
        return "\\&";
    case '<':
        return "$<$";
    case '>':
        return "$>$";
    case '\\':
        return "$\\backslash$";
    case '_':
        return "\\_";
    case '{':
        return "\\{";
    case '}':
        return "\\}";
    case '^':
        return "\\^{}";
    case '~':
        return "\\~{}";
    case '|':
        return "$|$";
    case '[': // never taken as the optional argument of a line break before it
        return "{[}";
    case '*':
        return "{*}";
    default:
        return std::string(1, static_cast<char>(ch));
    }
}

struct Tables {
    FormTable tex, texRaw, rtf, rtfRaw, html, htmlRaw;
    std::array<uint8_t, 256> oem{};
};

std::string Hex2(uint8_t ch)
{
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", ch);
    return buf;
}

const Tables& EscapeTables()
{
    static const Tables t = [] {
        Tables t;
        for (int i = 0; i < 256; ++i) {
            const auto ch = static_cast<uint8_t>(i);
            const std::string self(1, static_cast<char>(ch));
            if (IsControl(ch)) {
                for (auto* table : {&t.tex, &t.texRaw, &t.rtf, &t.rtfRaw, &t.html, &t.htmlRaw})
                    (*table)[i] = " ";
            } else if (ch < 0x80) {
                t.tex[i] = TexSpecial(ch);
                t.texRaw[i] = t.rtfRaw[i] = t.htmlRaw[i] = self;
                t.rtf[i] = (ch == '\\' || ch == '{' || ch == '}') ? "\\" + self : self;
                switch (ch) {
                case '<':
                    t.html[i] = "&lt;";
                    break;
                case '>':
                    t.html[i] = "&gt;";
                    break;
                case '&':
                    t.html[i] = "&amp;";
                    break;
                case '"':
                    t.html[i] = "&quot;";
                    break;
                default:
                    t.html[i] = self;
                }
            } else {
                t.tex[i] = t.texRaw[i] = kTexUpper[i - 0x80];
                t.rtf[i] = t.rtfRaw[i] = "\\'" + Hex2(ch);
                t.html[i] = t.htmlRaw[i] =
                    "&#" + std::to_string(static_cast<uint32_t>(platform::Cp1252ToUnicode(ch))) + ";";
            }
            const std::string oem = platform::AnsiToOem(self, platform::OemCodePage::Cp850);
            t.oem[i] = oem.empty() ? '?' : static_cast<uint8_t>(oem[0]);
        }
        return t;
    }();
    return t;
}

// RTF colour-table entries of the mask colours 2..16 (karto.dat holds black, blue, aqua, lime,
// fuchsia, red, yellow, white, navy, teal, green, purple, maroon, olive, gray, silver as 1..16).
constexpr int kRtfColour[17] = {0, 0, 13, 11, 14, 9, 12, 10, 15, 16, 6, 4, 7, 2, 5, 3, 8};

bool HasOwnColour(const MaskField& f)
{
    return f.Farbe >= 2 && f.Farbe <= 16;
}

int StyleCode(const MaskField& f, bool smallCaps)
{
    if (f.Typ <= mfLineBreak)
        return 0;
    int code = (f.Fett ? 2 : 0) + (f.Kursiv ? 4 : 0) + (f.Unter ? 8 : 0);
    if (smallCaps && f.Typ == mfAuthors && f.Opt3)
        code += 16;
    return code;
}

// Length of text without its trailing spaces.
qsizetype TrimmedLength(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' '))
        --n;
    return n;
}

} // namespace

std::string_view ansi2tex(uint8_t ch)
{
    return EscapeTables().tex[ch];
}

std::string_view ansi2rtf(uint8_t ch)
{
    return EscapeTables().rtf[ch];
}

std::string_view ansi2html(uint8_t ch)
{
    return EscapeTables().html[ch];
}

void memoohneenter(PrintRecord& record)
{
    if (record.MemoSize <= 0)
        return;
    record.MemoText = MemoWithoutBreaks(record.MemoText.left(record.MemoSize));
    record.MemoSize = static_cast<int32_t>(record.MemoText.size());
}

uint8_t AnsiByte(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<uint8_t>(u);
    return platform::UnicodeToCp1252(u).value_or(static_cast<uint8_t>(platform::kSubstituteChar));
}

QByteArray ansitooem(const QString& text)
{
    const auto& oem = EscapeTables().oem;
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text)
        bytes.append(static_cast<char>(oem[AnsiByte(ch)]));
    return bytes;
}

QString OutputCreateMessage(const QString& fileName)
{
    return QStringLiteral("Die Ausgabedatei ") + fileName +
           QStringLiteral(" kann nicht angelegt werden. Druck wird abgebrochen.");
}

QString OutputWriteMessage(const QString& fileName)
{
    return QStringLiteral("Fehler beim Schreiben der Ausgabedatei ") + fileName +
           QStringLiteral(" (Datenträger voll oder schreibgeschützt?). Druck wird abgebrochen.");
}

QString RtfHeaderMissingMessage(const QString& exeDir)
{
    QString dir = exeDir;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QStringLiteral("/karto.dat nicht gefunden.") +
           QStringLiteral(" Diese Datei ist zum Drucken in eine RTF-Datei absolut") +
           QStringLiteral(" notwendig. Druck wird abgebrochen. Wie Sie eine neue") +
           QStringLiteral(" karto.dat erstellen können, lesen Sie in der Hilfe.");
}

// --- the shared walk ---

FileRecordWriter::FileRecordWriter(const PrintJobMask& mask, const QString& fileName)
    : mask_(mask), fileName_(fileName)
{
}

FileRecordWriter::~FileRecordWriter() = default; // an uncommitted file is discarded

void FileRecordWriter::Begin(const QString&)
{
    BeforeOpen();
    file_ = std::make_unique<QSaveFile>(fileName_);
    if (QFileInfo(fileName_).isDir() || !file_->open(QIODevice::WriteOnly))
        Fail(OutputCreateMessage(fileName_));
    out_.reserve(2 * kFlushSize);
    WriteHeader();
    Flush();
}

void FileRecordWriter::WriteRecord(PrintRecord& record)
{
    if (failed_ || !file_)
        return;
    WriteFields(record);
    if (out_.size() >= kFlushSize)
        Flush();
}

void FileRecordWriter::End()
{
    if (failed_ || finished_ || !file_)
        return;
    WriteTrailer();
    Commit();
}

void FileRecordWriter::Abort()
{
    if (failed_ || finished_ || !file_) {
        file_.reset(); // a failed file is never put in place
        return;
    }
    WriteTrailer();
    Commit();
}

void FileRecordWriter::Fail(const QString& message)
{
    failed_ = true;
    out_.clear();
    if (file_)
        file_->cancelWriting();
    throw PrintOutputError(message);
}

void FileRecordWriter::Flush()
{
    if (out_.empty())
        return;
    const auto size = static_cast<qint64>(out_.size());
    if (file_->write(out_.data(), size) != size || !file_->flush())
        Fail(OutputWriteMessage(fileName_));
    out_.clear();
}

void FileRecordWriter::Commit()
{
    Flush();
    if (!file_->commit())
        Fail(OutputWriteMessage(fileName_));
    finished_ = true;
    file_.reset();
}

void FileRecordWriter::Put(std::string_view bytes)
{
    out_.append(bytes);
}

void FileRecordWriter::PutLine(std::string_view bytes)
{
    out_.append(bytes);
    out_.append(kLineEnd);
}

void FileRecordWriter::PutText(const QString& text, Origin origin)
{
    bool escaping = true;
    for (QChar ch : text) {
        if (origin == Origin::Mask && ch == QLatin1Char('|') && HasRawMode())
            escaping = !escaping; // the mark itself is never written
        else
            PutChar(ch, escaping);
    }
}

QString FileRecordWriter::HeaderStamp() const
{
    const QDateTime now = printTime_.isValid() ? printTime_ : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
           now.toString(QStringLiteral("hh:mm:ss"));
}

void FileRecordWriter::WriteFields(PrintRecord& record)
{
    KeywordComboParts combo;
    for (const MaskField& field : mask_.Fields) {
        if (!PrepareJobField(record, field, combo))
            continue;
        ApplyAuthorOptions(record, field, !SmallCapsStyle());
        OpenField(field);
        struct Closer { // the field's groups are closed also when a condition stops the record
            FileRecordWriter* w;
            const MaskField& f;
            ~Closer() { w->CloseField(f); }
        } closer{this, field};
        const bool space = field.Opt4 != 0;
        switch (field.Typ) {
        case mfPageBreak:
            PageBreak();
            break;
        case mfLineBreak:
            LineBreak();
            break;
        case mfMemo: {
            if (!field.Opt1)
                memoohneenter(record);
            const qsizetype n = std::min<qsizetype>(record.MemoSize, record.MemoText.size());
            const QChar* text = record.MemoText.constData();
            for (qsizetype i = 0; i < n; ++i)
                PutMemoChar(text[i], field.Opt1 != 0);
            if (space)
                PutChar(QLatin1Char(' '), true);
            break;
        }
        case mfKeywordCombo: {
            // The keywords as they stand after the combination was built, each followed by the
            // separator (a text of the mask) when the next one is filled: the same two parts.
            const QString separator = field.Inhalt + QLatin1Char(' ');
            const KeywordList& kw = record.Keywords;
            if (kw[1].isEmpty())
                break;
            for (int i = 1; i <= 10; ++i) {
                PutText(kw[i], Origin::Record);
                if (!kw[i + 1].isEmpty())
                    PutText(separator, Origin::Mask);
            }
            if (space)
                PutChar(QLatin1Char(' '), true);
            break;
        }
        default: {
            QString text = FieldContentText(record, field, combo);
            text.truncate(TrimmedLength(text));
            if (field.Typ == mfFixedText && text.isEmpty() && space)
                text = QStringLiteral(" ");
            if (text.isEmpty())
                break;
            PutText(text, field.Typ == mfFixedText ? Origin::Mask : Origin::Record);
            if (space && text != QLatin1String(" "))
                PutChar(QLatin1Char(' '), true);
        }
        }
    }
}

// --- Windows and DOS text ---

TextFileWriter::TextFileWriter(const PrintJobMask& mask, const QString& fileName, CodePage page)
    : FileRecordWriter(mask, fileName), page_(page)
{
}

void TextFileWriter::PageBreak()
{
    Put(kLineEnd);
}

void TextFileWriter::LineBreak()
{
    Put(kLineEnd);
}

void TextFileWriter::PutByte(QChar ch)
{
    const uint8_t ansi = AnsiByte(ch);
    out_.push_back(static_cast<char>(page_ == CodePage::Dos ? EscapeTables().oem[ansi] : ansi));
}

void TextFileWriter::PutChar(QChar ch, bool)
{
    PutByte(ch);
}

void TextFileWriter::PutMemoChar(QChar ch, bool keepBreaks)
{
    PutByte(!keepBreaks && ch.unicode() < 32 ? QChar(QLatin1Char(' ')) : ch);
}

// --- LaTeX ---

void LatexFileWriter::WriteHeader()
{
    PutLine("% **********************************************************");
    PutLine(("% Karto/Win Ausdruck " + HeaderStamp()).toStdString());
    PutLine("%");
    PutLine("% Wenn dieser Vorspann unerwuenscht ist, dann einfach diese");
    PutLine("% Zeilen (bis \\begin{document}) loeschen.");
    PutLine("%");
    PutLine("% **********************************************************");
    PutLine("");
    PutLine("\\documentstyle{article}");
    PutLine("");
    PutLine("\\pagenumbering{Roman}");
    PutLine("");
    for (const char* line : {"\\oddsidemargin 0cm", "\\evensidemargin 0cm", "\\topmargin -1cm",
                             "\\headheight 0.5cm", "\\headsep 0.5cm", "\\footheight 0.5cm",
                             "\\textheight 25cm", "\\footskip 0.5cm", "\\textwidth 15cm", "\\parindent 0cm"})
        PutLine(line);
    PutLine("");
    PutLine("");
    PutLine("\\begin{document}");
    PutLine("");
    PutLine("\\frenchspacing");
    PutLine("");
}

void LatexFileWriter::WriteTrailer()
{
    PutLine("");
    PutLine("\\nonfrenchspacing");
    PutLine("\\end{document}");
    PutLine("");
    PutLine("% Ende der Literaturliste");
    PutLine("");
}

void LatexFileWriter::PageBreak()
{
    PutLine("\\newpage");
}

void LatexFileWriter::LineBreak()
{
    // \leavevmode: a break at the start of a paragraph or page is an empty line, not an error.
    PutLine("\\leavevmode\\\\");
}

void LatexFileWriter::OpenField(const MaskField& field)
{
    const int code = StyleCode(field, true);
    openBraces_ = 0;
    underline_ = false;
    inWord_ = false;
    if (code & 2) {
        Put("{\\bfseries ");
        ++openBraces_;
    }
    if (code & 4) {
        Put("{\\itshape ");
        ++openBraces_;
    }
    if (code & 8) {
        Put("{");
        ++openBraces_;
        underline_ = true;
    }
    if (code & 16) {
        Put("{\\scshape ");
        ++openBraces_;
    }
}

void LatexFileWriter::CloseField(const MaskField&)
{
    if (inWord_)
        Put("}");
    inWord_ = false;
    underline_ = false;
    out_.append(static_cast<size_t>(openBraces_), '}');
    openBraces_ = 0;
}

void LatexFileWriter::PutSpace(char space)
{
    if (inWord_) {
        Put("}");
        inWord_ = false;
    }
    out_.push_back(space);
}

void LatexFileWriter::PutGlyph(std::string_view form)
{
    if (underline_ && !inWord_) {
        Put("\\underline{");
        inWord_ = true;
    }
    Put(form);
}

void LatexFileWriter::PutChar(QChar ch, bool escaping)
{
    const uint8_t ansi = AnsiByte(ch);
    if (ch.unicode() == ' ' || IsControl(ansi)) {
        PutSpace(' ');
        return;
    }
    const auto& t = EscapeTables();
    if (!escaping) { // raw LaTeX is never wrapped
        if (inWord_) {
            Put("}");
            inWord_ = false;
        }
        Put(t.texRaw[ansi]);
        return;
    }
    PutGlyph(t.tex[ansi]);
}

void LatexFileWriter::PutMemoChar(QChar ch, bool keepBreaks)
{
    const char16_t u = ch.unicode();
    if (keepBreaks && (u == '\r' || u == '\n'))
        PutSpace(static_cast<char>(u));
    else
        PutChar(ch, true);
}

// --- RTF ---

RtfFileWriter::RtfFileWriter(const PrintJobMask& mask, const QString& fileName, const QString& headerFile)
    : FileRecordWriter(mask, fileName), headerFile_(headerFile)
{
}

void RtfFileWriter::BeforeOpen()
{
    QFile file(headerFile_);
    if (!file.open(QIODevice::ReadOnly))
        throw RtfHeaderMissingError(RtfHeaderMissingMessage(QFileInfo(headerFile_).absolutePath()));
    header_ = file.readAll();
}

void RtfFileWriter::WriteHeader()
{
    Put(std::string_view(header_.constData(), static_cast<size_t>(header_.size())));
}

void RtfFileWriter::WriteTrailer()
{
    PutLine("}");
}

void RtfFileWriter::PageBreak()
{
    PutLine("\\page");
}

void RtfFileWriter::LineBreak()
{
    PutLine("\\par");
}

void RtfFileWriter::OpenField(const MaskField& field)
{
    if (HasOwnColour(field))
        Put("{\\cf" + std::to_string(kRtfColour[field.Farbe]) + " ");
    const int code = StyleCode(field, true);
    if (code == 0)
        return;
    std::string open = code & 16 ? "{\\scaps" : "{";
    if (code & 2)
        open += "\\b";
    if (code & 4)
        open += "\\i";
    if (code & 8)
        open += "\\ul";
    Put(open + " ");
}

void RtfFileWriter::CloseField(const MaskField& field)
{
    if (StyleCode(field, true) != 0)
        Put("}");
    if (HasOwnColour(field))
        Put("}");
}

void RtfFileWriter::PutChar(QChar ch, bool escaping)
{
    const auto& t = EscapeTables();
    Put((escaping ? t.rtf : t.rtfRaw)[AnsiByte(ch)]);
}

void RtfFileWriter::PutMemoChar(QChar ch, bool keepBreaks)
{
    const char16_t u = ch.unicode();
    if (keepBreaks && (u == '\r' || u == '\n'))
        out_.push_back(static_cast<char>(u));
    else
        PutChar(ch, true);
}

// --- HTML ---

void HtmlFileWriter::WriteHeader()
{
    PutLine("<!DOCTYPE html>");
    PutLine("<html>");
    PutLine("<head>");
    PutLine("<meta charset=\"windows-1252\">");
    PutLine("<title>Karto/Win Literaturliste</title>");
    PutLine("</head>");
    PutLine("<!--");
    PutLine(" **********************************************************");
    PutLine((" Karto/Win Ausdruck " + HeaderStamp()).toStdString());
    PutLine("");
    PutLine(" **********************************************************");
    PutLine("//-->");
    PutLine("<body>");
}

void HtmlFileWriter::WriteTrailer()
{
    PutLine("");
    PutLine("</body>");
    PutLine("</html>");
}

void HtmlFileWriter::PageBreak()
{
    PutLine("<hr>");
}

void HtmlFileWriter::LineBreak()
{
    PutLine("<br>");
}

void HtmlFileWriter::OpenField(const MaskField& field)
{
    if (HasOwnColour(field)) {
        const MaskColour c = *MaskFieldColour(field.Farbe);
        Put("<font color=#" + Hex2(c.red) + Hex2(c.green) + Hex2(c.blue) + ">");
    }
    const int code = StyleCode(field, false);
    if (code & 2)
        Put("<b>");
    if (code & 4)
        Put("<i>");
    if (code & 8)
        Put("<u>");
}

void HtmlFileWriter::CloseField(const MaskField& field)
{
    const int code = StyleCode(field, false);
    if (code & 8)
        Put("</u>");
    if (code & 4)
        Put("</i>");
    if (code & 2)
        Put("</b>");
    if (HasOwnColour(field))
        Put("</font>");
}

void HtmlFileWriter::PutChar(QChar ch, bool escaping)
{
    const auto& t = EscapeTables();
    Put((escaping ? t.html : t.htmlRaw)[AnsiByte(ch)]);
}

void HtmlFileWriter::PutMemoChar(QChar ch, bool keepBreaks)
{
    const char16_t u = ch.unicode();
    if (keepBreaks && (u == '\r' || u == '\n'))
        out_.push_back(static_cast<char>(u));
    else
        PutChar(ch, true);
}

std::unique_ptr<FileRecordWriter> MakeFileWriter(int target, const PrintJobMask& mask,
                                                 const QString& fileName, const QString& exeDir)
{
    switch (target) {
    case 2:
        return std::make_unique<TextFileWriter>(mask, fileName, TextFileWriter::CodePage::Windows);
    case 3:
        return std::make_unique<TextFileWriter>(mask, fileName, TextFileWriter::CodePage::Dos);
    case 4:
        return std::make_unique<LatexFileWriter>(mask, fileName);
    case 5: {
        QString dir = exeDir;
        if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        return std::make_unique<RtfFileWriter>(mask, fileName, dir + QStringLiteral("karto.dat"));
    }
    case 6:
        return std::make_unique<HtmlFileWriter>(mask, fileName);
    default:
        return nullptr;
    }
}
