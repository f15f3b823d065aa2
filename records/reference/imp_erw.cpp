/*
 * Lets the user find a side table on disk, checks it and starts its import. Two values steer the
 * file list: the current mask, set from the filter box or by typing a wildcard, and the current
 * directory, set from the directory list or the system dialog; a change of either refills the
 * list. The name edit is the meeting point: filter, file list and typing all write to it, and OK
 * reads the file from there. ImportKind has to be set before OK, since both the check of the table
 * and the import depend on it.
 */
#include "records/reference/imp_erw.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "records/formhelpers.h"
#include "records/reference/extrasimport.h"
#include "records/reference/imp_erwg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

// The texts that differ between the import kinds, kept as UTF-8 and converted with
// QString::fromUtf8 where they are used.
struct KindTexts {
    const char* filter;
    const char* all;      // RadioButton2
    const char* existing; // RadioButton1
};

// Indexed by ImportKind, so the order of the rows must stay 0, 1, 2 as the callers number the
// kinds. The constructor uses row 0 as the starting state.
const KindTexts kKindTexts[] = {
    {"Erw. Zeitschrift-Informationen|_zeitsch.dbf|Alle DBase - Datenbanken|*.dbf",
     "Alle Zeitschriften aus der gewählten Datenbank übernehmen",
     "Nur Erw. Informationen zu bereits vorhandenen Zs übernehmen"},
    {"Erw. Verlag-Infos|_Verlag.dbf|Alle DBase Datenbanken|*.dbf",
     "Alle Verlage aus der gewählten Datenbank übernehmen",
     "Nur Erw. Infos zu bereits vorhandenen Verlagen übernehmen"},
    {"Schlagw.-Thesaurus|_Thes.dbf|Alle DBase Datenbanken|*.dbf",
     "Alle Verknüpfungen aus der gewählten Datenbank übernehmen",
     "Nur benötigte zu vorhandenen Schlagworten übernehmen"},
};

// The list entry for the parent directory. DirectoryActivated compares the text of the chosen
// entry with it, so both places must use this one constant.
const QString kParent = QStringLiteral("..");

bool HasWildcard(const QString& text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace

TForm1::TForm1(QWidget* owner, engine::Session& session, const QFont& dialogFont)
    : QDialog(owner), session_(session), dialogFont_(dialogFont)
{
    setWindowTitle(QStringLiteral("Erweiterte Informationen importieren"));
    platform::ApplyDialogFont(this, dialogFont);
    platform::SetClientSize(this, 550, 343);
    Bevel1 = platform::Place<platform::BevelPanel>(this, {8, 8, 534, 216});
    Label2 = platform::Place<QLabel>(Bevel1, {10, 8, 250, 16}, QStringLiteral("Datei:"));
    Edit1 = platform::Place<QLineEdit>(Bevel1, {10, 26, 250, 22}, QStringLiteral("_zeitsch.dbf"));
    FileListBox1 = platform::Place<QListWidget>(Bevel1, {10, 52, 250, 126});
    FilterComboBox1 = platform::Place<QComboBox>(Bevel1, {10, 184, 250, 22});
    Label1 = platform::Place<QLabel>(Bevel1, {272, 8, 252, 16});
    DirectoryListBox1 = platform::Place<QListWidget>(Bevel1, {272, 26, 252, 152});
    DirectoryButton =
        platform::Place<QPushButton>(Bevel1, {272, 182, 252, 26}, QStringLiteral("Verzeichnis ..."));
    GroupBox1 = platform::Place<QGroupBox>(this, {8, 230, 534, 72}, QStringLiteral("Optionen"));
    RadioButton1 = platform::Place<QRadioButton>(GroupBox1, {10, 18, 514, 16},
                                                 QString::fromUtf8(kKindTexts[0].existing));
    RadioButton2 =
        platform::Place<QRadioButton>(GroupBox1, {10, 35, 514, 16}, QString::fromUtf8(kKindTexts[0].all));
    CheckBox1 = platform::Place<QCheckBox>(
        GroupBox1, {10, 52, 514, 16},
        QStringLiteral("DOS - Sonderz. (ASCII) nach WIN - Sonderz. (ANSI) konvertieren"));
    // The button must not close the dialog by itself: BitBtn1Click may refuse the input and leave
    // the form open.
    BitBtn1 = platform::MakeStdButton(this, platform::StdButton::Ok, {370, 309, 80, 27}, QString(),
                                      /*closesDialog=*/false);
    BitBtn2 = platform::MakeStdButton(this, platform::StdButton::Cancel, {462, 309, 80, 27}, QString());

    Bevel1->SetBevelOuter(platform::BevelPanel::Bevel::Lowered);
    MakeBold(Label1);
    MakeBold(Label2);
    RadioButton1->setChecked(true);
    platform::BlockCaret::Attach(Edit1);
    platform::InstallEnterToNextField(this);
    platform::SetShowHint(this, Settings && Settings->ShowHints);

    connect(FilterComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::FilterChanged);
    // An empty name means that the list has no current entry; Edit1 then keeps its text.
    connect(FileListBox1, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        if (!name.isEmpty())
            Edit1->setText(name);
    });
    // textEdited is emitted for input by the user but not for setText, so names written by the
    // filter or the file list do not come back here. Typing "a*.dbf" narrows the list at once,
    // while a plain name leaves it as it is.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (HasWildcard(text))
            ApplyMask(text);
    });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this, &TForm1::DirectoryActivated);
    connect(DirectoryButton, &QPushButton::clicked, this, &TForm1::ChooseDirectory);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

    // The filter comes before the directory: at this point directory_ is empty, so the file list
    // stays empty, and SetDirectory then fills it once with the mask already known.
    SetFilter(QString::fromUtf8(kKindTexts[0].filter));
    QString start = Settings ? QString(Settings->ProgramDir) : QString();
    // The current directory stands in when there are no settings or the program directory is empty
    // or does not exist.
    SetDirectory(!start.isEmpty() && QFileInfo(start).isDir() ? start : QDir::currentPath());
    platform::CentreOnScreen(this);
}

