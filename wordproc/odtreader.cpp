/*
 * Loads the text of an OpenDocument file into a QTextDocument. ZipMember finds and unpacks
 * content.xml, and ContentReader walks through its XML once, storing styles by name and inserting
 * paragraphs as they come. Because there is only one pass, a style must stand before the
 * paragraphs that use it. Formatting goes down from paragraph to span: each level merges its own
 * properties over those it was given.
 */
#include "wordproc/odtreader.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdint>
#include <optional>

namespace {

constexpr qint64 kMaxPartSize = 64 * 1024 * 1024; // a content part larger than this is refused

// Reads a little-endian number: the bytes 34 12 (hex) give 0x1234. The casts to uint8_t keep bytes
// from 0x80 up from being sign-extended. Nothing is checked here, so the caller must make sure
// that the bytes exist.
uint32_t U16(const QByteArray& b, qsizetype at)
{
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t U32(const QByteArray& b, qsizetype at)
{
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// One member of a zip archive, unpacked; nothing when it is missing or damaged.
std::optional<QByteArray> ZipMember(const QByteArray& zip, const QByteArray& name)
{
    // The end-of-central-directory record lies within the last 64 KB + 22 bytes.
    qsizetype eocd = -1;
    // Searches backwards from the last place where the 22-byte record fits. The limit 65557 is
    // 65535, the longest archive comment, plus 22. With fewer than 22 bytes i starts negative and
    // the loop does not run.
    for (qsizetype i = zip.size() - 22; i >= 0 && i >= zip.size() - 65557; --i)
        if (U32(zip, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0)
        return std::nullopt;
    const uint32_t entries = U16(zip, eocd + 10);
    qsizetype at = U32(zip, eocd + 16);
    for (uint32_t e = 0; e < entries; ++e) {
        // 46 bytes is the fixed part of a directory entry; it must lie inside the data before the
        // fields below are read. A wrong signature means that the directory is damaged, so the
        // search ends.
        if (at < 0 || at + 46 > zip.size() || U32(zip, at) != 0x02014b50)
            return std::nullopt;
        const uint32_t method = U16(zip, at + 10);
        const uint32_t packed = U32(zip, at + 20);
        const uint32_t size = U32(zip, at + 24);
        const uint32_t nameLen = U16(zip, at + 28);
        const uint32_t extraLen = U16(zip, at + 30);
        const uint32_t commentLen = U16(zip, at + 32);
        const qsizetype local = U32(zip, at + 42);
        if (at + 46 + static_cast<qsizetype>(nameLen) > zip.size())
            return std::nullopt;
        if (zip.mid(at + 46, nameLen) == name) {
            // The unpacked size is tested here, before it is used to allocate the output buffer.
            if (local + 30 > zip.size() || U32(zip, local) != 0x04034b50 || size > kMaxPartSize)
                return std::nullopt;
            // The lengths of name and extra field are taken from the local header, because its
            // extra field may differ in length from the one in the directory.
            const qsizetype data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
            if (data + static_cast<qsizetype>(packed) > zip.size())
                return std::nullopt;
            const QByteArray raw = zip.mid(data, packed);
            if (method == 0)
                return raw;
            // Method 0 is stored and was returned as it is; 8 is deflate, the only compression
            // handled.
            if (method != 8)
                return std::nullopt;
            QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
            z_stream z{};
            // The negative window size tells zlib to expect raw deflate data, as zip holds it,
            // without a zlib header.
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                return std::nullopt;
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
            z.avail_in = static_cast<uInt>(raw.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            // The buffer has the full stated size, so one call must reach the end of the stream.
            // Output that is shorter or would be longer than stated counts as damaged, and the
            // stream is released in either case.
            const int r = inflate(&z, Z_FINISH);
            const bool whole = r == Z_STREAM_END && z.total_out == size;
            inflateEnd(&z);
            if (!whole)
                return std::nullopt;
            return out;
        }
        // Moves to the next entry: for "content.xml" without extra field or comment that is 46 +
        // 11 = 57 bytes on.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return std::nullopt;
}

struct Style {
    QTextCharFormat chars;
    QTextBlockFormat block;
};

// Sets only the properties that are present. The others stay unset in the format, so merging it
// over an outer one leaves the outer values in force.
void ReadTextProperties(const QXmlStreamAttributes& a, QTextCharFormat& f)
{
    const auto value = [&a](const char* ns, const char* name) {
        return a.value(QLatin1String(ns), QLatin1String(name));
    };
    constexpr const char* fo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
    constexpr const char* st = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
    // Takes names and numbers: "bold" and 700 give bold, while 500 and "normal", which converts to
    // 0, give normal.
    if (const auto w = value(fo, "font-weight"); !w.isEmpty())
        f.setFontWeight(w == QLatin1String("bold") || w.toInt() >= 600 ? QFont::Bold : QFont::Normal);
    if (const auto s = value(fo, "font-style"); !s.isEmpty())
        f.setFontItalic(s == QLatin1String("italic") || s == QLatin1String("oblique"));
    if (const auto u = value(st, "text-underline-style"); !u.isEmpty())
        f.setFontUnderline(u != QLatin1String("none"));
    if (const auto v = value(fo, "font-variant"); !v.isEmpty())
        f.setFontCapitalization(v == QLatin1String("small-caps") ? QFont::SmallCaps : QFont::MixedCase);
    if (const auto c = value(fo, "color"); !c.isEmpty())
        if (const QColor colour(c.toString()); colour.isValid())
            f.setForeground(colour);
    // The family named directly wins over the font name; quotes around names with spaces are
    // removed.
    QString family = value(fo, "font-family").toString();
    if (family.isEmpty())
        family = value(st, "font-name").toString();
    if (!family.isEmpty()) {
        family.remove(QLatin1Char('\''));
        f.setFontFamilies({family});
    }
    // Only sizes in points are taken: "12pt" sets 12, while a relative size such as "80%" leaves
    // the size unset.
    if (auto size = value(fo, "font-size").toString(); size.endsWith(QLatin1String("pt"))) {
        size.chop(2);
        bool ok = false;
        const double points = size.toDouble(&ok);
        if (ok && points > 0 && points < 1000)
            f.setFontPointSize(points);
    }
}

// Writes through a cursor on the document, which must therefore outlive the reader.
class ContentReader {
public:
    ContentReader(QTextDocument& document) : cursor_(&document) {}

    bool Read(const QByteArray& xml, QString* why)
    {
        QXmlStreamReader x(xml);
        bool firstBlock = true;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement())
                continue;
            const auto name = x.name();
            if (name == QLatin1String("style") && x.namespaceUri().endsWith(QLatin1String(":style:1.0")))
                ReadStyle(x);
            else if ((name == QLatin1String("p") || name == QLatin1String("h")) && IsText(x))
                ReadParagraph(x, firstBlock);
        }
        // The loop also ends on an XML error, so it has to be asked for here. Paragraphs inserted
        // before the error stay in the document.
        if (x.hasError()) {
            if (why)
                *why = x.errorString();
            return false;
        }
        return true;
    }

private:
    static bool IsText(const QXmlStreamReader& x)
    {
        return x.namespaceUri() == QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    }
    static QString StyleName(const QXmlStreamReader& x)
    {
        return x.attributes()
            .value(QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0"),
                   QLatin1String("style-name"))
            .toString();
    }

    void ReadStyle(QXmlStreamReader& x)
    {
        const QString name = x.attributes()
                                 .value(QLatin1String("urn:oasis:names:tc:opendocument:xmlns:style:1.0"),
                                        QLatin1String("name"))
                                 .toString();
        Style style;
        // Visits the direct children of the style element and stops at its end; skipCurrentElement
        // below is needed to move past each child to the next.
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("text-properties")) {
                ReadTextProperties(x.attributes(), style.chars);
            } else if (x.name() == QLatin1String("paragraph-properties")) {
                const auto before = x.attributes().value(
                    QLatin1String("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"),
                    QLatin1String("break-before"));
                if (before == QLatin1String("page"))
                    style.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            }
            x.skipCurrentElement();
        }
        styles_.insert(name, style);
    }

    void ReadParagraph(QXmlStreamReader& x, bool& firstBlock)
    {
        // A name that is not stored gives a default Style, so the paragraph is still inserted,
        // without formatting.
        const Style style = styles_.value(StyleName(x));
        // An empty document already has one block. The first paragraph uses it; inserting a block
        // would leave an empty line at the top.
        if (firstBlock)
            cursor_.setBlockFormat(style.block);
        else
            cursor_.insertBlock(style.block, style.chars);
        firstBlock = false;
        ReadRuns(x, style.chars);
    }

    // The content of a paragraph or span up to its end element.
    void ReadRuns(QXmlStreamReader& x, const QTextCharFormat& format)
    {
        // Each nested element is read or skipped up to its own end element, so the first end
        // element seen here belongs to the paragraph or span being read.
        while (!x.atEnd()) {
            x.readNext();
            if (x.isEndElement())
                return;
            if (x.isCharacters()) {
                QString text = x.text().toString();
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                cursor_.insertText(text, format);
            } else if (x.isStartElement()) {
                const auto name = x.name();
                if (name == QLatin1String("span")) {
                    // Works on a copy, so the text after the span goes back to the outer format. A
                    // bold span in an italic paragraph comes out bold and italic.
                    QTextCharFormat inner = format;
                    inner.merge(styles_.value(StyleName(x)).chars);
                    ReadRuns(x, inner);
                } else if (name == QLatin1String("s")) {
                    // A missing count converts to 0 and is raised to 1; the cap of 1000 below
                    // keeps a huge number from filling the document with spaces.
                    const int count = std::max(
                        1, x.attributes()
                               .value(QLatin1String("urn:oasis:names:tc:opendocument:xmlns:text:1.0"),
                                      QLatin1String("c"))
                               .toInt());
                    cursor_.insertText(QString(std::min(count, 1000), QLatin1Char(' ')), format);
                    x.skipCurrentElement();
                } else if (name == QLatin1String("tab")) {
                    cursor_.insertText(QStringLiteral("\t"), format);
                    x.skipCurrentElement();
                } else if (name == QLatin1String("line-break")) {
                    // The line separator breaks the line within the same block, so the paragraph's
                    // format goes on.
                    cursor_.insertText(QString(QChar::LineSeparator), format);
                    x.skipCurrentElement();
                } else {
                    ReadRuns(x, format); // links, bookmarks and the like: their text counts
                }
            }
        }
    }

    QTextCursor cursor_;
    QHash<QString, Style> styles_;
};

} // namespace

bool ReadOdtDocument(const QString& path, QTextDocument& document, QString* why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    const QByteArray zip = file.read(kMaxPartSize);
    const std::optional<QByteArray> content = ZipMember(zip, "content.xml");
    if (!content) {
        if (why)
            *why = QStringLiteral("keine OpenDocument-Textdatei");
        return false;
    }
    // Cleared only after content.xml has been unpacked, so a file that cannot be opened or is no
    // such archive leaves the document as it was.
    document.clear();
    ContentReader reader(document);
    return reader.Read(*content, why);
}
