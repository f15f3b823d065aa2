/*
 * Supplies the host through which browse code reaches its surroundings: status line, list of
 * browse windows, opening a new one. Host() returns the host installed with SetBrowseHost, or else
 * a built-in one that finds the windows among the application's widgets.
 */
#include "records/browsehost.h"

#include "platform/waitcursor.h"
#include "records/childwin.h"

#include <QApplication>
#include <QPointer>

namespace {

// Without a main window: browse windows are top-level windows.
class StandaloneHost final : public BrowseHost {
public:
    void SetStatusLine(const QString& text) override { status_ = text; }
    QString StatusLine() const override { return status_; }

    QList<TMDIChild*> BrowseChildren() const override
    {
        QList<TMDIChild*> windows;
        // Windows whose creation failed are left out, so RefreshChildCounts does not touch them.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* child = qobject_cast<TMDIChild*>(w); child && !child->CreationFailed())
                windows.push_back(child);
        return windows;
    }

    TMDIChild* ActiveBrowseChild() const override
    {
        if (auto* active = qobject_cast<TMDIChild*>(QApplication::activeWindow()))
            return active;
        // When another window is active, such as a dialog, the last browse window in the list
        // stands in; with none open the result is nullptr.
        QList<TMDIChild*> windows = BrowseChildren();
        return windows.isEmpty() ? nullptr : windows.back();
    }

    void TileChildren() override {}

    void RefreshChildCounts() override { RefreshCountsOf(BrowseChildren()); }

    void OpenChildWindow(const QString& caption) override
    {
        auto* child = new TMDIChild;
        child->setWindowTitle(caption);
        if (!child->CreationFailed())
            child->showMaximized();
    }

private:
    QString status_;
};

StandaloneHost g_standalone;
BrowseHost* g_host = nullptr;

} // namespace

BrowseHost& Host()
{
    return g_host ? *g_host : g_standalone;
}

BrowseHost* SetBrowseHost(BrowseHost* host)
{
    // The previous host is returned so that a caller can put it back; nullptr selects the built-in
    // host again.
    BrowseHost* before = g_host;
    g_host = host;
    return before;
}

void RefreshCountsOf(const QList<TMDIChild*>& windows)
{
    platform::WaitCursor wait;
    for (TMDIChild* child : windows)
        child->RefreshCount();
}
