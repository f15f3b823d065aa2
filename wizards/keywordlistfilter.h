#pragma once
// The import filter for the keyword-list table exported from Access: fields AUTOR, TITEL, BIBLIO,
// STICHWORTE, INHALT (and JAHR). The keywords are the words of STICHWORTE; a title holding
// "IN:" (any case) is split into the work's title and the journal.
#include "wizards/importrecord.h"

class KeywordListFilter : public ImportFilter {
public:
    // Usable when the five fields exist (RecordCount also when it is 0; no text set), else refused.
    void AnalyseKeywordListFile(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText,
                                QString& InfoText, int32_t& RecordCount);
    // Keywords 1..30 cleared, then the space-separated words of STICHWORTE into 1..29 (later
    // words dropped); Autor, Ort (from BIBLIO), Jahr; the memo INHALT (which must be a memo) into
    // the memo transfer file; Titel and Zeitschr from TITEL. Other fields keep their values.
    void ReadKeywordListRecord(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                               QString& MemoTransferName);

    void FilterAnalyser(TDataSet& Table, uint8_t& AnalysisStatus, QString& ErrorText, QString& InfoText,
                        int32_t& RecordCount) override
    {
        AnalyseKeywordListFile(Table, AnalysisStatus, ErrorText, InfoText, RecordCount);
    }
    void FilterReader(TDataSet& Table, uint8_t& ReadResult, ImportRecord& Rec,
                      QString& MemoTransferName) override
    {
        ReadKeywordListRecord(Table, ReadResult, Rec, MemoTransferName);
    }
};

// Trailing / leading spaces removed, but never the last remaining character (a text of spaces
// becomes one space; an empty text stays empty).
QString TrimTrailingSpaces(const QString& s);
QString TrimLeadingSpaces(const QString& s);

// The title and journal of a keyword-list title: split at the first "IN:" (any case, anywhere),
// the journal after it without its surrounding spaces, the title before it without trailing
// spaces. No "IN:", or a journal part longer than 72 characters: the whole text is the title and
// the journal is empty.
void SplitKeywordListTitle(const QString& t, QString& Titel, QString& Zeitschr);
