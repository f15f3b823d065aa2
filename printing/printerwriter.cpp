/*
 * Lays the records of a print job out on pages and sends them to a QPrinter or the PDF file it is
 * set to. PrinterRecordWriter::Begin checks the output and the margins, starts the painter and
 * builds a page-counting canvas with a PrinterLayout on top; WriteRecord hands each record to that
 * layout, and End or Abort closes the job. The layout measures and draws through PageCanvas alone,
 * and its methods share one position, PrintX and PrintY, so a record continues where the previous
 * one stopped. PrinterPageCanvas scales tenths of a millimetre to device dots and sets that scale
 * again after a page change.
 */
#include "printing/printerwriter.h"

#include "printing/maskformat.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPrinter>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {
// Capitals, descenders and cedillas, for a canvas that measures the height from the text;
// PrinterPageCanvas ignores the text.
const QString kProbe = QStringLiteral("GgPpQJjyYR|#Çç");
// Upper limit for one piece of a memo; a line with more characters is drawn in several pieces that
// follow each other on the same line.
constexpr int kMaxMemoChunk = 254;
} // namespace

// Negative margins are refused, and so are margins that use up the whole area: on 210 mm, 100 left
// and 110 right fail, while 100 and 109 pass with 1 mm to print on.
bool MarginsLeaveRoom(const PageMargins& m, int widthMm, int heightMm)
{
    return m.Left >= 0 && m.Right >= 0 && m.Top >= 0 && m.Bottom >= 0 && m.Left + m.Right < widthMm &&
           m.Top + m.Bottom < heightMm;
}

QString NoPrintableAreaMessage(const QString& pageName, int widthMm, int heightMm)
{
    return QStringLiteral("Die Seitenränder lassen auf der Seite %1 (bedruckbar %2 x %3 mm) keinen Platz "
                          "zum Drucken. Bitte kleinere Seitenränder angeben.")
        .arg(pageName)
        .arg(widthMm)
        .arg(heightMm);
}

// Rounding comes before the factor 10, so the height moves in steps of whole millimetres: 12
// points give 4.72, rounded to 5, hence 50; 11 points give 4.33 and hence 40, the same as 10
// points.
int PrinterFontHeight(int points)
{
    return static_cast<int>(std::lround(points / 2.54)) * 10;
}

// --- PrinterLayout -------------------------------------------------------------------------------

PrinterLayout::PrinterLayout(PageCanvas& canvas, const PrintJobMask& mask, const PageMargins& margins)
    : canvas_(canvas), mask_(mask), margins_(margins)
{
}

// The bottom margin is already taken off PageBottom, but the right margin is not taken off
// PageWidth; RightLimit() subtracts it. A printable height of 280 mm with a bottom margin of 10
// gives 2700.
void PrinterLayout::ComputePage()
{
    PageWidth = static_cast<int16_t>(canvas_.PrintableWidthMm() * 10);
    PageBottom = static_cast<int16_t>(canvas_.PrintableHeightMm() * 10 - margins_.Bottom * 10);
}

void PrinterLayout::SetUpPage()
{
    canvas_.SetFont(mask_.FontName, PrinterFontHeight(mask_.FontSize));
    canvas_.SetColour(Qt::black);
    ComputePage();
    PrintY = TopStart();
    PrintX = LeftStart();
}

// Measures the page again, since the limits come from the canvas. Font, style and colour are not
// set here, so a field broken across pages relies on the canvas to keep them.
void PrinterLayout::NewPage()
{
    canvas_.NewPage();
    ComputePage();
    PrintY = TopStart();
    PrintX = LeftStart();
}

// Breaks the page as soon as the next line would not fit whole: with a line height of 40 and
// PageBottom 2700, a step from 2640 to 2680 would end at 2720, so the line goes to the next page.
void PrinterLayout::NewLine()
{
    PrintY += lineHeight_;
    PrintX = LeftStart();
    // One new page at most: a line taller than the page still ends, one line per page.
    if (PrintY + lineHeight_ > PageBottom)
        NewPage();
}

