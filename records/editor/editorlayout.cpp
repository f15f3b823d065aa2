/*
 * Holds the record editor's two layouts as fixed numbers and hands them out by input, by table or
 * by button index. The tables for inputs, labels, bevels and buttons are built on the first call
 * and then kept, so the returned references stay valid for the whole run. Each entry carries both
 * layouts, and the caller picks one through EditorPlace::In. The panel, its buttons and the form
 * sizes are worked out per call from the smallMask flag instead. A label in EditorLabels belongs
 * to an input when its name equals that input's label text in MakeLooks.
 */
#include "records/editor/editorlayout.h"

namespace {

// The class library's colour names.
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);
const QColor kDarkPurple(128, 0, 64); // colour value 4194432 ($400080)
const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kMaroon(128, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);

// Builds one input's entry. A small geometry given with three numbers has height 0, which here
// means "as tall as in the normal layout".
InputLook Look(platform::Geometry normal, platform::Geometry small, QColor bg, QColor fg, int help,
               const char* label = nullptr)
{
    // For editautor, {38, 4, 522} thus becomes 38, 4, 522 x 25, while Edittitel1 gives its own 45
    // and keeps it.
    if (small.height == 0)
        small.height = normal.height;
    return {{normal, small}, bg, fg, help, label};
}

// Fills one slot per EditorInput, indexed by the enum value, so the order of the set calls does
// not matter. An input without a set call would keep an empty place and invalid colours, so a new
// enum value needs its own line here.
std::vector<InputLook> MakeLooks()
{
    using I = EditorInput;
    std::vector<InputLook> looks(kEditorInputs);
    auto set = [&](I input, InputLook look) { looks[static_cast<size_t>(input)] = look; };
    set(I::editautor, Look({44, 4, 604, 25}, {38, 4, 522}, kBlue, kWhite, 31, "Label1"));
    set(I::editautor1, Look({43, 32, 604, 25}, {38, 28, 522}, kBlue, kWhite, 31));
    set(I::edittitel, Look({43, 66, 604, 25}, {38, 55, 522}, kBlue, kWhite, 32, "Label2"));
    set(I::Edittitel1, Look({43, 94, 604, 55}, {38, 79, 522, 45}, kBlue, kWhite, 32));
    set(I::editzeitschrift, Look({43, 159, 441, 25}, {38, 131, 381}, kNavy, kWhite, 33, "Label3"));
    set(I::editissn, Look({527, 159, 120, 25}, {454, 131, 106}, kDarkPurple, kYellow, 34, "Label18"));
    set(I::editband, Look({43, 188, 57, 25}, {38, 155, 48}, kNavy, kWhite, 35, "Label19"));
    set(I::editjahrgang, Look({164, 188, 55, 25}, {130, 155, 60}, kNavy, kWhite, 36, "Label20"));
    set(I::editzeitschr1, Look({276, 188, 208, 25}, {233, 155, 186}, kNavy, kWhite, 37, "Umfang"));
    set(I::editisbn, Look({527, 188, 120, 25}, {454, 155, 106}, kDarkPurple, kYellow, 38, "Label17"));
    set(I::editjahr, Look({43, 218, 57, 25}, {38, 179, 53}, kNavy, kYellow, 39, "Label22"));
    set(I::editerscheinungsort, Look({124, 218, 166, 25}, {112, 179, 105}, kNavy, kYellow, 40, "Label21"));
    set(I::SpinEdit1, Look({322, 218, 43, 24}, {243, 179, 35, 25}, kNavy, kYellow, 0, "Label8"));
    set(I::Editverlag, Look({401, 218, 246, 25}, {306, 179, 254}, kNavy, kYellow, 41, "Label11"));
    set(I::editstandort, Look({43, 248, 238, 25}, {38, 203, 195}, kRed, kWhite, 42, "Label4"));
    set(I::Editkatalog, Look({321, 248, 233, 25}, {268, 203, 199}, kRed, kWhite, 43, "Label5"));
    set(I::Editstatus, Look({597, 248, 50, 25}, {505, 203, 55}, kRed, kWhite, 44, "Label16"));
    // Ten keyword boxes in rows of three, filled row by row.
    const int normalColumns[3] = {43, 247, 450}, normalRows[4] = {282, 312, 342, 372};
    // The fourth row holds just the tenth keyword box, in the first column; the "Aufgenommen" and
    // "Bearb" boxes share that row to its right (top 372 normal, 304 small).
    const int smallColumns[3] = {38, 214, 390}, smallRows[4] = {232, 256, 280, 304};
    // Box k sits in column k % 3 and row k / 3: k = 7 gives column 1, row 2, so 247, 342 in the
    // normal layout and 214, 280 in the small one. The cast relies on Editschlagwort and
    // Editschlagwort0 to Editschlagwort8 being consecutive in the enum. The first box alone names
    // a label, which stands for all ten.
    for (int k = 0; k < 10; ++k) {
        I input = static_cast<I>(static_cast<int>(I::Editschlagwort) + k);
        set(input, Look({normalColumns[k % 3], normalRows[k / 3], 197, 25},
                        {smallColumns[k % 3], smallRows[k / 3], 170}, kYellow, kBlack, 45,
                        k == 0 ? "Label6" : nullptr));
    }
    set(I::Editaufgenommenvon, Look({295, 372, 103, 25}, {253, 304, 90}, kMaroon, kYellow, 46, "Label24"));
    set(I::Editaufgenommenam, Look({451, 372, 109, 25}, {387, 304, 109}, kMaroon, kYellow, 47, "Label23"));
    set(I::Editbearb, Look({597, 372, 50, 25}, {523, 304, 37}, kMaroon, kYellow, 48, "Label25"));
    set(I::Dbmemo1, Look({44, 403, 604, 112}, {38, 331, 521, 64}, kWhite, kBlack, 49, "Label7"));
    return looks;
}

} // namespace

