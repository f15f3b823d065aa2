// The writers of many records in the records layer on a large database: N literature records
// (20,000 unless given) with their 20 tags, copied from a database window into an empty database
// with its 20 tags (batch copy, each record with the test for records already in the target);
// the seven reference tables rebuilt from that copy (append only, into tables holding only their
// empty row); then every record moved from the copy into another empty database (batch move: the
// copy, then the delete from its database). Prints records per second of each.
//
//   bulk_writers_bench [records]      (or KARTO_BENCH_RECORDS)
#include "literature_data.h"

#include "common/literaturetable.h"
#include "common/referencetables.h"
#include "common/settings.h"
#include "engine/session.h"
#include "platform/dataset.h"
#include "platform/ldtable.h"
#include "records/batch/batchjob.h"
#include "records/browse/browsedata.h"
#include "records/reference/refrebuild.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct NoProgress : BatchProgress {
    void Gauge(int) override {}
    void Updated(uint32_t) override {}
    void LockMessage(const QString&) override {}
    void Pump() override {}
    void Pause() override {}
};

void WriteDatabase(engine::Session& session, const std::string& path, int records)
{
    session.CreateTable(path, LiteratureTable(), true);
    auto c = session.Open(path, engine::ShareMode::Exclusive);
    const std::vector<engine::FieldDef>& fields = c->layout().fields();
    bench::AppendLiteratureRecords(*c, fields, records, 23);
}

// Runs the batch job of `kind` on all records of the database window on `from` into `to`.
double Run(engine::Session& session, const std::string& from, const std::string& to, BatchKind kind)
{
    BrowseData data(session);
    BrowseRequest request;
    request.databasePath = QString::fromStdString(from);
    request.description = QStringLiteral("Quelle");
    request.defaultSort = QStringLiteral("TITEL");
    data.Open(request);
    NoProgress progress;
    BatchJob job(data, progress);
    BatchParams params;
    params.kind = kind;
    params.targetPath = QString::fromStdString(to);
    const auto start = Clock::now();
    job.Run(params);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rebuilds the seven reference tables in `dir` (created holding only their empty row) from the
// database `path`.
double Rebuild(engine::Session& session, const std::string& dir, const std::string& path)
{
    Settings->ReferenceDir = QString::fromStdString(dir);
    Settings->DbCount = 1;
    Settings->DbPaths[1] = QString::fromStdString(path);
    for (ReferenceSlot slot : kAllReferenceSlots) {
        TLDTable table(session);
        CreateReferenceTable(table, slot, Settings->ReferenceDir, ReferenceCreation::Rebuild);
    }
    ReferenceRebuildChoice choice;
    choice.tables.fill(true);
    ReferenceRebuild rebuild(session, *Settings, choice);
    ReferenceRebuildProgress progress;
    const auto start = Clock::now();
    rebuild.Run(progress);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t Count(engine::Session& session, const std::string& path)
{
    return session.Open(path, engine::ShareMode::Shared)->RecordCount();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const char* size = argc > 1 ? argv[1] : std::getenv("KARTO_BENCH_RECORDS");
    const int records = size ? std::atoi(size) : 20000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("batch_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "temp");
    std::filesystem::create_directories(dir / "ref");
    InitSettingsUnit();
    AllocSettingsBuffers();
    Settings->TempDir = QString::fromStdString((dir / "temp").string());
    engine::Session& session = platform::DefaultSession();
    const std::string source = (dir / "quelle.dbf").string();
    const std::string copied = (dir / "kopie.dbf").string();
    const std::string moved = (dir / "ziel.dbf").string();
    WriteDatabase(session, source, records);
    session.CreateTable(copied, LiteratureTable(), true);
    session.CreateTable(moved, LiteratureTable(), true);

    const double copy = Run(session, source, copied, BatchKind::Copy);
    const uint64_t copies = Count(session, copied);
    const double rebuild = Rebuild(session, (dir / "ref").string(), copied);
    const double move = Run(session, copied, moved, BatchKind::Move);
    std::printf("records: %d, copied %llu, moved %llu (left behind %llu)\n", records,
                static_cast<unsigned long long>(copies),
                static_cast<unsigned long long>(Count(session, moved)),
                static_cast<unsigned long long>(Count(session, copied)));
    std::printf("batch copy:        %8.2f s  %10.0f records/s\n", copy, records / copy);
    std::printf("reference rebuild: %8.2f s  %10.0f records/s\n", rebuild, records / rebuild);
    std::printf("batch move:        %8.2f s  %10.0f records/s\n", move, records / move);
    DoneSettingsUnit();
    std::filesystem::remove_all(dir);
    return 0;
}
