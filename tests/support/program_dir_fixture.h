#pragma once
// A program directory for the forms of the application core: KARTO.INI registered in a private
// WIN.INI, a fresh settings object, every message box scripted, and an engine session whose
// production index is a real .mdx (so the tags of created tables can be read back).
#include "common/literaturetable.h"
#include "common/settings.h"
#include "engine/env.h"
#include "engine/error.h"
#include "engine/production_index.h"
#include "engine/session.h"
#include "engine/table_files.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace karto::test {

// The engine's production index, whose creation can be made to fail as a full disk would.
class MdxCreatingProvider final : public engine::IndexProvider {
public:
    bool failCreate = false; // the next index fails

    void Create(engine::Env& env, const std::string& dbf, const engine::TableDef& def) override
    {
        if (failCreate)
            throw engine::Error("Schreibfehler");
        real_.Create(env, dbf, def);
    }
    std::unique_ptr<engine::IndexHook> Attach(engine::Table& table,
                                              const std::vector<engine::IndexDef>& expected) override
    {
        return real_.Attach(table, expected);
    }

private:
    engine::ProductionIndexProvider real_;
};

class ProgramDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(progDir);
        WriteFileBytes(winIni, "[Karto]\r\nProgrammverzeichnis=" + progDir + "\r\n");
        ::setenv("KARTO_WININI", winIni.c_str(), 1);
        SetProgramArguments(QStringList{"karto"});
        SetSettingsFileMissingHandler([](const QString& m) { ADD_FAILURE() << m.toStdString(); });
        InitSettingsUnit(SettingsVariant::Program);
        AllocSettingsBuffers();
    }

    void TearDown() override
    {
        DoneSettingsUnit();
        SetFontHolder(nullptr);
        SetSettingsFileMissingHandler({});
        SetProgramArguments(std::nullopt);
        ::unsetenv("KARTO_WININI");
    }

    // KARTO.INI from UTF-8 text; lines end in CR LF on disk. Not the first start unless told.
    void WriteIni(const std::string& utf8) { WriteFileBytes(ini, platform::Utf8ToCp1252(utf8)); }
    std::string Ini() const { return platform::Cp1252ToUtf8(ReadFileBytes(ini)); }

    // A KARTO.INI with these databases ("path/description" each) and one print mask.
    void WriteIniWithDatabases(const std::vector<std::string>& entries,
                               const std::string& karto = "Ersterstart=0\r\n")
    {
        std::string text =
            "[Karto]\r\n" + karto + "\r\n[Datenbanken]\r\nDateien=" + std::to_string(entries.size()) + "\r\n";
        for (size_t i = 0; i < entries.size(); ++i)
            text += "Datei" + std::to_string(i + 1) + "=" + entries[i] + "\r\n";
        text += "\r\n[Druckmasken]\r\nDateien=1\r\nDatei1=" + progDir + "/karte.pmk/Karte\r\n";
        WriteIni(text);
    }

    void CreateLiteratureTable(const std::string& path)
    {
        session.CreateTable(path, LiteratureTable(), true);
    }

    TempDir tmp;
    const std::string progDir = tmp.file("Karto");
    const std::string winIni = tmp.file("win.ini");
    const std::string ini = progDir + "/KARTO.INI";
    MdxCreatingProvider indexes;
    engine::Session session{engine::Env::Default(), &indexes};
    platform::ScriptedMessageBoxes boxes;
};

// Runs `act` on the next modal dialog of type D once it shows (a nested exec() of the code under
// test); fails the test when none shows within two seconds.
template <class D> void WhenModalShows(std::function<void(D&)> act)
{
    auto* poll = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, waited] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(*d);
        } else if (++*waited > 200) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no modal dialog showed";
        }
    });
    poll->start(10);
}

} // namespace karto::test