// Does not check the right limit; PrintX may end up beyond it, and the text that follows then
// wraps.
void PrinterLayout::Space()
{
    canvas_.DrawText(PrintX, PrintY, QStringLiteral(" "));
    PrintX += canvas_.TextWidth(QStringLiteral(" "));
}

// Takes the mask's fields in order and leaves PrintX and PrintY for the next record. The line
// height has to be set first because every NewLine below uses it.
void PrinterLayout::PrintRecord(::PrintRecord& record)
{
    lineHeight_ = std::abs(canvas_.TextHeight(kProbe));
    KeywordComboParts combo;
    for (const MaskField& f : mask_.Fields) {
        // Tested before the field type, so a field turned down here also drops its page or line
        // break.
        if (!PrepareJobField(record, f, combo))
            continue;
        ApplyAuthorOptions(record, f, true);
        // Style must be set before any text is measured, as it changes the widths that the
        // wrapping depends on.
        canvas_.SetStyle(f.Fett != 0, f.Kursiv != 0, f.Unter != 0);
        // A field without a colour of its own is drawn in the colour set last, which may come from
        // an earlier field or record.
        if (const auto c = MaskFieldColour(f.Farbe))
            canvas_.SetColour(QColor(c->red, c->green, c->blue));
        combo.KeywordComboState = 0;
        switch (f.Typ) {
        case mfPageBreak:
            NewPage();
            continue;
        case mfLineBreak:
            NewLine();
            continue;
        case mfMemo: {
            // MemoSize limits the text: characters behind it are not printed, and a size of zero
            // or less gives an empty memo.
            const QString memo = record.MemoSize > 0 ? record.MemoText.left(record.MemoSize) : QString();
            // With Opt1 the memo keeps its breaks and LayOutMemo starts a new line at each
            // carriage return.
            LayOutMemo(f.Opt1 ? memo : MemoWithoutBreaks(memo), f);
            continue;
        }
        default:
            break;
        }
        QString text;
        if (f.Typ == mfKeywordCombo) {
            text = combo.KeywordPart1;
            // State 2 tells LayOutText to go on with KeywordPart2 once the first part is out.
            combo.KeywordComboState = 2;
        } else {
            text = FieldContentText(record, f, combo);
            // Trailing spaces go, so that the gap behind a field comes from Opt4 alone.
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            // A fixed text of nothing but spaces would vanish here; with Opt4 it stands for one
            // space, and LayOutText adds no second one to it.
            if (f.Typ == mfFixedText && text.isEmpty() && f.Opt4)
                text = QStringLiteral(" ");
        }
        LayOutText(text, f, combo);
    }
}

