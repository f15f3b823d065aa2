// The production index: file header, tag table, tag headers, page allocation and the change
// protocol. The B-trees themselves live in mdx_btree.cpp.
#include "engine/mdx.h"

#include "engine/error.h"
#include "engine/mdx_format.h"
#include "engine/mdx_internal.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace engine {

using namespace mdx;

namespace {

// What is wrong with the fixed fields of a header (kHeaderBytes of a file of `size` bytes), or
// null when they are those of an index.
const char* HeaderFault(const char* p, uint64_t size)
{
    // The two size fields must agree: with 512-byte pages, 2 block pages go with 1024 block bytes.
    // The bounds matter because LoadHeader sizes its buffers and ValidPage its divisions of the
    // file by this number, and a zero would make blocks of no size.
    uint32_t blockPages = Le16(p + kBlockPages);
    if (blockPages < 1 || blockPages > 32 || Le16(p + kBlockBytes) != blockPages * kPageBytes)
        return "Blockgröße";
    if (static_cast<uint8_t>(p[kEntryBytes]) != kTagEntryBytes)
        return "Länge der Indexeinträge";
    if (Le16(p + kTagsInUse) > kMaxTags)
        return "Zahl der Indizes";
    // Counted in 512-byte units and rounded down, so a file of 4096 bytes may claim 8 pages at
    // most. A file longer than its claim passes: a change that broke off before its last header
    // write can leave pages behind the counted end, and AllocPage hands those out again.
    uint32_t pagesInFile = Le32(p + kPagesInFile);
    if (pagesInFile < kHeaderPages || pagesInFile > size / kPageBytes)
        return "Dateilänge";
    return nullptr;
}

std::string Upper(std::string_view s)
{
    std::string out(s);
    // Bytes above 127 are negative where char is signed, and toupper accepts no negative value but
    // EOF, hence the cast to unsigned char first.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool SameName(std::string_view a, std::string_view b)
{
    return Upper(a) == Upper(b);
}

bool ValidTagName(std::string_view name)
{
    // The limit of 10 also refuses a damaged table entry: LoadHeader reads up to 11 bytes of a
    // name, so one without a terminator in its first 11 bytes comes out too long here.
    if (name.empty() || name.size() > 10)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

void Today(uint8_t out[3])
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 is stored as 124, 3, 5.
    out[0] = static_cast<uint8_t>(tm.tm_year % 256);
    out[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[2] = static_cast<uint8_t>(tm.tm_mday);
}

KeyType KeyTypeOfField(char fieldType)
{
    // Both number types share one key type, so an index file never names 'F'. Any type without a
    // key throws, which makes MakeTag refuse the tag and LoadHeader refuse the file.
    switch (std::toupper(static_cast<unsigned char>(fieldType))) {
    case 'C':
        return KeyType::Character;
    case 'N':
    case 'F':
        return KeyType::Numeric;
    case 'D':
        return KeyType::Date;
    default:
        throw Error(std::string("Feldtyp nicht indizierbar: ") + fieldType);
    }
}

Mdx::TableStamp StampAt(const char* h)
{
    return {Le32(h + kStampCounter), Le32(h + kStampRecords), Le32(h + kStampDate), Le64(h + kStampSize),
            static_cast<int64_t>(Le64(h + kStampModified))};
}

void PutStamp(char* h, const Mdx::TableStamp& stamp)
{
    // The offsets count from the start of the file header, not from the stamp, so `h` must reach
    // to the stamp's end even when only the stamp is wanted (see SetStamp).
    Put32(h + kStampCounter, stamp.counter);
    Put32(h + kStampRecords, stamp.records);
    Put32(h + kStampDate, stamp.date);
    Put64(h + kStampSize, stamp.size);
    Put64(h + kStampModified, static_cast<uint64_t>(stamp.modified));
}

} // namespace

Mdx::Mdx(Env& env, std::unique_ptr<File> file, std::vector<IndexField> fields, bool readOnly)
    : env_(env), file_(std::move(file)), fields_(std::move(fields)), readOnly_(readOnly)
{
}

// Defined here because the members own Node and TagState objects, which mdx.h only declares;
// destroying them needs the full types from mdx_internal.h.
Mdx::~Mdx() = default;

const std::string& Mdx::Path() const
{
    // Create has no file until its tags are validated, so nothing that MakeTag calls may use
    // Path() in a message.
    return file_->Path();
}

void Mdx::Damaged(const std::string& what) const
{
    throw IndexDamaged("Index beschädigt: " + Path() + " (" + what + ")");
}

void Mdx::CheckWritable() const
{
    if (readOnly_)
        throw Error("Index nur zum Lesen geöffnet: " + Path());
}

const IndexField* Mdx::ResolveField(std::string_view name) const
{
    // The result points into fields_, and callers subtract fields_.data() from it to get the
    // field's number. The first of several equal names wins.
    for (const IndexField& f : fields_) {
        if (SameName(f.name, name))
            return &f;
    }
    return nullptr;
}

Mdx::TagState Mdx::MakeTag(const TagSpec& given) const
{
    // Works on memory alone and changes nothing, so a bad specification is refused before any
    // write. It reads header_.blockBytes for the keys per page, which must therefore be set first.
    if (!ValidTagName(given.name))
        throw Error("Ungültiger Indexname: " + given.name);
    if (FindTag(given.name))
        throw Error("Indexname doppelt: " + given.name);
    if (tags_.size() >= kMaxTags)
        throw Error("Zu viele Indizes (höchstens 47)");
    const IndexField* f = ResolveField(given.field);
    if (!f)
        throw Error("Feld für Index nicht gefunden: " + given.field);
    TagState t;
    t.info.name = Upper(given.name);
    t.info.field = f->name;
    t.info.type = KeyTypeOfField(f->type);
    // Only character keys follow the field's width. Numbers and dates have a fixed key size,
    // however wide the field is in the record.
    t.info.keyLength = t.info.type == KeyType::Character ? f->width
                       : t.info.type == KeyType::Numeric ? kNumericKeyLength
                                                         : kDateKeyLength;
    if (t.info.keyLength == 0 || t.info.keyLength > kMaxCharKey)
        throw Error("Feld zu breit für einen Index: " + given.field);
    t.field = static_cast<size_t>(f - fields_.data());
    t.itemLength = ItemLength(t.info.keyLength);
    t.maxKeys = MaxKeys(header_.blockBytes, t.itemLength);
    return t;
}

std::unique_ptr<Mdx> Mdx::Create(Env& env, const std::string& path, std::string_view tableName,
                                 std::vector<IndexField> fields, const std::vector<TagSpec>& tags,
                                 uint32_t counter, OpenMode mode)
{
    std::unique_ptr<Mdx> m(new Mdx(env, nullptr, std::move(fields), false));
    // Set before the tags are made, since MakeTag works out maxKeys from it.
    m->header_.blockBytes = kDefaultBlockPages * kPageBytes;
    m->header_.tableName = std::string(tableName.substr(0, 16));
    m->header_.counter = counter;
    Today(m->header_.created);
    for (const TagSpec& given : tags)
        m->tags_.push_back(m->MakeTag(given)); // validates before the file is touched
    m->file_ = env.Open(path, mode);
    m->file_->Truncate(0);
    // Zeroing comes first because WriteHeader and WriteTagTable fill in the header later. Until
    // then the block size reads as 0, so HeaderFault rejects a file whose creation stopped here.
    std::string zeros(kHeaderBytes, '\0');
    m->file_->WriteAt(0, zeros.data(), zeros.size());
    m->header_.pagesInFile = kHeaderPages;
    // RunChange adds one to the counter, so Create with counter 7 leaves 8 in the file. With
    // two-page blocks, the first tag's header lies at page kHeaderPages, its root two pages on,
    // and the next tag's header two pages after that.
    m->RunChange([&] {
        for (TagState& t : m->tags_) {
            t.headerPage = m->AllocPage();
            t.root = m->AllocPage();
            m->NewNode(t, t.root, true);
            m->WriteTagHeader(t);
        }
        m->WriteTagTable();
    });
    return m;
}

std::unique_ptr<Mdx> Mdx::Open(Env& env, const std::string& path, std::vector<IndexField> fields,
                               bool readOnly)
{
    auto file = env.Open(path, readOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite);
    std::unique_ptr<Mdx> m(new Mdx(env, std::move(file), std::move(fields), readOnly));
    m->LoadHeader();
    return m;
}

bool Mdx::ValidPage(uint32_t page) const
{
    // A whole block must fit before the end: with 10 pages in the file and 2 per block, page 8 is
    // valid and page 9 is not. The test page <= pagesInFile comes before the subtraction because
    // the unsigned difference would otherwise wrap to a huge number and pass.
    uint32_t blockPages = header_.blockBytes / kPageBytes;
    return page >= kHeaderPages && page <= header_.pagesInFile && header_.pagesInFile - page >= blockPages;
}

void Mdx::LoadHeader()
{
    // Everything is read into locals, and tags_ is replaced only when every check has passed. A
    // call that throws leaves the previous header and tags in place.
    uint64_t size = file_->Size();
    if (size < kHeaderBytes)
        Damaged("Datei zu kurz");
    std::string h(kHeaderBytes, '\0');
    if (file_->ReadAt(0, h.data(), h.size()) != h.size())
        Damaged("Kopf unvollständig");
    const char* p = h.data();
    if (const char* fault = HeaderFault(p, size))
        Damaged(fault);
    Header hd;
    hd.blockBytes = Le16(p + kBlockPages) * kPageBytes;
    uint32_t tagCount = Le16(p + kTagsInUse);
    hd.pagesInFile = Le32(p + kPagesInFile);
    hd.freeHead = Le32(p + kFreeHead);
    hd.freeCount = Le32(p + kFreeCount);
    hd.counter = Le32(p + kCounter);
    hd.stamp = StampAt(p);
    // A name of the full 16 bytes has no terminator, so the length is bounded by hand.
    hd.tableName = std::string(p + kTableName, strnlen(p + kTableName, 16));
    std::memcpy(hd.created, p + kCreated, 3);
    // header_ must take the new values early because ValidPage reads them from there; the old ones
    // are kept to be put back on failure.
    Header old = header_;
    header_ = hd;
    // Only the head and the count are checked here. Following the whole list would cost a read per
    // free block, so AllocPage checks each link when it takes a block.
    if ((hd.freeHead != 0 && !ValidPage(hd.freeHead)) || hd.freeCount > hd.pagesInFile) {
        header_ = old;
        Damaged("Freiliste");
    }

    std::vector<TagState> tags;
    std::string block(hd.blockBytes, '\0');
    try {
        for (uint32_t i = 0; i < tagCount; ++i) {
            const char* e = p + kTagTableOffset + i * kTagEntryBytes;
            TagState t;
            t.headerPage = Le32(e + kEntryHeaderPage);
            t.info.name = std::string(e + kEntryName, strnlen(e + kEntryName, 11));
            while (!t.info.name.empty() && t.info.name.back() == ' ')
                t.info.name.pop_back();
            if (!ValidTagName(t.info.name))
                Damaged("Indexname");
            for (const TagState& other : tags) {
                if (SameName(other.info.name, t.info.name))
                    Damaged("Indexname doppelt: " + t.info.name);
            }
            char type = e[kEntryType];
            if (type != 'C' && type != 'N' && type != 'D')
                Damaged("Schlüsseltyp von " + t.info.name);
            t.info.type = static_cast<KeyType>(type);
            if (!ValidPage(t.headerPage))
                Damaged("Kopfseite von " + t.info.name);
            if (file_->ReadAt(uint64_t(t.headerPage) * kPageBytes, block.data(), block.size()) !=
                block.size())
                Damaged("Kopfseite von " + t.info.name);
            const char* b = block.data();
            // The geometry is taken from the file rather than worked out again, so an index laid
            // out with other item sizes or fewer keys per page can still be used, within the
            // limits tested below.
            t.root = Le32(b + kTagRoot);
            t.info.keyLength = Le16(b + kTagKeyLength);
            t.itemLength = Le16(b + kTagItemLength);
            t.maxKeys = Le16(b + kTagMaxKeys);
            if (b[kTagType] != type || !ValidPage(t.root) || t.root == t.headerPage)
                Damaged("Kopf von " + t.info.name);
            uint32_t expected = t.info.type == KeyType::Character ? t.info.keyLength
                                : t.info.type == KeyType::Numeric ? kNumericKeyLength
                                                                  : kDateKeyLength;
            // An item holds the key and at least 4 more bytes, in a multiple of 4: for a 10-byte
            // key, 12 is too short, 14 is not a multiple and 16 passes. maxKeys such items, the
            // node header and 4 further bytes must fit in one block, or page accesses would run
            // past its end.
            if (t.info.keyLength == 0 || t.info.keyLength > kMaxCharKey || t.info.keyLength != expected ||
                t.itemLength < t.info.keyLength + 4 || t.itemLength % 4 != 0 || t.maxKeys < 3 ||
                kNodeHeaderBytes + uint64_t(t.maxKeys) * t.itemLength + 4 > hd.blockBytes)
                Damaged("Schlüssellänge von " + t.info.name);
            std::string expression(b + kTagExpression, strnlen(b + kTagExpression, kMaxExpression));
            while (!expression.empty() && expression.back() == ' ')
                expression.pop_back();
            // The expression must be a bare field name; one such as UPPER(NAME) matches no field.
            // This and the mismatch below throw a plain Error, not IndexDamaged, so a caller can
            // tell an index that does not suit the table from a broken one.
            const IndexField* f = ResolveField(expression);
            if (!f)
                throw Error("Indexausdruck nicht unterstützt: " + t.info.name + " = " + expression);
            if (KeyTypeOfField(f->type) != t.info.type ||
                (t.info.type == KeyType::Character && f->width != t.info.keyLength))
                throw Error("Index passt nicht zur Tabelle: " + t.info.name);
            t.info.field = f->name;
            t.field = static_cast<size_t>(f - fields_.data());
            tags.push_back(std::move(t));
        }
    } catch (...) {
        header_ = old;
        throw;
    }
    tags_ = std::move(tags);
}

void Mdx::WriteHeader()
{
    // Starts as zeros, so fields not set here are written as zero. The tag count comes from tags_,
    // while the table of tags itself is written by WriteTagTable.
    char h[kHeaderWriteBytes] = {};
    h[kVersion] = 2;
    std::memcpy(h + kCreated, header_.created, 3);
    std::memcpy(h + kTableName, header_.tableName.data(), std::min<size_t>(header_.tableName.size(), 16));
    Put16(h + kBlockPages, static_cast<uint16_t>(header_.blockBytes / kPageBytes));
    Put16(h + kBlockBytes, static_cast<uint16_t>(header_.blockBytes));
    h[kProduction] = 1;
    h[kEntryCount] = static_cast<char>(kTagTableEntries);
    h[kEntryBytes] = static_cast<char>(kTagEntryBytes);
    Put16(h + kTagsInUse, static_cast<uint16_t>(tags_.size()));
    Put32(h + kPagesInFile, header_.pagesInFile);
    Put32(h + kFreeHead, header_.freeHead);
    Put32(h + kFreeCount, header_.freeCount);
    uint8_t today[3];
    Today(today);
    std::memcpy(h + kUpdated, today, 3);
    Put32(h + kCounter, header_.counter);
    PutStamp(h, header_.stamp);
    file_->WriteAt(0, h, sizeof h);
}

void Mdx::WriteTagTable()
{
    // The whole table is rebuilt from tags_ each time, so the entry of a deleted tag leaves
    // nothing behind and the threads never point at a tag that moved.
    std::string table(kHeaderBytes - kTagTableOffset, '\0');
    // The tag threads form a binary search tree over the names (1-based entry numbers):
    // less-than child, greater-than child, and the parent as the backward thread.
    for (size_t i = 0; i < tags_.size(); ++i) {
        char* e = table.data() + i * kTagEntryBytes;
        const TagState& t = tags_[i];
        Put32(e + kEntryHeaderPage, t.headerPage);
        std::memcpy(e + kEntryName, t.info.name.data(), std::min<size_t>(t.info.name.size(), 10));
        e[kEntryFormat] = static_cast<char>(kFormatField);
        e[kEntryReserved] = 2;
        e[kEntryType] = static_cast<char>(t.info.type);
        if (i == 0)
            continue;
        // The search starts at the first tag, which is the tree's root. For NAME, CITY, AGE: CITY
        // becomes entry 1's less-than child (2) with parent 1; AGE goes left at NAME, finds 2
        // there, goes on to CITY and becomes its less-than child (3) with parent 2. A slot of 0
        // means no child, which is why entries are numbered from 1.
        size_t node = 0;
        for (;;) {
            char* n = table.data() + node * kTagEntryBytes;
            size_t slot = t.info.name < tags_[node].info.name ? kEntryLess : kEntryGreater;
            if (n[slot] == 0) {
                n[slot] = static_cast<char>(i + 1);
                e[kEntryParent] = static_cast<char>(node + 1);
                break;
            }
            node = static_cast<uint8_t>(n[slot]) - 1;
        }
    }
    file_->WriteAt(kTagTableOffset, table.data(), table.size());
    // The number of tags in use stands in the file header, so that must be written again even if
    // no page was allocated or freed.
    headerDirty_ = true;
}

void Mdx::WriteTagHeader(const TagState& t)
{
    std::string b(header_.blockBytes, '\0');
    Put32(b.data() + kTagRoot, t.root);
    Put32(b.data() + kTagFilePages, header_.pagesInFile);
    b[kTagFormat] = static_cast<char>(kFormatField);
    b[kTagType] = static_cast<char>(t.info.type);
    Put16(b.data() + kTagKeyLength, static_cast<uint16_t>(t.info.keyLength));
    Put16(b.data() + kTagMaxKeys, static_cast<uint16_t>(t.maxKeys));
    Put16(b.data() + kTagSecondary, t.info.type == KeyType::Date ? 1 : 0);
    Put16(b.data() + kTagItemLength, static_cast<uint16_t>(t.itemLength));
    b[kTagUnique] = 0;
    // Cut one short of the field so that a zero byte always ends the expression.
    std::string expr = Upper(t.info.field).substr(0, kMaxExpression - 1);
    std::memcpy(b.data() + kTagExpression, expr.data(), expr.size());
    file_->WriteAt(uint64_t(t.headerPage) * kPageBytes, b.data(), b.size());
}

size_t Mdx::TagCount() const
{
    return tags_.size();
}

const TagInfo& Mdx::Tag(size_t tag) const
{
    if (tag >= tags_.size())
        throw Error("Indexnummer ungültig");
    return tags_[tag].info;
}

std::optional<size_t> Mdx::FindTag(std::string_view name) const
{
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (SameName(tags_[i].info.name, name))
            return i;
    }
    return std::nullopt;
}

size_t Mdx::TagIndex(std::string_view name) const
{
    if (auto i = FindTag(name))
        return *i;
    throw Error("Indexname nicht gefunden: " + std::string(name));
}

size_t Mdx::AddTag(const TagSpec& given)
{
    // Checked before MakeTag as well as in RunChange, so a read-only index reports that rather
    // than a fault in the tag.
    CheckWritable();
    TagState t = MakeTag(given);
    RunChange([&] {
        // The tag joins tags_ only after its pages are set up. The header written at the start of
        // the change still has the old tag count, so a crash before the final header write leaves
        // the new tag unlisted.
        t.headerPage = AllocPage();
        t.root = AllocPage();
        NewNode(t, t.root, true);
        WriteTagHeader(t);
        tags_.push_back(t);
        WriteTagTable();
    });
    return tags_.size() - 1;
}

void Mdx::DeleteTag(size_t tag)
{
    CheckWritable();
    // Called for its range check alone: a bad number must throw before RunChange moves the counter
    // and writes the header.
    Tag(tag);
    RunChange([&] {
        // The tree goes first because its root is known only from the tag, which the erase below
        // removes.
        ReleaseTree(tags_[tag]);
        FreePage(tags_[tag].headerPage);
        tags_.erase(tags_.begin() + static_cast<std::ptrdiff_t>(tag));
        WriteTagTable();
    });
}

std::string Mdx::SearchKey(size_t tag, std::string_view text) const
{
    const TagInfo& t = Tag(tag);
    return MakeKey(t.type, t.keyLength, text);
}

std::string Mdx::ExtractKey(size_t tag, std::string_view record) const
{
    const TagState& t = tags_.at(tag);
    const IndexField& f = fields_[t.field];
    // Added in 64 bits, since two 32-bit values could wrap and pass as a small end. Without the
    // test, substr would cut a key short or throw an exception of another type.
    if (uint64_t(f.offset) + f.width > record.size())
        throw Error("Datensatz zu kurz für Feld " + f.name);
    return MakeKey(t.info.type, t.info.keyLength, record.substr(f.offset, f.width));
}

void Mdx::AppendKey(size_t tag, std::string_view record, std::string& out) const
{
    // Leaves what `out` already holds, so the keys of many records can be gathered back to back,
    // the form the second BuildTag takes.
    const TagState& t = tags_.at(tag);
    const IndexField& f = fields_[t.field];
    if (uint64_t(f.offset) + f.width > record.size())
        throw Error("Datensatz zu kurz für Feld " + f.name);
    if (t.info.type == KeyType::Character && f.width == t.info.keyLength)
        out.append(record.substr(f.offset, f.width)); // a text key is the field's bytes
    else
        out += MakeKey(t.info.type, t.info.keyLength, record.substr(f.offset, f.width));
}

std::vector<std::string> Mdx::ExtractKeys(std::string_view record) const
{
    std::vector<std::string> keys;
    keys.reserve(tags_.size());
    for (size_t i = 0; i < tags_.size(); ++i)
        keys.push_back(ExtractKey(i, record));
    return keys;
}

int Mdx::Compare(size_t tag, const IndexEntry& a, const IndexEntry& b) const
{
    int c = CompareKeys(Tag(tag).type, a.key, b.key);
    if (c)
        return c;
    // Gives -1, 0 or 1; for records 3 and 5 it is 0 - 1 = -1. Subtracting the unsigned numbers
    // themselves would wrap.
    return (a.recno > b.recno) - (a.recno < b.recno);
}

void Mdx::RunChange(const std::function<void()>& body)
{
    CheckWritable();
    // TagState and page changes inside `body` reach the file only through the steps below, so
    // every change of a tree or the tag list has to run in here. The moved epoch makes every Walk
    // descend from the root again.
    TrimCache();
    changing_ = true;
    ++epoch_;
    try {
        // The header first, with the new counter and stamp: a change cut short leaves a stamp
        // that no table state has. It is written again only when pages were allocated or freed.
        header_.counter++;
        // A stamp serves one change: it is used up here or dropped in the handler below, so that a
        // failed change cannot pass its stamp to the next one. Without a pending stamp the old one
        // is written again.
        if (pendingStamp_) {
            header_.stamp = *pendingStamp_;
            pendingStamp_.reset();
        }
        // Readers without the lock rely on the header reaching the file before any page: its
        // write has returned before the first page is written.
        WriteHeader();
        // Cleared after the first write, so that only what the body does can call for the second.
        // That one comes after FlushDirty, so the new page count and free list reach the file
        // after the pages they account for.
        headerDirty_ = false;
        body();
        FlushDirty();
        if (headerDirty_)
            WriteHeader();
        headerDirty_ = false;
        changing_ = false;
    } catch (...) {
        // The reload brings back the file's page count: if the body had raised it from 20 to 22,
        // it is 20 again and page 20 can be handed out anew. A failed reload is swallowed so that
        // the caller sees the first error.
        pendingStamp_.reset();
        changing_ = false;
        // Memory may now be ahead of the file: forget it and re-read what the file holds.
        cache_.clear();
        counts_.clear();
        dirty_.clear();
        try {
            LoadHeader();
        } catch (const Error&) {
        }
        throw;
    }
}

uint32_t Mdx::AllocPage()
{
    uint32_t page;
    // Freed blocks are used before the file grows, the last freed first. The block still holds its
    // old bytes, so the caller must write it in full.
    if (header_.freeHead != 0) {
        page = header_.freeHead;
        char link[8];
        if (file_->ReadAt(uint64_t(page) * kPageBytes, link, sizeof link) != sizeof link)
            Damaged("Freiliste");
        uint32_t next = Le32(link + 4);
        // A next page of 0 ends the list. A head with a count of 0 contradicts itself, and the
        // count would wrap when lowered.
        if ((next != 0 && !ValidPage(next)) || header_.freeCount == 0)
            Damaged("Freiliste");
        header_.freeHead = next;
        header_.freeCount--;
    } else {
        // Only the number moves here: with 20 pages and 1024-byte blocks this returns 20 and
        // leaves 22. The file itself grows when the block is written.
        page = header_.pagesInFile;
        header_.pagesInFile += header_.blockBytes / kPageBytes;
    }
    headerDirty_ = true;
    return page;
}

void Mdx::FreePage(uint32_t page)
{
    // The page must leave all three places: a cached node or count would be taken for the next
    // user's page, and a dirty mark would send FlushDirty to a node that is gone.
    cache_.erase(page);
    counts_.erase(page);
    std::erase(dirty_, page);
    // A free block: no keys, bytes 4..7 link to the next free block.
    std::string b(header_.blockBytes, '\0');
    // Written at once rather than through the cache, because AllocPage reads the link from the
    // file and may want this block within the same change. With 8 at the head, freeing 12 links 12
    // to 8 and makes 12 the head.
    Put32(b.data() + 4, header_.freeHead);
    file_->WriteAt(uint64_t(page) * kPageBytes, b.data(), b.size());
    header_.freeHead = page;
    header_.freeCount++;
    headerDirty_ = true;
}

bool Mdx::Refresh()
{
    char h[kHeaderWriteBytes];
    if (file_->ReadAt(0, h, sizeof h) != sizeof h)
        Damaged("Kopf unvollständig");
    // Compared for equality only, so a counter that wraps from 4294967295 to 0 still counts as a
    // change.
    if (Le32(h + kCounter) == header_.counter) {
        header_.stamp = StampAt(h); // set without a change
        return false;
    }
    InvalidateCache();
    return true;
}

uint32_t Mdx::CounterInFile()
{
    char c[4];
    // Reads through the map where there is one and falls back to an ordinary read. Nothing in
    // memory changes, so the caller compares the result with ChangeCounter() itself.
    if (!file_->ReadMapped(kCounter, c, sizeof c) && file_->ReadAt(kCounter, c, sizeof c) != sizeof c)
        Damaged("Kopf unvollständig");
    return Le32(c);
}

void Mdx::StampNextChange(TableStamp stamp)
{
    CheckWritable();
    pendingStamp_ = stamp;
}

void Mdx::SetStamp(TableStamp stamp)
{
    CheckWritable();
    // The buffer begins at the header's start because PutStamp counts from there, but only the
    // stamp's part is written. The change counter stays put, so other sessions keep their caches
    // and pick the stamp up in Refresh.
    char h[kStampEnd];
    PutStamp(h, stamp);
    file_->WriteAt(kStampCounter, h + kStampCounter, kStampEnd - kStampCounter);
    header_.stamp = stamp;
}

std::optional<uint32_t> Mdx::ReadCounter(Env& env, const std::string& path)
{
    try {
        // Nothing but the four counter bytes is looked at, so even an index that Open would refuse
        // can still give its counter.
        auto file = env.Open(path, OpenMode::ReadOnly);
        char c[4];
        if (file->ReadAt(kCounter, c, sizeof c) == sizeof c)
            return Le32(c);
    } catch (const Error&) {
    }
    return std::nullopt;
}

std::optional<uint32_t> Mdx::AnnounceReplacement(Env& env, const std::string& path)
{
    // A link planted at the name, or a file that is no index, is never written into: the
    // rename replaces the name only.
    if (env.IsLink(path))
        return std::nullopt;
    std::unique_ptr<File> file;
    try {
        file = env.Open(path, OpenMode::ReadWrite);
    } catch (const Error&) {
        return std::nullopt; // nothing there, or a file this session may not write
    }
    // A link put there meanwhile is not written through either.
    FileId now;
    // Comparing the opened file's identity with what the path names now shows whether the name was
    // given to another file between the check and the open.
    if (env.IsLink(path) || !env.IdOf(path, &now) || now != file->Id())
        return std::nullopt;
    const uint64_t size = file->Size();
    std::string h(kHeaderBytes, '\0');
    if (size < kHeaderBytes || file->ReadAt(0, h.data(), h.size()) != h.size() || HeaderFault(h.data(), size))
        return std::nullopt; // Open refuses such a file: nobody reads it
    // Only the counter's four bytes change. If the file holds 7, this writes and returns 8, and a
    // Create given that value leaves 9, a number that no session has cached.
    char c[4];
    Put32(c, Le32(h.data() + kCounter) + 1);
    file->WriteAt(kCounter, c, sizeof c);
    return Le32(c);
}

void Mdx::WriteTableName(Env& env, const std::string& path, std::string_view tableName)
{
    auto file = env.Open(path, OpenMode::ReadWrite);
    // Padded with zeros to the full field, so a shorter name leaves no tail of the old one; a
    // longer name is cut to 16 bytes.
    char name[16] = {};
    std::memcpy(name, tableName.data(), std::min<size_t>(tableName.size(), sizeof name));
    if (file->Size() >= kHeaderBytes)
        file->WriteAt(kTableName, name, sizeof name);
}

std::vector<TagSpec> Mdx::ReadTagList(Env& env, const std::string& path,
                                      const std::vector<IndexField>& fields)
{
    std::vector<TagSpec> specs;
    try {
        auto file = env.Open(path, OpenMode::ReadOnly);
        std::string h(kHeaderBytes, '\0');
        if (file->ReadAt(0, h.data(), h.size()) != h.size())
            return specs;
        const char* p = h.data();
        uint32_t blockPages = Le16(p + kBlockPages);
        uint32_t tagCount = Le16(p + kTagsInUse);
        // Fewer conditions than HeaderFault sets: the page count and the block's byte size are not
        // tested, so a file cut short can still yield its tags.
        if (static_cast<uint8_t>(p[kEntryBytes]) != kTagEntryBytes || tagCount > kMaxTags || blockPages < 1 ||
            blockPages > 32)
            return specs;
        for (uint32_t i = 0; i < tagCount; ++i) {
            const char* e = p + kTagTableOffset + i * kTagEntryBytes;
            TagSpec given;
            given.name = std::string(e + kEntryName, strnlen(e + kEntryName, 11));
            while (!given.name.empty() && given.name.back() == ' ')
                given.name.pop_back();
            // A bad or repeated entry is passed over rather than ending the list, so the tags
            // behind it are still found.
            if (!ValidTagName(given.name) || std::any_of(specs.begin(), specs.end(), [&](const TagSpec& o) {
                    return SameName(o.name, given.name);
                }))
                continue;
            std::string b(blockPages * kPageBytes, '\0');
            // The page number has no upper check: beyond the end of the file the read comes back
            // short, and the tag is kept with an empty field.
            uint64_t at = uint64_t(Le32(e + kEntryHeaderPage)) * kPageBytes;
            if (Le32(e + kEntryHeaderPage) >= kHeaderPages &&
                file->ReadAt(at, b.data(), b.size()) == b.size()) {
                std::string expression(b.data() + kTagExpression,
                                       strnlen(b.data() + kTagExpression, kMaxExpression));
                while (!expression.empty() && expression.back() == ' ')
                    expression.pop_back();
                for (const IndexField& f : fields) {
                    if (SameName(f.name, expression))
                        given.field = f.name;
                }
            }
            specs.push_back(std::move(given));
        }
    } catch (const Error&) {
    }
    // When an error ends the loop, the tags gathered before it are still returned.
    return specs;
}

void Mdx::InvalidateCache()
{
    // The cache goes before the header is read, so no old page survives if LoadHeader throws. In
    // that case header_ keeps its old counter, and the next Refresh sees the difference and tries
    // again.
    ++epoch_;
    cache_.clear();
    counts_.clear();
    dirty_.clear();
    LoadHeader();
}

void Mdx::Sync()
{
    // RunChange does not call this, so a caller can make many changes and pay for durability once.
    file_->Sync();
}

} // namespace engine
