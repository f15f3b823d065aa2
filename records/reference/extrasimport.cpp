/*
 * Merges the rows of a side table into a reference table or the thesaurus through engine cursors.
 * Run opens what is not yet open, resolves the field positions for the chosen kind and walks the
 * source once, handing each row to MergeLine-style copying for journals and publishers or to
 * MergeLink for thesaurus links. The KindInfo table ties it together: its field order is the order
 * of sourceFields_ and targetFields_, so one index addresses the same field on both sides. Counts
 * go into result_ as rows are finished and therefore survive an exception.
 */
#include "records/reference/extrasimport.h"

#include "common/referencetables.h"
#include "engine/value.h"
#include "platform/codepage.h"
#include "records/jobgauge.h"
#include "records/reference/referencekeys.h"

#include <algorithm>

namespace {

struct KindInfo {
    int slot;                        // the target's ReferenceSlot
    const char* tag;                 // the target's index tag
    std::vector<std::string> fields; // read in the source and written in the target, key first
    const char* text;                // for the job text
};

const KindInfo& Info(ExtrasKind kind)
{
    static const KindInfo kJournals{kJournalSlot,
                                    "ZEITSCHR",
                                    {"ZEITSCHR", "TITELEI1", "TITELEI2", "TITELEI3", "TITELEI4"},
                                    " erw. Zeitschrifteninfos"};
    static const KindInfo kPublishers{kPublisherSlot,
                                      "VERLAG",
                                      {"VERLAG", "VERLAG1", "VERLAG2", "VERLAG3", "VERLAG4"},
                                      " erw. Verlagsinfos"};
    // Here the index key SCHLAGW stands second, after OBER, so code for links must go through
    // kBroader, kKeyword and kNarrower and not take position 0 for the key.
    static const KindInfo kLinks{
        kThesaurusSlot, "SCHLAGW", {"OBER", "SCHLAGW", "UNTER"}, " Thesaurus-Verknüpfungen"};
    switch (kind) {
    case ExtrasKind::Journals:
        return kJournals;
    case ExtrasKind::Publishers:
        return kPublishers;
    case ExtrasKind::ThesaurusLinks:
        // Leaves the switch for the return below, so a value outside the enumeration would also
        // yield a valid reference.
        break;
    }
    return kLinks;
}

// Field positions of the thesaurus and link sources, in the order of KindInfo::fields.
constexpr size_t kBroader = 0;
constexpr size_t kKeyword = 1;
constexpr size_t kNarrower = 2;
const char* const kKeywordTag = "SCHLAGW";
const char* const kKeywordField = "SCHLAGW";

} // namespace

ExtrasImport::ExtrasImport(engine::Session& session, ExtrasImportOptions options)
    : session_(session), options_(std::move(options))
{
}

ExtrasImport::~ExtrasImport() = default;

void ExtrasImport::Open()
{
    // Cursors that are already open are kept, so calling Open again, or Run after Open, opens only
    // what is still missing.
    if (!source_)
        source_ = session_.Open(options_.source);
    if (!target_)
        target_ = ReferenceKeys::Open(session_, options_.target, Info(options_.kind).tag);
    if (options_.kind == ExtrasKind::ThesaurusLinks && !keywords_)
        keywords_ = ReferenceKeys::Open(session_, options_.keywords, kKeywordTag);
}

const ExtrasImportResult& ExtrasImport::Run(ExtrasImportProgress* progress)
{
    Open();
    // Cleared because the positions are appended below; a second Run would otherwise leave the old
    // ones in front and double the list that copyLines walks.
    sourceFields_.clear();
    targetFields_.clear();
    for (const std::string& name : Info(options_.kind).fields) {
        sourceFields_.push_back(source_->layout().IndexOf(name));
        targetFields_.push_back(target_->layout().IndexOf(name));
    }
    const double rows = static_cast<double>(source_->RecordCount());
    // Starts at 1 and is raised before the gauge is computed, so it runs one ahead: with 4 rows
    // the first reports 2 / 4 = 50 and the last 5 / 4 = 125, which GaugeValue limits to 100.
    uint64_t c = 1;
    source_->First();
    while (!source_->Eof()) {
        if (progress && progress->CancelRequested()) {
            result_.cancelled = true;
            break;
        }
        if (options_.kind == ExtrasKind::ThesaurusLinks)
            MergeLink();
        else
            MergeLines();
        // Counted only after the merge returned, so a row that throws is not included.
        ++result_.rowsRead;
        source_->Next();
        ++c;
        if (progress)
            progress->RowDone(GaugeValue(static_cast<double>(c) / rows * 100.0));
    }
    return result_;
}

// Takes a position in KindInfo::fields, not a column number of the source table.
std::string ExtrasImport::Read(size_t field)
{
    std::string text = ReferenceKeys::Text(*source_, sourceFields_[field]);
    return options_.convertDosText ? platform::OemToAnsi(text) : text;
}

