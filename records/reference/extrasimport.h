#pragma once
// The merge of extended information from a side table into a reference table: the four lines of
// journals or publishers, or the links of the thesaurus. TImp_erw_g drives it; the rebuild reads
// its copies back through it and the first start the shipped tables.
//
// Side tables (ExtrasTable): dBase tables read in record order, no index used. Journals: fields
// ZEITSCHR, TITELEI1..TITELEI4; publishers: VERLAG, VERLAG1..VERLAG4 (72 characters each as the
// export wizard writes them; the rebuild's copies keep the reference tables' layouts); thesaurus
// links: at least OBER, SCHLAGW and UNTER, one row per link. Field names are read case-blind.
//
// Merge rules, per source row, in the source's record order:
//  - journals / publishers: a key the target holds keeps its four lines unless its first line is
//    empty; then all four are replaced by the source's (empty ones too). A key the target lacks
//    is appended with its four lines only with importAll.
//  - links: added when the thesaurus lacks the link (a row of that keyword with the same broader
//    and narrower term) and its broader term or its keyword is a key of the keyword table (the
//    empty broader term always is: every reference table has an empty row); with importAll
//    added whenever it is new.
// Every text read from the source is converted from DOS (cp850) to Windows first when asked, then
// cut to the width of the target field it is compared with or stored in; keys compare in the
// collation's equality (ReferenceKeys), so importing a side table a second time adds nothing.
// Nothing is ever deleted.
#include "engine/cursor.h"
#include "engine/session.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ImportKind: which side table goes where.
enum class ExtrasKind : uint8_t {
    Journals = 0,       // into the journal reference table (slot 2, tag ZEITSCHR)
    Publishers = 1,     // into the publisher reference table (slot 7, tag VERLAG)
    ThesaurusLinks = 2, // into the thesaurus (slot 6, tag SCHLAGW), checked against slot 5
};

struct ExtrasImportOptions {
    ExtrasKind kind = ExtrasKind::Journals;
    std::string source;   // the side table
    std::string target;   // the reference table or thesaurus merged into
    std::string keywords; // the keyword reference table (links only)
    bool importAll = false;
    bool convertDosText = false;
};

struct ExtrasImportResult {
    uint64_t rowsRead = 0;  // source rows merged
    uint64_t added = 0;     // rows appended to the target
    uint64_t filled = 0;    // existing rows whose four lines were replaced
    bool cancelled = false; // ended by CancelRequested before the source's end
};

class ExtrasImportProgress {
public:
    virtual ~ExtrasImportProgress() = default;
    // Asked before each source row; true ends the merge there.
    virtual bool CancelRequested() { return false; }
    // After each source row, with the gauge's value (row number + 1 of the source's rows, as a
    // percentage); the dialog repaints and serves pending events here.
    virtual void RowDone(int percent) { (void)percent; }
};

class ExtrasImport {
public:
    // The session must outlive the import.
    ExtrasImport(engine::Session& session, ExtrasImportOptions options);
    ~ExtrasImport();
    ExtrasImport(const ExtrasImport&) = delete;
    ExtrasImport& operator=(const ExtrasImport&) = delete;

    // Opens the source, then the target (and for links the keyword table). Throws engine::Error;
    // tables opened before the failure stay open until the import goes.
    void Open();

    // Merges every source row (opening the tables first when Open was not called). Throws
    // engine::Error at the first failure (a missing field, a row locked by another user, a failed
    // post); the rows merged before stay merged and Result() tells how far it came.
    const ExtrasImportResult& Run(ExtrasImportProgress* progress = nullptr);
    const ExtrasImportResult& Result() const { return result_; }

    // The job text of the dialog: "Importiere alle erw. Zeitschrifteninfos in die
    // Referenztabelle." and its variants.
    static QString Description(ExtrasKind kind, bool importAll, bool convertDosText);

    // The kind of a dialog's ImportKind byte: 0 journals, 1 publishers, anything else links.
    static ExtrasKind KindOf(uint8_t importKind);
    // The reference slot merged into: 2 journals, 7 publishers, 6 the thesaurus.
    static int TargetSlot(ExtrasKind kind);

    // The field names a side table of that kind must have, and whether a table has them all
    // among its field names as the engine gives them (compared exactly).
    static const std::vector<std::string>& RequiredFields(ExtrasKind kind);
    static bool Usable(const engine::Cursor& table, ExtrasKind kind);

private:
    std::string Read(size_t field);
    void MergeLines();
    void MergeLink();
    bool ThesaurusHolds(const std::string& keyword, const std::string& broader, const std::string& narrower);

    engine::Session& session_;
    ExtrasImportOptions options_;
    std::unique_ptr<engine::Cursor> source_;
    std::unique_ptr<engine::Cursor> target_;
    std::unique_ptr<engine::Cursor> keywords_;
    std::vector<size_t> sourceFields_; // key (or OBER, SCHLAGW, UNTER) and the four lines
    std::vector<size_t> targetFields_;
    ExtrasImportResult result_;
};