// Wraps at spaces. Each pass either shortens rest or moves from mid-line to the start of a line,
// where the next pass must shorten it, so the loop ends even for words wider than the page.
void PrinterLayout::LayOutText(const QString& text, const MaskField& f, KeywordComboParts& combo,
                               bool comboTail)
{
    QString rest = text;
    while (!rest.isEmpty()) {
        QString chunk = rest;
        // Drops one word after another from the end until the chunk fits; text that ends exactly
        // on the right limit still fits. A chunk without a space becomes empty.
        while (!chunk.isEmpty() && PrintX + canvas_.TextWidth(chunk) > RightLimit()) {
            const qsizetype space = chunk.lastIndexOf(QLatin1Char(' '));
            chunk.truncate(space < 0 ? 0 : space);
        }
        if (chunk.size() == rest.size()) {
            canvas_.DrawText(PrintX, PrintY, rest);
            PrintX += canvas_.TextWidth(rest);
            break;
        }
        if (chunk.isEmpty() && PrintX == LeftStart()) {
            // Not even the first word fits an empty line: it is printed there unbroken, into the
            // right margin, and the text goes on in the next line.
            const qsizetype space = rest.indexOf(QLatin1Char(' '));
            // A leading space would give an empty word here, so it is removed and the rest is
            // tried again.
            if (space == 0) {
                rest.remove(0, 1);
                continue;
            }
            const QString word = space < 0 ? rest : rest.left(space);
            canvas_.DrawText(PrintX, PrintY, word);
            if (space < 0) {
                PrintX += canvas_.TextWidth(word);
                break;
            }
            NewLine();
            rest = rest.mid(space + 1);
            continue;
        }
        // Nothing fits behind the text already on this line; rest stays as it is and is tried on
        // an empty one.
        if (chunk.isEmpty()) {
            NewLine();
            continue;
        }
        canvas_.DrawText(PrintX, PrintY, chunk);
        NewLine();
        // The extra 1 skips the space at the break: if "Bach Johann" (11 characters) fits from
        // "Bach Johann Sebastian", the rest starts at index 12 with "Sebastian".
        rest = rest.mid(chunk.size() + 1);
    }
    // Switched off before the trailing space, which would otherwise be underlined too.
    canvas_.SetUnderline(false);
    if (combo.KeywordComboState == 2) {
        // Cleared before the recursive call, which would otherwise call itself again for the same
        // second part.
        combo.KeywordComboState = 0;
        LayOutText(combo.KeywordPart2, f, combo, true);
        return;
    }
    // comboTail lets the gap follow a keyword combination whose second part is empty. The 20
    // counts from the edge of the printable area, not from the left margin: within the first 2 mm
    // no space is added.
    if (f.Opt4 && (comboTail || !text.isEmpty()) && text != QLatin1String(" ") && PrintX > 20)
        Space();
}

// Collects the memo character by character into pieces. A piece that gets too wide is cut at its
// last space or given back, which means pos returns to the first character not drawn. Every round
// draws something, consumes characters or moves to a new line.
void PrinterLayout::LayOutMemo(const QString& text, const MaskField& f)
{
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        QString chunk;
        std::vector<qsizetype> from; // where each character of chunk came from
        bool crEnd = false;
        const bool atStart = PrintX == LeftStart();
        // The width is tested before a character is added, so a piece can come out too wide by its
        // last character. At the start of a line one character is taken regardless of width.
        while (pos < n && chunk.size() < kMaxMemoChunk &&
               (PrintX + canvas_.TextWidth(chunk) < RightLimit() || (atStart && chunk.isEmpty()))) {
            const QChar c = text[pos++];
            if (f.Opt1) {
                if (c.unicode() == 13) {
                    crEnd = true;
                    break;
                }
                // Control characters up to line feed are skipped but not recorded in from, which
                // is why pos cannot be worked out from the length of chunk.
                if (c.unicode() <= 10)
                    continue;
            }
            from.push_back(pos - 1);
            chunk += c;
        }
        // keep must be less than the length of chunk, as from[keep] is the first character to be
        // read again.
        const auto giveBackFrom = [&](qsizetype keep) {
            pos = from[static_cast<size_t>(keep)];
            chunk.truncate(keep);
            from.resize(static_cast<size_t>(keep));
            crEnd = false;
        };
        const auto cutAtLastSpace = [&] {
            const qsizetype space = chunk.lastIndexOf(QLatin1Char(' '));
            // A space at the very start or end gives no useful cut. From "eins zwei dr" the piece
            // becomes "eins zwei", and reading goes on at the "d", behind the dropped space.
            if (space > 0 && space < chunk.size() - 1) {
                giveBackFrom(space + 1);
                chunk.chop(1); // the space itself is dropped
                from.pop_back();
            }
        };
        if (PrintX + canvas_.TextWidth(chunk) >= RightLimit())
            cutAtLastSpace();
        else if (chunk.size() == kMaxMemoChunk && pos < n - 1 && chunk.back().unicode() > 32 &&
                 text[pos].unicode() > 32)
            cutAtLastSpace();
        if (PrintX == LeftStart() && chunk.startsWith(QLatin1Char(' '))) {
            chunk.remove(0, 1);
            // from has to lose the same entry, or later give-backs would return to the wrong
            // character.
            from.erase(from.begin());
        }
        if (PrintX + canvas_.TextWidth(chunk) < RightLimit()) {
            canvas_.DrawText(PrintX, PrintY, chunk);
            PrintX += canvas_.TextWidth(chunk);
            canvas_.SetUnderline(false);
            if (f.Opt4)
                Space();
            if (crEnd)
                NewLine();
        } else if (PrintX == LeftStart()) {
            // What fits of the line is printed; one character at least, so that the memo ends.
            if (chunk.size() > 1)
                giveBackFrom(chunk.size() - 1);
            canvas_.DrawText(PrintX, PrintY, chunk);
            NewLine();
        } else {
            // The word begun in the remaining room does not fit: all of it is given back and read
            // again on the next line.
            if (!chunk.isEmpty())
                giveBackFrom(0);
            NewLine();
        }
    }
}