TForm1::~TForm1() = default;

void TForm1::PrepareImportKind(uint8_t kind)
{
    ImportKind = kind;
    // Kind 0 leaves captions and filter as they are. Values above 2 have no row in kKindTexts and
    // must not reach the index below; they are still stored in ImportKind.
    if (kind == 0 || kind > 2)
        return;
    const KindTexts& texts = kKindTexts[kind];
    RadioButton2->setText(QString::fromUtf8(texts.all));
    RadioButton1->setText(QString::fromUtf8(texts.existing));
    SetFilter(QString::fromUtf8(texts.filter));
}

// Splits the string into pairs. The text of kind 0 gives two descriptions and the masks
// "_zeitsch.dbf" and "*.dbf", with the same index in the combo box and in masks_. A last
// description without a mask is dropped, because the loop needs i + 1 to be a valid index.
void TForm1::SetFilter(const QString& filter)
{
    filter_ = filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names;
    masks_.clear();
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        names << parts[i];
        masks_ << parts[i + 1];
    }
    // Clearing and refilling the box would emit currentIndexChanged while the entries are being
    // exchanged. With the signals blocked, FilterChanged runs exactly once, through the call at
    // the end.
    const QSignalBlocker block(FilterComboBox1);
    FilterComboBox1->clear();
    FilterComboBox1->addItems(names);
    FilterComboBox1->setCurrentIndex(names.isEmpty() ? -1 : 0);
    FilterChanged(FilterComboBox1->currentIndex());
}

void TForm1::FilterChanged(int index)
{
    // An empty filter gives index -1; Edit1 and the mask then stay unchanged.
    if (index < 0 || index >= masks_.size())
        return;
    Edit1->setText(masks_[index]);
    ApplyMask(masks_[index]);
}

void TForm1::ApplyMask(const QString& mask)
{
    // The mask is kept because SetDirectory refills the list later without being given one.
    mask_ = mask;
    FillFileList();
}

