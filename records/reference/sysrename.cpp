/*
 * Replaces one value by another in the chosen fields of all registered databases, record by
 * record. Run opens each database and selects the index of each field in turn; RenameField seeks
 * the old value there, and ReplaceCurrent tries to change the record under the cursor. Its outcome
 * tells the loop whether to seek again, go on from the next record or stop. After a cancel or an
 * engine error, CountLeft opens the databases again and counts what still carries the old value.
 * All steps write to the one result_, which stays readable when Run throws.
 */
#include "records/reference/sysrename.h"

#include "common/literaturetable.h"
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/value.h"
#include "platform/dataset.h"
#include "records/jobgauge.h"
#include "records/reference/referencekeys.h"

#include <algorithm>
#include <memory>

namespace {

// These names serve both as field names and as the index tags selected for them.
constexpr const char* kSingleFields[] = {"AUTOR", "TITEL", "ZEITSCHR", "VERLAG", "STANDORT", "KATALOG"};
constexpr const char* kKeywordFields[] = {"SCHLAGW",  "SCHLAGW0", "SCHLAGW1", "SCHLAGW2", "SCHLAGW3",
                                          "SCHLAGW4", "SCHLAGW5", "SCHLAGW6", "SCHLAGW7", "SCHLAGW8"};

// Changes only the bytes a to z ('a' 97 becomes 65), independent of the locale; other cp1252
// letters such as umlauts stay as they are.
std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return s;
}

// Removes one blank at most: "AB" with two trailing blanks keeps one of them.
void DropOneTrailingBlank(std::string& s)
{
    if (!s.empty() && s.back() == ' ')
        s.pop_back();
}

// A field the table lacks reads as empty text instead of raising an error.
std::string TextOf(engine::Cursor& c, const char* name)
{
    int f = c.FieldIndex(name);
    return f < 0 ? std::string() : ReferenceKeys::Text(c, static_cast<size_t>(f));
}

} // namespace

SystemRename::SystemRename(engine::Session& session, const Tdatenbank1& settings, SystemRenameRequest request)
    : session_(session), settings_(settings), request_(std::move(request))
{
}

// Run takes a result of more than one field as the sign of a keyword rename. An unknown name gives
// an empty list, so its field loop does nothing.
std::vector<std::string> SystemRename::FieldsOf(const std::string& updateField)
{
    const std::string name = Upper(updateField);
    if (name == "SCHLAGW")
        return {std::begin(kKeywordFields), std::end(kKeywordFields)};
    for (const char* f : kSingleFields)
        if (name == f)
            return {f};
    return {};
}

// "Faust " and "Teil 2" give "Faust Teil 2". A TITEL1 that is empty or holds one or two blanks
// does not compare greater than two blanks and adds nothing.
std::string SystemRename::RecordTitle(const std::string& titel, const std::string& titel1)
{
    std::string title = titel;
    DropOneTrailingBlank(title);
    if (titel1 > "  ")
        title += " " + titel1;
    DropOneTrailingBlank(title);
    return title;
}

const SystemRenameResult& SystemRename::Run(SystemRenameProgress& progress)
{
    result_ = SystemRenameResult();
    const std::vector<std::string> fields = FieldsOf(request_.field);
    const bool keywords = fields.size() > 1;
    const int count = settings_.DbCount;
    try {
        for (int i = 1; i <= count; ++i) {
            std::unique_ptr<engine::Cursor> db = session_.Open(
                settings_.DbPaths[i].toStdString(), engine::ShareMode::Shared, {}, LiteratureTags());
            progress.Database(i, settings_.DbNames[i]);
            // Renaming the empty value would fill every empty field; renaming to the empty value
            // would empty the field of every record that holds the old one.
            if (request_.oldValue.empty() || engine::TrimTrailingBlanks(request_.newValue).empty())
                continue;
            for (size_t k = 0; k < fields.size(); ++k) {
                int field = db->FieldIndex(fields[k]);
                if (field < 0)
                    throw engine::Error("Feld nicht gefunden: " + fields[k]);
                // The tag must match the field: it brings equal values together, so that one seek
                // finds the first of them and the loop can stop at the first different value.
                db->SetIndexTag(fields[k]);
                if (!RenameField(*db, i, static_cast<size_t>(field), keywords, static_cast<int>(k) + 1,
                                 progress)) {
                    result_.cancelled = true;
                    CountLeft();
                    return result_;
                }
            }
        }
    } catch (const engine::Error&) {
        try {
            CountLeft();
        } catch (const engine::Error&) {
            // The databases cannot be read now; what was found so far stays in the result.
        }
        // Rethrows the error that ended the run; the inner handler has already finished with any
        // error from counting, so that one cannot take its place.
        throw;
    }
    // Needed when no field was worked, for instance with no databases or an empty old value,
    // because the gauge would otherwise not have moved.
    progress.Gauge(100);
    progress.Updated(result_.updated);
    result_.finished = true;
    return result_;
}

