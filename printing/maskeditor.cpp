/*
 * Edits a print mask element by element and saves it only in a form that can be loaded again.
 * ControlsOf turns an element into the state of the dialog's controls, the click functions keep
 * that state consistent, and StoreControls, called by MaskEditor::Store, writes it back. The
 * methods of MaskEditor change the mask in place and share one selected line and the Changed mark.
 * SaveRegisteredMask and SaveMaskAsNew both save through WriteCheckedMask, and the failures found
 * here leave as engine::Error.
 */
#include "printing/maskeditor.h"

#include "common/settings.h"
#include "engine/error.h"
#include "platform/paths.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace {

// A nonzero byte counts as on, but Byte stores 1: a 5 that goes through ControlsOf and
// StoreControls comes back as 1.
bool Set(uint8_t v)
{
    return v != 0;
}
uint8_t Byte(bool b)
{
    return b ? 1 : 0;
}

bool HasText(uint8_t type)
{
    return type == mfFixedText || type == mfKeywordCombo;
}

// Whether b is a as it was meant to be read back: ListPosition is not stored, and the condition of
// an element printed always is neither written nor looked at.
bool SameAsStored(const MaskField& a, const MaskField& b)
{
    MaskField x = a, y = b;
    x.ListPosition = y.ListPosition = 0;
    if (x.DruckImmer == 1 && y.DruckImmer == 1) {
        for (MaskField* f : {&x, &y}) {
            f->DruckPrefix = f->DruckFeld = f->DruckBed = f->DruckPrefix2 = f->DruckFeld2 = f->DruckBed2 = 0;
            f->DruckWert = QString();
            f->DruckWert2 = QString();
        }
    }
    return x == y;
}

[[noreturn]] void Fail(const QString& message)
{
    throw engine::Error(message.toStdString());
}

} // namespace

// Numbers beyond the limits are cut, so DruckFeld 40 becomes 31 and DruckBed 9 becomes 3.
// DruckPrefix2 splits into two boxes: 1 is Oder, 2 is Und, and other values set neither.
ElementControls ControlsOf(const MaskField& f)
{
    ElementControls c;
    c.Opt1 = Set(f.Opt1);
    c.Opt2 = Set(f.Opt2);
    c.Opt3 = Set(f.Opt3);
    c.Opt4 = Set(f.Opt4);
    c.Opt5 = Set(f.Opt5);
    c.Fett = Set(f.Fett);
    c.Kursiv = Set(f.Kursiv);
    c.Unter = Set(f.Unter);
    c.Immer = Set(f.DruckImmer);
    c.WennInhalt = Set(f.DruckWennInhalt);
    c.Prefix = Set(f.DruckPrefix);
    c.Feld = std::min<int>(f.DruckFeld, 31);
    c.Bed = std::min<int>(f.DruckBed, 3);
    c.Wert = f.DruckWert;
    c.Oder = f.DruckPrefix2 == 1;
    c.Und = f.DruckPrefix2 == 2;
    c.Feld2 = std::min<int>(f.DruckFeld2, 31);
    c.Bed2 = std::min<int>(f.DruckBed2, 3);
    c.Wert2 = f.DruckWert2;
    if (HasText(f.Typ)) {
        c.Text = f.Inhalt;
        // An empty separator shows as ";", and the next StoreControls writes that ";" into the
        // element.
        if (f.Typ == mfKeywordCombo && c.Text.isEmpty())
            c.Text = QStringLiteral(";");
    }
    return c;
}

// The reverse of ControlsOf. The clamp also catches negative numbers, so -1 is stored as 0, and
// Oder wins if both Oder and Und are set. Farbe, Typ and ListPosition stay untouched.
void StoreControls(const ElementControls& c, MaskField& f)
{
    f.Opt1 = Byte(c.Opt1);
    f.Opt2 = Byte(c.Opt2);
    f.Opt3 = Byte(c.Opt3);
    f.Opt4 = Byte(c.Opt4);
    f.Opt5 = Byte(c.Opt5);
    f.Fett = Byte(c.Fett);
    f.Kursiv = Byte(c.Kursiv);
    f.Unter = Byte(c.Unter);
    f.DruckImmer = Byte(c.Immer);
    f.DruckPrefix = Byte(c.Prefix);
    f.DruckFeld = static_cast<uint8_t>(std::clamp(c.Feld, 0, 31));
    f.DruckBed = static_cast<uint8_t>(std::clamp(c.Bed, 0, 3));
    f.DruckWert = c.Wert;
    f.DruckPrefix2 = c.Oder ? 1 : (c.Und ? 2 : 0);
    f.DruckFeld2 = static_cast<uint8_t>(std::clamp(c.Feld2, 0, 31));
    f.DruckBed2 = static_cast<uint8_t>(std::clamp(c.Bed2, 0, 3));
    f.DruckWert2 = c.Wert2;
    f.DruckWennInhalt = Byte(c.WennInhalt);
    // Other types keep their Inhalt: ControlsOf did not load it into Text, so storing Text would
    // lose it.
    if (HasText(f.Typ))
        f.Inhalt = c.Text;
}

