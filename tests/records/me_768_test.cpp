// The record editor form: modes, layouts, panel, keys, navigation, look-ups and saving through
// the browse window.
#include "editor_form_fixture.h"

#include "records/editinputs.h"
#include "records/editorlayout.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace {

using namespace karto::test;
using platform::MessageResult;

std::vector<Fields> Library()
{
    return {{{"AUTOR", "Kafka, Franz"}, {"TITEL", "Der Proceß"}, {"JAHR", "1925"}, {"AUFLAGE", "3"}},
            {{"AUTOR", "Mann, Thomas"}, {"TITEL", "Der Zauberberg"}, {"JAHR", "1924"}},
            {{"AUTOR", "Musil, Robert"}, {"TITEL", "Der Mann ohne Eigenschaften"}, {"MEMO1", "Band 1\r\nBand 2"}}};
}

class EditorForm : public EditorFormTest {};

TEST_F(EditorForm, EachModeHasItsCaptionButtonsAndWritableInputs)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    w->setWindowTitle(QStringLiteral("Pflege: lit"));
    struct Case {
        uint8_t mode;
        const char* caption;
        bool navigation, save, deleting, panelButton, readOnly;
        const char* saveHint;
    } cases[] = {
        {0, "Datensatz editieren: Pflege: lit", true, true, true, true, false, "Änderungen abspeichern"},
        {1, "Neuen Datensatz erstellen: Pflege: lit", false, true, false, true, false, "Neuen Datensatz abspeichern"},
        {2, "Datensatz anzeigen: Pflege: lit", true, false, false, false, true, ""},
    };
    for (const Case& c : cases) {
        TEditmaske* e = ShowEditor(w, c.mode);
        EXPECT_EQ(e->windowTitle(), QString::fromUtf8(c.caption));
        for (QToolButton* b : {e->SpeedButton1, e->SpeedButton2, e->SpeedButton3, e->SpeedButton4})
            EXPECT_EQ(b->isEnabled(), c.navigation) << c.mode << " " << b->objectName().toStdString();
        EXPECT_FALSE(e->SpeedButton5->isEnabled()) << "nothing to save yet";
        EXPECT_EQ(e->SpeedButton7->isEnabled(), c.deleting) << c.mode;
        EXPECT_EQ(e->SpeedButton8->isEnabled(), c.panelButton) << c.mode;
        EXPECT_EQ(e->SpeedButton5->toolTip(), QString::fromUtf8(c.saveHint)) << c.mode;
        for (EditorInput input : AllInputs()) {
            QWidget* in = e->Input(input);
            bool readOnly = qobject_cast<QLineEdit*>(in)  ? static_cast<QLineEdit*>(in)->isReadOnly()
                            : qobject_cast<TextMemo*>(in) ? static_cast<TextMemo*>(in)->isReadOnly()
                                                          : false;
            EXPECT_EQ(readOnly, c.readOnly && input != EditorInput::SpinEdit1) << c.mode << " " << InputInfo(input).name;
        }
        // A change enables discard, and save outside view mode.
        e->SpinEdit1->setValue(7);
        QApplication::processEvents();
        EXPECT_EQ(e->RecordChanged(), 1);
        EXPECT_TRUE(e->SpeedButton6->isEnabled()) << c.mode;
        EXPECT_EQ(e->SpeedButton5->isEnabled(), c.save) << c.mode;
        if (c.mode != 2)
            boxes.ExpectExact(QString::fromUtf8(EditorTexts::kChangedSave), MessageResult::No);
        e->close();
        EXPECT_FALSE(e->isVisible());
    }
    // View mode saved nothing: the edition is as before.
    auto t = Reopen(Settings->DbPaths[1].toStdString());
    for (t->First(); !t->Eof(); t->Next())
        EXPECT_NE(t->FieldByName("AUFLAGE")->AsInteger(), 7);
}