// --- PrinterPageCanvas ---------------------------------------------------------------------------

PrinterPageCanvas::PrinterPageCanvas(QPrinter& printer, QPainter& painter)
    : printer_(printer), painter_(painter)
{
}

void PrinterPageCanvas::Map()
{
    // Reset first, because scale() multiplies onto the existing transform. One inch is 254 units,
    // so at 600 dpi 254 units cover 600 dots.
    painter_.resetTransform();
    painter_.scale(printer_.logicalDpiX() / 254.0, printer_.logicalDpiY() / 254.0);
    Apply();
}

// Metrics, painter font and pen are renewed together, so that measured widths belong to the font
// that is drawn.
void PrinterPageCanvas::Apply()
{
    metrics_ = QFontMetrics(font_);
    painter_.setFont(font_);
    painter_.setPen(colour_);
}

// Finds the largest pixel size whose cell is not taller than height. The first guess scales in
// proportion: if 40 pixels give a cell of 47, 40 * 40 / 47 gives 34; the two loops then correct it
// by single steps. The new font has no style until SetStyle is called.
void PrinterPageCanvas::SetFont(const QString& family, int height)
{
    // The height is the font's cell (ascent and descent), as the printer font's height was.
    QFont font(family);
    const auto cell = [&font](int px) {
        font.setPixelSize(px);
        return QFontMetrics(font).height();
    };
    int px = std::max(1, height);
    const int first = cell(px);
    if (first > 0)
        px = std::max(1, static_cast<int>(std::lround(height * double(height) / first)));
    while (px > 1 && cell(px) > height)
        --px;
    while (cell(px + 1) <= height)
        ++px;
    font.setPixelSize(px);
    cellHeight_ = std::max(1, height);
    font_ = font;
    Apply();
}

void PrinterPageCanvas::SetStyle(bool bold, bool italic, bool underline)
{
    font_.setBold(bold);
    font_.setItalic(italic);
    font_.setUnderline(underline);
    Apply();
}

void PrinterPageCanvas::SetUnderline(bool underline)
{
    font_.setUnderline(underline);
    Apply();
}

void PrinterPageCanvas::SetColour(const QColor& colour)
{
    colour_ = colour;
    Apply();
}

int PrinterPageCanvas::TextWidth(const QString& text)
{
    return metrics_.horizontalAdvance(text);
}

// Does not depend on text or style, so bold fields do not change the line spacing.
int PrinterPageCanvas::TextHeight(const QString&)
{
    // The cell height asked for: the largest face whose cell is not taller is chosen.
    return cellHeight_;
}

void PrinterPageCanvas::DrawText(int x, int y, const QString& text)
{
    // QPainter takes y as the baseline, while callers pass the top edge; the ascent makes up the
    // difference.
    if (!text.isEmpty())
        painter_.drawText(QPoint(x, y + metrics_.ascent()), text);
}

void PrinterPageCanvas::NewPage()
{
    if (!printer_.newPage())
        throw PrintOutputError(QStringLiteral("Der Drucker hat keine neue Seite angenommen. Der Druck wird "
                                              "abgebrochen."));
    Map();
}

