/*
 * Writes records to a file as Windows or DOS text, LaTeX, RTF or HTML, following the fields of a
 * print mask. The base class does the walk over the fields, the buffering and the file handling,
 * while the derived writers supply header, trailer, breaks, styles and character forms. Begin must
 * come first, then WriteRecord for each record, then End or Abort, which both add the trailer and
 * put the file in place. Characters are translated through tables that are built once and shared
 * by the writers. A failed write cancels the file and throws PrintOutputError, and later calls
 * then do nothing.
 */
#include "printing/filewriters.h"

#include "platform/codepage.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// WriteRecord empties the buffer once 65536 bytes are waiting; Begin allocates twice that, so an
// ordinary record fits on top without growing it.
constexpr size_t kFlushSize = 1 << 16;

// One character's form, held so that a short one is copied with one move.
struct Form {
    char text[8] = {};
    uint8_t len = 0;
    const char* longText = nullptr; // forms longer than 8 bytes
};

// The form of each cp1252 character in one format: as texts by cp1252 byte, and compact by code
// point (below 256 directly, where 128..159 are control characters; above through cp1252).
struct FormTable {
    std::array<std::string, 256> forms;
    std::array<Form, 256> byUnicode, byAnsi;
    const std::string& operator[](size_t ch) const { return forms[ch]; }
    std::string& operator[](size_t ch) { return forms[ch]; }

    // Must run after the last change to forms and at the table's final address, since longText
    // points into those strings. The length is kept in one byte, so a form may have at most 255
    // characters.
    void Finish()
    {
        for (size_t b = 0; b < 256; ++b) {
            Form& f = byAnsi[b];
            f.len = static_cast<uint8_t>(forms[b].size());
            if (f.len <= sizeof f.text)
                std::memcpy(f.text, forms[b].data(), f.len);
            else
                f.longText = forms[b].c_str();
        }
        // From 0x80 to 0x9F Unicode has control characters where cp1252 has printable ones, so
        // these code points take the form of a space. Elsewhere below 256 the two agree and the
        // byte's form is used directly.
        for (size_t u = 0; u < 256; ++u)
            byUnicode[u] = u >= 0x80 && u < 0xA0 ? byAnsi[0x20] : byAnsi[u];
    }
    const Form& Of(char16_t u) const { return u < 0x100 ? byUnicode[u] : byAnsi[AnsiByteOutsideLatin1(u)]; }
};

// Writes a form at dst (which has 8 bytes of room beyond the form); returns the end.
inline char* Emit(char* dst, const Form& f)
{
    const size_t len = f.len;
    // The fixed copy can write up to 8 bytes past the end of the form. That is harmless because
    // the next form overwrites them, but it is why callers reserve 8 bytes more than they need.
    if (__builtin_expect(len <= sizeof f.text, 1))
        std::memcpy(dst, f.text, sizeof f.text); // one move, whatever the length
    else
        std::memcpy(dst, f.longText, len);
    return dst + len;
}

// Besides the ASCII control characters this covers the five bytes that cp1252 leaves unassigned.
// The tables give them all a space, so CR, LF and tab also become spaces unless a caller handles
// them first.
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
    // Some of these are not LaTeX commands but would print wrongly: in an OT1 text font the codes
    // of <, > and | hold other glyphs, so they are set in math mode.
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

// RTF colour-table entries of the mask colours 2..16 (karto.dat holds black, blue, aqua, lime,
// fuchsia, red, yellow, white, navy, teal, green, purple, maroon, olive, gray, silver as 1..16).
constexpr int kRtfColour[17] = {0, 0, 13, 11, 14, 9, 12, 10, 15, 16, 6, 4, 7, 2, 5, 3, 8};

