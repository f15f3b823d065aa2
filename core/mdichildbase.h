#pragma once
// What the main window needs of its MDI children. Every MDI child of Karto is a browse window;
// the browse window derives from TMDIChildBase so that the main window can open and refresh it
// without knowing its unit. The main window puts the child into an MDI sub-window (QMdiSubWindow,
// its parent widget), which owns it and is freed when it closes. The platform asks the child
// whether it may close through its closeEvent (ignore() refuses), also when the main window
// closes.
#include <QMdiSubWindow>
#include <QWidget>

class TMDIChildBase : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Re-reads its table from the file and sets its count panel to the record count of the data
    // set it shows (database or answer table) followed by " Datensätze". May throw engine::Error.
    virtual void RefreshCount() = 0;

    // Closes the MDI child: its sub-window, which asks this widget first. (QWidget::close on the
    // child alone would leave an empty sub-window behind.)
    bool CloseChild()
    {
        if (auto* window = qobject_cast<QMdiSubWindow*>(parentWidget()))
            return window->close();
        return close();
    }
};
