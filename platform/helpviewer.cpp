/*
 * Shows HTML help pages in a single window and opens them by context number. The number is stored
 * as a dynamic property on a widget or action, and the first SetHelpContext installs an
 * application-wide event filter that turns F1 into a ShowHelp call. Requests for a page run
 * through EnsureViewer, which finds or builds the window, ShowFile, which loads the page or a
 * notice, and Present, which brings the window to the front. A static QPointer holds the window,
 * so it reads as null once the window is gone and the next request builds a new one.
 */
#include "platform/helpviewer.h"

#include "platform/formgeometry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QWindow>

namespace platform {

namespace {

const char* const kContextProperty = "karto_helpContext";

QString& DirectoryOverride()
{
    static QString dir;
    return dir;
}

QPointer<HelpViewer>& Viewer()
{
    static QPointer<HelpViewer> viewer;
    return viewer;
}

// Runs while the application object is being destroyed, since no widget may outlive it. Deleting
// null does nothing if the window was closed before.
void DeleteViewerAtExit()
{
    delete Viewer().data();
}

// F1 anywhere in the program: the nearest help context of the focused widget or of the
// highlighted menu item.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // Window objects receive the key before the widget does; the isWidgetType test passes them
        // over.
        if (event->type() != QEvent::KeyPress || !receiver->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        int context = 0;
        // In an open menu the number belongs to the highlighted item, not to the menu widget. With
        // no item highlighted the action is null and the context 0.
        if (auto* menu = qobject_cast<QMenu*>(receiver))
            context = HelpContextOf(menu->activeAction());
        else if (auto* bar = qobject_cast<QMenuBar*>(receiver))
            context = HelpContextOf(bar->activeAction());
        else
            context = HelpContextOf(static_cast<QWidget*>(receiver));
        // Returning false lets F1 go on to its receiver as usual.
        if (context == 0)
            return false;
        ShowHelp(context);
        return true;
    }
};

void InstallHelpKey()
{
    static bool installed = false;
    // Without an application object the flag stays false, so a later call can still install the
    // filter.
    if (installed || !qApp)
        return;
    installed = true;
    qApp->installEventFilter(new HelpKeyFilter(qApp));
}

HelpViewer* EnsureViewer()
{
    QPointer<HelpViewer>& viewer = Viewer();
    if (!viewer) {
        // The window may be built many times in one run, but the exit routine is registered only
        // once.
        static bool routineAdded = false;
        if (!routineAdded) {
            qAddPostRoutine(DeleteViewerAtExit);
            routineAdded = true;
        }
        viewer = new HelpViewer();
        // Closing frees the window together with its page history, and the QPointer turns null.
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    return viewer;
}

// Shows the window; a modal dialog that is open becomes its transient parent, so the help stays
// usable while the dialog waits (the help ran as a program of its own on the original platform).
void Present(HelpViewer* viewer)
{
    // Comes first because the native window, and with it windowHandle(), may not exist before the
    // widget is shown.
    viewer->show();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal != viewer && modal->windowHandle() && viewer->windowHandle())
            viewer->windowHandle()->setTransientParent(modal->windowHandle());
    }
    viewer->raise();
    viewer->activateWindow();
}

QString ExistingFile(const QString& path)
{
    QFileInfo info(path);
    // An empty result stands for "no such file" in all callers; a directory of that name does not
    // count.
    return info.isFile() ? info.absoluteFilePath() : QString();
}

} // namespace

void SetHelpDirectory(const QString& directory)
{
    DirectoryOverride() = directory;
}

QString HelpDirectory()
{
    if (!DirectoryOverride().isEmpty())
        return DirectoryOverride();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("help"));
}

QString HelpContentsFile()
{
    return ExistingFile(QDir(HelpDirectory()).filePath(QStringLiteral("index.html")));
}

QString HelpPageFile(int context)
{
    // Context 12 tries 12.html and then index.html; 0 and negative numbers go straight to the
    // contents.
    if (context > 0) {
        QString page = ExistingFile(QDir(HelpDirectory()).filePath(QString::number(context) + ".html"));
        if (!page.isEmpty())
            return page;
    }
    return HelpContentsFile();
}

void ShowHelp(int context)
{
    HelpViewer* viewer = EnsureViewer();
    viewer->ShowFile(HelpPageFile(context));
    Present(viewer);
}