struct Tables {
    FormTable tex, texRaw, rtf, rtfRaw, html, htmlRaw;
    // The most bytes one character can take in each format, used to reserve room before a run is
    // translated. Raw forms are never longer than the escaped ones, so the bounds hold for both
    // tables.
    size_t texLongest = 0, rtfLongest = 0, htmlLongest = 0;
    std::array<uint8_t, 256> ansi{}, oem{}; // the byte of a cp1252 character in the text files
    // The same by code point below 256, as they are and with control characters as spaces.
    std::array<uint8_t, 256> ansiByUnicode{}, oemByUnicode{}, ansiFlat{}, oemFlat{};
    std::array<std::string, 17> rtfColour, htmlColour; // openings of the mask colours 2..16
    std::array<std::string, 32> rtfStyle;              // openings by style code
};

std::string Hex2(uint8_t ch)
{
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", ch);
    return buf;
}

const Tables& EscapeTables()
{
    // Built on the first call and kept until the program ends, which is why the views returned by
    // ansi2tex, ansi2rtf and ansi2html stay valid.
    static Tables t = [] {
        Tables t;
        for (int i = 0; i < 256; ++i) {
            const auto ch = static_cast<uint8_t>(i);
            const std::string self(1, static_cast<char>(ch));
            if (IsControl(ch)) {
                const std::string space(1, ' ');
                for (auto* table : {&t.tex, &t.texRaw, &t.rtf, &t.rtfRaw, &t.html, &t.htmlRaw})
                    (*table)[i] = space;
            } else if (ch < 0x80) {
                t.tex[i] = TexSpecial(ch);
                // Raw text passes ASCII through untouched, so a mask can contain markup of its
                // own.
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
                t.tex[i] = std::string(kTexUpper[i - 0x80]);
                // Raw mode still translates the upper half, which keeps the LaTeX output 7-bit.
                t.texRaw[i] = t.tex[i];
                // RTF names the character by its cp1252 byte: 0xE4 becomes \'E4.
                t.rtf[i] = t.rtfRaw[i] = "\\'" + Hex2(ch);
                // HTML needs the Unicode number instead of the byte: 0x80, the euro sign, becomes
                // &#8364;.
                t.html[i] = t.htmlRaw[i] =
                    "&#" + std::to_string(static_cast<uint32_t>(platform::Cp1252ToUnicode(ch))) + ";";
            }
            const std::string oem = platform::AnsiToOem(self, platform::OemCodePage::Cp850);
            // A character for which the conversion returns nothing is written as a question mark,
            // so each character still gives one byte.
            t.oem[i] = oem.empty() ? '?' : static_cast<uint8_t>(oem[0]);
            t.ansi[i] = ch;
            t.texLongest = std::max(t.texLongest, t.tex[i].size());
            t.rtfLongest = std::max(t.rtfLongest, t.rtf[i].size());
            t.htmlLongest = std::max(t.htmlLongest, t.html[i].size());
        }
        for (int u = 0; u < 256; ++u) {
            // U+0080 is not the character of cp1252 byte 0x80, so this range is looked up; the
            // other code points below 256 equal their byte.
            const uint8_t b = u >= 0x80 && u < 0xA0 ? AnsiByteOutsideLatin1(static_cast<char16_t>(u))
                                                    : static_cast<uint8_t>(u);
            t.ansiByUnicode[u] = t.ansi[b];
            t.oemByUnicode[u] = t.oem[b];
            // The flat tables serve memos printed without breaks: LF, byte 10, becomes a space
            // here but stays 10 in ansiByUnicode.
            t.ansiFlat[u] = b < 32 ? uint8_t{' '} : t.ansi[b];
            t.oemFlat[u] = b < 32 ? uint8_t{' '} : t.oem[b];
        }
        for (int farbe = 2; farbe <= 16; ++farbe) {
            // Colour 6 has entry 12 and gives {\cf12 with a space after it. The space ends the
            // control word, so that a digit at the start of the text is not read as part of the
            // number.
            t.rtfColour[farbe] = "{\\cf" + std::to_string(kRtfColour[farbe]) + " ";
            const MaskColour c = *MaskFieldColour(farbe);
            t.htmlColour[farbe] = "<font color=#" + Hex2(c.red) + Hex2(c.green) + Hex2(c.blue) + ">";
        }
        for (int code = 2; code < 32; code += 2) {
            std::string open = code & 16 ? "{\\scaps" : "{";
            if (code & 2)
                open += "\\b";
            if (code & 4)
                open += "\\i";
            if (code & 8)
                open += "\\ul";
            t.rtfStyle[code] = open + " ";
        }
        return t;
    }();
    // The compact forms point into the texts, so they are made where the tables stay.
    static const bool finished = [] {
        for (auto* table : {&t.tex, &t.texRaw, &t.rtf, &t.rtfRaw, &t.html, &t.htmlRaw})
            table->Finish();
        return true;
    }();
    (void)finished;
    return t;
}