// The index is not checked: the input must be a real one, not kEditorInputCount.
const InputLook& LookOf(EditorInput input)
{
    static const std::vector<InputLook> looks = MakeLooks();
    return looks[static_cast<size_t>(input)];
}

QString InputHint(EditorInput input)
{
    using I = EditorInput;
    switch (input) {
    case I::SpinEdit1:
        return {};
    case I::Editaufgenommenam:
        return QStringLiteral("F1 für Eingabehilfe; mit F4 das Systemdatum enthalten.");
    case I::Editstatus:
        return QStringLiteral("Mit F1 Eingabehilfe zum Status erhalten. Mit Enter ins nächste Feld.");
    case I::editautor:
    case I::edittitel:
    case I::editzeitschrift:
    case I::Editverlag:
    case I::editstandort:
    case I::Editkatalog:
        return QStringLiteral("F1 Eingabehilfe; mit F4 Referenztabelle öffnen.");
    default:
        // The ten keyword boxes open a reference table with F4 like the inputs listed above, but
        // are recognised by IsKeywordInput instead of ten more cases.
        if (IsKeywordInput(input))
            return QStringLiteral("F1 Eingabehilfe; mit F4 Referenztabelle öffnen.");
        return QStringLiteral("F1 für Eingabehilfe drücken.");
    }
}

// The names must match the label names in MakeLooks; "Umfang", for example, belongs to
// editzeitschr1. The continuation inputs and the keyword boxes after the first have no label.
const std::vector<LabelPlace>& EditorLabels()
{
    // Sizes are ours (the original labels sized themselves); two-line captions wrap at their blank.
    static const std::vector<LabelPlace> labels = {
        {"Label1", "Autor", {{4, 6, 38, 17}, {2, 8, 34, 14}}},
        {"Label2", "Titel", {{4, 67, 38, 17}, {2, 59, 34, 14}}},
        {"Label3", "Zeit-  schrift", {{4, 156, 38, 32}, {2, 128, 34, 26}}},
        {"Label18", "ISSN", {{491, 165, 34, 17}, {423, 136, 30, 14}}},
        {"Label19", "Band", {{4, 192, 38, 17}, {2, 158, 34, 14}}},
        {"Label20", "Jahrgang", {{104, 192, 58, 17}, {89, 159, 40, 14}}},
        {"Umfang", "Seite(n)/ Umfang", {{225, 185, 50, 32}, {194, 154, 38, 26}}},
        {"Label17", "ISBN", {{491, 192, 34, 17}, {423, 158, 30, 14}}},
        {"Label22", "Jahr", {{4, 222, 38, 17}, {2, 180, 34, 14}}},
        {"Label21", "Ort", {{103, 222, 20, 17}, {94, 183, 17, 14}}},
        {"Label11", "Ver- lag", {{373, 214, 27, 32}, {284, 178, 21, 26}}},
        {"Label8", "Aufl.", {{295, 220, 27, 17}, {219, 183, 23, 14}}},
        {"Label4", "Stand- ort", {{4, 244, 38, 32}, {2, 199, 30, 26}}},
        {"Label5", "Kata- log", {{286, 245, 34, 32}, {239, 202, 28, 26}}},
        {"Label16", "Status", {{557, 253, 39, 17}, {472, 207, 32, 14}}},
        {"Label6", "Schlag worte", {{4, 281, 38, 32}, {3, 232, 34, 26}}},
        {"Label24", "Aufgen. von", {{247, 371, 47, 32}, {212, 304, 40, 26}}},
        {"Label23", "Aufgen. am", {{403, 371, 47, 32}, {348, 304, 38, 26}}},
        {"Label25", "Be- arb", {{570, 370, 26, 32}, {500, 303, 22, 26}}},
        {"Label7", "Memo- Daten", {{4, 404, 38, 32}, {2, 329, 34, 26}}},
    };
    return labels;
}

