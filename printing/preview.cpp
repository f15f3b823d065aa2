/*
 * Shows the mask over sample records or over the live record of a browse window. The data passes
 * through shared globals: a step moves the data set, copies its record into RecordSlots and
 * refreshes the preview box, which renders the slots through PrintMask when it paints. With no
 * data set the slots hold the samples, the button panel stays hidden and Step does nothing. Keys
 * reach the window either directly or through the event filter on its buttons, and both ways end
 * in keyPressEvent.
 */
#include "printing/preview.h"

#include "common/settings.h"
#include "core/mainform.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "printing/innerrec.h"
#include "printing/previewbox.h"
#include "printing/printmask.h"
#include "records/browse/childwin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {
constexpr int kWidth = 600;
constexpr int kHeight = 420;
constexpr int kPanelHeight = 40;
} // namespace

TDataSet* ActiveBrowseDataSet()
{
    if (!MainForm || !MainForm->ClientArea)
        return nullptr;
    // A modal dialog has the focus, so the active sub-window is the current one.
    QMdiSubWindow* window = MainForm->ClientArea->currentSubWindow();
    // The cast gives null for a window of another kind. The result is then nullptr, and no browse
    // window further back is searched for.
    auto* child = window ? qobject_cast<TMDIChild*>(window->widget()) : nullptr;
    if (!child || !child->DataSource1())
        return nullptr;
    return child->DataSource1()->DataSet();
}

TPreviewdialog::TPreviewdialog(QWidget* owner, const QFont& dialogFont, TDataSet* previewChild)
    : QDialog(owner), previewChild_(previewChild)
{
    setWindowTitle(QStringLiteral("Maskenvorschau... Schließen mit Doppelklick"));
    platform::SetClientSize(this, kWidth, kHeight);
    if (PrintMask)
        PrintMask->LineOverflow = 0;
    platform::ApplyDialogFont(this, dialogFont);

    ScrollBox1 = platform::Place<MaskPreviewBox>(this, {0, 0, kWidth, kHeight - kPanelHeight});
    PaintBox1 = ScrollBox1->PaintBox();
    Panel1 = platform::Place<platform::BevelPanel>(this, {0, kHeight - kPanelHeight, kWidth, kPanelHeight});
    Button1 = platform::Place<QPushButton>(Panel1, {8, 6, 138, 27}, QStringLiteral("Erster Datensatz"));
    Button2 = platform::Place<QPushButton>(Panel1, {154, 6, 138, 27}, QStringLiteral("Voriger Datensatz"));
    Button3 = platform::Place<QPushButton>(Panel1, {300, 6, 138, 27}, QStringLiteral("Nächster Datensatz"));
    Button4 = platform::Place<QPushButton>(Panel1, {446, 6, 138, 27}, QStringLiteral("Letzter Datensatz"));
    platform::SetHint(Button2, QStringLiteral("F5"));
    platform::SetHint(Button3, QStringLiteral("F7"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    PaintBox1->installEventFilter(this);

    // The samples have to go in before the live record is loaded; in the opposite order they would
    // replace it.
    if (RecordSlots)
        RecordSlots->FillSampleRecords();
    Panel1->setVisible(false);
    if (previewChild_ && RecordSlots) {
        RecordSlots->LoadRecordSlot(*previewChild_);
        Panel1->setVisible(true);
    } else {
        // Without the panel the drawing takes over its strip: the box becomes 420 pixels high
        // instead of 380.
        ScrollBox1->setGeometry(0, 0, kWidth, kHeight);
    }
    // The window sees the keys before its controls.
    for (QPushButton* b : {Button1, Button2, Button3, Button4})
        b->installEventFilter(this);
    if (PrintMask)
        PrintMask->LineOverflow = 0;
    platform::SetShowHint(this, Settings && Settings->ShowHints != 0);
    platform::CentreOnScreen(this);
}

// The buttons share this path and differ only in the move they pass in. An engine error is shown
// and ends the step before the slot is loaded, so the preview keeps the record it had.
template <class Move> void TPreviewdialog::Step(Move move)
{
    if (!previewChild_)
        return;
    try {
        move(*previewChild_);
    } catch (const engine::Error& e) {
        platform::ShowException(this, e);
        return;
    }
    if (RecordSlots)
        RecordSlots->LoadRecordSlot(*previewChild_);
    ScrollBox1->Refresh();
}

void TPreviewdialog::Button1Click()
{
    Step([](TDataSet& d) { d.First(); });
}
void TPreviewdialog::Button2Click()
{
    Step([](TDataSet& d) { d.Prior(); });
}
void TPreviewdialog::Button3Click()
{
    Step([](TDataSet& d) { d.Next(); });
}
void TPreviewdialog::Button4Click()
{
    Step([](TDataSet& d) { d.Last(); });
}

void TPreviewdialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F5:
        Button2Click();
        return;
    case Qt::Key_F7:
        Button3Click();
        return;
    case Qt::Key_Escape:
        close();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Watches the paint box for the double click and the four buttons for the window's keys. Returning
// true matters for F5 and F7: a button that ignored the key would let it travel up to the dialog,
// which would then step a second time.
bool TPreviewdialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PaintBox1 && event->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F5 || key == Qt::Key_F7 || key == Qt::Key_Escape) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