void ShowHelpContents()
{
    HelpViewer* viewer = EnsureViewer();
    viewer->ShowFile(HelpContentsFile());
    Present(viewer);
}

void ShowHelpPage(const QString& fileName)
{
    QString page = ExistingFile(QDir(HelpDirectory()).filePath(fileName));
    HelpViewer* viewer = EnsureViewer();
    viewer->ShowFile(page.isEmpty() ? HelpContentsFile() : page);
    Present(viewer);
}

void QuitHelp()
{
    delete Viewer().data();
}

HelpViewer* ActiveHelpViewer()
{
    return Viewer().data();
}

void SetHelpContext(QWidget* widget, int context)
{
    InstallHelpKey();
    // Setting an invalid QVariant removes a dynamic property, so the widget falls back to its
    // parents' context.
    widget->setProperty(kContextProperty, context > 0 ? QVariant(context) : QVariant());
}

void SetHelpContext(QAction* action, int context)
{
    InstallHelpKey();
    action->setProperty(kContextProperty, context > 0 ? QVariant(context) : QVariant());
}

int HelpContextOf(const QWidget* widget)
{
    // The step to the parent comes after the test, so the window's own context still counts, but
    // the parent of a dialog is not asked.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        int context = w->property(kContextProperty).toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

int HelpContextOf(const QAction* action)
{
    // Only the action itself is asked, not the menu that holds it; a property that was never set
    // converts to 0.
    return action ? action->property(kContextProperty).toInt() : 0;
}

HelpViewer::HelpViewer() : QWidget(nullptr, Qt::Window)
{
    setFont(ScreenFont(QStringLiteral("Arial"), 9));
    resize(640, 520);
    contentsBtn_ = Place<QPushButton>(this, {6, 6, 80, 25}, QStringLiteral("&Inhalt"));
    backBtn_ = Place<QPushButton>(this, {90, 6, 80, 25}, QStringLiteral("&Zurück"));
    forwardBtn_ = Place<QPushButton>(this, {174, 6, 80, 25}, QStringLiteral("&Vor"));
    // The browser starts below the 37-pixel button strip: 37 + 483 is the window height of 520.
    // resizeEvent uses the same 37, so both must change together.
    browser_ = Place<QTextBrowser>(this, {0, 37, 640, 483});
    browser_->setOpenExternalLinks(true);
    browser_->document()->setDocumentMargin(12);
    browser_->setFont(ScreenFont(QStringLiteral("Arial"), 10));
    // There is no history yet; from here on the browser's signals switch both buttons.
    backBtn_->setEnabled(false);
    forwardBtn_->setEnabled(false);
    connect(contentsBtn_, &QPushButton::clicked, this, [this] { ShowFile(HelpContentsFile()); });
    connect(backBtn_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forwardBtn_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, backBtn_, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forwardBtn_, &QPushButton::setEnabled);
    // Following a link changes the page without ShowFile, so the title has to follow the browser
    // too.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { UpdateTitle(); });
    UpdateTitle();
}

void HelpViewer::ShowFile(const QString& file)
{
    notFound_ = file.isEmpty();
    if (notFound_) {
        // The directory is escaped so that characters such as & or < in its name appear as text.
        browser_->setHtml(QStringLiteral("<h2>Hilfe nicht verfügbar</h2><p>Im Verzeichnis <tt>%1</tt> "
                                         "wurden keine Hilfeseiten gefunden.</p>")
                              .arg(HelpDirectory().toHtmlEscaped()));
    } else {
        QUrl url = QUrl::fromLocalFile(file);
        // Reload reads the file again although the address is the same. It also brings the page
        // back after the notice, which setHtml shows without changing the source.
        if (url == browser_->source())
            browser_->reload();
        else
            browser_->setSource(url);
    }
    // The notice causes no sourceChanged signal, so the title is set here as well.
    UpdateTitle();
}

QUrl HelpViewer::CurrentPage() const
{
    // While the notice is shown, source() may still name the page before it.
    return notFound_ ? QUrl() : browser_->source();
}

void HelpViewer::resizeEvent(QResizeEvent*)
{
    SetGeometry(browser_, {0, 37, width(), height() - 37});
}

void HelpViewer::UpdateTitle()
{
    QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Karto-Hilfe")
                                   : QStringLiteral("Karto-Hilfe - ") + title);
}

} // namespace platform