// Cuts off fractions, so the layout stays within the real area: 203.7 mm counts as 203.
int PrinterPageCanvas::PrintableWidthMm() const
{
    return static_cast<int>(printer_.pageLayout().paintRect(QPageLayout::Millimeter).width());
}

int PrinterPageCanvas::PrintableHeightMm() const
{
    return static_cast<int>(printer_.pageLayout().paintRect(QPageLayout::Millimeter).height());
}

QString PrinterDescription(QPrinter& printer)
{
    QString name = printer.printerName();
    if (name.isEmpty() && printer.outputFormat() == QPrinter::PdfFormat)
        name = QStringLiteral("PDF-Datei");
    if (name.isEmpty())
        name = QStringLiteral("(kein Drucker)");
    return name + QLatin1Char(' ') + QString::number(printer.logicalDpiX()) + QLatin1Char('x') +
           QString::number(printer.logicalDpiY()) + QStringLiteral(" dpi,") +
           (printer.pageLayout().orientation() == QPageLayout::Landscape ? QStringLiteral(" Querformat")
                                                                         : QStringLiteral(" Hochformat"));
}

// --- PrinterRecordWriter -------------------------------------------------------------------------

namespace {
// Removes a PDF file the job wrote; a device or anything else that is no plain file stays.
void RemovePdf(const QString& path)
{
    // With an error_code these calls report failures instead of throwing, which matters because
    // the destructor can get here through Abort.
    std::error_code error;
    if (!path.isEmpty() && std::filesystem::is_regular_file(path.toStdString(), error))
        std::filesystem::remove(path.toStdString(), error);
}
} // namespace

// The printer canvas that counts the pages for the progress line.
class PrinterRecordWriter::CountingCanvas final : public PageCanvas {
public:
    CountingCanvas(QPrinter& printer, QPainter& painter, int& page) : inner_(printer, painter), page_(page) {}
    void SetFont(const QString& family, int height) override { inner_.SetFont(family, height); }
    void SetStyle(bool b, bool i, bool u) override { inner_.SetStyle(b, i, u); }
    void SetUnderline(bool u) override { inner_.SetUnderline(u); }
    void SetColour(const QColor& c) override { inner_.SetColour(c); }
    int TextWidth(const QString& t) override { return inner_.TextWidth(t); }
    int TextHeight(const QString& t) override { return inner_.TextHeight(t); }
    void DrawText(int x, int y, const QString& t) override { inner_.DrawText(x, y, t); }
    void NewPage() override
    {
        inner_.NewPage();
        // Counted after the page change, so a page the printer refused is not included.
        ++page_;
    }
    int PrintableWidthMm() const override { return inner_.PrintableWidthMm(); }
    int PrintableHeightMm() const override { return inner_.PrintableHeightMm(); }
    void Map() { inner_.Map(); }

private:
    PrinterPageCanvas inner_;
    int& page_;
};

// Printer and mask are kept by reference and must outlive the writer; the margins are copied.
PrinterRecordWriter::PrinterRecordWriter(QPrinter& printer, const PrintJobMask& mask,
                                         const PageMargins& margins)
    : printer_(printer), mask_(mask), margins_(margins)
{
}

PrinterRecordWriter::~PrinterRecordWriter()
{
    // The painter is active only between Begin and End or Abort, so a job left open, for example
    // by an exception, is discarded here.
    if (painter_.isActive())
        Abort();
}

QString PrinterRecordWriter::DeviceName() const
{
    return printer_.printerName();
}