TEST_F(EditorForm, EveryControlLiesInsideTheClientAreaOfItsLayout)
{
    for (uint8_t small : {0, 1}) {
        Settings->SmallMask = small;
        CreateRecordEditorForms();
        TEditmaske* e = Editmaske;
        const QSize client = EditorClientSize(small);
        EXPECT_EQ(e->size(), client) << int(small);
        const QRect area(QPoint(0, 0), client);
        int checked = 0;
        for (QWidget* child : e->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (child == e->Panel1 || child->isWindow())
                continue;
            EXPECT_TRUE(area.contains(child->geometry())) << int(small) << " " << child->objectName().toStdString();
            ++checked;
        }
        EXPECT_EQ(checked, kEditorInputs + 20 + 4 + 9) << "inputs, labels, bevels, buttons";
        // The panel lies beyond, reached by widening the form; its buttons inside it.
        EXPECT_GE(e->Panel1->x(), client.width());
        EXPECT_LE(e->Panel1->geometry().right() + 1, EditorWidthWithPanel(small));
        for (QPushButton* b : e->Buttons)
            EXPECT_TRUE(e->Panel1->rect().contains(b->geometry())) << b->objectName().toStdString();
        EXPECT_EQ(e->Buttons.size(), 32);
    }
}

TEST_F(EditorForm, ThePanelOpensWithTheSettingAndWidensTheForm)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    Settings->ShowSpecialChars = 1;
    CreateRecordEditorForms();
    const int base = EditorClientSize(false).width();
    TEditmaske* e = ShowEditor(w, 0);
    EXPECT_TRUE(e->Panel1->isVisible());
    EXPECT_TRUE(e->SpeedButton8->isChecked());
    EXPECT_EQ(e->width(), EditorWidthWithPanel(false));
    e->SpeedButton8->click();
    EXPECT_FALSE(e->Panel1->isVisible());
    EXPECT_EQ(e->width(), base);
    e->SpeedButton8->click();
    EXPECT_EQ(e->width(), EditorWidthWithPanel(false));
    e->close();
    e = ShowEditor(w, 2);
    EXPECT_FALSE(e->Panel1->isVisible());
    EXPECT_FALSE(e->SpeedButton8->isEnabled());
    EXPECT_EQ(e->width(), base);
    e->close();
}

TEST_F(EditorForm, ASpecialCharacterGoesInAtTheCaretOfTheLastInputWithoutTheClipboard)
{
    CreateDatabase("lit.dbf", Library());
    TMDIChild* w = Open(1);
    TEditmaske* e = ShowEditor(w, 0);
    QApplication::clipboard()->setText(QStringLiteral("Zwischenablage"));
    struct Case {
        QWidget* input;
        const char* before;
        int caret;
        const char* after;
    } cases[] = {
        {e->editautor, "Kfka", 1, "KÁfka"},
        {e->Dbmemo1, "Zeile\nzwei", 6, "Zeile\nÁzwei"},
        {e->Edittitel1, "", 0, "Á"},
    };
    for (const Case& c : cases) {
        if (auto* edit = qobject_cast<QLineEdit*>(c.input)) {
            edit->setText(QString::fromUtf8(c.before));
            edit->setCursorPosition(c.caret);
        } else {
            auto* memo = static_cast<TextMemo*>(c.input);
            memo->setPlainText(QString::fromUtf8(c.before));
            QTextCursor cursor = memo->textCursor();
            cursor.setPosition(c.caret);
            memo->setTextCursor(cursor);
        }
        c.input->setFocus();
        QApplication::processEvents();
        e->Buttons[0]->click();
        QString text = qobject_cast<QLineEdit*>(c.input) ? static_cast<QLineEdit*>(c.input)->text()
                                                          : static_cast<TextMemo*>(c.input)->toPlainText();
        EXPECT_EQ(text, QString::fromUtf8(c.after));
        EXPECT_EQ(e->SuppressList, 1);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Zwischenablage"));
    // A full input takes nothing.
    e->Editstatus->setText(QStringLiteral("ABCD"));
    e->Editstatus->setFocus();
    QApplication::processEvents();
    e->Buttons[0]->click();
    EXPECT_EQ(e->Editstatus->text(), QStringLiteral("ABCD"));
    boxes.Expect("verändert", MessageResult::No);
    e->close();
}

} // namespace
