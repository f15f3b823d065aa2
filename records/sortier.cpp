/*
 * Lets the user pick a sort index by radio button and applies it either to the default in Settings
 * or to the table shown in the window, depending on SortTarget. A button's position is the link
 * between the parts: it is the index into kSortButtons, the id in the button group and the place
 * in Buttons. showEvent turns the current tag into a checked button, and Ok turns the checked
 * button back into a tag. SortTarget therefore has to be set before the dialog is shown.
 */
#include "records/sortier.h"

#include "core/settings.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"
#include "records/childwin.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

struct SortButton {
    const char* caption;
    const char* tag;
};

// The order decides both the layout and the meaning of an index, so caption and tag must move
// together when a row is moved. The tags are the index names passed to SetIndexName.
constexpr SortButton kSortButtons[Tsortschirm::kButtons] = {
    {"&Autor", "AUTOR"},       {"&Titel", "TITEL"},       {"&Zeitschrift / Reihe", "ZEITSCHR"},
    {"&Band", "BAND"},         {"Jahr&gang", "JAHRGANG"}, {"&Verlag", "VERLAG"},
    {"Erscheinungs&jahr", "JAHR"}, {"&Standort ", "STANDORT"}, {"&Katalog", "KATALOG"},
    {"Stat&us", "STATUS"},     {"&Unsortiert", ""},
};

} // namespace

QString Tsortschirm::TagOfButton(int index)
{
    return index >= 0 && index < kButtons ? QString::fromLatin1(kSortButtons[index].tag) : QString();
}

// Compares the whole tag, including letter case. An unknown tag gives -1, which SetItemIndex shows
// as no button checked.
int Tsortschirm::ButtonOfTag(const QString& tag)
{
    for (int i = 0; i < kButtons; ++i)
        if (tag == QLatin1String(kSortButtons[i].tag))
            return i;
    return -1;
}

Tsortschirm::Tsortschirm(TMDIChild* window, QWidget* parent) : QDialog(parent), window_(window)
{
    setWindowTitle(QStringLiteral("Sortieren"));
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetClientSize(this, 476, 224);
    RadioGroup1 = platform::Place<QGroupBox>(this, {8, 8, 368, 208}, QStringLiteral(" Indexe "));
    platform::SetHint(RadioGroup1, QStringLiteral("Wählen Sie einen Sortierindex aus !"));
    auto* group = new QButtonGroup(this);
    // Two columns, filled top to bottom: six buttons in the first, five in the second.
    for (int i = 0; i < kButtons; ++i) {
        // Button 7, for example, gets column 1 and row 1 and so sits at x = 12 + 178 = 190, y = 22
        // + 30 = 52.
        int column = i / 6;
        int row = i % 6;
        auto* b = platform::Place<QRadioButton>(RadioGroup1, {12 + column * 178, 22 + row * 30, 170, 24},
                                                QString::fromUtf8(kSortButtons[i].caption));
        group->addButton(b, i);
        b->installEventFilter(this);
        Buttons.push_back(b);
    }
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {386, 14, 82, 27}, QString(), false);
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {386, 48, 82, 27}, QString());
    connect(BitBtn1, &QPushButton::clicked, this, &Tsortschirm::Ok);
    platform::SetShowHint(this, Settings->ShowHints != 0);
    platform::CentreOnScreen(this);
}

int Tsortschirm::ItemIndex() const
{
    for (int i = 0; i < Buttons.size(); ++i)
        if (Buttons[i]->isChecked())
            return i;
    return -1;
}

void Tsortschirm::SetItemIndex(int index)
{
    // An exclusive group cannot show "none" while one of its buttons is checked.
    auto* group = Buttons.front()->group();
    group->setExclusive(false);
    for (int i = 0; i < Buttons.size(); ++i)
        Buttons[i]->setChecked(i == index);
    group->setExclusive(true);
}

// Reads the current sort order at each show, so a choice left over from an aborted visit does not
// reappear.
void Tsortschirm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QString tag;
    if (SortTarget == kDefaultSort)
        tag = Settings->DefaultSort;
    else if (TTable* table = window_ ? window_->ShownTable() : nullptr)
        tag = table->IndexName();
    SetItemIndex(ButtonOfTag(tag));
}

bool Tsortschirm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && qobject_cast<QRadioButton*>(watched)) {
        // Checked first because Ok asks ItemIndex which button is chosen. The event is consumed,
        // as the dialog is closing by then.
        static_cast<QRadioButton*>(watched)->setChecked(true);
        Ok();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// With no button checked, or no table to sort, it changes nothing and just closes. If the table
// refuses the index, the message is shown and the dialog still closes as accepted.
void Tsortschirm::Ok()
{
    int index = ItemIndex();
    if (index >= 0) {
        platform::WaitCursor wait;
        QString tag = TagOfButton(index);
        if (SortTarget == kDefaultSort) {
            Settings->DefaultSort = tag;
        } else if (TTable* table = window_ ? window_->ShownTable() : nullptr) {
            try {
                table->SetIndexName(tag);
            } catch (const std::exception& e) {
                platform::MessageBox(this, QString::fromStdString(e.what()), QStringLiteral("Fehler"),
                                     platform::MessageButtons::Ok, platform::MessageIcon::Error);
            }
        }
    }
    accept();
}