// The forms of text[0..n) by table, from dst on (room for n x the longest form + 8 bytes); a memo
// keeping its breaks writes CR and LF as they are. Returns the end of what was written.
char* PutForms(char* dst, const QChar* text, qsizetype n, const FormTable& table, bool keepBreaks)
{
    const auto* p = reinterpret_cast<const char16_t*>(text);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        // Without keepBreaks both characters go through the table and turn into spaces, so a CR LF
        // pair gives two.
        if (keepBreaks && (u == '\r' || u == '\n')) {
            *dst++ = static_cast<char>(u);
            continue;
        }
        dst = Emit(dst, table.Of(u));
    }
    return dst;
}

bool HasOwnColour(const MaskField& f)
{
    // The range also protects the colour tables, which have 17 entries; any other value prints in
    // the default colour without a group.
    return f.Farbe >= 2 && f.Farbe <= 16;
}

int StyleCode(const MaskField& f, bool smallCaps)
{
    // Page and line breaks carry no style, even when the mask has style flags set for them.
    if (f.Typ <= mfLineBreak)
        return 0;
    // The values are bits that the writers test one by one: bold and underlined is 10, and with
    // small caps for the authors it is 26.
    int code = (f.Fett ? 2 : 0) + (f.Kursiv ? 4 : 0) + (f.Unter ? 8 : 0);
    if (smallCaps && f.Typ == mfAuthors && f.Opt3)
        code += 16;
    return code;
}

// The text of a field that the record or the mask holds as it is written (FieldContentText gives
// the same); null for the types whose text is made (numbers, the date, the combination).
const QString* StoredText(const PrintRecord& r, const MaskField& f)
{
    switch (f.Typ) {
    case mfFixedText:
        return &f.Inhalt;
    case mfAuthors:
        return &r.Authors;
    case mfTitle:
        return &r.Title;
    case mfJournal:
        return &r.Zeitschr;
    case mfVolume:
        return &r.Band;
    case mfVolumeYear:
        return &r.Jahrgang;
    case mfPages:
        return &r.Zeitschr1;
    case mfPublisher:
        return &r.Verlag;
    case mfPlace:
        return &r.Ort;
    case mfIsbn:
        return &r.ISBN;
    case mfIssn:
        return &r.ISSN;
    case mfLocation:
        return &r.Standort;
    case mfCatalogue:
        return &r.Katalog;
    case mfEnteredBy:
        return &r.Von;
    case mfStatus:
        return &r.Status;
    case mfEditState:
        return &r.Bearb;
    default:
        // Keywords are counted from 1, so mfKeyword1 reads Keywords[1].
        if (f.Typ >= mfKeyword1 && f.Typ <= mfKeyword10)
            return &r.Keywords[f.Typ - mfKeyword1 + 1];
        return nullptr;
    }
}

