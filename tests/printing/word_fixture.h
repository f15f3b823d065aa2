#pragma once
// Helpers for tests of printing into the word processor: mask elements, a record, and a fake word
// processor on a private socket that the command interface is pointed at.
#include "platform/codepage.h"
#include "printing/printrecord.h"
#include "printing/wordcommand.h"
#include "support/fake_word.h"
#include "support/temp_dir.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>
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
