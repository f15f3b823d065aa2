// The wizards on a large import: N own-format records (100,000 unless given) imported into an empty
// literature database with its 20 tags and the duplicate test, the reference tables updated from
// it, and the database exported again into an export table (five times: the median counts). Prints
// records per second of each step.
//
//   wizard_bench [records]      (or KARTO_BENCH_RECORDS)
#include "literature_data.h"

#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/ldtable.h"
#include "platform/ttable.h"
#include "wizards/exportjob.h"
#include "wizards/importwizard.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The source: the literature layout without tags, as another Karto exported it.
void WriteSource(engine::Session& session, const std::string& path, int records)
{
    const std::vector<engine::FieldDef> fields = LiteratureFields();
    session.CreateTable(path, {fields, {}, "DBWINUS0"}, true);
    auto c = session.Open(path, engine::ShareMode::Exclusive);
    bench::AppendLiteratureRecords(*c, fields, records, 17);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* size = argc > 1 ? argv[1] : std::getenv("KARTO_BENCH_RECORDS");
    const int records = size ? std::atoi(size) : 100000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("wizard_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "ref");
    std::filesystem::create_directories(dir / "temp");
    engine::Session& session = platform::DefaultSession();

    const std::string target = (dir / "ziel.dbf").string();
    session.CreateTable(target, LiteratureTable(), true);
    {
        std::ofstream ini(dir / "KARTO.INI", std::ios::binary);
        ini << "[Karto]\r\nTempverzeichnis=" << (dir / "temp").string()
            << "\r\nHilfsindexverzeichnis=" << (dir / "ref").string()
            << "\r\n\r\n[Datenbanken]\r\nDateien=1\r\nDatei1=" << target << "/Ziel\r\n";
    }
    InitSettingsUnit();
    AllocSettingsBuffers();
    Settings->ProgramDir = QString::fromStdString(dir.string());
    ReadIniSection(QStringLiteral("Datenbanken"));
    const std::pair<int, const char*> refs[] = {{0, "AUTOR"},   {1, "TITEL"},    {2, "ZEITSCHR"},
                                                {3, "KATALOG"}, {4, "STANDORT"}, {5, "SCHLAGW"},
                                                {7, "VERLAG"}};
    for (const auto& [slot, key] : refs) {
        const std::string path = Settings->RefTablePaths[slot].toStdString();
        session.CreateTable(path, {{engine::FieldDef::Text(key, 72)}, {{key, key, 0}}, "DBWINUS0"}, true);
        auto c = session.Open(path, engine::ShareMode::Exclusive);
        c->Append();
        c->Post();
    }
    const std::string source = (dir / "quelle.dbf").string();
    WriteSource(session, source, records);

    ImportWizard w(session);
    if (!w.Analyse(QString::fromStdString(source), 0).Usable())
        return 1;
    w.TargetDb = 1;
    // Each step starts with the files of the one before handed to the disk, so that it is not
    // timed with their write-back.
    ::sync();
    auto t = Clock::now();
    Clock::time_point rebuildStart{};
    ImportRunHooks hooks;
    hooks.Reindexing = [&](int64_t) { rebuildStart = Clock::now(); };
    if (w.RunImport(hooks) != ImportRunOutcome::Completed) {
        std::fprintf(stderr, "%s\n", w.ErrorText().toUtf8().constData());
        return 1;
    }
    const double import = Seconds(t);
    const double rebuild = rebuildStart == Clock::time_point{} ? 0.0 : Seconds(rebuildStart);
    ::sync();
    t = Clock::now();
    w.RunReferenceUpdate();
    const double reference = Seconds(t);

    // The export is short and the file system's write-back makes single runs scatter: it runs
    // five times into a new export table each, and the median counts.
    TTable exported(session);
    exported.SetTableName(target);
    exported.Open();
    ExportJob job(session, exported, QString::fromStdString(target));
    ExportJob::Result r;
    std::vector<double> exportTimes;
    for (int run = 0; run < 5; ++run) {
        TLDTable table(session);
        CreateExportTable(table, QString::fromStdString((dir / "export.dbf").string()));
        table.Open();
        ::sync();
        t = Clock::now();
        r = job.Export(table);
        exportTimes.push_back(Seconds(t));
        table.Close();
    }
    exported.Close();
    std::sort(exportTimes.begin(), exportTimes.end());
    const double exportTime = exportTimes[exportTimes.size() / 2];

    std::printf("records: %d imported %u (duplicates %u)\n", records, w.Counters().ImportedCount,
                w.Counters().DuplicateCount);
    std::printf("import with tags rebuilt:  %8.1f s  %10.0f records/s\n", import, records / import);
    std::printf("  of which the tag rebuild: %8.1f s\n", rebuild);
    std::printf("reference-table update:    %8.1f s  %10.0f records/s\n", reference, records / reference);
    std::printf("export (median of 5):      %8.2f s  %10.0f records/s (%llu copied; %.0f..%.0f)\n",
                exportTime, double(r.Copied) / exportTime, static_cast<unsigned long long>(r.Copied),
                double(r.Copied) / exportTimes.back(), double(r.Copied) / exportTimes.front());
    DoneSettingsUnit();
    std::filesystem::remove_all(dir);
    return 0;
}