void PrinterRecordWriter::Begin(const QString& jobTitle)
{
    const bool toFile = printer_.outputFormat() == QPrinter::PdfFormat;
    if ((!toFile && printer_.printerName().isEmpty()) || (toFile && printer_.outputFileName().isEmpty()))
        throw PrintOutputError(QStringLiteral("Kein Drucker verfügbar. Richten Sie einen Drucker ein "
                                              "(\"Gerät einrichten\")."));
    // Checked before the painter starts, so refused margins leave no document or file behind. The
    // same whole millimetres are used as in the layout.
    const QRectF area = printer_.pageLayout().paintRect(QPageLayout::Millimeter);
    if (!MarginsLeaveRoom(margins_, static_cast<int>(area.width()), static_cast<int>(area.height())))
        throw PrintOutputError(NoPrintableAreaMessage(printer_.pageLayout().pageSize().name(),
                                                      static_cast<int>(area.width()),
                                                      static_cast<int>(area.height())));
    printer_.setDocName(jobTitle);
    if (!painter_.begin(&printer_)) {
        if (toFile)
            throw PrintOutputError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.")
                                       .arg(printer_.outputFileName()));
        throw PrintOutputError(QStringLiteral("Der Drucker \"%1\" kann nicht angesprochen werden. Der Druck "
                                              "wird abgebrochen.")
                                   .arg(printer_.printerName()));
    }
    page_ = 1;
    canvas_ = std::make_unique<CountingCanvas>(printer_, painter_, page_);
    // The scale must be in place before the layout draws its first text.
    canvas_->Map();
    layout_ = std::make_unique<PrinterLayout>(*canvas_, mask_, margins_);
    layout_->SetUpPage();
}

void PrinterRecordWriter::WriteRecord(::PrintRecord& record)
{
    // Exceptions from the layout pass through to the caller with the job still open; the caller
    // then decides between End and Abort.
    if (!layout_)
        return;
    layout_->PrintRecord(record);
}

void PrinterRecordWriter::End()
{
    if (!painter_.isActive())
        return;
    // Ended before the checks below, so the painter is no longer active when they throw and the
    // destructor does not abort again.
    const bool ended = painter_.end();
    layout_.reset();
    canvas_.reset();
    if (printer_.outputFormat() == QPrinter::PdfFormat) {
        // A file that could not be written whole (disk full) is not reported as printed.
        QFile file(printer_.outputFileName());
        bool complete = ended && file.open(QIODevice::ReadOnly) && file.size() > 5;
        if (complete) {
            // A PDF file closes with the marker %%EOF, so its last 16 bytes are enough to look at;
            // the maximum keeps the position at 0 for shorter files.
            file.seek(std::max<qint64>(0, file.size() - 16));
            complete = file.readAll().contains("%%EOF");
        }
        if (!complete) {
            file.close();
            RemovePdf(printer_.outputFileName());
            throw PrintOutputError(
                QStringLiteral("Die Datei \"%1\" konnte nicht vollständig geschrieben werden.")
                    .arg(printer_.outputFileName()));
        }
    } else if (!ended || printer_.printerState() == QPrinter::Error) {
        throw PrintOutputError(QStringLiteral("Der Drucker \"%1\" hat den Druckauftrag nicht angenommen.")
                                   .arg(printer_.printerName()));
    }
}

void PrinterRecordWriter::Abort()
{
    layout_.reset();
    canvas_.reset();
    // Makes Abort harmless after End: without this return it would delete a PDF file that was
    // finished properly.
    if (!painter_.isActive())
        return;
    // The printer is told to abort before the painter ends, because ending the painter would
    // otherwise complete the job.
    printer_.abort();
    if (painter_.isActive())
        painter_.end();
    // What was laid out so far is discarded; a PDF file does not stay behind half done.
    if (printer_.outputFormat() == QPrinter::PdfFormat)
        RemovePdf(printer_.outputFileName());
}

namespace {
std::unique_ptr<QPrinter> g_printer;
} // namespace

QPrinter& SystemPrinter()
{
    // Created on first use, which must come after the application object exists. The reference
    // must not be used once that object is gone.
    if (!g_printer) {
        g_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Gone before the application object, as the printer belongs to it.
        qAddPostRoutine([] { g_printer.reset(); });
    }
    return *g_printer;
}