void ExtrasImport::MergeLines()
{
    engine::Cursor& target = *target_;
    const std::string key = ReferenceKeys::Fit(target, targetFields_[0], Read(0));
    // Shared by both branches below: it expects the target to be in edit or append state and ends
    // that state with Post. It starts at 1 because the key is either already in the row or set by
    // the caller.
    auto copyLines = [&] {
        for (size_t i = 1; i < targetFields_.size(); ++i)
            target.SetField(targetFields_[i], engine::Value::Text(Read(i)));
        target.Post();
    };
    if (target.FindKey(key)) {
        // Only the first line decides. A row with an empty first line but text in the second
        // counts as unfilled, and its second line is overwritten too.
        if (!ReferenceKeys::Text(target, targetFields_[1]).empty())
            return;
        target.Edit();
        // Edit read the row afresh under its lock: another user may have filled it meanwhile.
        if (!ReferenceKeys::Text(target, targetFields_[1]).empty()) {
            target.Cancel();
            return;
        }
        copyLines();
        ++result_.filled;
    } else if (options_.importAll) {
        target.Append();
        target.SetField(targetFields_[0], engine::Value::Text(key));
        copyLines();
        ++result_.added;
    }
}

void ExtrasImport::MergeLink()
{
    engine::Cursor& thesaurus = *target_;
    std::string link[3];
    for (size_t i : {kBroader, kKeyword, kNarrower})
        link[i] = ReferenceKeys::Fit(thesaurus, targetFields_[i], Read(i));
    // Fits the text again, this time to the keyword table's own field, whose width may differ from
    // that of the thesaurus field.
    auto isKeyword = [&](const std::string& text) {
        size_t field = keywords_->layout().IndexOf(kKeywordField);
        return keywords_->FindKey(ReferenceKeys::Fit(*keywords_, field, text));
    };
    // The narrower term alone does not make a link wanted. With importAll the keyword table is not
    // searched at all.
    bool wanted = options_.importAll || isKeyword(link[kBroader]) || isKeyword(link[kKeyword]);
    // The check against the thesaurus applies with importAll as well, and since added links are
    // posted at once, a link that occurs twice in the source is added only the first time.
    if (!wanted || ThesaurusHolds(link[kKeyword], link[kBroader], link[kNarrower]))
        return;
    thesaurus.Append();
    for (size_t i : {kBroader, kKeyword, kNarrower})
        thesaurus.SetField(targetFields_[i], engine::Value::Text(link[i]));
    thesaurus.Post();
    ++result_.added;
}

// Looks up the keyword through the index and then compares the other two terms row by row,
// stopping at the first row of another keyword or at the end of the table. It moves the target
// cursor, which does no harm to MergeLink because that appends a new row afterwards.
bool ExtrasImport::ThesaurusHolds(const std::string& keyword, const std::string& broader,
                                  const std::string& narrower)
{
    engine::Cursor& thesaurus = *target_;
    const size_t keywordField = targetFields_[kKeyword];
    if (!thesaurus.FindKey(keyword))
        return false;
    // The rows of one keyword stand together in the index order.
    for (; !thesaurus.Eof() && ReferenceKeys::Same(ReferenceKeys::Text(thesaurus, keywordField), keyword);
         thesaurus.Next()) {
        if (ReferenceKeys::Same(ReferenceKeys::Text(thesaurus, targetFields_[kBroader]), broader) &&
            ReferenceKeys::Same(ReferenceKeys::Text(thesaurus, targetFields_[kNarrower]), narrower))
            return true;
    }
    return false;
}

// For publishers with importAll false and convertDosText true this gives "Importiere benötigte
// erw. Verlagsinfos in die Referenztabelle. Konvertiere DOS-Text nach Windows-Text."
QString ExtrasImport::Description(ExtrasKind kind, bool importAll, bool convertDosText)
{
    QString text = QStringLiteral("Importiere ") +
                   (importAll ? QStringLiteral("alle") : QStringLiteral("benötigte")) +
                   QString::fromUtf8(Info(kind).text) + QStringLiteral(" in die Referenztabelle.");
    if (convertDosText)
        text += QStringLiteral(" Konvertiere DOS-Text nach Windows-Text.");
    return text;
}

ExtrasKind ExtrasImport::KindOf(uint8_t importKind)
{
    switch (importKind) {
    case 0:
        return ExtrasKind::Journals;
    case 1:
        return ExtrasKind::Publishers;
    default:
        return ExtrasKind::ThesaurusLinks;
    }
}

int ExtrasImport::TargetSlot(ExtrasKind kind)
{
    return Info(kind).slot;
}

const std::vector<std::string>& ExtrasImport::RequiredFields(ExtrasKind kind)
{
    return Info(kind).fields;
}

// Additional fields and a different field order do not matter; a link table with OBER and SCHLAGW
// but no UNTER is rejected.
bool ExtrasImport::Usable(const engine::Cursor& table, ExtrasKind kind)
{
    const std::vector<engine::FieldDef>& fields = table.layout().fields();
    return std::all_of(RequiredFields(kind).begin(), RequiredFields(kind).end(),
                       [&](const std::string& name) {
                           return std::any_of(fields.begin(), fields.end(),
                                              [&](const engine::FieldDef& f) { return f.name == name; });
                       });
}
