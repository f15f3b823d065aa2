#pragma once
// TWinWordinfo: the document list of a print job into the word processor. It lists the documents
// open in the word processor, follows them every 1.7 seconds, and lets the user print into the
// selected document or a new one. Closes with the choice in DocumentChoice.
#include "printing/worddocumentlist.h"
#include "printing/wordoutput.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

class TWinWordinfo : public QDialog {
    Q_OBJECT
public:
    explicit TWinWordinfo(QWidget* parent = nullptr);

    // 0 cancelled, 1 print into the selected document, 2 print into a new document.
    uint8_t DocumentChoice = 0;
    // The document number of the selected row (its first column); 0 when none.
    int32_t SelectedDocument() const;

    QTableWidget* StringGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // "Drucke in neues Dokument"
    QPushButton* BitBtn2 = nullptr; // "Drucke in ausgewähltes Dokument"
    QPushButton* BitBtn3 = nullptr; // cancel
    QTimer* Timer1 = nullptr;

    static constexpr int kRefreshMs = 1700;

private:
    void FormCreate();
    void Timer1Timer();
    void ShowDocuments(int rowToSelect);
    void CloseWith(uint8_t choice);

    WordDocumentList documents_;
};

// The job window's side of the document set-up: the document list and the naming question as
// dialogs over parent.
class WordSetupDialogs final : public WordSetupHost {
public:
    explicit WordSetupDialogs(QWidget* parent) : parent_(parent) {}
    WordDocumentChoice ChooseDocument() override;
    bool AskNameAgain() override;
    void ProcessPendingMessages() override;
    void RaiseJobWindow() override;

private:
    QWidget* parent_;
};
