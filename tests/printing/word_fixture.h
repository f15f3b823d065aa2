#pragma once
// Helpers for tests of printing into the word processor: mask elements, a record, and a fake word
// processor on a private socket that the command interface is pointed at.
#include "common/literaturetable.h"
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/ldtable.h"
#include "platform/ttable.h"
#include "printing/printjob.h"
#include "printing/printrecord.h"
#include "printing/wordcommand.h"
#include "printing/wordoutput.h"
#include "support/fake_word.h"
#include "support/temp_dir.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace karto::test {

inline MaskField Element(uint8_t type, const QString& inhalt = {})
{
    MaskField f;
    f.Typ = type;
    f.Inhalt = inhalt;
    return f;
}

inline MaskField Styled(MaskField f, bool bold, bool italic, bool underline, uint8_t colour = 0)
{
    f.Fett = bold;
    f.Kursiv = italic;
    f.Unter = underline;
    f.Farbe = colour;
    return f;
}

inline PrintRecord SampleRecord(const QString& title)
{
    PrintRecord r;
    r.RecordNumber = 1;
    r.LastRecord = 1;
    r.Authors = QStringLiteral("Müller, Hans");
    r.LoadedAuthors = r.Authors;
    r.Title = title;
    r.Zeitschr = QStringLiteral("Zeitschrift für Übersetzung");
    r.Jahr = 1994;
    return r;
}

// Points the command interface at a socket in a private folder, for one test.
class WordSocketScope {
public:
    WordSocketScope() : path_(dir_.file("w.socket"))
    {
        setenv("KARTO_WORDPROC_SOCKET", path_.c_str(), 1);
        ForgetWordWindow();
        WinWordFailed = 0;
    }
    ~WordSocketScope()
    {
        ForgetWordWindow();
        unsetenv("KARTO_WORDPROC_SOCKET");
        WinWordFailed = 0;
    }
    const std::string& path() const { return path_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string path_;
};

// A print job's surroundings: the settings with one registered mask file and a literature table of
// given titles (author "Müller, Hans" and journal "Zeitschrift für Übersetzung", year 1994).
class WordJobFixture {
public:
    WordJobFixture()
    {
        InitSettingsUnit();
        std::filesystem::create_directory(dir_.path() / "tmp");
        Settings->TempDir = QString::fromStdString((dir_.path() / "tmp").string());
    }
    ~WordJobFixture() { DoneSettingsUnit(); }

    void SetMask(const PrintJobMask& mask)
    {
        const QString path = QString::fromStdString(dir_.file("maske.pmk"));
        std::filesystem::remove(path.toStdString());
        WritePrintMaskFile(path, MaskSaveMode::SaveAs, QStringLiteral("Probe"), mask.FontName, mask.FontSize,
                           mask.Fields.data(), static_cast<int>(mask.Fields.size()));
        Settings->MaskPaths[1] = path;
        Settings->MaskNames[1] = QStringLiteral("Probe");
        Settings->MaskCount = 1;
    }

    std::unique_ptr<TTable> Table(const QStringList& titles)
    {
        const std::string path = dir_.file("lit" + std::to_string(tables_++) + ".dbf");
        TLDTable t;
        t.SetTableName(path);
        SetLiteratureLayout(t);
        t.CreateTable();
        t.Open();
        for (const QString& title : titles) {
            t.Append();
            t.FieldByName(QStringLiteral("AUTOR"))->SetAsString(QStringLiteral("Müller, Hans"));
            t.FieldByName(QStringLiteral("TITEL"))->SetAsString(title);
            t.FieldByName(QStringLiteral("ZEITSCHR"))
                ->SetAsString(QStringLiteral("Zeitschrift für Übersetzung"));
            t.FieldByName(QStringLiteral("JAHR"))->SetAsString(QStringLiteral("1994"));
            t.Post();
        }
        t.Close();
        auto table = std::make_unique<TTable>();
        table->SetTableName(path);
        table->Open();
        return table;
    }

    // The job as the job window sets it up for the word processor.
    static void ConnectWord(PrintJob& job)
    {
        job.Target = OutputTarget::WinWord;
        job.SaveWordDocument = [] { return SaveWordDocument(); };
        job.TakeWordFailure = [] { return TakeWordFailure(); };
    }

private:
    TempDir dir_;
    int tables_ = 0;
};

// The requests a fake received, one readable word each: B I U K for the four style switches,
// "[text]" for an insert, "colour n", "par", "page", "save", "font name", "size n", "end", "new",
// "choose n", "count", "name n"; other commands as their number.
inline QStringList Trace(FakeWord& word)
{
    QStringList out;
    for (const platform::WordRequest& r : word.Requests()) {
        const int32_t arg = r.Args.empty() ? 0 : r.Args[0].Integer;
        const QString text =
            r.Args.empty() ? QString() : QString::fromStdString(platform::Cp1252ToUtf8(r.Args[0].Text));
        switch (static_cast<uint16_t>(r.Command)) {
        case 32840:
            out << "B";
            break;
        case 32841:
            out << "I";
            break;
        case 32846:
            out << "U";
            break;
        case 32842:
            out << "K";
            break;
        case 32786:
            out << "[" + text + "]";
            break;
        case 32839:
            out << QStringLiteral("colour %1").arg(arg);
            break;
        case 32787:
            out << "par";
            break;
        case 159:
            out << "page";
            break;
        case 83:
            out << "save";
            break;
        case 32892:
            out << "font " + text;
            break;
        case 32893:
            out << QStringLiteral("size %1").arg(arg);
            break;
        case 32833:
            out << "end";
            break;
        case 301:
            out << "new";
            break;
        case 32990:
            out << QStringLiteral("choose %1").arg(arg);
            break;
        case 32826:
            out << "count";
            break;
        case 32827:
            out << QStringLiteral("name %1").arg(arg);
            break;
        default:
            out << QString::number(static_cast<uint16_t>(r.Command));
            break;
        }
    }
    return out;
}

} // namespace karto::test
