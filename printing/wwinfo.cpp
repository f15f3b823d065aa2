/*
 * Shows the open documents in a modal dialog and hands the user's choice to the job's set-up. The
 * list is filled once while the dialog is built; after that a timer reads it again and restores
 * the selection, until a button is clicked or the word processor stops answering. Both endings go
 * through CloseWith, which stores the choice before the modal loop ends. WordSetupDialogs runs the
 * dialog and answers the other requests of the set-up with a message box, event processing and
 * window activation.
 */
#include "printing/wwinfo.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>

TWinWordinfo::TWinWordinfo(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("WinWord-Druck: Informationen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The child widgets are placed by fixed coordinates without a layout, so the window must keep
    // this size.
    setFixedSize(366, 411);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(8, 8, 350, 150);
    auto* icon = new QLabel(frame);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setGeometry(10, 10, 40, 40);
    auto* title = new QLabel(QStringLiteral("WinWord-Druck"), frame);
    QFont titleFont(QStringLiteral("Times New Roman"), 18);
    titleFont.setBold(true);
    titleFont.setItalic(true);
    title->setFont(titleFont);
    title->setGeometry(60, 10, 280, 36);
    auto* note = new QLabel(
        QStringLiteral("Hinweise zum WinWord - Druck: WinWord darf nur einmal geladen sein. Zudem sollte "
                       "WinWord während dem Ausdruck nicht in den Vordergrund geholt werden. Andernfalls "
                       "drohen Ihnen \"allgemeine Schutzverletzungen\" und damit der Verlust Ihrer "
                       "WinWord - Daten."),
        frame);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setGeometry(10, 54, 330, 90);

    auto* listLabel = new QLabel(QStringLiteral("Verfügbare WinWord - Dokumente:"), this);
    QFont bold = listLabel->font();
    bold.setBold(true);
    listLabel->setFont(bold);
    listLabel->setGeometry(8, 166, 350, 20);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setGeometry(8, 188, 350, 145);
    StringGrid1->setColumnCount(2);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Doknr."), QStringLiteral("Dokumentname")});
    // The widths 65 and 275 add up to 340 of the grid's 350 pixels.
    StringGrid1->horizontalHeader()->resizeSection(0, 65);
    StringGrid1->horizontalHeader()->resizeSection(1, 275);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the two columns fit

    BitBtn2 = new QPushButton(QStringLiteral("Drucke in ausgewähltes Dokument"), this);
    BitBtn2->setGeometry(8, 341, 350, 28);
    BitBtn1 = new QPushButton(QStringLiteral("Drucke in neues Dokument"), this);
    BitBtn1->setGeometry(8, 375, 230, 28);
    BitBtn3 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn3->setGeometry(246, 375, 112, 28);

    // The numbers are the values SetUpWordDocument tests: 1 prints into the selected document, 2
    // into a new one, 0 ends the job.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { CloseWith(1); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { CloseWith(2); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { CloseWith(0); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(kRefreshMs);
    connect(Timer1, &QTimer::timeout, this, &TWinWordinfo::Timer1Timer);

    // Comes after the widgets are made, since it fills StringGrid1 and enables or disables
    // BitBtn2. The timer starts last, so no refresh precedes the first fill.
    FormCreate();
    Timer1->start();
}

void TWinWordinfo::FormCreate()
{
    documents_.Load();
    // Selects the first document, or nothing when the list is empty.
    ShowDocuments(documents_.Count() > 0 ? 1 : 0);
}

void TWinWordinfo::ShowDocuments(int rowToSelect)
{
    const int n = documents_.Count();
    StringGrid1->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        // The grid takes ownership of the new items and deletes those they replace, so a refresh
        // leaks nothing. Column 0 holds the number that SelectedDocument reads back.
        StringGrid1->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        StringGrid1->setItem(i, 1, new QTableWidgetItem(documents_.Names()[i]));
    }
    // Without documents choice 1 cannot be clicked, so it does not go out with number 0 for an
    // empty list.
    BitBtn2->setEnabled(n > 0);
    // Rows count from 1 here and from 0 in the grid; 0 means there is nothing to select.
    if (rowToSelect > 0)
        StringGrid1->selectRow(rowToSelect - 1);
    StringGrid1->viewport()->update();
}

void TWinWordinfo::Timer1Timer()
{
    // Stopped for the length of the refresh: the message box below runs its own event loop, in
    // which another tick could otherwise open a second box.
    Timer1->stop();
    // The grid gives -1 without a current row, which becomes 0, and RowToSelect then picks the
    // last document. If row 5 was selected and 3 documents are left, row 3 is selected.
    const int remembered = StringGrid1->currentRow() + 1;
    if (!documents_.Refresh()) {
        platform::MessageBox(
            this, QStringLiteral("WinWord wurde beendet; der WinWord - Ausdruck wird deshalb abgebrochen."),
            windowTitle(), platform::MessageButtons::Ok, platform::MessageIcon::Error);
        // Ends as a cancel, so the job stops without output. The timer stays stopped.
        CloseWith(0);
        return;
    }
    ShowDocuments(WordDocumentList::RowToSelect(remembered, documents_.Count()));
    Timer1->start();
}

void TWinWordinfo::CloseWith(uint8_t choice)
{
    Timer1->stop();
    // Set before done, which ends exec in ChooseDocument. Closing the window by its title bar does
    // not come through here and leaves the initial 0, which also means cancelled.
    DocumentChoice = choice;
    done(choice == 0 ? QDialog::Rejected : QDialog::Accepted);
}

int32_t TWinWordinfo::SelectedDocument() const
{
    const int row = StringGrid1->currentRow();
    // No current row, or a row without an item, gives 0.
    const QTableWidgetItem* item = row >= 0 ? StringGrid1->item(row, 0) : nullptr;
    return item ? item->text().toInt() : 0;
}

WordDocumentChoice WordSetupDialogs::ChooseDocument()
{
    TWinWordinfo list(parent_);
    list.exec();
    WordDocumentChoice choice;
    choice.DocumentChoice = list.DocumentChoice;
    // Read after exec has returned, which works because the dialog and its grid live until this
    // function ends. The number counts only for choice 1.
    choice.DocumentNumber = list.SelectedDocument();
    return choice;
}

bool WordSetupDialogs::AskNameAgain()
{
    // Takes back one override cursor, such as a wait cursor, so that the question appears with the
    // pointer set before it. With none set Qt does nothing.
    QApplication::restoreOverrideCursor();
    return platform::MessageBox(
               parent_,
               QStringLiteral("Sie müssen einen Namen für Ihr Dokument angeben. Nochmals versuchen?"),
               QStringLiteral("Drucken..."), platform::MessageButtons::YesNo,
               platform::MessageIcon::Error) == platform::MessageResult::Yes;
}

void WordSetupDialogs::ProcessPendingMessages()
{
    // Handles the events waiting now and returns. These can include clicks and timer ticks, so
    // other code of the program may run inside this call.
    QApplication::processEvents();
}

void WordSetupDialogs::RaiseJobWindow()
{
    // Without a parent there is no window to bring forward. raise puts it on top of the others,
    // activateWindow asks for the keyboard focus.
    if (parent_) {
        parent_->raise();
        parent_->activateWindow();
    }
}
