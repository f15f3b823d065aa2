#include "engine/production_index.h"

#include "engine/error.h"
#include "engine/table_files.h"

#include <chrono>

namespace engine {
namespace {

// How many bytes of keys one pass over the table collects when tags are filled; an index that
// bulk appends left behind is filled with fewer passes (each pass reads every record again).
constexpr uint64_t kFillBudget = 64u << 20;
constexpr uint64_t kCatchUpBudget = 256u << 20;

std::vector<IndexField> FieldsOf(const Layout& layout)
{
    std::vector<IndexField> fields;
    for (size_t i = 0; i < layout.size(); ++i) {
        const FieldDef& f = layout.field(i);
        fields.push_back({f.name, static_cast<char>(f.type), layout.offset(i), f.width});
    }
    return fields;
}

std::vector<TagSpec> SpecsOf(const std::vector<IndexDef>& defs)
{
    std::vector<TagSpec> specs;
    for (const IndexDef& d : defs) {
        if (d.options != 0)
            throw Error("Indexoptionen werden nicht unterstützt: " + d.name);
        specs.push_back({d.name, d.expression});
    }
    return specs;
}

} // namespace

// ---------------------------------------------------------------- provider

void ProductionIndexProvider::Create(Env& env, const std::string& dbf_path, const TableDef& def)
{
    Layout layout(def.fields);
    // Under a private name first, so that nothing at the companion's name is written through.
    std::string path = CompanionPath(dbf_path, ".mdx");
    std::string temp = IndexTempPath(path);
    env.Remove(temp);
    Mdx::Create(env, temp, UpperAscii(StemOf(dbf_path)), FieldsOf(layout), SpecsOf(def.indexes), 0,
                OpenMode::CreateNew)
        ->Sync();
    env.Rename(temp, path);
}

std::unique_ptr<IndexHook> ProductionIndexProvider::Attach(Table& table,
                                                           const std::vector<IndexDef>& expected)
{
    auto index = std::make_unique<ProductionIndex>(table, cacheBytes_);
    index->Open(expected);
    return index;
}

// ---------------------------------------------------------------- locks held around index work

// Marks a stretch in which the table's header lock is held (by the table or by us), so that
// reading pages needs no guard.
class ProductionIndex::Holding {
public:
    explicit Holding(ProductionIndex& index) : index_(index) { ++index_.holding_; }
    ~Holding() { --index_.holding_; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;

private:
    ProductionIndex& index_;
};

ProductionIndex::ProductionIndex(Table& table, size_t cacheBytes) : table_(table), cache_bytes_(cacheBytes) {}

ProductionIndex::~ProductionIndex() = default;

std::vector<IndexField> ProductionIndex::Fields() const
{
    return FieldsOf(*table_.layout());
}

std::string ProductionIndex::StemName() const
{
    return UpperAscii(StemOf(table_.path()));
}

Mdx::TableStamp ProductionIndex::TableState() const
{
    return {table_.change_counter(), table_.RecordCount(), table_.update_date(), table_.FileSize(),
            table_.FileModified()};
}

bool ProductionIndex::Current() const
{
    return mdx_ && mdx_->Stamp() == TableState();
}

void ProductionIndex::Install(std::unique_ptr<Mdx> mdx)
{
    mdx_ = std::move(mdx);
    mdx_->SetCacheBytes(cache_bytes_);
    mdx_->SetMissHandler([this](Mdx::PageRead read) { OnMiss(read); });
    specs_ = CurrentSpecs();
    broken_.clear();
    ++generation_;
}

std::vector<TagSpec> ProductionIndex::CurrentSpecs() const
{
    std::vector<TagSpec> specs;
    for (size_t i = 0; i < mdx_->TagCount(); ++i)
        specs.push_back({mdx_->Tag(i).name, mdx_->Tag(i).field});
    return specs;
}

Mdx& ProductionIndex::Index()
{
    if (!mdx_)
        throw Error(broken_.empty() ? "Index nicht vorhanden: " + path_ : broken_);
    return *mdx_;
}

// ---------------------------------------------------------------- open, check, rebuild

void ProductionIndex::Open(const std::vector<IndexDef>& expected)
{
    if (!table_.production_index())
        return;
    Env& env = table_.env();
    path_ = FindCompanion(env, table_.path(), ".mdx");
    if (path_.empty())
        path_ = CompanionPath(table_.path(), ".mdx");
    std::string refused;
    {
        Table::HeaderLock lock(table_, LockKind::Shared);
        Holding holding(*this);
        table_.RefreshLocked();
        try {
            if (env.Exists(path_))
                Install(Mdx::Open(env, path_, Fields(), table_.read_only()));
        } catch (const Error& e) {
            refused = e.what();
        }
        if (Current())
            return;
        if (table_.read_only()) {
            if (mdx_ && AgreesWithTable())
                return;
            specs_ = mdx_ ? CurrentSpecs() : RecoverSpecs(expected);
            mdx_.reset();
            broken_ = "Index beschädigt: " + path_ + (refused.empty() ? "" : " (" + refused + ")");
            return;
        }
    }
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    try {
        table_.RefreshLocked();
        if (mdx_) {
            RepairLocked();
        } else if (std::vector<TagSpec> specs = RecoverSpecs(expected); !specs.empty()) {
            RebuildLocked(specs);
        }
    } catch (const Error& e) {
        // The table opens all the same; its index is unusable and the next change tries again.
        mdx_.reset();
        broken_ = e.what();
        ++generation_;
    }
}

std::optional<std::string_view> ProductionIndex::LiveRecord(uint32_t recno)
{
    std::string_view bytes = table_.RecordBytes(recno);
    return bytes[0] == '*' ? std::nullopt : std::optional(bytes);
}

bool ProductionIndex::AgreesWithTable()
{
    return mdx_->Verify(table_.RecordCount(), [this](uint32_t r) { return LiveRecord(r); });
}

std::vector<TagSpec> ProductionIndex::RecoverSpecs(const std::vector<IndexDef>& expected) const
{
    std::vector<IndexField> fields = Fields();
    auto field_named = [&](const std::string& name) -> std::string { // "" unless keyable
        for (const IndexField& f : fields)
            if (EqualsNoCase(f.name, name) && std::string_view("CNFD").find(f.type) != std::string_view::npos)
                return f.name;
        return {};
    };
    std::vector<TagSpec> specs = Mdx::ReadTagList(table_.env(), path_, fields);
    if (specs.empty()) {
        for (const IndexDef& d : expected)
            specs.push_back({d.name, d.expression});
    }
    std::vector<TagSpec> usable;
    for (TagSpec& s : specs) {
        s.field = field_named(s.field);
        if (s.field.empty()) {
            for (const IndexDef& d : expected)
                if (EqualsNoCase(d.name, s.name))
                    s.field = field_named(d.expression);
        }
        if (s.field.empty())
            s.field = field_named(s.name);
        if (!s.field.empty())
            usable.push_back(s);
    }
    return usable;
}

void ProductionIndex::RepairLocked()
{
    stale_ = false;
    if (mdx_) {
        try {
            RefreshIndex();
        } catch (const Error&) {
            // unreadable now: rebuilt below from the tags it had
        }
    }
    if (mdx_) {
        try {
            if (Current())
                return;
            // Another program (or a crash) changed the table: its deletion marks may no longer
            // be those the header's deleted count says.
            table_.ForgetDeletedCount();
            if (AgreesWithTable()) {
                mdx_->SetStamp(TableState());
                return;
            }
        } catch (const Error&) {
            // unreadable now: rebuilt below from the tags it had
        }
    }
    RebuildLocked(specs_);
}

void ProductionIndex::RebuildLocked(const std::vector<TagSpec>& specs)
{
    Env& env = table_.env();
    // The new contents must not carry a change counter another session may hold cached.
    uint32_t counter = mdx_ ? mdx_->ChangeCounter()
                            : Mdx::ReadCounter(env, path_)
                                  .value_or(static_cast<uint32_t>(
                                      std::chrono::steady_clock::now().time_since_epoch().count()));
    mdx_.reset();
    specs_ = specs;
    broken_ = "Index beschädigt: " + path_;
    ++generation_;
    Install(CreateReplacing(specs, counter + 1));
}

std::unique_ptr<Mdx> ProductionIndex::CreateReplacing(const std::vector<TagSpec>& specs, uint32_t counter)
{
    // The new file is complete, stamped and on disk before it takes the index's name, so a crash
    // at any write leaves the old file (which the next open repairs again) or the new one.
    Env& env = table_.env();
    // Sessions reading the old file look at its counter, not at the name, before reading from
    // it. Where the old file cannot take that (a file of another user, a link), the table's
    // counter moves instead, which they compare as well.
    if (!Mdx::AnnounceReplacement(env, path_) && env.Exists(path_))
        table_.CountChangeLocked();
    std::string temp = IndexTempPath(path_);
    env.Remove(temp); // what a rebuild that died left behind
    {
        auto mdx = Mdx::Create(env, temp, StemName(), Fields(), specs, counter, OpenMode::CreateNew);
        FillTags(*mdx, 0, kFillBudget);
        mdx->SetStamp(TableState());
        mdx->Sync();
    }
    env.Rename(temp, path_);
    return Mdx::Open(env, path_, Fields(), false);
}

void ProductionIndex::FillTags(Mdx& mdx, size_t first_tag, uint64_t budget)
{
    uint32_t count = table_.RecordCount();
    size_t tag = first_tag;
    // The key buffers are kept from pass to pass (their memory is touched once).
    std::vector<std::string> keys;
    std::vector<uint32_t> recnos;
    recnos.reserve(count);
    while (tag < mdx.TagCount()) {
        // As many tags per pass over the table as the budget holds (at least one).
        size_t end = tag;
        uint64_t bytes = 0;
        do {
            bytes += uint64_t{count} * mdx.Tag(end).keyLength;
            ++end;
        } while (end < mdx.TagCount() && bytes + uint64_t{count} * mdx.Tag(end).keyLength <= budget);
        if (keys.size() < end - tag)
            keys.resize(end - tag);
        for (size_t t = tag; t < end; ++t) {
            keys[t - tag].clear();
            keys[t - tag].reserve(size_t{count} * mdx.Tag(t).keyLength);
        }
        recnos.clear();
        for (uint32_t r = 1; r <= count; ++r) {
            std::string_view rec = table_.RecordBytes(r);
            if (rec[0] == '*')
                continue;
            recnos.push_back(r);
            for (size_t t = tag; t < end; ++t)
                mdx.AppendKey(t, rec, keys[t - tag]);
        }
        for (size_t t = tag; t < end; ++t)
            mdx.BuildTag(t, keys[t - tag], recnos);
        tag = end;
    }
}

// ---------------------------------------------------------------- the seam

void ProductionIndex::Reload()
{
    if (!mdx_ && specs_.empty())
        return;
    Holding holding(*this);
    try {
        if (mdx_ || table_.env().Exists(path_))
            RefreshIndex();
        CheckStamp();
    } catch (const Error& e) {
        // Another session left the file unreadable: repaired before the next read or change.
        mdx_.reset();
        broken_ = e.what();
        stale_ = true;
        ++generation_;
    }
}

bool ProductionIndex::RefreshIndex()
{
    // A rebuild by another session puts a new file under the name: open that one.
    FileId now;
    if (!mdx_ || !table_.env().IdOf(path_, &now) || now != mdx_->Id()) {
        mdx_.reset();
        ++generation_;
        Install(Mdx::Open(table_.env(), path_, Fields(), table_.read_only()));
        return true;
    }
    if (!mdx_->Refresh())
        return false;
    ++generation_;
    return true;
}

void ProductionIndex::CheckStamp()
{
    // Under the header lock no change is under way: an index that does not match the table
    // was left by a crash or a foreign write and is never read as it stands.
    if (Current())
        return;
    if (!table_.read_only()) {
        stale_ = true;
        return;
    }
    if (!AgreesWithTable()) {
        specs_ = CurrentSpecs();
        mdx_.reset();
        broken_ = "Index beschädigt: " + path_;
        ++generation_;
    }
}

void ProductionIndex::OnCommit(uint32_t recno, const Record* before, const Record& after)
{
    if (!mdx_ && specs_.empty())
        return;
    Holding holding(*this);
    if (!mdx_ && table_.env().Exists(path_)) {
        try {
            RefreshIndex(); // another session may have repaired it meanwhile
        } catch (const Error&) {
        }
    }
    if (!mdx_)
        RebuildLocked(specs_);
    else
        RepairLocked();
    std::optional<std::vector<std::string>> old_keys, new_keys;
    if (before && !before->deleted())
        old_keys = mdx_->ExtractKeys(before->bytes());
    if (!after.deleted())
        new_keys = mdx_->ExtractKeys(after.bytes());
    ApplyChange(before == nullptr ? recno : table_.RecordCount(), [&] {
        mdx_->Update(recno, old_keys ? &*old_keys : nullptr, new_keys ? &*new_keys : nullptr);
    });
}

template <class Change> void ProductionIndex::ApplyChange(uint32_t records, Change change)
{
    // The file part of the stamp follows in Committed, once the .dbf is written.
    Mdx::TableStamp next = TableState();
    next.counter = table_.change_counter() + 1;
    next.records = records;
    auto update = [&] {
        mdx_->StampNextChange(next);
        change();
    };
    try {
        update();
    } catch (const Error&) {
        // The index disagrees with the table (or a write failed): rebuild it from the table as
        // it stands before this change, then apply the change once more.
        RebuildLocked(specs_);
        update();
    }
}

void ProductionIndex::OnAppendRecords(uint32_t first, std::string_view bytes,
                                      const std::shared_ptr<const Layout>& layout)
{
    if (!mdx_ && specs_.empty())
        return;
    Holding holding(*this);
    if (!mdx_)
        RebuildLocked(specs_);
    else
        RepairLocked();
    const size_t length = layout->record_length();
    const uint32_t n = static_cast<uint32_t>(bytes.size() / length);
    std::vector<std::pair<uint32_t, std::vector<std::string>>> keys;
    keys.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        std::string_view record = bytes.substr(size_t{i} * length, length);
        if (record[0] != '*')
            keys.emplace_back(first + i, mdx_->ExtractKeys(record));
    }
    ApplyChange(first + n - 1, [&] { mdx_->InsertMany(keys); });
}

void ProductionIndex::OnDeleteRecords(const std::vector<std::pair<uint32_t, Record>>& records)
{
    if (!mdx_ && specs_.empty())
        return;
    Holding holding(*this);
    if (!mdx_)
        RebuildLocked(specs_);
    else
        RepairLocked();
    std::vector<std::pair<uint32_t, std::vector<std::string>>> keys;
    keys.reserve(records.size());
    for (const auto& [recno, before] : records)
        if (!before.deleted())
            keys.emplace_back(recno, mdx_->ExtractKeys(before.bytes()));
    ApplyChange(table_.RecordCount(), [&] { mdx_->EraseMany(keys); });
}

bool ProductionIndex::DeferAppends()
{
    if (!mdx_)
        return false; // an unusable index is rebuilt by the appends as usual
    // From now on the index does not match the table: any read or change repairs it first.
    deferred_ = true;
    stale_ = true;
    return true;
}

void ProductionIndex::CatchUp()
{
    if (!deferred_)
        return;
    deferred_ = false;
    Holding holding(*this);
    if (mdx_ && Current()) { // repaired meanwhile, and nothing appended since
        stale_ = false;
        return;
    }
    if (mdx_) {
        try {
            FillTags(*mdx_, 0, kCatchUpBudget);
            mdx_->SetStamp(TableState());
            stale_ = false;
            ++generation_;
            return;
        } catch (const Error&) {
            // rebuilt below under a new file
        }
    }
    RebuildLocked(specs_);
    stale_ = false;
}

void ProductionIndex::Committed()
{
    if (!mdx_)
        return;
    // The change has been made: a failure here only costs the next open a check of the index.
    try {
        Mdx::TableStamp now = TableState();
        if (mdx_->Stamp().counter == now.counter && mdx_->Stamp().records == now.records)
            mdx_->SetStamp(now);
    } catch (const Error&) {
    }
}

void ProductionIndex::Rebuild()
{
    if (!mdx_ && specs_.empty())
        return;
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    RebuildLocked(mdx_ ? CurrentSpecs() : specs_);
}

void ProductionIndex::Packed(const std::vector<uint32_t>& renumber)
{
    if (!mdx_ && specs_.empty())
        return;
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    // The pack moved the counter by one and replaced the records it counted. The stamp keeps
    // the old state until every leaf has its new numbers, so a crash on the way leaves an
    // index that the next open does not trust.
    if (mdx_ && mdx_->Stamp().counter == table_.change_counter() - 1 &&
        mdx_->Stamp().records == renumber.size() - 1) {
        try {
            mdx_->Renumber(renumber);
            mdx_->SetStamp(TableState());
            ++generation_;
            return;
        } catch (const Error&) {
            // rebuilt from the table below
        }
    }
    RebuildLocked(mdx_ ? CurrentSpecs() : specs_);
}

std::vector<IndexDef> ProductionIndex::Tags()
{
    std::vector<IndexDef> defs;
    for (const TagSpec& s : specs_)
        defs.push_back({s.name, s.field, 0});
    return defs;
}

std::unique_ptr<Order> ProductionIndex::OrderFor(const std::string& tag)
{
    for (const TagSpec& s : specs_) {
        if (EqualsNoCase(s.name, tag))
            return std::make_unique<TagOrder>(*this, UpperAscii(s.name));
    }
    return nullptr;
}

void ProductionIndex::AddTag(const IndexDef& def)
{
    if (table_.share_mode() != ShareMode::Exclusive)
        throw Error("Tabelle ist nicht exklusiv geöffnet");
    std::vector<TagSpec> given = SpecsOf({def});
    bool created = false;
    {
        Table::HeaderLock lock(table_, LockKind::Exclusive);
        Holding holding(*this);
        table_.RefreshLocked();
        if (!mdx_ && !specs_.empty())
            RebuildLocked(specs_);
        if (!mdx_) {
            if (path_.empty()) {
                path_ = FindCompanion(table_.env(), table_.path(), ".mdx");
                if (path_.empty())
                    path_ = CompanionPath(table_.path(), ".mdx");
            }
            uint32_t counter = Mdx::ReadCounter(table_.env(), path_).value_or(0);
            Install(CreateReplacing(given, counter + 1));
            created = true;
        } else {
            size_t tag = mdx_->AddTag(given[0]);
            try {
                FillTags(*mdx_, tag, kFillBudget);
            } catch (...) {
                mdx_->DeleteTag(tag);
                throw;
            }
            specs_ = CurrentSpecs();
            ++generation_;
        }
    }
    if (created)
        table_.SetProductionIndexFlag(true);
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    table_.RefreshLocked();
    mdx_->SetStamp(TableState());
}

void ProductionIndex::DeleteTag(const std::string& tag)
{
    if (table_.share_mode() != ShareMode::Exclusive)
        throw Error("Tabelle ist nicht exklusiv geöffnet");
    {
        Table::HeaderLock lock(table_, LockKind::Exclusive);
        Holding holding(*this);
        table_.RefreshLocked();
        std::optional<size_t> number = mdx_ ? mdx_->FindTag(tag) : std::nullopt;
        if (!number)
            throw Error("Index nicht gefunden: " + tag);
        if (mdx_->TagCount() > 1) {
            mdx_->DeleteTag(*number);
            specs_ = CurrentSpecs();
            ++generation_;
            return;
        }
    }
    // The last tag goes with its file, as dBase does: the flag first, so no crash leaves a
    // table that announces an index without one.
    table_.SetProductionIndexFlag(false);
    mdx_.reset();
    specs_.clear();
    ++generation_;
    table_.env().Remove(path_);
}

// ---------------------------------------------------------------- guarded reads

void ProductionIndex::OnMiss(Mdx::PageRead read)
{
    if (holding_ > 0 || read_lock_)
        return;
    // A page is read without the lock: the counter unchanged before and after it says that no
    // change began meanwhile. Many pages at once are read under the shared lock.
    if (read == Mdx::PageRead::Many)
        read_lock_.emplace(table_, LockKind::Shared);
    // A session that replaces the file moves the old one's counter first (CreateReplacing).
    if (mdx_->CounterInFile() != mdx_->ChangeCounter())
        throw IndexChanged{};
    if (read == Mdx::PageRead::After)
        return;
    // A file another program put under the name is noticed once the engine changes the table.
    // A session that may not write the table also looks at the name (its files may be ones
    // that no writer can announce a replacement in).
    FileId now;
    if (table_.CounterInFile() != table_.change_counter() ||
        (table_.read_only() && (!table_.env().IdOf(path_, &now) || now != mdx_->Id())))
        throw IndexChanged{};
}

void ProductionIndex::Resync()
{
    read_lock_.emplace(table_, LockKind::Shared);
    Holding holding(*this);
    table_.RefreshLocked();
    try {
        RefreshIndex();
        CheckStamp();
    } catch (const Error& e) {
        mdx_.reset();
        broken_ = e.what();
        stale_ = true;
        ++generation_;
    }
}

bool ProductionIndex::NeedsRepair() const
{
    return !table_.read_only() && (stale_ || (!mdx_ && !specs_.empty()));
}

void ProductionIndex::RepairStale()
{
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    table_.RefreshLocked();
    if (mdx_ || table_.env().Exists(path_)) {
        try {
            RefreshIndex();
        } catch (const Error&) {
            // rebuilt below
        }
    }
    if (mdx_)
        RepairLocked();
    else
        RebuildLocked(specs_);
}

void ProductionIndex::RepairDamaged(bool rebuild)
{
    Table::HeaderLock lock(table_, LockKind::Exclusive);
    Holding holding(*this);
    table_.RefreshLocked();
    // Damage seen in a view another session has since replaced is no damage: read again.
    if (!rebuild && mdx_) {
        try {
            if (RefreshIndex() && Current())
                return;
        } catch (const Error&) {
        }
    }
    stale_ = false;
    RebuildLocked(mdx_ ? CurrentSpecs() : specs_);
}

void ProductionIndex::EndRead()
{
    read_lock_.reset();
}

// ---------------------------------------------------------------- tag order

TagOrder::TagOrder(ProductionIndex& index, std::string tag) : index_(index), tag_(std::move(tag)) {}

size_t TagOrder::TagNumber()
{
    Mdx& mdx = index_.Index();
    if (generation_ != index_.generation()) {
        std::optional<size_t> n = mdx.FindTag(tag_);
        if (!n)
            throw Error("Index nicht gefunden: " + tag_);
        tag_number_ = *n;
        generation_ = index_.generation();
        last_.reset();
    }
    return tag_number_;
}

const IndexEntry& TagOrder::PlaceOf(uint32_t recno)
{
    size_t tag = TagNumber();
    if (last_ && last_->recno == recno)
        return *last_;
    Table& table = index_.table();
    if (recno > table.RecordCount())
        throw Error("Datensatznummer ungültig: " + std::to_string(recno));
    last_ = IndexEntry{index_.Index().ExtractKey(tag, table.RecordBytes(recno)), recno};
    return *last_;
}

bool TagOrder::Visible(uint32_t recno)
{
    Table& table = index_.table();
    return recno <= table.RecordCount() && !table.IsDeleted(recno);
}

uint32_t TagOrder::Land(std::optional<IndexEntry> e, bool forward)
{
    Mdx& mdx = index_.Index();
    while (e && !Visible(e->recno))
        e = mdx.Step(tag_number_, *e, forward, walk_);
    last_ = std::move(e);
    return last_ ? last_->recno : 0;
}

uint32_t TagOrder::First()
{
    return index_.Guarded([&] {
        size_t tag = TagNumber();
        return Land(index_.Index().First(tag), true);
    });
}

uint32_t TagOrder::Last()
{
    return index_.Guarded([&] {
        size_t tag = TagNumber();
        return Land(index_.Index().Last(tag), false);
    });
}

uint32_t TagOrder::Next(uint32_t recno)
{
    return index_.Guarded([&] {
        const IndexEntry& place = PlaceOf(recno);
        return Land(index_.Index().Step(tag_number_, place, true, walk_), true);
    });
}

uint32_t TagOrder::Prior(uint32_t recno)
{
    return index_.Guarded([&] {
        const IndexEntry& place = PlaceOf(recno);
        return Land(index_.Index().Step(tag_number_, place, false, walk_), false);
    });
}

uint64_t TagOrder::Count()
{
    // Every tag holds one entry per live record, so the table's count of them is the tag's,
    // known without reading the tag (the header keeps the number of deleted records).
    return index_.Guarded([&] {
        TagNumber();
        Table& table = index_.table();
        return uint64_t{table.RecordCount()} - table.DeletedCount();
    });
}

uint64_t TagOrder::PositionOf(uint32_t recno)
{
    if (recno == 0)
        return 0;
    return index_.Guarded([&] { return index_.Index().Rank(tag_number_, PlaceOf(recno)); });
}

bool TagOrder::PreparePositions(uint64_t pages)
{
    return index_.Guarded([&] { return index_.Index().FillCounts(TagNumber(), pages); });
}

uint32_t TagOrder::AtPosition(uint64_t position)
{
    return index_.Guarded([&] {
        size_t tag = TagNumber();
        Mdx& mdx = index_.Index();
        std::optional<IndexEntry> e = mdx.AtRank(tag, position);
        if (!e)
            return Land(mdx.Last(tag), false);
        uint32_t r = Land(e, true);
        return r != 0 ? r : Land(mdx.Last(tag), false);
    });
}

uint32_t TagOrder::Nearest(std::string_view text, bool* equal)
{
    return index_.Guarded([&] {
        size_t tag = TagNumber();
        Mdx& mdx = index_.Index();
        uint32_t r = Land(mdx.FindNearest(tag, text), true);
        if (equal)
            *equal = r != 0 && CompareKeys(mdx.Tag(tag).type, last_->key, mdx.SearchKey(tag, text)) == 0;
        return r;
    });
}

} // namespace engine
