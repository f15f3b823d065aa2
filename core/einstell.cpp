/*
 * Runs the settings dialog: five tabbed pages of controls that mirror the global Settings and the
 * fonts in SettingsFonts(). The constructor builds the pages and fills what depends on fonts and
 * the kept-field marks; FormActivate loads the remaining values each time the caller shows the
 * dialog. Most changes live in the controls alone until OKBtnClick copies them into Settings,
 * writes the INI sections and calls the registered handler. Font choices and the hint pause are
 * the exception, as they are passed on as soon as they change. The character palette works by drag
 * and drop: its buttons ask the form whether a source is acceptable and hand it the drop.
 */
#include "core/einstell.h"

#include "core/tabnotbk.h"
#include "core/verz.h"
#include "platform/bevelpanel.h"
#include "platform/caret.h"
#include "platform/codepage.h"
#include "platform/entertab.h"
#include "platform/formgeometry.h"
#include "platform/helpviewer.h"
#include "platform/hints.h"
#include "platform/messagebox.h"
#include "platform/waitcursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <memory>

namespace {

// A function-local static is constructed on first use, so a handler can be registered even while
// other static objects are still being initialised. It stays empty until someone sets it.
RecreateGlobalFormsHandler& RecreateHandler()
{
    static RecreateGlobalFormsHandler handler;
    return handler;
}

constexpr int kHintsOffPause = 32000;
constexpr int kNewColumnWidth = 80;
constexpr int kNewKeywordWidth = 100;
// Fields 15 to 24 form one group of ten columns governed by the single check box of field 15.
constexpr int kFirstKeyword = 15;
constexpr int kLastKeyword = 24;
constexpr int kSpecialNumber = 27; // SONDERNR: no column box, width never changed

// A font of the holders as the screen shows it.
QFont ScreenFontOf(const FontSpec& given)
{
    QFont font = platform::ScreenFont(given.Name, given.Size);
    font.setBold(given.Bold);
    font.setItalic(given.Italic);
    font.setUnderline(given.Underline);
    return font;
}

// The character list shows the record-editor font at 14 point.
QFont ListFontOf(FontSpec given)
{
    given.Size = 14;
    return ScreenFontOf(given);
}

// Copies the widget's current font and changes just the weight, so family and size taken from the
// dialog stay as they are.
void SetBold(QWidget* w)
{
    QFont font = w->font();
    font.setBold(true);
    w->setFont(font);
}

QLabel* Heading(QWidget* page, platform::Geometry g, const QString& text)
{
    auto* label = platform::Place<QLabel>(page, g, text);
    SetBold(label);
    return label;
}

QLabel* Note(QWidget* page, platform::Geometry g, const QString& text)
{
    auto* label = platform::Place<QLabel>(page, g, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The glyphs of the image buttons: a letter for the font buttons, a folder for the directories.
QIcon FontGlyph()
{
    // Has the same 18 x 18 size that GlyphButton sets as icon size, so the letter is shown without
    // scaling. The transparent fill lets the button face show through; a new QPixmap has undefined
    // content.
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font = platform::PixelFont(QStringLiteral("Times New Roman"), 15, true);
    p.setFont(font);
    p.setPen(Qt::darkBlue);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
    return QIcon(pixmap);
}

QPushButton* GlyphButton(QWidget* page, platform::Geometry g, const QIcon& glyph, const QString& hint)
{
    auto* button = platform::Place<QPushButton>(page, g);
    button->setIcon(glyph);
    button->setIconSize({18, 18});
    if (!hint.isEmpty())
        platform::SetHint(button, hint);
    return button;
}

// The result starts with a blank because ShowEditorFont appends it directly after "Punkt,". The
// tests are exact combinations, so an underlined font matches none of them and takes the last
// return.
QString StyleWord(const FontSpec& font)
{
    if (font.Bold && !font.Italic && !font.Underline)
        return QStringLiteral(" Fett");
    if (font.Italic && !font.Bold && !font.Underline)
        return QStringLiteral(" Kursiv");
    if (font.Bold && font.Italic && !font.Underline)
        return QStringLiteral(" Fett und Kursiv");
    return QStringLiteral(" Normal");
}

// A palette button: accepts a drag only when the form says so, and hands a drop to the form.
class PaletteButton : public QPushButton {
public:
    PaletteButton(TEinstellungendialog* form, int k, QWidget* parent)
        : QPushButton(parent), form_(form), k_(k)
    {
        // Without this Qt would deliver no drag events to the button at all. Refusing focus keeps
        // 32 palette buttons out of the tab order.
        setAcceptDrops(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // The character is drawn over the whole face: the style's text margins would clip the accents
    // of capitals in an 18-pixel button.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws just the empty bevel, with its pressed and enabled look; the character
        // follows separately below.
        option.text.clear();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextDontClip, text());
    }

    // Qt asks on entering and again on moves within the button, so both events go through the same
    // test.
    void dragEnterEvent(QDragEnterEvent* event) override { Accept(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { Accept(event); }
    void dropEvent(QDropEvent* event) override
    {
        // The source is tested again before the form is changed; a rejected drop leaves the
        // button's character as it was.
        if (!form_->Button1DragOver(event->source()))
            return;
        event->acceptProposedAction();
        form_->Button1DragDrop(k_);
    }

private:
    template <class E> void Accept(E* event)
    {
        if (form_->Button1DragOver(event->source()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    TEinstellungendialog* form_;
    int k_;
};

// field is the index into FieldWidths and into the dialog's array f. The order in the table below
// is the order on screen and not numeric: field 8 follows 10, and 31 opens the third column.
struct ColumnBox {
    int field;
    const char* caption;
};

// The four columns of the "&Datenauflistung" page, top to bottom.
const std::vector<std::vector<ColumnBox>> kColumnBoxes = {
    {{0, "Bearb"}, {1, "Status"}, {2, "Autor"}, {3, "Autor1"}, {4, "Titel"}, {5, "Titel1"}},
    {{6, "Zeitschrift"}, {7, "Seite/Umfang"}, {9, "Band"}, {10, "Jahrgang"}, {8, "Verlag"}, {11, "Jahr"}},
    {{31, "Auflage"}, {12, "Ort"}, {13, "Katalog"}, {14, "Standort"}, {15, "Schlagworte"}, {25, "ISBN"}},
    {{26, "ISSN"}, {28, "Aufgen. am"}, {29, "Aufgen. von"}, {30, "Memo"}},
};

// The index is the field's number in KeepContents, which the dialog uses from 1 to 17, so entry 0
// is an unused filler. Reordering the captions would attach them to the wrong settings.
const char* const kKeepCaptions[18] = {
    "",
    "Autor",
    "Titel",
    "Zeitschrift / Reihe",
    "Band",
    "Jahrgang",
    "Seiten / Umfang",
    "Erscheinungsjahr",
    "Erscheinungsort",
    "Verlag",
    "Standort",
    "Katalog",
    "Status",
    "Schlagworte",
    "Erstellt von",
    "Erstellt am",
    "Bearb",
    "ISSN",
};

platform::MessageResult Ask(QWidget* parent, const QString& text)
{
    return platform::MessageBox(parent, text, QApplication::applicationName(),
                                platform::MessageButtons::YesNo, platform::MessageIcon::Question);
}

} // namespace

// Hands back the former handler so that a caller can put it back later. It is moved out before the
// new one is stored; the other order would lose it.
RecreateGlobalFormsHandler SetRecreateGlobalFormsHandler(RecreateGlobalFormsHandler handler)
{
    RecreateGlobalFormsHandler previous = std::move(RecreateHandler());
    RecreateHandler() = std::move(handler);
    return previous;
}

void ShowSettingsDialog(QWidget* owner, int page)
{
    std::unique_ptr<TEinstellungendialog> dialog;
    {
        // The wait cursor covers the construction alone. Its scope must end before exec(),
        // otherwise the busy cursor would stay for as long as the user works in the dialog.
        platform::WaitCursor wait;
        dialog = std::make_unique<TEinstellungendialog>(owner);
    }
    // page counts tabs from 0. It is set after construction because the constructor itself selects
    // tab 0.
    dialog->TabbedNotebook1->setCurrentIndex(page);
    dialog->exec();
}

// True for 0..15, 25, 26 and from 28 up to the last record field. Fields 16..24 are false because
// they follow the box of field 15.
bool HasColumnBox(int fieldNumber)
{
    return (fieldNumber >= 0 && fieldNumber <= kFirstKeyword) ||
           (fieldNumber > kLastKeyword && fieldNumber < kRecordFields && fieldNumber != kSpecialNumber);
}

// Width 0 means hidden. A visible column keeps the width the user gave it, and a newly ticked one
// gets a default: ticked with 120 stays 120, ticked with 0 becomes 80, unticked with 120 becomes
// 0. A width lost by hiding is not remembered.
void ApplyVisibleColumns(NumberedArray<int16_t, 0, kRecordFields>& widths,
                         const std::array<bool, kRecordFields>& visible)
{
    for (int i = 0; i < kRecordFields; ++i) {
        // Field 15 has a box but is left to the group loop below, which gives keyword columns
        // their own default width.
        if (!HasColumnBox(i) || i == kFirstKeyword)
            continue;
        if (!visible[size_t(i)])
            widths[i] = 0;
        else if (widths[i] == 0)
            widths[i] = kNewColumnWidth;
    }
    const bool keywords = visible[kFirstKeyword];
    // Must be read before the loop, which writes field 15 first. Tested inside, the condition
    // would turn true after that first column and fields 16 to 24 would stay at 0 instead of
    // getting 100.
    const bool hadWidth = widths[kFirstKeyword] != 0;
    for (int i = kFirstKeyword; i <= kLastKeyword; ++i) {
        if (!keywords)
            widths[i] = 0;
        else if (!hadWidth)
            widths[i] = kNewKeywordWidth;
    }
}

QStringList TEinstellungendialog::SpecialCharList()
{
    QStringList list{QStringLiteral(" "), QStringLiteral("{"), QStringLiteral("|"),
                     QString(),           QStringLiteral("}"), QStringLiteral("~")};
    // The codes are Windows-1252 and are translated one by one, so 0x80 becomes the euro sign
    // U+20AC. The parameter is an int so that the loops can run to 0xFF and end; an 8-bit counter
    // would wrap to 0 there.
    auto add = [&list](int code) {
        list.append(QString(QChar(char16_t(platform::Cp1252ToUnicode(uint8_t(code))))));
    };
    add(0x7F);
    for (int code = 0x80; code <= 0x9F; ++code)
        add(code);
    // Starts at 0xA1 because 0xA0 is the no-break space, which would look like the plain blank
    // already in the list.
    for (int code = 0xA1; code <= 0xFF; ++code)
        add(code);
    return list;
}

// The pages must be built before the last part of the constructor, which sets fonts and check
// marks on ListBox1, Button, Ncheck and Label17; these exist only once the BuildPage methods have
// run.
TEinstellungendialog::TEinstellungendialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    const FontSpec dialogFont = SettingsFonts().DialogFont();
    setWindowTitle(QStringLiteral("Karto : Einstellungen"));
    // Six pixels taller than the original, so that the page under the two rows of tabs holds the
    // palette's sixteen rows of 18 pixels.
    platform::SetClientSize(this, 479, 383);
    // Creation step 1 and 2: hints as configured, the dialog font's name and size.
    hintsOnAtCreation_ = Settings->ShowHints != 0;
    platform::SetShowHint(this, hintsOnAtCreation_);
    platform::ApplyDialogFont(this, platform::ScreenFont(dialogFont.Name, dialogFont.Size));

    TabbedNotebook1 = platform::Place<TTabbedNotebook>(this, {0, 0, 479, 345});
    platform::SetHelpContext(TabbedNotebook1, 7);
    const char* const pages[] = {"S&tarteinstellungen", "&Sonderzeichen", "&Datenauflistung",
                                 "&Bildschirmmaske", "B&ildschirmmaske II"};
    // The help contexts follow the tab order, 8 for the first page up to 12 for the fifth, while 7
    // stands for the dialog as a whole. Moving a tab also moves its help context.
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget;
        TabbedNotebook1->addTab(page, QString::fromUtf8(pages[i]));
        platform::SetHelpContext(page, 8 + i);
    }
    BuildPage1(TabbedNotebook1->widget(0));
    BuildPage2(TabbedNotebook1->widget(1));
    BuildPage3(TabbedNotebook1->widget(2));
    BuildPage4(TabbedNotebook1->widget(3));
    BuildPage5(TabbedNotebook1->widget(4));
    TabbedNotebook1->setCurrentIndex(0);

    OKBtn = platform::MakeStdButton(this, platform::StdButton::Ok, {217, 349, 81, 27},
                                    QStringLiteral("Alle Einstellungen speichern "), false);
    CancelBtn = platform::MakeStdButton(this, platform::StdButton::Cancel, {305, 349, 81, 27},
                                        QStringLiteral("Änderungen verwerfen"));
    HelpBtn = platform::MakeStdButton(this, platform::StdButton::Help, {393, 349, 81, 27},
                                      QStringLiteral("Hilfe erhalten"));
    platform::SetHelpContext(HelpBtn, 7);
    connect(OKBtn, &QPushButton::clicked, this, &TEinstellungendialog::OKBtnClick);

    // One font dialog serves both font buttons and lives as long as the form, so it keeps its last
    // selection between calls unless the caller presets another font.
    FontDialog1 = new QFontDialog(QFont(QStringLiteral("Arial"), 9), this);
    FontDialog1->setOption(QFontDialog::DontUseNativeDialog);

    // Creation steps 4 to 8.
    const FontSpec editorFont = SettingsFonts().EditorFont();
    ListBox1->setFont(ListFontOf(editorFont));
    // The palette takes just the family of the editor font, at a fixed 9 points, because the
    // buttons are 18 pixels square.
    for (QPushButton* b : Button)
        b->setFont(platform::ScreenFont(editorFont.Name, 9));
    // These marks are loaded here and not in FormActivate, so showing the same dialog object again
    // does not reset them.
    for (int i = 1; i <= 17; ++i)
        Ncheck[size_t(i)]->setChecked(Settings->KeepContents[i] != 0);
    Label17->setFont(platform::ScreenFont(dialogFont.Name, dialogFont.Size));
    Label17->adjustSize();
    ShowEditorFont();

    platform::InstallEnterToNextField(this);
    platform::CentreOnScreen(this);
}

TEinstellungendialog::~TEinstellungendialog() = default;

void TEinstellungendialog::BuildPage1(QWidget* page)
{
    using platform::Place;
    const QIcon folder = style()->standardIcon(QStyle::SP_DirOpenIcon);
    Label16 = Heading(page, {12, 6, 300, 16}, QStringLiteral("Schriftart für Bildschirmelemente: "));
    Label17 = Place<QLabel>(page, {28, 26, 300, 20});
    BitBtn1 = GlyphButton(page, {418, 20, 28, 28}, FontGlyph(), QStringLiteral("Schriftart ändern."));
    CheckBox7 = Place<QCheckBox>(page, {12, 58, 170, 20}, QStringLiteral("&Quickhelps anzeigen"));
    SetBold(CheckBox7);
    platform::SetHint(CheckBox7, QStringLiteral("diese gelben Blasen anzeigen"));
    Label20 = Place<QLabel>(page, {190, 60, 100, 16}, QStringLiteral("aktivieren nach"));
    SpinEdit1 = Place<QSpinBox>(page, {292, 56, 72, 24});
    // The upper limit fits the 16-bit HintPause that OKBtnClick stores this value in.
    SpinEdit1->setRange(0, 32000);
    SpinEdit1->setSingleStep(25);
    platform::SetHint(SpinEdit1, QStringLiteral("Verweilzeit auf Objekt, bis Quickhelp erscheint"));
    Label24 = Place<QLabel>(page, {370, 60, 40, 16}, QStringLiteral("msec"));
    Label4 = Heading(page, {12, 90, 300, 16}, QStringLiteral("Netzwerkmodus"));
    Panel2 = Place<platform::BevelPanel>(page, {28, 108, 300, 20});
    Panel2->SetBevelOuter(platform::BevelPanel::Bevel::None);
    Panel2->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label5 = Heading(page, {12, 140, 300, 16}, QStringLiteral("Verzeichnisse"));
    Label13 =
        Place<QLabel>(page, {28, 160, 380, 16}, QStringLiteral("Pfad für &temporäre Daten (8 Mb frei):"));
    tempedit = Place<QLineEdit>(page, {28, 178, 384, 24});
    // The temporary directory can be changed through its button alone, while the reference path
    // below may also be typed.
    tempedit->setReadOnly(true);
    Label13->setBuddy(tempedit);
    BitBtn2 = GlyphButton(page, {418, 176, 28, 28}, folder, QStringLiteral("Verzeichnis wählen"));
    Label3 =
        Place<QLabel>(page, {28, 210, 380, 16}, QStringLiteral("Pfad für &Referenz- tabellenverzeichnis:"));
    Edit3 = Place<QLineEdit>(page, {28, 228, 384, 24});
    Label3->setBuddy(Edit3);
    BitBtn3 = GlyphButton(page, {418, 226, 28, 28}, folder, QStringLiteral("Verzeichnis wählen"));

    connect(BitBtn1, &QPushButton::clicked, this, &TEinstellungendialog::SpeedButton8Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { ChooseDirectory(tempedit); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { ChooseDirectory(Edit3); });
    connect(CheckBox7, &QCheckBox::toggled, this, &TEinstellungendialog::CheckBox7Click);
    // The pause takes effect while the number is being changed, before OK; Settings.HintPause
    // itself is written by OKBtnClick.
    connect(SpinEdit1, &QSpinBox::valueChanged, this,
            [](int value) { platform::HintSystem::Instance().SetHintPause(value); });
    platform::BlockCaret::Attach(tempedit);
    platform::BlockCaret::Attach(Edit3);
}

void TEinstellungendialog::BuildPage2(QWidget* page)
{
    Bevel5 = platform::Place<QFrame>(page, {10, 0, 42, 291});
    static_cast<QFrame*>(Bevel5)->setFrameStyle(QFrame::Box | QFrame::Sunken);
    platform::SetHint(Bevel5, QStringLiteral("Nachbildung der Sonderzeichenpalette"));
    for (int k = 1; k <= 32; ++k) {
        // k runs row by row through two columns: 1 is top left, 2 is beside it, and 32 has column
        // 1 and row 15, so its lower edge is at 1 + 15 * 18 + 18 = 289, inside the 291-pixel
        // frame.
        const int column = (k - 1) % 2;
        const int row = (k - 1) / 2;
        auto* button = new PaletteButton(this, k, page);
        platform::SetGeometry(button, {13 + column * 18, 1 + row * 18, 18, 18});
        Button[size_t(k - 1)] = button;
    }
    ListBox1 = platform::Place<QListWidget>(page, {66, 0, 400, 291});
    platform::SetHint(ListBox1, QStringLiteral("Ziehen Sie ein Sonderzeichen auf einen Button der "
                                               "Sonderzeichenpalette."));
    ListBox1->setFlow(QListView::LeftToRight);
    ListBox1->setWrapping(true);
    ListBox1->setResizeMode(QListView::Adjust);
    ListBox1->setUniformItemSizes(true);
    // Ten columns of a fixed item height of 22 pixels.
    ListBox1->setGridSize(
        {(400 - 2 * ListBox1->frameWidth() - ListBox1->style()->pixelMetric(QStyle::PM_ScrollBarExtent)) / 10,
         22});
    ListBox1->setDragEnabled(true);
    ListBox1->setDragDropMode(QAbstractItemView::DragOnly);
    for (const QString& ch : SpecialCharList()) {
        auto* item = new QListWidgetItem(ch, ListBox1);
        item->setTextAlignment(Qt::AlignCenter);
    }
}

void TEinstellungendialog::BuildPage3(QWidget* page)
{
    Label27 = Heading(page, {12, 8, 200, 16}, QStringLiteral("Feldansicht"));
    for (size_t column = 0; column < kColumnBoxes.size(); ++column) {
        int top = 28;
        for (const ColumnBox& box : kColumnBoxes[column]) {
            auto* check = platform::Place<QCheckBox>(page, {20 + int(column) * 112, top, 108, 20},
                                                     QString::fromUtf8(box.caption));
            // Filed under the field number and not under the position on screen. Fields without a
            // box have no entry set here, which is why the later loops test the pointer first.
            f[size_t(box.field)] = check;
            top += 24;
        }
    }
    Label1 = Heading(page, {12, 190, 200, 16}, QStringLiteral("Hinweis:"));
    Label7 =
        Note(page, {12, 208, 440, 60},
             QStringLiteral("Zur Verbesserung der Übersichtlichkeit der Datenauflistung können Sie die in "
                            "dieser anzuzeigenden Felder selbst bestimmen. Diese Einstellungen wirken sich "
                            "jedoch nicht auf die Bildschirmmaske aus."));
}

void TEinstellungendialog::BuildPage4(QWidget* page)
{
    using platform::Place;
    Label8 = Heading(page, {12, 6, 300, 16}, QStringLiteral("Erscheinungsbild"));
    CheckBox2 =
        Place<QCheckBox>(page, {28, 26, 400, 20}, QStringLiteral("Bildschirmmaske für &640 x 480 benutzen"));
    CheckBox3 =
        Place<QCheckBox>(page, {28, 48, 400, 20}, QStringLiteral("Bildschirmmaske schwarz-&weiß darstellen"));
    CheckBox1 = Place<QCheckBox>(page, {28, 70, 400, 20},
                                 QStringLiteral("&Sonderzeichenliste in Bildschirmmaske immer aktivieren"));
    Label6 = Heading(page, {12, 100, 300, 16}, QStringLiteral("Verhalten der Referenztabellen:"));
    Label25 = Place<QLabel>(page, {28, 122, 110, 16}, QStringLiteral("Titel-Reftab.:"));
    ComboBox1 = Place<QComboBox>(page, {140, 118, 120, 24});
    Label26 = Place<QLabel>(page, {28, 148, 110, 16}, QStringLiteral("Katalog-Reftab.:"));
    ComboBox2 = Place<QComboBox>(page, {140, 144, 120, 24});
    // The position in the list is the stored value: 0 is "Classic" and 1 is "Automatik".
    // Reordering or inserting entries would change the meaning of saved settings.
    for (QComboBox* box : {ComboBox1, ComboBox2})
        box->addItems({QStringLiteral("Classic"), QStringLiteral("Automatik")});
    Label11 = Heading(page, {12, 180, 300, 16}, QStringLiteral("Schriftarteinstellungen"));
    Label9 = Place<QLabel>(page, {28, 200, 300, 16}, QStringLiteral("Schrift&art für Bildschirmmaske:"));
    Label10 = Place<QLabel>(page, {28, 218, 380, 22});
    BitBtn4 = GlyphButton(page, {418, 206, 28, 28}, FontGlyph(), {});
    Label9->setBuddy(BitBtn4);
    Label2 = Heading(page, {12, 242, 80, 16}, QStringLiteral("Hinweis:"));
    Label12 =
        Note(page, {84, 242, 370, 48},
             QStringLiteral("Die Schriftart, die Sie in der Bildschirmmaske verwenden, wird auch für die "
                            "Sonderzeichentabellen in Karto verwendet sowie bei der Darstellung der "
                            "Referenztabellen."));

    connect(BitBtn4, &QPushButton::clicked, this, &TEinstellungendialog::SpeedButton3Click);
    // The question about the font size is meant for mouse clicks. The filter sees the button
    // release before the check box handles it, and clicked is emitted during that handling, so the
    // flag is already set. Toggling by keyboard sends no mouse release and asks nothing.
    CheckBox2->installEventFilter(this);
    connect(CheckBox2, &QCheckBox::clicked, this, [this] {
        if (mouseOnSmallMask_)
            CheckBox2MouseUp();
        mouseOnSmallMask_ = false;
    });
}

void TEinstellungendialog::BuildPage5(QWidget* page)
{
    Label21 = Heading(page, {12, 8, 400, 16}, QStringLiteral("Beizubehaltende Feldinhalte bei Neueingabe:"));
    for (int i = 1; i <= 17; ++i) {
        // Fills downwards, six boxes to a column: 6 is the last of column 0, 7 starts column 1,
        // and 17 is in column 2, row 4, at x 320 and y 124.
        const int column = (i - 1) / 6;
        const int row = (i - 1) % 6;
        Ncheck[size_t(i)] = platform::Place<QCheckBox>(page, {20 + column * 150, 28 + row * 24, 146, 20},
                                                       QString::fromUtf8(kKeepCaptions[i]));
    }
    Label22 = Heading(page, {12, 190, 200, 16}, QStringLiteral("Hinweis:"));
    Label23 =
        Note(page, {12, 208, 440, 60},
             QStringLiteral("Die oben angekreuzten Felder werden beim Abspeichern eines neuen Datensatzes "
                            "nicht gelöscht, sondern behalten ihren Inhalt. Praktisch ist die Beibehaltung "
                            "bestimmter Feldinhalte bei der Eingabe von Zeitschriftartikeln."));
}

void TEinstellungendialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown by the caller, not coming back from a minimised state.
    if (!event->spontaneous())
        FormActivate();
}

// Just notes which button was released and passes the event on; returning true here would swallow
// the release, and the box would no longer toggle.
bool TEinstellungendialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CheckBox2 && event->type() == QEvent::MouseButtonRelease)
        mouseOnSmallMask_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    return QDialog::eventFilter(watched, event);
}

void TEinstellungendialog::FormActivate()
{
    const Tdatenbank1& s = *Settings;
    tempedit->setText(s.TempDir);
    Edit3->setText(s.ReferenceDir);
    ComboBox1->setCurrentIndex(s.TitleRefAuto);
    ComboBox2->setCurrentIndex(s.CatalogRefAuto);
    QFont panelFont = Panel2->font();
    panelFont.setBold(true);
    panelFont.setItalic(true);
    Panel2->setFont(panelFont);
    Panel2->SetCaption(s.NetworkMode ? QStringLiteral("BDE Standard - Aktiv")
                                     : QStringLiteral("Deaktiviert durch Benutzer"));
    const FontSpec dialogFont = SettingsFonts().DialogFont();
    Label17->setText(dialogFont.Name + QStringLiteral(", ") + QString::number(dialogFont.Size) +
                     QStringLiteral(" Punkt"));
    Label17->adjustSize();
    CheckBox7->setChecked(s.ShowHints != 0);
    // Called explicitly because toggled is emitted only on a change. If the box already has the
    // stored state, setChecked stays silent and the pause controls would keep their old enabled
    // state.
    CheckBox7Click();
    SpinEdit1->setValue(s.HintPause);
    // setValue likewise emits nothing for an unchanged value, so the pause is passed on by hand.
    // It is read back from the spin box, which limits it to 0..32000.
    platform::HintSystem::Instance().SetHintPause(SpinEdit1->value());
    for (int k = 1; k <= 32; ++k)
        SetPaletteChar(k, s.SpecialChars[k]);
    for (int i = 0; i < kRecordFields; ++i) {
        // Any width above 0 counts as visible; the width itself is not held in the dialog and
        // stays in Settings until OK.
        if (f[size_t(i)])
            f[size_t(i)]->setChecked(s.FieldWidths[i] > 0);
    }
    CheckBox1->setChecked(s.ShowSpecialChars != 0);
    // setChecked does not emit clicked, so loading the value does not raise the question about the
    // font size.
    CheckBox2->setChecked(s.SmallMask != 0);
    CheckBox3->setChecked(s.BlackWhite != 0);
}

// Copies the controls into Settings first, then writes the sections, then runs the handler, so
// that rebuilt forms can read the new values. The dialog is closed last and is still open while
// the handler works.
void TEinstellungendialog::OKBtnClick()
{
    Tdatenbank1& s = *Settings;
    for (int i = 1; i <= 17; ++i)
        s.KeepContents[i] = Ncheck[size_t(i)]->isChecked() ? 1 : 0;
    s.TempDir = tempedit->text();
    s.ReferenceDir = Edit3->text();
    s.TitleRefAuto = int16_t(ComboBox1->currentIndex());
    s.CatalogRefAuto = int16_t(ComboBox2->currentIndex());
    std::array<bool, kRecordFields> visible{};
    // A field without a box is reported as not visible. That does not hide it, since
    // ApplyVisibleColumns skips such fields or, for 16 to 24, follows field 15.
    for (int i = 0; i < kRecordFields; ++i)
        visible[size_t(i)] = f[size_t(i)] && f[size_t(i)]->isChecked();
    ApplyVisibleColumns(s.FieldWidths, visible);
    s.ShowHints = CheckBox7->isChecked() ? 1 : 0;
    s.HintPause = int16_t(SpinEdit1->value());
    platform::HintSystem::Instance().SetHintPause(s.HintPause);
    // Hints were on when the dialog was created and are now switched off: the running hint system
    // gets a pause of 32 seconds, while Settings keeps the value chosen by the user for the next
    // time hints are enabled.
    if (!CheckBox7->isChecked() && hintsOnAtCreation_)
        platform::HintSystem::Instance().SetHintPause(kHintsOffPause);
    for (int k = 1; k <= 32; ++k)
        s.SpecialChars[k] = PaletteChar(k);
    s.ShowSpecialChars = CheckBox1->isChecked() ? 1 : 0;
    s.SmallMask = CheckBox2->isChecked() ? 1 : 0;
    s.BlackWhite = CheckBox3->isChecked() ? 1 : 0;
    WriteIniSection(QStringLiteral("Feldbeschreibung"));
    WriteIniSection(QStringLiteral("Datenbanken"));
    WriteIniSection(QStringLiteral("Sonderzeichen"));
    {
        platform::WaitCursor wait;
        // Calling an empty std::function throws, so the handler is optional and skipped when none
        // is registered.
        if (RecreateHandler())
            RecreateHandler()();
    }
    accept();
}

void TEinstellungendialog::SpeedButton8Click()
{
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    const QFont chosen = FontDialog1->selectedFont();
    FontDialog1->setCurrentFont(chosen);
    // Starts from the stored font and replaces name and size, so bold, italic or underline picked
    // in the font dialog are ignored here, unlike in SpeedButton3Click.
    FontSpec font = SettingsFonts().DialogFont();
    font.Name = chosen.family();
    font.Size = platform::PointSizeOf(chosen);
    SettingsFonts().SetDialogFont(font);
    Label17->setText(font.Name + QStringLiteral(" ,") + QString::number(font.Size) +
                     QStringLiteral(" Punkt"));
    Label17->setFont(platform::ScreenFont(font.Name, font.Size));
    Label17->adjustSize();
    platform::MessageBox(
        this, QStringLiteral("Diese Einstellung wird erst durch einen Neustart von Karto aktiviert."),
        QApplication::applicationName(), platform::MessageButtons::Ok, platform::MessageIcon::Information);
}

void TEinstellungendialog::SpeedButton3Click()
{
    const FontSpec current = SettingsFonts().EditorFont();
    // The shared font dialog may still hold the choice made for the screen elements, so it is
    // preset with the editor font, including its style.
    QFont preset(current.Name, current.Size);
    preset.setBold(current.Bold);
    preset.setItalic(current.Italic);
    preset.setUnderline(current.Underline);
    FontDialog1->setCurrentFont(preset);
    if (FontDialog1->exec() == QDialog::Accepted) {
        const QFont chosen = FontDialog1->selectedFont();
        const FontSpec font{chosen.family(), platform::PointSizeOf(chosen), chosen.bold(), chosen.italic(),
                            chosen.underline()};
        SettingsFonts().SetEditorFont(font);
        ListBox1->setFont(ListFontOf(font));
    }
    // Runs after a cancel too, when it simply shows the stored font again. The character list
    // changes on acceptance alone and keeps its fixed 14 points whatever size was chosen.
    ShowEditorFont();
    unsetCursor();
}

void TEinstellungendialog::ShowEditorFont()
{
    // Reads the stored font again, so callers must save a change before calling this. A bold
    // 11-point Arial reads "Arial, 11 Punkt, Fett". The font is set before adjustSize, which
    // measures the text with it.
    const FontSpec font = SettingsFonts().EditorFont();
    Label10->setFont(ScreenFontOf(font));
    Label10->setText(font.Name + QStringLiteral(", ") + QString::number(font.Size) +
                     QStringLiteral(" Punkt,") + StyleWord(font));
    Label10->adjustSize();
}

// Serves both path fields. The browser starts from the directory derived from the field's current
// text, and the text is replaced only on acceptance; setText also works on the read-only field.
void TEinstellungendialog::ChooseDirectory(QLineEdit* edit)
{
    const FontSpec font = SettingsFonts().DialogFont();
    TVerzeichnisdialog dialog(this, platform::ScreenFont(font.Name, font.Size), Settings->ShowHints != 0);
    dialog.DirectoryListBox1->SetDirectory(TVerzeichnisdialog::StartDirectoryFor(edit->text()));
    if (dialog.exec() == QDialog::Accepted)
        edit->setText(dialog.DirectoryListBox1->Directory());
}

void TEinstellungendialog::CheckBox2MouseUp()
{
    // The box has already toggled when this runs, so isChecked() gives the new state: ticked
    // offers 8 points, unticked 11.
    const bool small = CheckBox2->isChecked();
    const QString question =
        small ? QStringLiteral(
                    "Sie haben die kleine Bildschirmmaske angewählt. Die darin verwendete Schriftart auf "
                    "8 Punkt anpassen ?")
              : QStringLiteral("Sie haben die Bildschirmmaske für 800x600 angewählt. Die darin verwendete "
                               "Schriftart auf 11 Punkt anpassen ?");
    if (Ask(this, question) != platform::MessageResult::Yes)
        return;
    // Just the size changes; family and style stay. The new font is stored at once, without
    // waiting for OK.
    FontSpec font = SettingsFonts().EditorFont();
    font.Size = small ? 8 : 11;
    SettingsFonts().SetEditorFont(font);
    ShowEditorFont();
}

void TEinstellungendialog::CheckBox7Click()
{
    const bool on = CheckBox7->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(Label20), static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(Label24)})
        w->setEnabled(on);
}

bool TEinstellungendialog::Button1DragOver(const QObject* source) const
{
    // Accepts drags from this dialog's own character list. For a drag from another application
    // source() is null, which does not match and is refused.
    return source == ListBox1;
}

void TEinstellungendialog::Button1DragDrop(int k)
{
    // The drop carries no character of its own into this method; the list's current row stands for
    // the dragged item. With no current row, -1, the button keeps its character.
    const int row = ListBox1->currentRow();
    if (row >= 0)
        SetPaletteChar(k, ListBox1->item(row)->text());
}

// k counts from 1 to 32, as in Settings.SpecialChars, while the Button array counts from 0. Longer
// text is cut to its first UTF-16 unit, and empty text clears the button.
void TEinstellungendialog::SetPaletteChar(int k, const QString& ch)
{
    // "&" would be taken as a mnemonic mark: it is shown doubled.
    QString text = ch.left(1);
    text.replace(u'&', QStringLiteral("&&"));
    Button[size_t(k - 1)]->setText(text);
}

// Undoes the doubling of SetPaletteChar, so a button holding "&&" yields "&". Until OK the
// button's text is the place where a changed palette character is kept, so both methods must agree
// on this form.
QString TEinstellungendialog::PaletteChar(int k) const
{
    QString text = Button[size_t(k - 1)]->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text.left(1);
}
