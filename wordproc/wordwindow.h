#pragma once
// The main window of `wordproc`, the word processor Karto prints into: its open documents as tabs,
// each a rich-text page, a File menu to make, open, save, print and close them, and the execution
// of the commands that arrive over the transport on the chosen (current) document.
//
// Commands (number: arguments -> result):
//   32812 reachability; 32826 -> 32-bit document count; 32827 32-bit number (1..n) -> its name
//   (the file path, or "Dokument<k>" while it has none); 32990 32-bit number: choose it;
//   301 new document; 83 save (an unnamed document asks for a file name; cancelling fails);
//   32892 text: font name; 32893 32-bit: font size in points; 32833 insertion point to the end;
//   32786 text: insert it as text; 32787 new paragraph; 159 page break (the next paragraph starts
//   a page); 32839 32-bit colour 1..16; 32840 / 32841 / 32842 / 32846 switch bold / italic /
//   small capitals / underline.
// Unknown numbers are answered kWordUnknownCommand, missing or mistyped arguments kWordBadMessage,
// a command that cannot be carried out (no such document, no document open, save failed or
// cancelled) kWordCommandFailed.
#include "platform/wordtransport.h"

#include <QMainWindow>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <functional>
#include <vector>

class QTabWidget;
class QTextEdit;
class QTextDocument;
class QTimer;

class WordProcessorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit WordProcessorWindow(QWidget* parent = nullptr);
    ~WordProcessorWindow() override;

    platform::WordAnswer Execute(const platform::WordRequest& request);

    // Documents, in tab order (number k is index k - 1).
    int DocumentCount() const;
    QString DocumentName(int index) const;
    QTextEdit* DocumentEdit(int index) const;
    int CurrentDocument() const; // -1 when none

    // File menu actions, also for callers that open files given on the command line.
    void NewDocument();
    // Opens an .odt file; a missing file becomes a new document that will be saved under path.
    bool OpenDocument(const QString& path, QString* why = nullptr);
    bool SaveDocument(int index, bool askForName);
    void CloseDocument(int index);

    // Asks for a file name to save under; empty when the user cancels. Replaceable for tests.
    std::function<QString(QWidget* parent, const QString& suggestion)> AskSaveName;

    // The texts used for file dialogs and questions.
    static QString OdtFilter();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Document {
        QTextEdit* edit = nullptr;
        QString path;           // empty: not yet named
        QString unnamed;        // "Dokument<k>"
        QTextCharFormat format; // what inserted text looks like
        QTextCursor insertion;  // where commands insert
    };
    int AddDocument(QTextEdit* edit, const QString& path);
    // Commands that change a document run in one edit block, which ends at the latest
    // kEditBlockMs after it began (or before any other command): the page is laid out and shown
    // once per block instead of once per command.
    void BeginEdit(Document& d);
    void FinishEdit();
    Document* Current();
    bool MayClose(int index);
    void UpdateTitles();
    void Print();
    void Open();

    static constexpr int kEditBlockMs = 40;
    QTabWidget* tabs_ = nullptr;
    QTimer* editTimer_ = nullptr;
    QTextEdit* editing_ = nullptr; // the document whose edit block is open
    std::vector<Document> documents_;
    int unnamedCounter_ = 0;
};
