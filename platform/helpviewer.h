#pragma once
// The program's help: a window over HTML pages, one page per help context number.
//
// Pages live in the help directory, by default "help" beside the program file: <number>.html for a
// context, index.html for the contents. Pages link to each other by relative file names.
// There is one help window for the program; it is created on first use, stays open beside the
// forms (also beside a modal dialog, which does not block it) and is closed by QuitHelp or the user.
//
// Help contexts are attached to widgets and menu actions. F1 opens the nearest context: that of the
// focused widget or its first parent with one (same window), or, in an open menu, that of the
// highlighted item. Without any context F1 does nothing.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAction;
class QPushButton;
class QTextBrowser;

namespace platform {

// The help directory. SetHelpDirectory with an empty text returns to the default.
void SetHelpDirectory(const QString& directory);
QString HelpDirectory();

// The page file shown for `context`: its own page, else the contents page; empty when the help
// directory holds neither.
QString HelpPageFile(int context);
QString HelpContentsFile();

// Opens the help window (creating or raising it) at the page of `context` / at the contents.
// When no page exists the window says so in German; nothing is thrown.
void ShowHelp(int context);
void ShowHelpContents();
// Opens the help window at a page of the help directory given by file name ("info.html").
void ShowHelpPage(const QString& fileName);
// Closes and frees the help window if it exists.
void QuitHelp();

// Help contexts of widgets and menu items; 0 removes one. The first call installs the F1 handling.
void SetHelpContext(QWidget* widget, int context);
void SetHelpContext(QAction* action, int context);
// The context of `widget` or of its nearest parent within the same window that has one; 0 if none.
int HelpContextOf(const QWidget* widget);
int HelpContextOf(const QAction* action);

// The help window. Reached through ActiveHelpViewer; callers do not create one themselves.
class HelpViewer : public QWidget {
    Q_OBJECT
public:
    HelpViewer();

    // Shows a page file; an empty or missing file shows the German "not found" page.
    void ShowFile(const QString& file);
    // The page shown now (a file URL), empty while the "not found" page is shown.
    QUrl CurrentPage() const;
    QTextBrowser* Browser() const { return browser_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateTitle();

    QPushButton* contentsBtn_;
    QPushButton* backBtn_;
    QPushButton* forwardBtn_;
    QTextBrowser* browser_;
    bool notFound_ = false;
};

// The help window while it exists, else nullptr.
HelpViewer* ActiveHelpViewer();

} // namespace platform
