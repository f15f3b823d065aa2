// The stand-alone host and the main window's host of the browse windows (see browsehost.h).
#include "records/browse/browsehost.h"

#include "core/mainform.h"
#include "platform/bevelpanel.h"
#include "platform/waitcursor.h"
#include "records/browse/childwin.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// Without a main window: browse windows are top-level windows.
class StandaloneHost final : public BrowseHost {
public:
    void SetStatusLine(const QString& text) override { status_ = text; }
    QString StatusLine() const override { return status_; }

    QList<TMDIChild*> BrowseChildren() const override
    {
        QList<TMDIChild*> windows;
        // allWidgets() also returns hidden widgets and promises no order. Windows whose creation
        // failed are left out, so callers such as RefreshCountsOf do not meet them.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* child = qobject_cast<TMDIChild*>(w); child && !child->CreationFailed())
                windows.push_back(child);
        return windows;
    }

    TMDIChild* ActiveBrowseChild() const override
    {
        if (auto* active = qobject_cast<TMDIChild*>(QApplication::activeWindow()))
            return active;
        // Another window, such as a dialog, may be the active one. The last entry then stands in,
        // which need not be the newest window.
        QList<TMDIChild*> windows = BrowseChildren();
        return windows.isEmpty() ? nullptr : windows.back();
    }

    void TileChildren() override {}

    void RefreshChildCounts() override { RefreshCountsOf(BrowseChildren()); }

    void OpenChildWindow(const QString& caption, const BrowseRequest& request) override
    {
        auto* child = new TMDIChild(request);
        child->setWindowTitle(caption);
        if (!child->CreationFailed())
            child->showMaximized();
    }

private:
    QString status_;
};

// The main window: its status line, its MDI children and its two routines.
class MainFormHost final : public BrowseHost {
public:
    void SetStatusLine(const QString& text) override
    {
        MainForm->Statusline->SetCaption(text);
        // repaint() draws at once. update() would wait for the event loop, and a text set during
        // long work would not appear until it ended.
        MainForm->Statusline->repaint();
    }
    QString StatusLine() const override { return MainForm->Statusline->Caption(); }

    QList<TMDIChild*> BrowseChildren() const override
    {
        QList<TMDIChild*> windows;
        // Sub-windows that hold other widgets fail the cast and are skipped.
        for (QMdiSubWindow* sub : MainForm->ClientArea->subWindowList())
            if (auto* child = qobject_cast<TMDIChild*>(sub->widget()))
                windows.push_back(child);
        return windows;
    }

    TMDIChild* ActiveBrowseChild() const override
    {
        QMdiSubWindow* sub = MainForm->ClientArea->activeSubWindow();
        return sub ? qobject_cast<TMDIChild*>(sub->widget()) : nullptr;
    }

    void TileChildren() override { MainForm->ClientArea->tileSubWindows(); }
    void RefreshChildCounts() override { MainForm->RefreshChildCounts(); }
    void OpenChildWindow(const QString& caption, const BrowseRequest& request) override
    {
        MainForm->OpenChildWindow(caption, request);
    }
};

// Both hosts are built before main() and touch no widget until called. A status text given to
// g_standalone stays there and is not carried over to the main window.
StandaloneHost g_standalone;
MainFormHost g_mainForm;
BrowseHost* g_host = nullptr;

} // namespace

// The choice is made at each call: an installed host first, then the main window, then the
// stand-alone host. A reference kept while MainForm is created or another host is installed would
// still mean the earlier host.
BrowseHost& Host()
{
    if (g_host)
        return *g_host;
    if (MainForm)
        return g_mainForm;
    return g_standalone;
}

BrowseHost* SetBrowseHost(BrowseHost* host)
{
    // Null when no host was installed; passing that back later restores the automatic choice in
    // Host().
    BrowseHost* before = g_host;
    g_host = host;
    return before;
}

void RefreshCountsOf(const QList<TMDIChild*>& windows)
{
    // The scope restores the cursor even when a refresh throws.
    platform::WaitCursor wait;
    for (TMDIChild* child : windows)
        child->RefreshCount();
}
