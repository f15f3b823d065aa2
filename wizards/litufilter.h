#pragma once
// The import filter for the DOS program Litu 2.0: its book file and its journal-article file
// (Zeit.dbf), told apart by their fields.
#include "wizards/importrecord.h"

class LituFilter : public ImportFilter {
public:
    // A book file (all its 16 fields) is usable; otherwise a journal-article file (all its 14
    // fields) is usable with a remark (the wizard then offers the DOS text conversion); anything
    // else is refused ("nicht verwertbar"), and so is a table without records.
    void AnalyseLituFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText,
                         int32_t& RecordCount);
    // Status "IMP", Sondernr "0". Book: the memo Titel (which must be a memo) goes into the memo
    // transfer file; journal article: the four lines BEM1..BEM4, each ended by CR LF.
    void ReadLituRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec, QString& MemoTransferName);

    void FilterAnalyser(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText,
                        int32_t& RecordCount) override
    {
        AnalyseLituFile(Table, AnalysisStatus, ErrorText, InfoText, RecordCount);
    }
    void FilterReader(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                      QString& MemoTransferName) override
    {
        ReadLituRecord(Table, ReadResult, Rec, MemoTransferName);
    }

    // Filter state, set by the analysis: the source is a journal-article file (else a book file).
    bool IsJournalFile = false;
};
