#pragma once
// The import filter for the system's own literature databases: the current layout and the older
// one made under Open Access IV, told apart by field positions.
#include "wizards/importrecord.h"

class KartoFilter : public ImportFilter {
public:
    // Refuses ("nicht verwertbar") a table that lacks one of the 29 fields every layout has, and
    // one with only those 29 (it has no Sondernr, so no record could be read). Otherwise: the Open
    // Access IV layout (position 26 AM, position 30 ISSN) is usable with a remark, any other
    // layout usable; a table without records is refused ("keine Datensätze").
    void AnalyseKartoFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText,
                          int32_t& RecordCount);
    // Every field by name; Autor and Titel joined from their parts with one space each, Titel2
    // added when the table has it; Verlag and Auflage only when the table has them (else empty, 0);
    // the memo Memo1 into a new memo transfer file. An Auflage outside the 16-bit range makes the
    // record unreadable.
    void ReadKartoRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec, QString& MemoTransferName);

    void FilterAnalyser(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText,
                        int32_t& RecordCount) override
    {
        AnalyseKartoFile(Table, AnalysisStatus, ErrorText, InfoText, RecordCount);
    }
    void FilterReader(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                      QString& MemoTransferName) override
    {
        ReadKartoRecord(Table, ReadResult, Rec, MemoTransferName);
    }

    // Filter state, set by the analysis.
    bool HasTitel2 = false;
    bool HasVerlag = false;
    bool HasAuflage = false;
};
