#pragma once
// What a browse window needs of the main window: the status line, the list of browse windows,
// tiling, refreshing the record counts and opening a new browse window.
//
// While the main window exists (MainForm), it is the host; before it, and in tests, a stand-alone
// host serves: it keeps the status-line text, lists the browse windows that exist, and opens a
// new browse window as a top-level window. SetBrowseHost puts another host in front of both.
// The two hosts and the functions below are defined in browsehosts.cpp: they know the window,
// while the window itself needs only this interface.
#include "core/browserequest.h"

#include <QList>
#include <QString>

class TMDIChild;

class BrowseHost {
public:
    virtual ~BrowseHost() = default;
    // The main window's status line: shows the text at once.
    virtual void SetStatusLine(const QString& text) = 0;
    virtual QString StatusLine() const = 0;
    // Every browse window (the MDI child list), and the active one (nullptr for none).
    virtual QList<TMDIChild*> BrowseChildren() const = 0;
    virtual TMDIChild* ActiveBrowseChild() const = 0;
    virtual void TileChildren() = 0;
    // Refreshes every browse window's table and count panel (hourglass meanwhile).
    virtual void RefreshChildCounts() = 0;
    // Creates a browse window with this caption on what the request names.
    virtual void OpenChildWindow(const QString& caption, const BrowseRequest& request) = 0;
};

// The host in use; never null.
BrowseHost& Host();
// Installs host (not owned; nullptr puts the stand-alone host back) and returns the one before.
BrowseHost* SetBrowseHost(BrowseHost* host);

// The part of RefreshChildCounts that every host shares: each window's table refreshed and its
// count panel set, with the hourglass; an error ends the loop and is passed on.
void RefreshCountsOf(const QList<TMDIChild*>& windows);