// The lines lie in the gaps between the input groups. In the normal layout editautor1 ends at 32 +
// 25 = 57, Bevel1 runs from 60 to 63 and edittitel starts at 66, so moving a row means checking
// its bevel too.
const std::vector<NamedPlace>& EditorBevels()
{
    static const std::vector<NamedPlace> bevels = {
        {"Bevel1", {{4, 60, 644, 3}, {6, 51, 555, 3}}},
        {"Bevel2", {{4, 152, 644, 3}, {6, 126, 555, 3}}},
        {"Bevel3", {{4, 276, 644, 3}, {6, 227, 555, 3}}},
        {"Bevel4", {{4, 521, 644, 3}, {7, 399, 553, 3}}},
    };
    return bevels;
}

// BitBtn2 is element 0, so SpeedButtonN is element N.
const std::vector<NamedPlace>& EditorButtons()
{
    static const std::vector<NamedPlace> buttons = [] {
        std::vector<NamedPlace> b = {{"BitBtn2", {{4, 529, 98, 32}, {8, 404, 98, 26}}}};
        static const char* names[8] = {"SpeedButton1", "SpeedButton2", "SpeedButton3", "SpeedButton4",
                                       "SpeedButton5", "SpeedButton6", "SpeedButton7", "SpeedButton8"};
        // Left edges of the eight speed buttons; the top and size are the same for all of them
        // within one layout.
        const int normal[8] = {160, 195, 231, 266, 374, 409, 445, 616};
        const int small[8] = {160, 195, 231, 266, 372, 409, 445, 527};
        for (int i = 0; i < 8; ++i)
            b.push_back({names[i], {{normal[i], 529, 32, 32}, {small[i], 404, 32, 26}}});
        return b;
    }();
    return buttons;
}

platform::Geometry SpecialPanelGeometry(bool smallMask)
{
    return smallMask ? platform::Geometry{564, 3, 61, 427} : platform::Geometry{654, 4, 93, 520};
}

// Lays the 32 buttons out in 16 rows of two. Index 5 is row 2, right column: 31, 4 + 26 * 2 = 56
// in the small layout and 47, 67 in the normal one. An index above 31 would read past the end of
// the normal layout's tops.
platform::Geometry SpecialButtonGeometry(int index, bool smallMask)
{
    const int row = index / 2;
    const bool odd = index % 2 == 0; // Button1 is the first of a row
    if (smallMask)
        return {odd ? 4 : 31, 4 + 26 * row, 24, 24};
    // Listed rather than computed because the step is not even: it is 32 except for 99 to 132 and
    // 356 to 389, where it is 33.
    static const int tops[16] = {3, 35, 67, 99, 132, 164, 196, 228, 260, 292, 324, 356, 389, 421, 453, 485};
    return {odd ? 4 : 47, tops[row], 40, 30};
}

QSize EditorClientSize(bool smallMask)
{
    return smallMask ? QSize(562, 433) : QSize(650, 564);
}

// In the normal layout this is 650 + 93 + 4 = 747, exactly the panel's right edge (654 + 93). In
// the small one it is 562 + 61 + 4 = 627, two past the edge at 625.
int EditorWidthWithPanel(bool smallMask)
{
    const platform::Geometry p = SpecialPanelGeometry(smallMask);
    return EditorClientSize(smallMask).width() + p.width + 4;
}