// Length of text without its trailing spaces.
qsizetype TrimmedLength(const QString& text)
{
    // Only spaces are dropped, not tabs or line ends; a text of nothing but spaces gives 0.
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
    const QChar* p = record.MemoText.constData();
    // The size and the text may disagree, so the shorter of the two decides what is scanned.
    const qsizetype n = std::min<qsizetype>(record.MemoSize, record.MemoText.size());
    const auto* c = reinterpret_cast<const char16_t*>(p);
    unsigned breaks = 0;
    // Everything up to code 13 counts as a break here, tabs included.
    for (qsizetype i = 0; i < n; ++i)
        breaks |= c[i] <= 13 ? 1u : 0u;
    // Text beyond MemoSize must still be cut off, so a memo is left alone only if it has no
    // surplus either.
    if (n == record.MemoText.size() && !breaks)
        return; // already one paragraph
    // This changes the record itself: a later memo field of the same record gets the text without
    // breaks, even if its own Opt1 asks for them.
    record.MemoText = MemoWithoutBreaks(record.MemoText.left(record.MemoSize));
    record.MemoSize = static_cast<int32_t>(record.MemoText.size());
}

uint8_t AnsiByteOutsideLatin1(char16_t u)
{
    // A character that cp1252 lacks becomes the substitute character, so callers can use the
    // result as a table index without a check.
    return platform::UnicodeToCp1252(u).value_or(static_cast<uint8_t>(platform::kSubstituteChar));
}

QByteArray ansitooem(const QString& text)
{
    const auto& oem = EscapeTables().oem;
    QByteArray bytes;
    bytes.reserve(text.size());
    // Goes from Unicode to the cp1252 byte and from there to the DOS byte, one byte for each
    // QChar.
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
    // Trailing slashes go, because one is put before the file name below; a path that is just a
    // slash is kept.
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
    smallCaps_ = SmallCapsStyle();
    // Runs before the output file is opened, so a writer that lacks something it needs, such as
    // the RTF header file, can stop without having started an output file.
    BeforeOpen();
    file_ = std::make_unique<QSaveFile>(fileName_);
    // A directory of that name is refused here, before any record is processed.
    if (QFileInfo(fileName_).isDir() || !file_->open(QIODevice::WriteOnly))
        Fail(OutputCreateMessage(fileName_));
    buf_.resize(2 * kFlushSize);
    WriteHeader();
    // Written at once, so a full or read-only disk shows up before the first record.
    Flush();
}

void FileRecordWriter::WriteRecord(PrintRecord& record)
{
    // After a failure further records are ignored without another message.
    if (failed_ || !file_)
        return;
    WriteFields(record);
    // The buffer is emptied between records only, so a long record can make it grow.
    if (used_ >= kFlushSize)
        Flush();
}

void FileRecordWriter::End()
{
    // Calling End again, or after a failure, has no effect.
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
    // A cancelled print also gets its trailer and is put in place, so the file holds the records
    // written so far and is complete in its format.
    WriteTrailer();
    Commit();
}

void FileRecordWriter::Fail(const QString& message)
{
    // Set before the throw, so that End or Abort called during clean-up writes no trailer and
    // commits nothing. This method never returns normally.
    failed_ = true;
    used_ = 0;
    // Cancelling makes QSaveFile leave an existing file of that name as it was.
    if (file_)
        file_->cancelWriting();
    throw PrintOutputError(message);
}

void FileRecordWriter::Flush()
{
    if (used_ == 0)
        return;
    const auto size = static_cast<qint64>(used_);
    // A short write counts as a failure too, and the flush passes the data on to the system so
    // that its errors are reported here. The bytes are dropped from the buffer only after both
    // have worked.
    if (file_->write(buf_.data(), size) != size || !file_->flush())
        Fail(OutputWriteMessage(fileName_));
    used_ = 0;
}

void FileRecordWriter::Commit()
{
    // Buffered bytes must reach the temporary file before commit() puts it in place of the target.
    Flush();
    if (!file_->commit())
        Fail(OutputWriteMessage(fileName_));
    finished_ = true;
    file_.reset();
}

void FileRecordWriter::Grow(size_t n)
{
    // At least doubles: with 131072 bytes of buffer, 100000 used and 50000 wanted, it becomes
    // 262144. Resizing can move the buffer, so pointers into it must not be kept across this call.
    buf_.resize(std::max(2 * buf_.size(), used_ + n));
}

