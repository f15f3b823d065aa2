/*
 * Draws the loaded records through a print mask onto a preview canvas and extends the scroll range
 * as the text grows. RenderMaskRecords walks the records and, for each, the mask's elements; one
 * PreviewLayout carries the pen position and the raw state across all of them. An element is first
 * prepared and its print decision read, then its text is fetched and passed to Text, which wraps
 * at spaces, or to Memo, which goes character by character. A condition value that cannot be
 * converted ends the pass, and its message is returned.
 */
#include "printing/maskrender.h"

#include "printing/innerrec.h"
#include "printing/maskformat.h"
#include "printing/printmask.h"

#include <QDateTime>
#include <QPainter>
#include <QPen>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kLeftStart = 20;
constexpr int kRangeLimit = 32000;
constexpr int kMaxMemoLine = 255;
// Has tall letters, descenders and accents, for a canvas that measures the given text;
// PainterPreviewCanvas uses the font's height instead.
const QString kProbe = QStringLiteral("GgPpQJjyYR|#Çç");
const QColor kSilver(192, 192, 192);

// The layout state of one pass.
class PreviewLayout {
public:
    PreviewLayout(tprintmask& mask, PreviewCanvas& canvas, PreviewScrollBox& box)
        : mask_(mask), canvas_(canvas), box_(box), right_(box.Width - 40)
    {
        // The preview uses the mask's font at 11 points whatever size the mask holds. The line
        // height is measured once, before any element style is set, so every line advances by the
        // same amount.
        QFont font = mask.MaskFont;
        font.setPointSize(11);
        canvas_.SetFont(font);
        canvas_.SetColour(Qt::black);
        lineHeight_ = std::abs(canvas_.TextHeight(kProbe));
        y_ = 5 + lineHeight_;
    }

    // Draws one element of the record in slot; throws ConvertError from the print decision.
    void Element(RecordSlot& slot, const MaskField& f)
    {
        mask_.PrepareMaskField(slot, f);
        if (mask_.PrintThisField != 1)
            return;
        canvas_.SetStyle(f.Fett != 0, f.Kursiv != 0, f.Unter != 0);
        // For a code without a colour, the colour of the element before stays in force.
        if (const auto c = MaskFieldColour(f.Farbe))
            canvas_.SetColour(QColor(c->red, c->green, c->blue));

        QString text;
        // State 0 means no combination, 1 that one was found, 2 that part 1 is being drawn and
        // part 2 must follow. It is reset here so that no earlier element's state reaches this
        // one.
        mask_.KeywordComboState = 0;
        switch (f.Typ) {
        case mfPageBreak:
            // Breaks pass capped = false, so they extend the range even beyond kRangeLimit. The
            // second one puts the following text below the rule.
            NewLine(false, false);
            canvas_.DrawDashDotLine(kLeftStart, box_.Width - 40, y_);
            x_ = kLeftStart;
            NewLine(false, false);
            return;
        case mfLineBreak:
            NewLine(false, false);
            return;
        case mfFixedText:
            text = f.Inhalt;
            break;
        case mfYear:
            text = QString::number(slot.Jahr);
            break;
        case mfRecordCounter:
            text = QString::number(slot.RecordNumber);
            break;
        case mfEdition:
            text = QString::number(slot.Auflage);
            break;
        case mfKeywordCombo:
            text = mask_.KeywordPart1;
            mask_.KeywordComboState = 1;
            break;
        case mfMemo:
            // The cleaned memo is stored back into the slot, so later elements and conditions on
            // this record see it without breaks as well. With Opt1 set, the carriage returns stay
            // and Memo starts a new line at each.
            if (f.Opt1 == 0)
                slot.MemoPreview = MemoWithoutBreaks(slot.MemoPreview);
            text = slot.MemoPreview;
            break;
        case mfEnteredOn:
            text = DateText(slot.Am);
            break;
        default:
            if (f.Typ <= kMaxMaskFieldType)
                text = ConditionText(slot, f.Typ);
            break;
        }
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        // A fixed text of nothing but spaces was emptied by the trimming above; with Opt4 it comes
        // back as a single space, after which Text adds no second one.
        if (f.Typ == mfFixedText && text.isEmpty() && f.Opt4)
            text = QStringLiteral(" ");
        // Part 1 is taken again untrimmed, because the space after its last separator must stay
        // between keywords 5 and 6. State 2 also lets an empty part 1 through to Text.
        if (mask_.KeywordComboState == 1) {
            text = mask_.KeywordPart1;
            mask_.KeywordComboState = 2;
        }
        if (text.isEmpty() && mask_.KeywordComboState != 2)
            return;
        if (f.Typ == mfMemo)
            Memo(text, f);
        else
            Text(text, f);
    }

    void Finish()
    {
        // Leaves room for the last line, which is drawn downwards from y_. With a line height of
        // 18, y_ = 80 and Range = 100, the sum is 100 and Range becomes 120.
        if (y_ + lineHeight_ + 2 >= box_.Range && box_.Range + lineHeight_ < kRangeLimit)
            box_.Range += lineHeight_ + 2;
    }

private:
    static QString DateText(const QDateTime& am)
    {
        if (!am.isValid())
            return {};
        QString t = am.date().toString(QStringLiteral("dd.MM.yyyy"));
        // A time of exactly midnight counts as no time and is left out.
        if (am.time() != QTime(0, 0))
            t += QLatin1Char(' ') + am.time().toString(QStringLiteral("hh:mm:ss"));
        return t;
    }