// Expects Immer to hold its new state already. Switching it off while WennInhalt is off turns
// Prefix on, so that one of the three conditions stays set. Oder and Und depend on Prefix and are
// cleared with it.
void ImmerClicked(ElementControls& c)
{
    if (c.Immer) {
        c.WennInhalt = false;
        c.Prefix = false;
    } else if (!c.WennInhalt) {
        c.Prefix = true;
    }
    if (!c.Prefix)
        c.Oder = c.Und = false;
}

void PrefixClicked(ElementControls& c)
{
    if (!c.Prefix)
        c.Oder = c.Und = false;
    if (!c.WennInhalt)
        c.Immer = !c.Prefix;
}

void WennInhaltClicked(ElementControls& c)
{
    if (!c.Prefix)
        c.Immer = !c.WennInhalt;
}

void OderClicked(ElementControls& c)
{
    if (c.Oder)
        c.Und = false;
}

void UndClicked(ElementControls& c)
{
    if (c.Und)
        c.Oder = false;
}

MaskField NewMaskField(int type, int listPosition)
{
    MaskField f;
    f.Typ = static_cast<uint8_t>(type);
    f.Inhalt = type == mfKeywordCombo ? QStringLiteral(";") : MaskFieldCaption(type);
    f.ListPosition = static_cast<uint8_t>(listPosition);
    f.Farbe = 1;
    f.DruckImmer = 1;
    return f;
}

// Position 0 is the element itself; position k after it stands for type mfAuthors + k - 1, so the
// order follows the type numbers.
QStringList ConditionFieldEntries()
{
    QStringList entries{QStringLiteral("dieses Feld")};
    for (int type = mfAuthors; type <= kMaxMaskFieldType; ++type) {
        if (type >= mfKeyword1 && type <= mfKeyword10)
            entries << QStringLiteral("Schlagwort%1").arg(type - mfKeyword1 + 1);
        else if (type == mfRecordCounter)
            entries << QStringLiteral("[Datensatzzähler]");
        else
            entries << MaskFieldCaption(type);
    }
    return entries;
}

QStringList ConditionModeEntries()
{
    return {QStringLiteral("Gleich"), QStringLiteral("Größer"), QStringLiteral("Kleiner"),
            QStringLiteral("Ungleich")};
}

// --- MaskEditor ------------------------------------------------------------------------------------

void MaskEditor::Select(int line)
{
    selected_ = std::clamp(line, 0, std::max(0, Count() - 1));
}

QString MaskEditor::LineText(int line) const
{
    const MaskField& f = Element(line);
    return f.Typ == mfFixedText ? QString(f.Inhalt) : MaskFieldCaption(f.Typ);
}

bool MaskEditor::Insert(int type)
{
    if (Count() >= kMaxMaskFields)
        return false;
    Changed = true;
    const int at = Count() == 0 ? 0 : selected_ + 1; // line of the new element
    for (int line = Count(); line > at; --line)
        Element(line) = Element(line - 1);
    Element(at) = NewMaskField(type, at + 1);
    mask_.MaskFieldCount = static_cast<uint8_t>(Count() + 1);
    selected_ = at;
    return true;
}

void MaskEditor::Delete()
{
    if (Count() == 0)
        return;
    Changed = true;
    for (int line = selected_; line + 1 < Count(); ++line)
        Element(line) = Element(line + 1);
    mask_.MaskFieldCount = static_cast<uint8_t>(Count() - 1);
    selected_ = std::max(0, selected_ - 1);
}

void MaskEditor::MoveUp()
{
    // Set before the test, so a move that the top line cannot make still counts as a change;
    // MoveDown, Store and SetColour also set it first.
    Changed = true;
    if (Count() == 0 || selected_ == 0)
        return;
    std::swap(Element(selected_), Element(selected_ - 1));
    --selected_;
}

void MaskEditor::MoveDown()
{
    Changed = true;
    if (selected_ + 1 >= Count())
        return;
    std::swap(Element(selected_), Element(selected_ + 1));
    ++selected_;
}

void MaskEditor::Store(const ElementControls& controls)
{
    Changed = true;
    if (Count() == 0)
        return;
    StoreControls(controls, Element(selected_));
}

void MaskEditor::SetColour(uint8_t farbe)
{
    Changed = true;
    if (Count() > 0)
        Element(selected_).Farbe = farbe;
}

void MaskEditor::SetFont(const QString& family, int pointSize)
{
    Changed = true;
    mask_.MaskFont.setFamily(family);
    mask_.MaskFont.setPointSize(std::max(1, pointSize));
}

void MaskEditor::Reset()
{
    selected_ = 0;
    Changed = false;
}

// --- File names and saving -------------------------------------------------------------------------