void FileRecordWriter::PutLine(std::string_view bytes)
{
    Put(bytes);
    Put(kLineEnd);
}

void FileRecordWriter::PutSpace()
{
    // Goes through PutRun rather than Put, so that the LaTeX writer ends an underlined word before
    // the space.
    const QChar space(QLatin1Char(' '));
    PutRun(&space, 1, true);
}

void FileRecordWriter::PutText(QStringView text, Origin origin)
{
    const QChar* p = text.data();
    const qsizetype n = text.size();
    // Only texts of the mask can switch to raw output. In a record a vertical bar is an ordinary
    // character and is escaped like the rest.
    if (origin == Origin::Record || !HasRawMode()) {
        PutRun(p, n, true);
        return;
    }
    bool escaping = true;
    qsizetype from = 0;
    // Each mark ends a piece and flips the mode: in a|b|c the b is written raw and the other two
    // are escaped. The pass at i == n writes the last piece; without a closing mark it stays raw
    // to the end.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i == n || p[i] == QLatin1Char('|')) { // the mark itself is never written
            PutRun(p + from, i - from, escaping);
            escaping = !escaping;
            from = i + 1;
        }
    }
}

QString FileRecordWriter::HeaderStamp() const
{
    // The clock is read once, so the date and the time belong to the same moment even around
    // midnight.
    const QDateTime now = printTime_.isValid() ? printTime_ : QDateTime::currentDateTime();
    return now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("  ") +
           now.toString(QStringLiteral("hh:mm:ss"));
}