    // A new line; memo continuation lines start at x = line height. The range grows for text
    // and memo lines only below 32,000.
    void NewLine(bool memo, bool capped = true)
    {
        // One call adds at most one step to the range: with a line height of 18, moving from y_ =
        // 90 to 108 in a range of 100 makes it 120.
        y_ += lineHeight_;
        x_ = memo ? lineHeight_ : kLeftStart;
        if (y_ > box_.Range && (!capped || box_.Range + lineHeight_ < kRangeLimit))
            box_.Range += lineHeight_ + 2;
    }

    void Text(const QString& text, const MaskField& f)
    {
        // Each "|" switches the raw state and is not drawn itself: in "a|b|c" only b changes
        // background. An unpaired one leaves the state switched for the elements and records that
        // follow.
        const QStringList parts = text.split(QLatin1Char('|'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                raw_ = !raw_;
            QString rest = parts[i];
            while (!rest.isEmpty()) {
                mask_.LineOverflow = 0;
                QString segment = rest;
                // Whole words are cut from the end until the piece fits or has no space left.
                while (x_ + canvas_.TextWidth(segment) > right_ && segment.contains(QLatin1Char(' ')))
                    segment.truncate(segment.lastIndexOf(QLatin1Char(' ')));
                if (x_ + canvas_.TextWidth(segment) > right_ && x_ > kLeftStart) {
                    // The first word does not fit behind x: try it again on a new line, where a
                    // word too wide for any line is drawn whole past the limit.
                    if (x_ > right_)
                        mask_.LineOverflow = 1;
                    NewLine(false);
                    continue;
                }
                canvas_.DrawText(x_, y_, segment, raw_);
                if (segment.size() < rest.size()) {
                    NewLine(false);
                    // The extra 1 skips the space at the cut: "one two three" cut to "one two" (7
                    // characters) goes on at 8 with "three".
                    rest = rest.mid(segment.size() + 1);
                } else {
                    x_ += canvas_.TextWidth(segment);
                    rest.clear();
                }
            }
        }
        // Switched off before the space below, which would otherwise be underlined.
        canvas_.SetUnderline(false);
        if (mask_.KeywordComboState == 2) {
            // Cleared before the call, or part 2 would call itself without end. The added space
            // then comes once, after part 2.
            mask_.KeywordComboState = 0;
            Text(mask_.KeywordPart2, f);
            return;
        }
        if (f.Opt4 && mask_.KeywordComboState == 0 && text != QLatin1String(" ") && x_ > kLeftStart)
            Space();
    }

    void Space()
    {
        // Drawn and not just skipped, so that the raw background runs on through it.
        canvas_.DrawText(x_, y_, QStringLiteral(" "), raw_);
        x_ += canvas_.TextWidth(QStringLiteral(" "));
    }

    // The memo, character by character; positions[i] is where line[i] came from, so that
    // characters can be given back.
    void Memo(const QString& text, const MaskField& f)
    {
        qsizetype pos = 0;
        while (pos < text.size()) {
            QString line;
            std::vector<qsizetype> positions;
            bool ended = false;
            const bool lineStart = x_ == lineHeight_;
            // The width is tested before a character is added, so the line can end up one
            // character too wide; the code below takes that back. At the start of a memo line the
            // first character is taken in any case, which guarantees progress.
            while (pos < text.size() && line.size() < kMaxMemoLine &&
                   (x_ + canvas_.TextWidth(line) < right_ || (lineStart && line.isEmpty()))) {
                const QChar c = text[pos++];
                if (c.unicode() == 13) {
                    ended = true;
                    break;
                }
                // Skipped codes make line shorter than the text read, so an index into line is no
                // offset from pos; positions supplies the source place.
                if (c.unicode() <= 10)
                    continue;
                positions.push_back(pos - 1);
                line += c;
            }
            const auto giveBack = [&](qsizetype keep) {
                if (keep < line.size()) {
                    // Reading resumes at the first character given back. A carriage return behind
                    // it will be read again, so ended must be cleared.
                    pos = positions[static_cast<size_t>(keep)];
                    line.truncate(keep);
                    positions.resize(static_cast<size_t>(keep));
                    ended = false;
                }
            };
            if (!line.endsWith(QLatin1Char(' ')) && x_ + canvas_.TextWidth(line) >= right_) {
                // The position counts from 1 and therefore indexes the character after the space.
                // For "abc de" it is 4: reading resumes at "d" and the line becomes "abc". As the
                // line does not end in a space, that character exists.
                const int space = LastCharPos(line, QStringLiteral(" "));
                if (space > 0) {
                    // The space itself is dropped; what follows it is taken again.
                    pos = positions[static_cast<size_t>(space)];
                    line.truncate(space - 1);
                    positions.resize(static_cast<size_t>(space - 1));
                    ended = false;
                }
            }
            if (x_ + canvas_.TextWidth(line) < right_) {
                canvas_.DrawText(x_, y_, line, raw_);
                x_ += canvas_.TextWidth(line);
                canvas_.SetUnderline(false);
                if (f.Opt4 && x_ > kLeftStart && line != QLatin1String(" "))
                    Space();
                // After a cut at a space, ended is false and no line starts yet; the next pass
                // finds that the word does not fit, gives it back and breaks then. An empty line
                // ended by a carriage return still moves down.
                if (ended)
                    NewLine(true);
            } else if (x_ == lineHeight_) {
                // At the start of a memo line: what fits is drawn; one character at least, so
                // that a box narrower than a character still ends.
                if (line.size() > 1)
                    giveBack(line.size() - 1);
                canvas_.DrawText(x_, y_, line, raw_);
                NewLine(true);
            } else {
                // The piece does not fit behind earlier text, so all of it is read again on a new
                // line, where x_ equals the line height and the branch above applies.
                giveBack(0);
                NewLine(true);
            }
        }
    }

    tprintmask& mask_;
    PreviewCanvas& canvas_;
    PreviewScrollBox& box_;
    const int right_;
    int lineHeight_ = 0;
    int x_ = kLeftStart;
    int y_ = 0;
    // Never reset during a pass; only a "|" in Text switches it, and Memo draws with whatever
    // state it finds.
    bool raw_ = false;
};

} // namespace