void TForm1::SetDirectory(const QString& directory)
{
    // The stored path is absolute and cleaned, thus without a trailing slash below the root.
    // DirectoryActivated relies on that: the parent of "/a/b" is "/a", whereas "/a/b/" would give
    // "/a/b" again.
    directory_ = QDir::cleanPath(QDir(directory).absolutePath());
    Label1->setText(directory_);
    DirectoryListBox1->clear();
    QDir dir(directory_);
    // A root has no parent, so the entry for going up is left out there.
    if (!dir.isRoot())
        DirectoryListBox1->addItem(kParent);
    DirectoryListBox1->addItems(
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    FillFileList();
}

void TForm1::FillFileList()
{
    // Refilling must not touch Edit1, which may hold the mask the user is typing; with the signals
    // blocked, the handler of the file list is not called.
    const QSignalBlocker block(FileListBox1);
    FileListBox1->clear();
    // This is the state during construction, before the first SetDirectory. A mask may hold
    // several patterns separated by semicolons, for example "*.dbf;*.db".
    if (directory_.isEmpty())
        return;
    // Masks match without regard to case, as file names did on the original platform.
    FileListBox1->addItems(QDir(directory_)
                               .entryList(mask_.split(QLatin1Char(';'), Qt::SkipEmptyParts), QDir::Files,
                                          QDir::Name | QDir::IgnoreCase));
}

void TForm1::DirectoryActivated()
{
    QListWidgetItem* item = DirectoryListBox1->currentItem();
    if (!item)
        return;
    // The new path is complete before SetDirectory clears the list, which deletes the item whose
    // text is read here.
    SetDirectory(item->text() == kParent ? QFileInfo(directory_).path()
                                         : QDir(directory_).filePath(item->text()));
}

void TForm1::ChooseDirectory()
{
    QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Verzeichnis wählen"), directory_);
    // The directory dialog returns an empty string when it is cancelled; the lists then stay as
    // they are.
    if (!chosen.isEmpty())
        SetDirectory(chosen);
}

QString TForm1::ChosenFile() const
{
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty())
        return {};
    // With "/data" shown, "x.dbf" becomes "/data/x.dbf", while a full path typed by the user is
    // taken unchanged. Whether the file exists is not checked here.
    return QDir::isAbsolutePath(name) ? name : QDir(directory_).filePath(name);
}

void TForm1::BitBtn1Click()
{
    const QString file = ChosenFile();
    // A mask such as "*.dbf", left in Edit1 by the filter, is not a file name; the message is
    // shown and the form stays open for another choice.
    if (file.isEmpty() || file.contains(QLatin1Char('*'))) {
        platform::MessageBox(this, QStringLiteral("Sie müssen eine Datei angeben, um den Import zu starten."),
                             QStringLiteral("Fehler"), platform::MessageButtons::Cancel,
                             platform::MessageIcon::Error);
        return;
    }
    const ExtrasKind kind = ExtrasImport::KindOf(ImportKind);
    bool usable = false;
    // The table is opened here just to look at its fields; the import dialog gets the file name,
    // not this table. An engine error closes the form with a rejection, whereas a readable table
    // with unsuitable fields leaves it open.
    try {
        usable = ExtrasImport::Usable(*session_.Open(file.toStdString()), kind);
    } catch (const engine::Error& e) {
        ShowEngineError(this, e);
        reject();
        return;
    }
    if (!usable) {
        platform::MessageBox(this, QStringLiteral("Keine für diesen Import verwertbare Datenbank."),
                             QStringLiteral("Fehler"), platform::MessageButtons::Ok,
                             platform::MessageIcon::Error);
        return;
    }
    // The fields must be filled in before exec(), as the import reads them when it runs. AutoClose
    // 0 keeps the result on screen until the user confirms it.
    auto import = std::make_unique<TImp_erw_g>(this, session_, dialogFont_);
    import->ImportKind = ImportKind;
    import->SourceFile = file;
    import->ConvertDosText = CheckBox1->isChecked() ? 1 : 0;
    import->ImportAll = RadioButton2->isChecked() ? 1 : 0;
    import->AutoClose = 0;
    import->exec();
    import.reset();
    // The form closes as accepted once the import dialog has ended, even if the merge was
    // cancelled or failed: MergeComplete is not looked at.
    accept();
}
