#pragma once
// The documents open in the word processor, as the document list shows them: their number and
// names, read with the commands for the document count and a document's name.
#include <QString>

#include <vector>

class WordDocumentList {
public:
    // Reads the count and the names; a failed count counts as no documents. Sent without the
    // failure flag (the list is looked at before the job has begun).
    void Load();
    // Reads them again, the count with CallWord. False when the word processor did not answer:
    // it was closed.
    bool Refresh();

    // Names of documents 1..n at index 0..n-1: the text of the name buffer up to its NUL.
    const std::vector<QString>& Names() const { return names_; }
    int Count() const { return static_cast<int>(names_.size()); }

    // The grid row (1..count) to select after a refresh: the remembered row while it still names a
    // document, otherwise the last document; 0 without documents.
    static int RowToSelect(int rememberedRow, int count);

private:
    void ReadNames(int count);
    std::vector<QString> names_;
};