void FileRecordWriter::WriteFields(PrintRecord& record)
{
    // Lives for one record and is handed to each of its fields in turn.
    KeywordComboParts combo;
    for (const MaskField& field : mask_.Fields) {
        if (!PrepareJobField(record, field, combo))
            continue;
        ApplyAuthorOptions(record, field, !smallCaps_);
        // Opened before the content is known, so a styled field that turns out empty still writes
        // its opening and closing.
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
            // Computed after memoohneenter, which may have shortened the memo.
            const qsizetype n = std::min<qsizetype>(record.MemoSize, record.MemoText.size());
            PutMemo(record.MemoText.constData(), n, field.Opt1 != 0);
            if (space)
                PutSpace();
            break;
        }
        case mfKeywordCombo: {
            // The keywords as they stand after the combination was built, each followed by the
            // separator (a text of the mask) when the next one is filled: the same two parts.
            const QString separator = field.Inhalt + QLatin1Char(' ');
            const KeywordList& kw = record.Keywords;
            // Without a first keyword nothing is written, not even the trailing space.
            if (kw[1].isEmpty())
                break;
            for (int i = 1; i <= 10; ++i) {
                PutText(kw[i], Origin::Record);
                // Looks one keyword ahead, so none is followed by a dangling separator: A and B
                // with the separator ; give "A; B". At i = 10 it reads entry 11, which the list
                // must therefore have. As a mask text the separator may contain raw pieces.
                if (!kw[i + 1].isEmpty())
                    PutText(separator, Origin::Mask);
            }
            if (space)
                PutSpace();
            break;
        }
        default: {
            // Texts the record or the mask holds are written from where they are, the others
            // (numbers, the date) as FieldContentText makes them.
            const QString* own = StoredText(record, field);
            QString made;
            if (!own) {
                made = FieldContentText(record, field, combo);
                own = &made;
            }
            QStringView text = QStringView(*own).left(TrimmedLength(*own));
            // A fixed text of nothing but spaces would vanish through the trimming; with the space
            // option it is written as a single space.
            if (field.Typ == mfFixedText && text.isEmpty() && space)
                text = u" ";
            if (text.isEmpty())
                break;
            PutText(text, field.Typ == mfFixedText ? Origin::Mask : Origin::Record);
            // The lone space made above is not followed by a second one.
            if (space && text != u" ")
                PutSpace();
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
    // Plain text has no page command here; a page break is just a line end.
    Put(kLineEnd);
}

void TextFileWriter::LineBreak()
{
    Put(kLineEnd);
}

void TextFileWriter::PutRun(const QChar* text, qsizetype n, bool)
{
    // There is nothing to escape in plain text, so the flag is ignored and control characters are
    // kept as they are.
    PutMemo(text, n, true);
}

void TextFileWriter::PutMemo(const QChar* text, qsizetype n, bool keepBreaks)
{
    const auto& t = EscapeTables();
    const bool dos = page_ == CodePage::Dos;
    // Below 256 the code point is the index, and the choice of table decides whether control
    // characters are flattened. Higher characters are first turned into their cp1252 byte, which
    // then indexes the second table.
    const uint8_t* low =
        (dos ? (keepBreaks ? t.oemByUnicode : t.oemFlat) : (keepBreaks ? t.ansiByUnicode : t.ansiFlat))
            .data();
    const uint8_t* high = (dos ? t.oem : t.ansi).data();
    const auto* p = reinterpret_cast<const char16_t*>(text);
    // Each QChar gives exactly one byte, so n bytes are enough. Nothing may be put into the buffer
    // between Room and Wrote.
    char* dst = Room(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        dst[i] = static_cast<char>(u < 0x100 ? low[u] : high[AnsiByteOutsideLatin1(u)]);
    }
    Wrote(dst + n);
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
    // This command puts LaTeX2e into its 2.09 compatibility mode, to which \footheight below
    // belongs.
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
    // The state is per field: CloseField writes as many braces as are counted here.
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
        // Only a plain group is opened for underlining. The flag makes PutRun and PutMemo
        // underline word by word.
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
    EndWord();
    underline_ = false;
    Put(std::string(static_cast<size_t>(openBraces_), '}'));
    openBraces_ = 0;
}

void LatexFileWriter::EndWord()
{
    if (inWord_)
        Put("}");
    inWord_ = false;
}

void LatexFileWriter::PutUnderlined(const QChar* text, qsizetype n, bool escaping, bool keepBreaks)
{
    const auto& t = EscapeTables();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        const uint8_t ansi = AnsiByte(text[i]);
        if (keepBreaks && (u == '\r' || u == '\n')) {
            EndWord();
            Put(std::string_view(reinterpret_cast<const char*>(&ansi), 1));
        } else if (u == ' ' || IsControl(ansi)) {
            EndWord();
            Put(" ");
        } else if (!escaping) { // raw LaTeX is never wrapped
            EndWord();
            Put(t.texRaw[ansi]);
        } else {
            if (!inWord_)
                Put("\\underline{");
            // Stays set when the run ends, so a word that continues in the next run of the same
            // field remains in one box.
            inWord_ = true;
            Put(t.tex[ansi]);
        }
    }
}

void LatexFileWriter::PutRun(const QChar* text, qsizetype n, bool escaping)
{
    if (underline_)
        return PutUnderlined(text, n, escaping, false);
    const auto& t = EscapeTables();
    // Room is reserved for the worst case, n times the longest form, plus the 8 bytes that Emit
    // may write beyond the end. Wrote then takes the actual end.
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.texLongest + 8), text, n, escaping ? t.tex : t.texRaw,
                   false));
}

void LatexFileWriter::PutMemo(const QChar* text, qsizetype n, bool keepBreaks)
{
    if (underline_)
        return PutUnderlined(text, n, true, keepBreaks);
    const auto& t = EscapeTables();
    // A memo is always escaped; a vertical bar in it does not switch to raw LaTeX.
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.texLongest + 8), text, n, t.tex, keepBreaks));
}

// --- RTF ---

RtfFileWriter::RtfFileWriter(const PrintJobMask& mask, const QString& fileName, const QString& headerFile)
    : FileRecordWriter(mask, fileName), headerFile_(headerFile)
{
}

