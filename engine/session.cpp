#include "engine/session.h"

#include "engine/dbf_format.h"
#include "engine/error.h"
#include "engine/lock_ranges.h"
#include "engine/mdx.h"
#include "engine/memo_file.h"
#include "engine/production_index.h"
#include "engine/table_files.h"

namespace engine {
namespace {

const char* const kCompanions[] = {".dbt", ".mdx"};

// Opens an existing table file and holds it exclusively, so nobody has it open meanwhile.
std::unique_ptr<File> HoldExclusive(Env& env, const std::string& dbf)
{
    std::unique_ptr<File> file = env.Open(dbf, OpenMode::ReadWrite);
    if (!file->TryLock(lock_ranges::kOpen, 1, LockKind::Exclusive))
        throw Error("Tabelle ist in Gebrauch");
    return file;
}

void RemoveCompanions(Env& env, const std::string& dbf)
{
    for (const char* ext : kCompanions) {
        std::string path = FindCompanion(env, dbf, ext);
        if (!path.empty()) {
            env.Remove(PackTempPath(path));
            env.Remove(IndexTempPath(path));
            env.Remove(path);
        }
    }
    env.Remove(PackTempPath(dbf));
}

} // namespace

Session::Session(Env& env)
    : env_(env), own_indexes_(std::make_unique<ProductionIndexProvider>()), indexes_(own_indexes_.get())
{
}

Session::Session(Env& env, IndexProvider* indexes) : env_(env), indexes_(indexes) {}

Session::~Session() = default;

std::unique_ptr<Cursor> Session::Open(const std::string& path, ShareMode mode, const std::string& index_tag,
                                      const std::vector<IndexDef>& expected_tags)
{
    std::unique_ptr<Table> table = Table::Open(env_, ResolveTablePath(env_, path), mode);
    if (indexes_)
        table->SetIndexHook(indexes_->Attach(*table, expected_tags));
    auto cursor = std::make_unique<Cursor>(std::move(table));
    if (!index_tag.empty()) {
        cursor->SetIndexTag(index_tag);
        cursor->First();
    }
    return cursor;
}

void Session::CreateTable(const std::string& path, const TableDef& def, bool replace)
{
    ValidateTableDef(def);
    uint8_t driver = LanguageDriverByte(def.language_driver);
    std::string dbf = ResolveTablePath(env_, path);
    if (env_.IsLink(dbf))
        throw Error("Datei ist eine symbolische Verknüpfung: " + dbf);
    bool exists = env_.Exists(dbf);
    if (exists && !replace)
        throw Error("Tabelle existiert bereits: " + dbf);
    std::unique_ptr<File> file = exists ? HoldExclusive(env_, dbf) : env_.Open(dbf, OpenMode::CreateNew);
    if (!exists && !file->TryLock(lock_ranges::kOpen, 1, LockKind::Exclusive))
        throw Error("Tabelle ist in Gebrauch");
    // An empty file reads as damaged until its header stands, so a crash leaves no half table.
    file->Truncate(0);
    if (exists)
        RemoveCompanions(env_, dbf);
    std::string header = BuildDbfHeader(def.fields, driver, Today());
    if (Layout(def.fields).has_memo()) {
        // Under a private name first, so that nothing at the companion's name is written through.
        std::string dbt = CompanionPath(dbf, ".dbt");
        std::string temp = IndexTempPath(dbt);
        env_.Remove(temp);
        auto memo = env_.Open(temp, OpenMode::CreateNew);
        MemoFile::WriteNewHeader(*memo, MemoKind::Dbase4, UpperAscii(StemOf(dbf)));
        memo.reset();
        env_.Rename(temp, dbt);
    }
    header.push_back(kFileEnd);
    file->WriteAt(0, header.data(), header.size());
    if (indexes_ && !def.indexes.empty()) {
        // A failure here leaves a sound table without index, and the error.
        indexes_->Create(env_, dbf, def);
        const char on = 1;
        file->WriteAt(kHdrProductionIndex, &on, 1);
    }
}

std::shared_ptr<File> Session::ScanFile(const std::string& path)
{
    FileId id;
    if (scan_file_ && scan_path_ == path && env_.IdOf(path, &id) && id == scan_file_->Id())
        return scan_file_;
    scan_file_.reset();
    std::shared_ptr<File> file = env_.Open(path, OpenMode::ReadOnly);
    // Only a file that maps gains from staying open; one on a network share is let go.
    const File::MappedVisit none = [](void*, const char*, size_t) noexcept {};
    if (file->VisitMapped(0, 1, none, nullptr)) {
        scan_file_ = file;
        scan_path_ = path;
    }
    return file;
}

void Session::DeleteTable(const std::string& path)
{
    std::string dbf = ResolveTablePath(env_, path);
    if (dbf == scan_path_)
        scan_file_.reset();
    if (!env_.Exists(dbf))
        throw Error("Tabelle nicht gefunden: " + dbf);
    std::unique_ptr<File> hold = HoldExclusive(env_, dbf);
    // The table first: a crash afterwards leaves stray companions, never a table without its memo.
    env_.Remove(dbf);
    RemoveCompanions(env_, dbf);
}

void Session::RenameTable(const std::string& from, const std::string& to)
{
    std::string src = ResolveTablePath(env_, from);
    if (src == scan_path_)
        scan_file_.reset();
    if (!env_.Exists(src))
        throw Error("Tabelle nicht gefunden: " + src);
    std::string dst = ResolveTablePath(env_, to);
    if (env_.Exists(dst))
        throw Error("Tabelle existiert bereits: " + dst);
    std::unique_ptr<File> hold = HoldExclusive(env_, src);
    for (const char* ext : kCompanions) {
        std::string path = FindCompanion(env_, src, ext);
        if (!path.empty())
            env_.Rename(path, CompanionPath(dst, ext));
    }
    env_.Rename(src, dst);
    // The companions' headers name their table; other dBase tools show (and some check) it.
    std::string stem = UpperAscii(StemOf(dst));
    try {
        if (std::string dbt = FindCompanion(env_, dst, ".dbt"); !dbt.empty())
            MemoFile::WriteTableName(*env_.Open(dbt, OpenMode::ReadWrite), stem);
        if (std::string mdx = FindCompanion(env_, dst, ".mdx"); !mdx.empty())
            Mdx::WriteTableName(env_, mdx, stem);
    } catch (const Error&) {
        // A name the headers keep wrong costs nothing of the data; the rename stands.
    }
}

} // namespace engine
