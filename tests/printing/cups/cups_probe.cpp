// Prints a two-record literature table through a one-line mask to the printer queue named on the
// command line, with the job title given there: the program side of the CUPS test.
//   cups_print_probe QUEUE TITLE WORKDIR
#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "platform/messagebox.h"
#include "platform/ttable.h"
#include "printing/printjob.h"
#include "printing/printmask.h"

#include <QApplication>
#include <QPrinter>

#include <cstdio>
#include <string>

// Builds its own mask and table in WORKDIR and then prints them. Returns 2 for a wrong number of
// arguments, 0 for a completed job and 1 when the queue is not found or the job ends in another
// way.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: cups_print_probe QUEUE TITLE WORKDIR\n");
        return 2;
    }
    QApplication app(argc, argv);
    const QString queue = QString::fromLocal8Bit(argv[1]);
    const QString title = QString::fromLocal8Bit(argv[2]);
    const std::string work = argv[3];
    // Creates the Settings object used from the next line on; DoneSettingsUnit is its counterpart
    // at the end.
    InitSettingsUnit();
    Settings->TempDir = QString::fromStdString(work);

    MaskField authors, colon, titleField, lineBreak;
    authors.Typ = mfAuthors;
    colon.Typ = mfFixedText;
    colon.Inhalt = QStringLiteral(":");
    colon.Opt4 = 1;
    titleField.Typ = mfTitle;
    lineBreak.Typ = mfLineBreak;
    const MaskField mask[] = {authors, colon, titleField, lineBreak};
    for (const MaskField* f = mask; f != mask + 4; ++f)
        const_cast<MaskField*>(f)->DruckImmer = 1;
    const QString maskPath = QString::fromStdString(work + "/probe.pmk");
    WritePrintMaskFile(maskPath, MaskSaveMode::SaveAs, QStringLiteral("Probe"), QStringLiteral("Arial"), 12,
                       mask, 4);
    // The mask lists are filled from index 1, while loadprintmask below counts from 0, so
    // loadprintmask(0) picks this entry.
    Settings->MaskPaths[1] = maskPath;
    Settings->MaskNames[1] = QStringLiteral("Probe");
    Settings->MaskCount = 1;

    const std::string path = work + "/lit.dbf";
    {
        // The writing table is closed and destroyed before a second object opens the same file for
        // printing.
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        for (int i = 1; i <= 2; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("AUTOR"))->SetAsString(QStringLiteral("Autor %1").arg(i));
            t.FieldByName(QStringLiteral("TITEL"))->SetAsString(QStringLiteral("Titel %1").arg(i));
            t.Post();
        }
        t.Close();
    }
    // Stays at failure unless the job reports completion.
    int rc = 1;
    {
        TTable table;
        table.SetTableName(path);
        table.Open();
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        // Comparing the name as well makes sure that the job goes to the requested queue and no
        // other printer.
        if (!printer.isValid() || printer.printerName() != queue) {
            std::fprintf(stderr, "Qt does not see the queue %s\n", argv[1]);
        } else {
            // Every box is a failure here: print what it says.
            struct Boxes final : platform::MessageBoxHandler {
                // Answers at once from the buttons offered, so the probe never waits for a user.
                platform::MessageResult Show(const platform::MessageBoxRequest& r) override
                {
                    std::fprintf(stderr, "message: %s\n", r.text.toLocal8Bit().constData());
                    return platform::SafeAnswer(r.buttons);
                }
            } boxes;
            // The handler is a local object, so it must be unregistered before this block ends.
            platform::SetMessageBoxHandler(&boxes);
            PrintJob job(table);
            job.loadprintmask(0);
            RecordWriterParams params;
            // The parameters point to the job's mask and the printer; both are declared before the
            // writer and so outlive it.
            params.Mask = &job.Mask;
            params.Printer = &printer;
            params.Margins = {20, 20, 20, 20};
            auto writer = MakeRecordWriter(OutputTarget::Printer, params);
            rc = job.Run(PrintScope::AllRecords, *writer, title) == PrintJobOutcome::Completed ? 0 : 1;
            platform::SetMessageBoxHandler(nullptr);
        }
    }
    DoneSettingsUnit();
    return rc;
}