void RtfFileWriter::BeforeOpen()
{
    QFile file(headerFile_);
    // Thrown directly rather than through Fail, since no output file exists yet; End and Abort
    // then find no file and do nothing.
    if (!file.open(QIODevice::ReadOnly))
        throw RtfHeaderMissingError(RtfHeaderMissingMessage(QFileInfo(headerFile_).absolutePath()));
    header_ = file.readAll();
}

void RtfFileWriter::WriteHeader()
{
    // Copied byte for byte. It has to leave the outermost RTF group open, because the trailer
    // writes the brace that closes it, and its colour table must match kRtfColour.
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
    // The line end also ends the control word, so the text that follows cannot run into it.
    PutLine("\\par");
}

void RtfFileWriter::OpenField(const MaskField& field)
{
    const auto& t = EscapeTables();
    // The colour group is the outer one and the style group lies inside it; each is opened only if
    // needed.
    if (HasOwnColour(field))
        Put(t.rtfColour[field.Farbe]);
    Put(t.rtfStyle[StyleCode(field, true)]);
}

void RtfFileWriter::CloseField(const MaskField& field)
{
    // Must test the same conditions as OpenField, otherwise the braces no longer balance and the
    // style runs on or the document ends early.
    if (StyleCode(field, true) != 0)
        Put("}");
    if (HasOwnColour(field))
        Put("}");
}

void RtfFileWriter::PutRun(const QChar* text, qsizetype n, bool escaping)
{
    const auto& t = EscapeTables();
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.rtfLongest + 8), text, n, escaping ? t.rtf : t.rtfRaw,
                   false));
}

void RtfFileWriter::PutMemo(const QChar* text, qsizetype n, bool keepBreaks)
{
    const auto& t = EscapeTables();
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.rtfLongest + 8), text, n, t.rtf, keepBreaks));
}

// --- HTML ---

void HtmlFileWriter::WriteHeader()
{
    PutLine("<!DOCTYPE html>");
    PutLine("<html>");
    PutLine("<head>");
    // Characters above 127 are written as numeric references, so the text of the records is plain
    // ASCII whatever charset is declared.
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
    if (HasOwnColour(field))
        Put(EscapeTables().htmlColour[field.Farbe]);
    // Small caps are left out of the code, as no tag is written for them here.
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
    // Closes in the reverse order of OpenField, so the tags nest properly.
    if (code & 8)
        Put("</u>");
    if (code & 4)
        Put("</i>");
    if (code & 2)
        Put("</b>");
    if (HasOwnColour(field))
        Put("</font>");
}

void HtmlFileWriter::PutRun(const QChar* text, qsizetype n, bool escaping)
{
    const auto& t = EscapeTables();
    // The markup of a mask text between vertical bars reaches the file unchanged, as htmlRaw
    // leaves < and & alone.
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.htmlLongest + 8), text, n, escaping ? t.html : t.htmlRaw,
                   false));
}

void HtmlFileWriter::PutMemo(const QChar* text, qsizetype n, bool keepBreaks)
{
    const auto& t = EscapeTables();
    Wrote(PutForms(Room(static_cast<size_t>(n) * t.htmlLongest + 8), text, n, t.html, keepBreaks));
}

std::unique_ptr<FileRecordWriter> MakeFileWriter(int target, const PrintJobMask& mask,
                                                 const QString& fileName, const QString& exeDir)
{
    // Any number other than 2 to 6 gives a null pointer, which the caller has to check for.
    switch (target) {
    case 2:
        return std::make_unique<TextFileWriter>(mask, fileName, TextFileWriter::CodePage::Windows);
    case 3:
        return std::make_unique<TextFileWriter>(mask, fileName, TextFileWriter::CodePage::Dos);
    case 4:
        return std::make_unique<LatexFileWriter>(mask, fileName);
    case 5: {
        QString dir = exeDir;
        // An empty directory is left empty, so karto.dat is then looked for in the current
        // directory instead of the root.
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
