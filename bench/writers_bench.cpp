// The file writers against the plain cost of their output: 100,000 records through a three-line
// mask into each file format, and the same bytes written record by record through one buffered
// stream (std::ofstream), once as it is and once put on disk at the end (the writers sync a file
// before they put it in place). The ratio writer / stream is the figure that counts.
#include "literature_data.h"

#include "platform/codepage.h"
#include "printing/filewriters.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int kRecords = 100000;
constexpr int kDistinct = 200; // records cycle through this many different ones

QString Text(const std::string& cp1252)
{
    return QString::fromStdString(platform::Cp1252ToUtf8(cp1252));
}

MaskField Field(uint8_t typ, const char* inhalt = "", bool bold = false, uint8_t colour = 0)
{
    MaskField f;
    f.Typ = typ;
    f.Inhalt = QString::fromUtf8(inhalt);
    f.DruckImmer = 1;
    f.Opt4 = typ == mfAuthors || typ == mfFixedText ? 1 : 0;
    f.Fett = bold ? 1 : 0;
    f.Farbe = colour;
    return f;
}

// Authors: title. / journal volume (year), place: publisher / memo.
PrintJobMask ThreeLineMask()
{
    PrintJobMask mask;
    mask.Fields = {Field(mfAuthors, "", true),
                   Field(mfFixedText, ":"),
                   Field(mfTitle),
                   Field(mfLineBreak),
                   Field(mfJournal, "", false, 5),
                   Field(mfVolume),
                   Field(mfFixedText, " ("),
                   Field(mfYear),
                   Field(mfFixedText, "),"),
                   Field(mfPlace),
                   Field(mfFixedText, ":"),
                   Field(mfPublisher),
                   Field(mfLineBreak),
                   Field(mfMemo),
                   Field(mfLineBreak)};
    return mask;
}

std::vector<PrintRecord> DistinctRecords()
{
    bench::Words words(14, bench::WordStyle{bench::kSyllables});
    std::vector<PrintRecord> records(kDistinct);
    for (PrintRecord& r : records) {
        r.Authors = r.LoadedAuthors =
            Text(words.Word() + ", " + words.Word() + "; " + words.Word() + ", " + words.Word());
        r.Title = Text(words.Phrase(6));
        r.Zeitschr = Text(words.Phrase(2));
        r.Band = QString::number(words.Number(40) + 1);
        r.Jahr = static_cast<int16_t>(1950 + words.Number(70));
        r.Ort = Text(words.Word());
        r.Verlag = Text(words.Phrase(2) + " & Co");
        r.MemoText = Text(words.Phrase(30));
        r.MemoSize = static_cast<int32_t>(r.MemoText.size());
        r.MemoPreview = r.MemoText.left(254);
    }
    return records;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

std::string ResourcesDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path().string() + "/resources";
}

// The distinct records are written again and again; writing leaves a record as it would write it
// once more, so no copy is needed.
void RunWriter(int target, const std::string& path, std::vector<PrintRecord>& records, int count)
{
    auto writer = MakeFileWriter(target, ThreeLineMask(), QString::fromStdString(path),
                                 QString::fromStdString(ResourcesDir()));
    writer->SetPrintTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    writer->Begin(QStringLiteral("Benchmark"));
    for (int i = 0; i < count; ++i) {
        PrintRecord& r = records[static_cast<size_t>(i % kDistinct)];
        r.RecordNumber = i + 1;
        r.LastRecord = i + 1 == count ? 1 : 0;
        writer->WriteRecord(r);
    }
    writer->End();
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes the writer gives: the frame (header, trailer) and each distinct record's part.
struct Output {
    std::string header, trailer;
    std::vector<std::string> records;
};

Output WriterOutput(int target, std::vector<PrintRecord> records)
{
    const std::string path = TempPath("karto-writers-bench-probe");
    std::vector<PrintRecord> none;
    RunWriter(target, path, none, 0);
    const std::string frame = FileBytes(path);
    Output out;
    for (const PrintRecord& r : records) {
        std::vector<PrintRecord> one_record{r};
        RunWriter(target, path, one_record, 1);
        const std::string one = FileBytes(path);
        size_t head = 0;
        while (head < frame.size() && frame[head] == one[head])
            ++head;
        out.header = frame.substr(0, head);
        out.trailer = frame.substr(head);
        out.records.push_back(one.substr(head, one.size() - frame.size()));
    }
    std::filesystem::remove(path);
    return out;
}

void BM_Writer(benchmark::State& state)
{
    const int target = static_cast<int>(state.range(0));
    auto records = DistinctRecords();
    const std::string path = TempPath("karto-writers-bench.out");
    for (auto _ : state)
        RunWriter(target, path, records, kRecords);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

// The same bytes through one std::ofstream; with synced, put on disk at the end as the writers do
// before they report a file as written.
void StreamRun(benchmark::State& state, bool synced)
{
    const int target = static_cast<int>(state.range(0));
    const Output out = WriterOutput(target, DistinctRecords());
    const std::string path = TempPath("karto-writers-bench.ref");
    for (auto _ : state) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << out.header;
        for (int i = 0; i < kRecords; ++i)
            file << out.records[static_cast<size_t>(i % kDistinct)];
        file << out.trailer;
        file.close();
        benchmark::DoNotOptimize(file.good());
        if (synced) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

void BM_Stream(benchmark::State& state)
{
    StreamRun(state, false);
}

void BM_StreamSynced(benchmark::State& state)
{
    StreamRun(state, true);
}

// Targets: 2 Windows text, 3 DOS text, 4 LaTeX, 5 RTF, 6 HTML.
BENCHMARK(BM_Writer)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamSynced)->DenseRange(2, 6)->Unit(benchmark::kMillisecond);

} // namespace