bool SystemRename::RenameField(engine::Cursor& db, int i, size_t field, bool keywords, int k,
                               SystemRenameProgress& progress)
{
    const std::string oldValue = ReferenceKeys::Fit(db, field, request_.oldValue);
    const std::string newValue = ReferenceKeys::Fit(db, field, request_.newValue);
    // Trailing blanks are left out of the comparison, so losing only those is not a cut. Zero
    // means no cut so far; after that the smallest width is kept: 60, then 40, gives 40.
    if (newValue.size() < engine::TrimTrailingBlanks(request_.newValue).size())
        result_.cutWidth = result_.cutWidth ? std::min<int>(result_.cutWidth, db.layout().field(field).width)
                                            : db.layout().field(field).width;
    if (newValue == oldValue)
        return true; // the record would keep its key: nothing to change, and no endless loop
    // For the second of four databases share is 0.5: a single field shows 50, while keyword field
    // 5 of 10 shows 0.5 * 10 * 5 = 25.
    const double share = static_cast<double>(i) / settings_.DbCount;
    auto gauge = [&] { progress.Gauge(GaugeValue(keywords ? share * 10.0 * k : share * 100.0)); };
    // The result of the seek is not needed, because the loop condition itself checks for the end
    // and for the old value.
    db.FindNearest(oldValue);
    progress.Updated(result_.updated);
    if (!keywords)
        gauge();
    while (!db.Eof() && ReferenceKeys::Text(db, field) == oldValue) {
        Outcome outcome = ReplaceCurrent(db, i, field, newValue, keywords, progress);
        if (outcome == Outcome::Cancelled)
            return false;
        // After a skip the cursor has to stay on the following record. A new seek would return to
        // the caller's own record, and the loop would never get past it.
        if (outcome != Outcome::Skipped && !db.Eof())
            db.FindNearest(oldValue);
        if (keywords)
            gauge();
        progress.Updated(result_.updated);
    }
    return true;
}

SystemRename::Outcome SystemRename::ReplaceCurrent(engine::Cursor& db, int i, size_t field,
                                                   const std::string& newValue, bool step,
                                                   SystemRenameProgress& progress)
{
    bool locked = false;
    try {
        // An engine error here does not end the run; it is read as a lock, and the code below then
        // skips the record or waits for it.
        db.Edit();
    } catch (const engine::Error&) {
        locked = true;
    }
    if (!locked) {
        progress.Lock(SystemRenameProgress::LockState::None);
        // Edit read the record afresh: another user may have changed it meanwhile.
        if (ReferenceKeys::Text(db, field) != ReferenceKeys::Fit(db, field, request_.oldValue)) {
            // The record no longer holds the old value, so the edit is given up without writing
            // and nothing is counted.
            db.Cancel();
            return Outcome::Gone;
        }
        db.SetField(field, newValue.empty() ? engine::Value::Null() : engine::Value::Text(newValue));
        db.Post();
        db.FlushTable();
        // Counted only after Post has succeeded, so a failed post is not included.
        ++result_.updated;
        if (step)
            db.Next();
        // The change is already stored when the progress is asked, so a cancel at this point keeps
        // it.
        return progress.Continue(false) ? Outcome::Changed : Outcome::Cancelled;
    }
    // The title is compared only when the edit failed; a record with the same title that can be
    // edited is renamed normally. An empty request title must not match, or locked records without
    // a title would be skipped.
    if (!request_.ownRecordTitle.empty() &&
        RecordTitle(TextOf(db, "TITEL"), TextOf(db, "TITEL1")) == request_.ownRecordTitle) {
        progress.Lock(SystemRenameProgress::LockState::OwnRecord);
        QString entry = settings_.DbNames[i] + QStringLiteral(": ") + DecodeCp1252(request_.ownRecordTitle);
        // A seek after a later change can land on the own record again, so the same entry is
        // listed only once.
        if (std::find(result_.ownSkipped.begin(), result_.ownSkipped.end(), entry) ==
            result_.ownSkipped.end())
            result_.ownSkipped.push_back(entry);
        db.Next();
        return progress.Continue(false) ? Outcome::Skipped : Outcome::Cancelled;
    }
    progress.Lock(SystemRenameProgress::LockState::Waiting);
    if (!progress.Continue(true))
        return Outcome::Cancelled;
    // Reads the table afresh before the next try, since the holder of the lock may have changed or
    // moved the record.
    db.Refresh();
    return Outcome::Waited;
}

// Starts from an empty list, so a repeated call does not list a database twice. Unlike Run, it
// passes over a missing field instead of raising an error.
void SystemRename::CountLeft()
{
    result_.left.clear();
    if (request_.oldValue.empty())
        return;
    for (int i = 1; i <= settings_.DbCount; ++i) {
        std::unique_ptr<engine::Cursor> db = session_.Open(settings_.DbPaths[i].toStdString(),
                                                           engine::ShareMode::Shared, {}, LiteratureTags());
        int records = 0;
        for (const std::string& name : FieldsOf(request_.field)) {
            int field = db->FieldIndex(name);
            if (field < 0)
                continue;
            db->SetIndexTag(name);
            // Fitted anew for each field, because the stored form of the old value depends on that
            // field's width.
            const std::string oldValue =
                ReferenceKeys::Fit(*db, static_cast<size_t>(field), request_.oldValue);
            for (bool found = db->FindNearest(oldValue);
                 found && !db->Eof() && ReferenceKeys::Text(*db, static_cast<size_t>(field)) == oldValue;
                 found = db->Next())
                ++records;
        }
        if (records > 0)
            result_.left.push_back({settings_.DbNames[i], records});
    }
}
