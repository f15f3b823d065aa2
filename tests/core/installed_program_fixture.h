#pragma once
// A freshly installed program directory: laid out by the installer script (the KARTO.INI template
// with Ersterstart=1), registered in a private WIN.INI, Program Manager entries going into a
// private folder, a fresh settings object that has read the groups the main window reads at
// start, and the two fonts in a holder of the test.
#include "common/settings.h"
#include "platform/codepage.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace karto::test {

class InstalledProgramTest : public ::testing::Test {
protected:
    void SetUp() override { Install(); }

    // A new program directory, installed and started (the previous one is removed).
    void Install()
    {
        if (Settings)
            DoneSettingsUnit();
        tmp_ = std::make_unique<TempDir>();
        home_ = tmp_->file("Karto Programm");
        winIni_ = tmp_->file("config/win.ini");
        apps_ = tmp_->file("apps");
        platform::SetScriptFailureReporter([](const std::string& m) { ADD_FAILURE() << m; });
        std::string out;
        ASSERT_EQ(0, RunCommand("bash '" KARTO_SOURCE_DIR "/scripts/install-home.sh' '" + home_ + "' '" +
                                    winIni_ + "'",
                                &out))
            << out;
        ::setenv("KARTO_WININI", winIni_.c_str(), 1);
        ::setenv("KARTO_APPLICATIONS_DIR", apps_.c_str(), 1);
        ::unsetenv("KARTO");
        SetProgramArguments(QStringList{"karto"});
        SetFontHolder(&fonts_);
        Start();
    }

    void TearDown() override
    {
        DoneSettingsUnit();
        SetFontHolder(nullptr);
        SetProgramArguments(std::nullopt);
        ::unsetenv("KARTO_WININI");
        ::unsetenv("KARTO_APPLICATIONS_DIR");
    }

    // A program start: a new settings object reading the groups in the main window's order.
    void Start()
    {
        InitSettingsUnit(SettingsVariant::Program);
        AllocSettingsBuffers();
        for (const char* group : {"Ersterstart", "Sonderzeichen", "Datenbanken", "Druckmasken",
                                  "Feldbeschreibung", "Vorsortierung", "Rahmen"})
            ASSERT_TRUE(ReadIniSection(QString::fromLatin1(group))) << group;
    }

    // KARTO.INI as it is on disk now.
    platform::ProfileFile Ini() const
    {
        platform::ProfileFile ini(home_ + "/KARTO.INI");
        EXPECT_TRUE(ini.Load());
        return ini;
    }

    void SetIniValue(const char* group, const char* key, const std::string& utf8Value)
    {
        platform::ProfileFile ini = Ini();
        ini.WriteString(group, key, utf8Value);
        ini.Save();
    }

    QString Home() const { return QString::fromStdString(home_); }

    std::unique_ptr<TempDir> tmp_;
    std::string home_;
    std::string winIni_;
    std::string apps_;
    PlainFontHolder fonts_;
};

} // namespace karto::test
