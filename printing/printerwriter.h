#pragma once
// The printer output of a print job: the page set-up and the layout of one record after the other
// on the pages (printrectoprinter), in tenths of a millimetre from the top-left corner of the
// printable area (y grows downwards), and the RecordWriter over a QPrinter that uses them.
//
// The layout draws on a PageCanvas, so that it is the same on a printer, a PDF file or a test's
// measuring canvas.
#include "printing/printrecord.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <memory>

class QPrinter;

// The device a printer job draws on, in 0.1 mm.
class PageCanvas {
public:
    virtual ~PageCanvas() = default;
    // The printer font: face and cell height in 0.1 mm; style and colour per element.
    virtual void SetFont(const QString& family, int height) = 0;
    virtual void SetStyle(bool bold, bool italic, bool underline) = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual void SetColour(const QColor& colour) = 0;
    virtual int TextWidth(const QString& text) = 0;
    virtual int TextHeight(const QString& text) = 0;
    // Text with its top-left corner at (x, y).
    virtual void DrawText(int x, int y, const QString& text) = 0;
    // Ends the page and starts the next one.
    virtual void NewPage() = 0;
    // The printable area in whole millimetres.
    virtual int PrintableWidthMm() const = 0;
    virtual int PrintableHeightMm() const = 0;
};

struct PageMargins {
    int16_t Left = 0, Right = 0, Top = 0, Bottom = 0; // millimetres
};

// Whether the margins leave room to print on a printable area of width x height mm.
bool MarginsLeaveRoom(const PageMargins& margins, int widthMm, int heightMm);
// The refusal of margins that leave no room on a page of that name and size.
QString NoPrintableAreaMessage(const QString& pageName, int widthMm, int heightMm);

// The printer font's cell height for a mask font size: points / 2.54 to the nearest whole
// number, times 10 (10 points: 40, that is 4 mm).
int PrinterFontHeight(int points);

// printrectoprinter and its page set-up over a canvas.
class PrinterLayout {
public:
    PrinterLayout(PageCanvas& canvas, const PrintJobMask& mask, const PageMargins& margins);

    // The set-up at the start of the document: font, page size, position at the top left.
    void SetUpPage();
    // Writes record through the mask, continuing where the previous record ended; starts new
    // pages itself. Throws ConvertError from a print condition (the record stops there).
    void PrintRecord(::PrintRecord& record);

    int32_t PrintX = 0, PrintY = 0; // where the next text goes
    int16_t PageWidth = 0;          // printable width
    int16_t PageBottom = 0;         // printable height minus the bottom margin

private:
    int LeftStart() const { return margins_.Left * 10; }
    int TopStart() const { return margins_.Top * 10; }
    int RightLimit() const { return PageWidth - margins_.Right * 10; }
    void ComputePage();
    void NewLine();
    void NewPage();
    void LayOutText(const QString& text, const MaskField& field, KeywordComboParts& combo,
                    bool comboTail = false);
    void LayOutMemo(const QString& text, const MaskField& field);
    void Space();

    PageCanvas& canvas_;
    const PrintJobMask& mask_;
    PageMargins margins_;
    int lineHeight_ = 0;
};

// PageCanvas over a painter on a printer; positions in 0.1 mm through the painter's transform.
class PrinterPageCanvas final : public PageCanvas {
public:
    PrinterPageCanvas(QPrinter& printer, QPainter& painter);
    void SetFont(const QString& family, int height) override;
    void SetStyle(bool bold, bool italic, bool underline) override;
    void SetUnderline(bool underline) override;
    void SetColour(const QColor& colour) override;
    int TextWidth(const QString& text) override;
    int TextHeight(const QString& text) override;
    void DrawText(int x, int y, const QString& text) override;
    void NewPage() override;
    int PrintableWidthMm() const override;
    int PrintableHeightMm() const override;

    // Sets the 0.1 mm transform; called when the painter begins.
    void Map();

private:
    void Apply();
    QPrinter& printer_;
    QPainter& painter_;
    QFont font_;
    QFontMetrics metrics_{QFont()};
    int cellHeight_ = 1;
    QColor colour_ = Qt::black;
};

// The printer's description in the print dialog: name, resolution and orientation, e.g.
// "Laser 300x300 dpi, Hochformat".
QString PrinterDescription(QPrinter& printer);

// Target 0: the records on the printer (or the PDF file the printer is set to). Begin starts the
// document titled with the job title; End finishes it; Abort discards it (a PDF file is removed).
class PrinterRecordWriter final : public RecordWriter {
public:
    PrinterRecordWriter(QPrinter& printer, const PrintJobMask& mask, const PageMargins& margins);
    ~PrinterRecordWriter() override;

    void Begin(const QString& jobTitle) override;
    void WriteRecord(::PrintRecord& record) override;
    void End() override;
    void Abort() override;
    int PageNumber() const override { return page_; }
    QString DeviceName() const override;

private:
    class CountingCanvas;
    QPrinter& printer_;
    const PrintJobMask& mask_;
    PageMargins margins_;
    QPainter painter_;
    std::unique_ptr<CountingCanvas> canvas_;
    std::unique_ptr<PrinterLayout> layout_;
    int page_ = 0;
};

// The program's printer (the class library's printer object): the system's default printer
// through CUPS until the user chooses another in "Gerät &einrichten"; it keeps that choice for the
// rest of the run.
QPrinter& SystemPrinter();
