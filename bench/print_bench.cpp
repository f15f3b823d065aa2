// Printing a generated literature database through a three-line mask (authors; title; place,
// publisher and year) to PDF with the print job and the printer output: records per second and
// pages per second, for 1,000 and 10,000 records (KARTO_PRINT_BENCH_MAX adds a larger run, e.g.
// 100000).
#include "common/literaturetable.h"
#include "common/settings.h"
#include "literature_data.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "platform/ttable.h"
#include "printing/printjob.h"
#include "printing/printmask.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Times complete print jobs over generated tables of increasing size. Each run builds a
// PrintWorld, which writes a mask file and a table into its own temporary directory and registers
// the mask in the global Settings. A PrintJob then walks that table through a record writer into
// one PDF. Building the world lies outside the timed loop, so only the printing is measured.
// Settings has to be initialised before the first world is built.
MaskField Element(uint8_t type, const char* text = nullptr, uint8_t opt4 = 0)
{
    MaskField f;
    f.Typ = type;
    // Without a text, the field takes the caption of its type; only the fixed ":" and "," pass
    // their own.
    f.Inhalt = text ? QString::fromUtf8(text) : MaskFieldCaption(type);
    f.Opt4 = opt4;
    f.DruckImmer = 1;
    return f;
}

// One directory with a literature table of n generated records and the mask.
class PrintWorld {
public:
    explicit PrintWorld(int n) : dir_(fs::temp_directory_path() / ("karto_print_bench_" + std::to_string(n)))
    {
        // The directory name depends only on n, so files left by an interrupted run of the same
        // size are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "tmp");
        Settings->TempDir = QString::fromStdString((dir_ / "tmp").string());
        const MaskField mask[] = {Element(mfAuthors),   Element(mfLineBreak),
                                  Element(mfTitle),     Element(mfLineBreak),
                                  Element(mfPlace),     Element(mfFixedText, ":", 1),
                                  Element(mfPublisher), Element(mfFixedText, ",", 1),
                                  Element(mfYear),      Element(mfLineBreak)};
        const QString maskPath = QString::fromStdString((dir_ / "bench.pmk").string());
        WritePrintMaskFile(maskPath, MaskSaveMode::SaveAs, QStringLiteral("Drei Zeilen"),
                           QStringLiteral("Arial"), 10, mask, static_cast<int>(std::size(mask)));
        // Every world overwrites this same slot, so the count stays 1 however many sizes are run.
        Settings->MaskPaths[1] = maskPath;
        Settings->MaskNames[1] = QStringLiteral("Drei Zeilen");
        Settings->MaskCount = 1;

        const std::string path = (dir_ / "lit.dbf").string();
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        bench::Words g(5, {bench::kSyllables, 2, 3, 2, true});
        std::vector<std::string> publishers, places;
        for (int i = 0; i < n; ++i) {
            t.Append();
            // Writes into the record just appended, so it is valid only between Append and Post.
            const auto set = [&t](const char* field, const std::string& cp1252) {
                t.FieldByName(QLatin1String(field))->SetAsString(DecodeCp1252(cp1252));
            };
            set("AUTOR", g.Word() + ", " + g.Word());
            set("TITEL", g.Phrase(4 + static_cast<int>(g.Number(6))));
            set("ORT", g.Pick(places, 40, 1));
            set("VERLAG", g.Pick(publishers, 200, 2));
            set("JAHR", std::to_string(1900 + g.Number(120)));
            t.Post();
        }
        // The filling table is closed before the same file is opened again through TTable for
        // printing.
        t.Close();
        table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
    }
    // The table is released first because members outlive the destructor body, and its file would
    // otherwise still be open while the directory is deleted.
    ~PrintWorld()
    {
        table.reset();
        fs::remove_all(dir_);
    }
    // The file lies inside the world's directory, so its size must be read while the world still
    // exists.
    std::string Pdf() const { return (dir_ / "out.pdf").string(); }

    std::unique_ptr<TTable> table;

private:
    fs::path dir_;
};

void BM_PrintAllRecordsToPdf(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PrintWorld world(n);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(world.Pdf()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    int pages = 0;
    for (auto _ : state) {
        // A new job per iteration puts loading the mask and creating the writer into the measured
        // time. The writer is declared after the job whose mask it points to, and so is destroyed
        // before it.
        PrintJob job(*world.table);
        job.loadprintmask(0);
        RecordWriterParams params;
        params.Mask = &job.Mask;
        params.Printer = &printer;
        params.Margins = {20, 15, 15, 15};
        auto writer = MakeRecordWriter(OutputTarget::Printer, params);
        if (job.Run(PrintScope::AllRecords, *writer, QStringLiteral("Benchmark")) !=
            PrintJobOutcome::Completed)
            state.SkipWithError("the job did not complete");
        pages = job.PageNumber();
    }
    // The rate is n per iteration divided by the measured time: 10,000 records in 4 s give 2,500.
    state.counters["records/s"] = benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = pages;
    state.counters["pdf MB"] = static_cast<double>(fs::file_size(world.Pdf())) / 1e6;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1000)->Arg(10000);
    if (const char* max = std::getenv("KARTO_PRINT_BENCH_MAX"))
        b->Arg(std::atoi(max));
    // One iteration is fixed, so the library does not repeat a long print to gather more time.
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}
BENCHMARK(BM_PrintAllRecordsToPdf)->Apply(Sizes);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin on construction; a value
    // already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitSettingsUnit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DoneSettingsUnit();
    return 0;
}