std::optional<QString> CheckMaskFileName(const QString& typed)
{
    const QString name = typed.toLower();
    // A separator would put the file into another directory than the one chosen.
    for (QChar c : {QLatin1Char('*'), QLatin1Char('?'), QLatin1Char('/'), QLatin1Char('\\')})
        if (name.contains(c))
            return std::nullopt;
    if (name.isEmpty() || name.size() > 12)
        return std::nullopt;
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + QStringLiteral(".pmk");
    // The first dot needs 1 to 8 characters before it and at most 3 behind, which together with
    // the search for ".pmk" makes that the ending: "Muster.PMK" gives "muster.pmk", while
    // "a.b.pmk" fails with 5 characters behind its first dot.
    if (!name.contains(QStringLiteral(".pmk")) || dot < 1 || dot > 8 || name.size() - dot - 1 > 3)
        return std::nullopt;
    return name;
}

QString InvalidMaskFileNameMessage(const QString& name)
{
    return QStringLiteral("Ungültiger Dateiname: >") + name + QStringLiteral("<.");
}

QString MaskListFullMessage()
{
    return QStringLiteral("Es können höchstens %1 Druckmasken angemeldet werden. Bitte entfernen Sie zuerst "
                          "eine Druckmaske im Druckmaskenmanager.")
        .arg(kMaxPrintMasks);
}

void WriteCheckedMask(const tprintmask& mask, const QString& path, MaskSaveMode mode,
                      const QString& description)
{
    // The mask goes into a copy of the file first, so that what the real file will hold is read
    // back before it is touched.
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid())
        Fail(QStringLiteral(
            "Die Druckmaske kann nicht gespeichert werden: kein Platz für eine Arbeitsdatei."));
    const QString scratch = scratchDir.filePath(QStringLiteral("maske.pmk"));
    const QString existing = QString::fromStdString(platform::ResolveCaseBlind(path.toStdString()));
    // An existing file is copied first so that the trial write in this mode starts from the same
    // content as the real one.
    if (QFile::exists(existing) && !QFile::copy(existing, scratch))
        Fail(QStringLiteral("Die Druckmaske kann nicht gespeichert werden: ") + path +
             QStringLiteral(" ist nicht lesbar."));
    const QString family = mask.MaskFont.family();
    const int size = mask.MaskFont.pointSize();
    WritePrintMaskFile(scratch, mode, description, family, size, &mask.MaskFields[1], mask.MaskFieldCount);
    const MaskFileRead back = ReadPrintMaskFile(scratch);
    bool same = back.Problem == MaskFileProblem::None && back.Content.FontName == family &&
                back.Content.FontSize == size &&
                static_cast<int>(back.Content.Fields.size()) == mask.MaskFieldCount;
    // The sizes were compared before and a false result ends the loop, so k - 1 stays in range;
    // the mask counts from 1, the list read back from 0.
    for (int k = 1; same && k <= mask.MaskFieldCount; ++k)
        same = SameAsStored(mask.MaskFields[k], back.Content.Fields[static_cast<size_t>(k - 1)]);
    if (!same)
        Fail(QStringLiteral("Die Druckmaske wurde nicht gespeichert, da sie sich aus der Datei nicht wieder "
                            "so laden ließe (Schriftart \"") +
             family +
             QStringLiteral("\" oder ein Text des Feldes ist in einer Druckmaske nicht darstellbar)."));
    try {
        WritePrintMaskFile(path, mode, description, family, size, &mask.MaskFields[1], mask.MaskFieldCount);
    } catch (const engine::Error& e) {
        Fail(QStringLiteral("Die Druckmaske konnte nicht in die Datei ") + path +
             QStringLiteral(" geschrieben werden: ") + QString::fromStdString(e.what()));
    }
}

void SaveRegisteredMask(const tprintmask& mask, int index)
{
    if (!Settings || index < 1 || index > Settings->MaskCount)
        Fail(QStringLiteral("Die Druckmaske ist nicht angemeldet."));
    WriteCheckedMask(mask, Settings->MaskPaths[index], MaskSaveMode::Save, Settings->MaskNames[index]);
}

int SaveMaskAsNew(const tprintmask& mask, const QString& path, const QString& description)
{
    // Tested before anything is written, so a full list leaves no unregistered file behind.
    if (!Settings || Settings->MaskCount >= kMaxPrintMasks)
        Fail(MaskListFullMessage());
    const QString name = description.left(50);
    WriteCheckedMask(mask, path, MaskSaveMode::SaveAs, name);
    Settings->AddPrintMask(path, name);
    const int index = Settings->MaskCount;
    // If the ini section cannot be written, the new entry is taken out again: with 7 masks before,
    // MaskCount goes to 8 and back to 7. The mask file itself stays on disk.
    if (!WriteIniSection(QStringLiteral("Druckmasken"))) {
        Settings->MaskPaths[index] = QString();
        Settings->MaskNames[index] = QString();
        Settings->MaskCount = static_cast<uint8_t>(index - 1);
        Fail(QStringLiteral("Die Druckmaske wurde gespeichert, aber nicht angemeldet."));
    }
    return index;
}