QString RenderMaskRecords(tprintmask& mask, TInnerrec& records, PreviewCanvas& canvas,
                          PreviewScrollBox& scrollBox)
{
    PreviewLayout layout(mask, canvas, scrollBox);
    mask.PrintThisField = 1;
    try {
        // Both loop counters live outside this function. After a conversion error they still name
        // the record and element where the pass stopped.
        for (CurrentSlot = 1; CurrentSlot <= records.SlotCount && CurrentSlot <= kRecordSlotCount;
             ++CurrentSlot) {
            // Cleared for each record so that no keywords of the one before can be drawn.
            mask.KeywordPart1 = QString();
            mask.KeywordPart2 = QString();
            RecordSlot& slot = records.Slots[CurrentSlot];
            for (CurrentMaskField = 1; CurrentMaskField <= mask.MaskFieldCount; ++CurrentMaskField)
                layout.Element(slot, mask.MaskFields[CurrentMaskField]);
        }
    } catch (const ConvertError& e) {
        // What was drawn so far stays, and Finish is not run. An empty result means that the pass
        // was completed.
        return QString::fromStdString(e.what());
    }
    layout.Finish();
    return {};
}

QString tprintmask::RenderRecords(QPainter& PaintBox, PreviewScrollBox& ScrollBox, TInnerrec& Slots)
{
    PainterPreviewCanvas canvas(PaintBox);
    return RenderMaskRecords(*this, Slots, canvas, ScrollBox);
}

// --- PainterPreviewCanvas ------------------------------------------------------------------------

PainterPreviewCanvas::PainterPreviewCanvas(QPainter& painter) : painter_(painter)
{
    // Without opaque mode the painter would ignore the background set in DrawText, and raw text
    // would look like any other.
    painter_.setBackgroundMode(Qt::OpaqueMode);
}

void PainterPreviewCanvas::Apply()
{
    // Runs after every change of font or colour, because TextWidth measures with the painter's
    // current font and the layout relies on that width.
    painter_.setFont(font_);
    painter_.setPen(colour_);
}

void PainterPreviewCanvas::SetFont(const QFont& font)
{
    font_ = font;
    Apply();
}

void PainterPreviewCanvas::SetStyle(bool bold, bool italic, bool underline)
{
    font_.setBold(bold);
    font_.setItalic(italic);
    font_.setUnderline(underline);
    Apply();
}

void PainterPreviewCanvas::SetUnderline(bool underline)
{
    font_.setUnderline(underline);
    Apply();
}

void PainterPreviewCanvas::SetColour(const QColor& colour)
{
    colour_ = colour;
    Apply();
}

int PainterPreviewCanvas::TextWidth(const QString& text)
{
    return painter_.fontMetrics().horizontalAdvance(text);
}

int PainterPreviewCanvas::TextHeight(const QString&)
{
    return painter_.fontMetrics().height();
}

void PainterPreviewCanvas::DrawText(int x, int y, const QString& text, bool raw)
{
    if (text.isEmpty())
        return;
    painter_.setBackground(raw ? kSilver : QColor(Qt::white));
    // The layout counts y from the top of a line, while drawText expects the baseline: y = 23 with
    // an ascent of 14 draws at 37.
    painter_.drawText(QPoint(x, y + painter_.fontMetrics().ascent()), text);
}

void PainterPreviewCanvas::DrawDashDotLine(int x1, int x2, int y)
{
    QPen pen(colour_);
    pen.setStyle(Qt::DashDotLine);
    painter_.setPen(pen);
    painter_.drawLine(x1, y, x2, y);
    // Puts back the solid pen, since the next text may be drawn without another Apply.
    painter_.setPen(colour_);
}
