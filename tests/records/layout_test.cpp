// The browse window's looks from KARTO.INI and back: grid fonts, captions, widths and column
// positions, the field-heading dialog, and drag-and-drop copy between windows.
#include "browse_fixture.h"

#include "records/browse/browselayout.h"
#include "records/browse/felduber.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using karto::test::BrowseTest;
using karto::test::Fields;
using platform::MessageResult;

namespace {

TEST(GridFont, FontValuesAreReadOverTheCurrentFontAndWrittenBack)
{
    // Supplies whatever a value leaves out or spells in an unknown way. In
    // "Arial,x,lila,unterstrichen" the size is no number, and neither colour nor style is known,
    // so 9, black and normal remain and only the name is taken. "Error" has no commas and
    // therefore changes the name alone.
    const GridFont current{QStringLiteral("Arial"), 9, Qt::black, false, false};
    struct Case {
        const char* value;
        GridFont read;
        // Differs from value where the writer has its own spelling: "fettkursiv" comes back as
        // "Fettkursiv", and "Weiß,FETT" as "weiß,fett". Reading ignores case, writing uses one
        // fixed form.
        const char* written;
    } cases[] = {
        {"Arial,10,rot,fettkursiv", {"Arial", 10, QColor(0xFF0000), true, true}, "Arial,10,rot,Fettkursiv"},
        {"Times New Roman,8,blau,fett",
         {"Times New Roman", 8, QColor(0x0000FF), true, false},
         "Times New Roman,8,blau,fett"},
        {"Arial,9,violett,kursiv", {"Arial", 9, QColor(0x800080), false, true}, "Arial,9,violett,kursiv"},
        {"Arial,11,Weiß,FETT", {"Arial", 11, QColor(0xFFFFFF), true, false}, "Arial,11,weiß,fett"},
        {"Arial,12,karibikblau,Fettkursiv",
         {"Arial", 12, QColor(0x00FFFF), true, true},
         "Arial,12,karibikblau,Fettkursiv"},
        {"Error", {"Error", 9, Qt::black, false, false}, "Error,9,schwarz,normal"},
        {"Arial,x,lila,unterstrichen", {"Arial", 9, Qt::black, false, false}, "Arial,9,schwarz,normal"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        GridFont f = ParseGridFont(QString::fromUtf8(k.value), current);
        EXPECT_EQ(k.read.Name, f.Name);
        EXPECT_EQ(k.read.Size, f.Size);
        EXPECT_EQ(k.read.Colour.rgb(), f.Colour.rgb());
        EXPECT_EQ(k.read.Bold, f.Bold);
        EXPECT_EQ(k.read.Italic, f.Italic);
        EXPECT_EQ(QString::fromUtf8(k.written), FormatGridFont(f));
    }
    // A colour outside the sixteen is written so that reading it leaves the colour alone.
    QString odd = FormatGridFont({QStringLiteral("Arial"), 10, QColor(0x123456), false, false});
    EXPECT_EQ(QStringLiteral("Arial,10,#123456,normal"), odd);
    // Red is the current colour here so that keeping it can be told apart from falling back to
    // black.
    GridFont red{QStringLiteral("Arial"), 9, QColor(0xFF0000), false, false};
    EXPECT_EQ(QColor(0xFF0000).rgb(), ParseGridFont(odd, red).Colour.rgb());
}

TEST(BrowseLayout, PixelWidthsBecomeCharactersRoundedHalfToEven)
{
    struct Case {
        int pixels, zero, chars;
    } cases[] = {{70, 7, 10}, {74, 7, 11}, {73, 7, 10}, {15, 6, 2}, {21, 6, 4}, {0, 7, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(k.chars, browselayout::CharsOfPixels(k.pixels, k.zero)) << k.pixels << "/" << k.zero;
}

class GridLayout : public BrowseTest {
protected:
    // Reads the grid's model, so hidden fields are missing and the names come in the order shown.
    // FieldOrder below asks the dataset instead and includes the hidden ones; positions in the INI
    // file refer to that second order.
    QStringList Columns(TMDIChild* w)
    {
        QStringList names;
        auto& m = w->Pflegegrid1->GridModel();
        for (int c = 0; c < m.columnCount(); ++c)
            names << m.FieldAt(c)->FieldName();
        return names;
    }
    QStringList FieldOrder(TDataSet* ds)
    {
        QStringList names;
        for (int i = 0; i < ds->FieldCount(); ++i)
            names << ds->Fields(i)->FieldName();
        return names;
    }
    static QStringList NumberOrder()
    {
        QStringList names;
        for (int i = 0; i < kRecordFields; ++i)
            names << FieldNameByNumber(i);
        return names;
    }
};

TEST_F(GridLayout, IsReadFromKartoIniAndWrittenBack)
{
    CreateDatabase("lit.dbf", {{{"AUTOR", "Mann"}, {"TITEL", "Zauberberg"}, {"AUFLAGE", "3"}}});
    // A width of 0 hides a field. Clearing them all first leaves exactly the five fields set below
    // as columns.
    for (int i = 0; i < kRecordFields; ++i)
        Settings->FieldWidths[i] = 0;
    Settings->FieldWidths[2] = 140; // AUTOR
    Settings->FieldWidths[4] = 200; // TITEL
    Settings->FieldWidths[11] = 35; // JAHR
    Settings->FieldWidths[25] = 90; // ISBN
    Settings->FieldWidths[31] = 30; // AUFLAGE
    WriteIni(
        "[Karto]\r\nVorsortierung=AUTOR\r\n\r\n[Schrifteinstellungen]\r\nTitel=Arial,10,rot,fettkursiv\r\n"
        "Daten=Times New Roman,9,violett,fett\r\n\r\n[Feldposition]\r\nTITEL=0\r\nAutor=1\r\nJAHR=2\r\n"
        "AUFLAGE=3\r\n");
    TMDIChild* w = Open(1);
    TOwnDBGrid* g = w->Pflegegrid1;
    EXPECT_TRUE(g->isVisibleTo(w));
    EXPECT_TRUE(g->TitleFont().bold());
    EXPECT_TRUE(g->TitleFont().italic());
    EXPECT_EQ(QColor(0xFF0000), g->TitleColour());
    EXPECT_EQ(QStringLiteral("Times New Roman"), g->DataFont().family());
    EXPECT_TRUE(g->DataFont().bold());
    EXPECT_EQ(QColor(0x800080), g->DataColour());

    // Positions are taken from field 31 down to 0, each move closing up the others.
    EXPECT_EQ(QStringList({"TITEL", "AUTOR", "ISBN", "JAHR", "AUFLAGE"}), Columns(w));
    EXPECT_EQ(QStringLiteral("titel"), g->GridModel().headerData(0, Qt::Horizontal).toString());
    TDataSet* ds = w->ShownDataSet();
    const int zero = w->ZeroWidth();
    // The INI file holds pixels, the field holds characters. The 140 pixels are turned into
    // characters with the window's zero width, and the grid works out its column width from those
    // characters again, so the column need not be exactly 140 pixels wide.
    EXPECT_EQ(browselayout::CharsOfPixels(140, zero),
              ds->FieldByName(QStringLiteral("AUTOR"))->DisplayWidth());
    EXPECT_EQ(g->ColumnWidthOf(ds->FieldByName(QStringLiteral("AUTOR"))->DisplayWidth()), g->columnWidth(1));
    EXPECT_EQ(Qt::AlignRight, ds->FieldByName(QStringLiteral("ISBN"))->Alignment());
    EXPECT_EQ(Qt::AlignRight, ds->FieldByName(QStringLiteral("AUFLAGE"))->Alignment());
    EXPECT_EQ(Qt::AlignLeft, ds->FieldByName(QStringLiteral("TITEL"))->Alignment());

    // Saving sizes and positions: shown widths from the fields, hidden ones stay 0; the fonts too.
    ds->FieldByName(QStringLiteral("AUTOR"))->SetDisplayWidth(30);
    // Changed in memory only. SaveSizes must leave the old sort order in the file, and SaveAll
    // further down then writes the new one.
    Settings->DefaultSort = "TITEL";
    w->SaveSizes();
    EXPECT_EQ(30 * zero, Settings->FieldWidths[2]);
    EXPECT_EQ(0, Settings->FieldWidths[0]);
    std::string ini = Ini();
    // The C++ escape stands for two backslashes in the file, which separate the caption from the
    // width. The width is saved in pixels, 30 characters times the zero width.
    EXPECT_NE(std::string::npos, ini.find("AUTOR=autor\\\\" + std::to_string(30 * zero) + "\r\n"));
    EXPECT_NE(std::string::npos, ini.find("BEARB=bearb\\\\0\r\n"));
    EXPECT_NE(std::string::npos, ini.find("TITEL=0\r\n"));
    EXPECT_NE(std::string::npos, ini.find("Autor=1\r\n"));
    // Saved positions count hidden fields too. BEARB has width 0 but stands third in the dataset,
    // behind TITEL and AUTOR, because those two were moved in front of it.
    EXPECT_NE(std::string::npos, ini.find("BEARB=2\r\n"));
    EXPECT_NE(std::string::npos, ini.find("Titel=Arial,10,rot,Fettkursiv\r\n"));
    EXPECT_NE(std::string::npos, ini.find("Daten=Times New Roman,9,violett,fett\r\n"));
    EXPECT_NE(std::string::npos, ini.find("Vorsortierung=AUTOR\r\n")); // only "Alle" writes it
    w->SaveAll();
    EXPECT_NE(std::string::npos, Ini().find("Vorsortierung=TITEL\r\n"));

    // The saved layout comes back in a new window.
    TMDIChild* again = Open(1);
    EXPECT_EQ(Columns(w), Columns(again));
    EXPECT_EQ(30, again->ShownDataSet()->FieldByName(QStringLiteral("AUTOR"))->DisplayWidth());
}

TEST_F(GridLayout, ChoosingShownFieldsPutsTheFieldsBackInNumberOrderBeforeTheNewLayout)
{
    CreateDatabase("lit.dbf", {{{"AUTOR", "Mann"}}});
    WriteIni("[Feldposition]\r\nAUFLAGE=0\r\n");
    // Takes the place of the settings dialog: even field numbers get 50 pixels and odd ones 0, so
    // 16 of the 32 fields are to be shown.
    BrowseCommandHandlers().FieldSettings = [](TMDIChild&) {
        for (int i = 0; i < kRecordFields; ++i)
            Settings->FieldWidths[i] = i % 2 ? 0 : 50;
    };
    TMDIChild* w = Open(1);
    ASSERT_EQ(QStringLiteral("AUFLAGE"), w->ShownDataSet()->Fields(0)->FieldName());
    w->ChooseShownFields();
    // These two checks must come before WaitFor. ChooseShownFields itself only restores the number
    // order, with all fields as columns; the new widths and positions are applied later, when
    // events are processed and LayoutDone becomes 1.
    EXPECT_EQ(NumberOrder(), FieldOrder(w->ShownDataSet()));
    EXPECT_EQ(kRecordFields, w->Pflegegrid1->GridModel().columnCount());
    WaitFor([&] { return w->LayoutDone == 1; });
    EXPECT_EQ(16, w->Pflegegrid1->GridModel().columnCount());
    // AUFLAGE (31) is hidden now; every other field goes to the default position 1 in turn, from
    // field 30 down, so BEARB (last) lands behind AUTOR.
    EXPECT_EQ(QStringList({"AUTOR", "BEARB", "TITEL"}), Columns(w).mid(0, 3));
}

TEST_F(GridLayout, FieldHeadingDialogStoresCutCaptionsAndRedoesTheLayout)
{
    CreateDatabase("lit.dbf", {{{"AUTOR", "Mann"}}});
    WriteIni("[Feldposition]\r\nAUFLAGE=0\r\n");
    TMDIChild* w = Open(1);
    {
        Tuberschriftendialog cancel(w);
        cancel.show();
        // An edit lives in the dialog's grid until OK. After reject the caption in Settings must
        // still be the old one.
        cancel.StringGrid1->item(0, 1)->setText(QStringLiteral("nie"));
        cancel.reject();
        EXPECT_EQ(QStringLiteral("bearb"), Settings->FieldCaptions[0]);
    }
    Tuberschriftendialog d(w);
    d.show();
    ASSERT_EQ(Tuberschriftendialog::kRows, d.StringGrid1->rowCount());
    // The row number is the field number, column 0 holds the field name and column 1 the caption.
    EXPECT_EQ(QStringLiteral("MEMO1"), d.StringGrid1->item(30, 0)->text());
    EXPECT_EQ(QStringLiteral("memo1"), d.StringGrid1->item(30, 1)->text());
    EXPECT_EQ(QStringLiteral("AUFLAGE"), d.StringGrid1->item(31, 0)->text());
    // 35 characters, five more than a caption may have, so 30 must be left after OK.
    d.StringGrid1->item(4, 1)->setText(QString(35, QLatin1Char('T')));
    // Rows and columns moved by the user: each caption stays with the field named in its row.
    d.StringGrid1->verticalHeader()->moveSection(0, 1); // BEARB's row now stands below STATUS's
    // Swaps the two columns on screen as well. Moving a section changes the visual order only,
    // while item() goes by logical row and column, so item(0, 1) is still BEARB's caption. Reading
    // the captions in visual order would store them under the wrong fields, which the checks on
    // BEARB and STATUS would show.
    d.StringGrid1->horizontalHeader()->moveSection(1, 0);
    d.StringGrid1->item(0, 1)->setText(QStringLiteral("Bearbeitung"));
    d.OKBtn->click();
    EXPECT_EQ(QDialog::Accepted, d.result());
    EXPECT_EQ(QString(30, QLatin1Char('T')), Settings->FieldCaptions[4]);
    EXPECT_EQ(QStringLiteral("Bearbeitung"), Settings->FieldCaptions[0]);
    EXPECT_EQ(QStringLiteral("status"), Settings->FieldCaptions[1]);
    // OK has put the fields back in number order but the new layout is still pending, so these
    // checks have to stand before WaitFor. Afterwards AUFLAGE is first again, as the INI file
    // asks.
    EXPECT_EQ(0, w->LayoutDone);
    EXPECT_EQ(NumberOrder(), FieldOrder(w->ShownDataSet()));
    WaitFor([&] { return w->LayoutDone == 1; });
    EXPECT_EQ(QStringLiteral("AUFLAGE"), w->ShownDataSet()->Fields(0)->FieldName());
    EXPECT_EQ(QString(30, QLatin1Char('T')),
              w->ShownDataSet()->FieldByName(QStringLiteral("TITEL"))->DisplayLabel());
}

class DragCopy : public BrowseTest {};

TEST_F(DragCopy, AcceptsOnlyAnotherBrowseWindowsGridOverADatabaseWindow)
{
    // Mixes text, a date, a year and a memo, and leaves AUFLAGE out, so the copy is tested for
    // different kinds of value and for a null.
    Fields book{{"AUTOR", "Mann"},
                {"TITEL", "Zauberberg"},
                {"AM", "01.02.1997"},
                {"JAHR", "1924"},
                {"MEMO1", "Notiz über Davos"}};
    CreateDatabase("eins.dbf", {book});
    CreateDatabase("zwei.dbf", {{{"AUTOR", "Kafka"}, {"TITEL", "Der Proceß"}}});
    TMDIChild* a = Open(1);
    TMDIChild* b = Open(2);
    // A second window on the same database as the first, to show that the rule looks at the window
    // and not at the database.
    TMDIChild* a2 = Open(1);
    // An answer window over database 2.
    auto source = session.Open(Settings->DbPaths[2].toStdString());
    engine::TableDef def = LiteratureTable();
    // The answer table has the fields of a literature table but none of its indexes.
    def.indexes.clear();
    session.CreateTable(dir.file("ANTW.dbf"), def, true);
    {
        auto answer = session.Open(dir.file("ANTW.dbf"));
        answer->Append();
        for (size_t i = 0; i < source->FieldCount(); ++i)
            answer->SetField(i, source->Field(i));
        answer->Post();
    }
    Settings->CurrentDb = 2;
    TMDIChild* q = Track(new TMDIChild(karto::test::AnswerRequest(2, dir.file("ANTW")), session));
    ASSERT_TRUE(q->IsAnswerWindow());
    // A grid that belongs to no browse window.
    TOwnDBGrid stray;

    struct Case {
        TMDIChild* target;
        TOwnDBGrid* source;
        bool accepted;
    } cases[] = {
        {b, a->Pflegegrid1, true},  {a, b->Pflegegrid1, true},  {a2, a->Pflegegrid1, true},
        {a, a->Pflegegrid1, false}, {q, a->Pflegegrid1, false}, {a, q->Pflegegrid1, true},
        {a, &stray, false},         {a, nullptr, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(&k - cases));
        // A refusal sets the source grid back to manual dragging, so the mode is switched on again
        // for each case; otherwise a reset could not be told from a mode left over.
        if (k.source)
            k.source->SetDragMode(TOwnDBGrid::TDragMode::dmAutomatic);
        EXPECT_EQ(k.accepted, k.target->AcceptsDropFrom(k.source));
        if (k.source && !k.accepted) {
            EXPECT_EQ(TOwnDBGrid::TDragMode::dmManual, k.source->DragMode());
        }
    }

    // The drop copies the record, nulls staying null; the target keeps its order.
    b->Table1()->SetIndexName(QStringLiteral("AUTOR"));
    a->Pflegegrid1->SetDragMode(TOwnDBGrid::TDragMode::dmAutomatic);
    b->DropFrom(a->Pflegegrid1);
    EXPECT_EQ(2u, b->Table1()->RecordCount());
    EXPECT_EQ(QStringLiteral("2 Datensätze"), b->Panel3->Caption());
    EXPECT_EQ(QStringLiteral("AUTOR"), b->Table1()->IndexName());
    EXPECT_EQ(TOwnDBGrid::TDragMode::dmManual, a->Pflegegrid1->DragMode());
    // Also moves the table to the copied record, so the field checks that follow read the copy and
    // not Kafka's record.
    ASSERT_TRUE(b->Table1()->FindKey(QStringLiteral("Mann")));
    EXPECT_EQ(QStringLiteral("Zauberberg"), Field(b->Table1(), "TITEL"));
    EXPECT_EQ(QStringLiteral("01.02.1997"), Field(b->Table1(), "AM"));
    EXPECT_EQ(QStringLiteral("1924"), Field(b->Table1(), "JAHR"));
    EXPECT_EQ(QStringLiteral("Notiz über Davos"), Field(b->Table1(), "MEMO1"));
    EXPECT_TRUE(b->Table1()->FieldByName(QStringLiteral("AUFLAGE"))->IsNull());

    // The same record again: refused, nothing copied, the order as it was.
    boxes.ExpectExact(QStringLiteral("Datensatz im Ziel bereits vorhanden."), MessageResult::Ok);
    b->DropFrom(a->Pflegegrid1);
    EXPECT_EQ(2u, b->Table1()->RecordCount());
    EXPECT_EQ(QStringLiteral("AUTOR"), b->Table1()->IndexName());
}

TEST_F(GridLayout, ColumnWidthsOutsideTheGridAreHiddenWithAMessage)
{
    CreateDatabase("lit.dbf", {{{"AUTOR", "Mann"}, {"TITEL", "Zauberberg"}}});
    for (int i = 0; i < kRecordFields; ++i)
        Settings->FieldWidths[i] = 0;
    // One width below the permitted range and one above it, with a usable one between them. Both
    // bad fields are named in a single message, in field-number order.
    Settings->FieldWidths[2] = -5;     // AUTOR
    Settings->FieldWidths[4] = 200;    // TITEL
    Settings->FieldWidths[11] = 32767; // JAHR
    WriteIni("[Karto]\r\nVorsortierung=AUTOR\r\n");
    // Has to be scripted before the window opens, since the message comes up while the layout is
    // being read.
    boxes.ExpectExact(
        QStringLiteral("KARTO.INI: Die Spaltenbreite von AUTOR, JAHR in [Feldbeschreibung] liegt "
                       "außerhalb des Rasters. Die Spalte wird nicht angezeigt."),
        platform::MessageResult::Ok);
    TMDIChild* w = Open(1);
    EXPECT_EQ(0u, boxes.Pending());
    EXPECT_EQ(QStringList({"TITEL"}), Columns(w));
    EXPECT_EQ(0, Settings->FieldWidths[2]); // saved as hidden, never as a negative figure
    EXPECT_EQ(0, Settings->FieldWidths[11]);
    EXPECT_EQ(200, Settings->FieldWidths[4]);
}

} // namespace
