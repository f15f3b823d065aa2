/*
 * Lets the user pick an index tag and applies it either to the browse window's shown table or to
 * Settings->DefaultSort. One table pairs captions with tags, and its row number is also the radio
 * button's index, so lookups in both directions go through it. showEvent preselects the tag now in
 * force, and Ok writes the selected one back to the same target. SortTarget must therefore be set
 * before the dialog is shown.
 */
#include "records/browse/sortier.h"

#include "common/settings.h"
#include "platform/errorbox.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/waitcursor.h"
#include "records/browse/browsewindow.h"

#include <QPushButton>

namespace {

struct SortButton {
    const char* caption;
    const char* tag;
};

// Row order is button order: captions, TagOfButton and ButtonOfTag all depend on it. Adding a row
// also means raising kButtons, which fixes the array's size.
constexpr SortButton kSortButtons[Tsortschirm::kButtons] = {
    {"&Autor", "AUTOR"},
    {"&Titel", "TITEL"},
    {"&Zeitschrift / Reihe", "ZEITSCHR"},
    {"&Band", "BAND"},
    {"Jahr&gang", "JAHRGANG"},
    {"&Verlag", "VERLAG"},
    {"Erscheinungs&jahr", "JAHR"},
    {"&Standort ", "STANDORT"},
    {"&Katalog", "KATALOG"},
    {"Stat&us", "STATUS"},
    {"&Unsortiert", ""},
};

} // namespace

QString Tsortschirm::TagOfButton(int index)
{
    // An index out of range gives an empty string rather than an error, so Ok tests the index
    // itself before it asks for the tag.
    return index >= 0 && index < kButtons ? QString::fromLatin1(kSortButtons[index].tag) : QString();
}

int Tsortschirm::ButtonOfTag(const QString& tag)
{
    // The comparison is case-sensitive: "JAHR" finds button 6, "jahr" gives -1.
    for (int i = 0; i < kButtons; ++i)
        if (tag == QLatin1String(kSortButtons[i].tag))
            return i;
    return -1;
}

Tsortschirm::Tsortschirm(BrowseWindow* window, QWidget* parent) : QDialog(parent), window_(window)
{
    setWindowTitle(QStringLiteral("Sortieren"));
    FontSpec schrift = SettingsFonts().DialogFont();
    platform::ApplyDialogFont(this, QFont(schrift.Name, schrift.Size));
    platform::SetClientSize(this, 476, 224);
    RadioGroup1 = platform::Place<platform::RadioGroup>(this, {8, 8, 368, 208}, QStringLiteral(" Indexe "));
    platform::SetHint(RadioGroup1, QStringLiteral("Wählen Sie einen Sortierindex aus !"));
    QStringList captions;
    for (const SortButton& b : kSortButtons)
        captions << QString::fromUtf8(b.caption);
    RadioGroup1->SetColumns(2);
    RadioGroup1->SetItems(captions);
    connect(RadioGroup1, &platform::RadioGroup::itemDoubleClicked, this, &Tsortschirm::Ok);
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {386, 14, 82, 27}, QString(), false);
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {386, 48, 82, 27}, QString());
    connect(BitBtn1, &QPushButton::clicked, this, &Tsortschirm::Ok);
    platform::SetShowHint(this, Settings->ShowHints != 0);
    platform::CentreOnScreen(this);
}

void Tsortschirm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Read on show and not in the constructor, because the caller sets SortTarget only after
    // creating the dialog.
    QString tag;
    if (SortTarget == kDefaultSort)
        tag = Settings->DefaultSort;
    else if (TTable* table = window_ ? window_->ShownTable() : nullptr)
        tag = table->IndexName();
    RadioGroup1->SetItemIndex(ButtonOfTag(tag));
}

void Tsortschirm::Ok()
{
    int index = RadioGroup1->ItemIndex();
    if (index >= 0) {
        platform::WaitCursor wait;
        QString tag = TagOfButton(index);
        if (SortTarget == kDefaultSort) {
            Settings->DefaultSort = tag;
        } else if (TTable* table = window_ ? window_->ShownTable() : nullptr) {
            // Switching the index can throw. Catching it here keeps the exception out of Qt's
            // event handling and lets accept() below still close the dialog.
            try {
                table->SetIndexName(tag);
            } catch (const std::exception& e) {
                platform::ShowException(this, e);
            }
        }
    }
    accept();
}
