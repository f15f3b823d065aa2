#pragma once
// Record editor form tests: a browse window on a literature database built in the test, the
// reference tables of the first start beside it, and the three global forms of the editor's unit.
#include "browse_fixture.h"
#include "core/referencetables.h"
#include "records/info.h"
#include "records/listup.h"
#include "records/me_768.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>

namespace karto::test {

class EditorFormTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        const QString d = QString::fromStdString(dir.path().string());
        for (ReferenceSlot slot : kAllReferenceSlots) {
            TLDTable maker;
            CreateReferenceTable(maker, slot, d, ReferenceCreation::FirstStart);
        }
        for (int i = 1; i <= 32; ++i)
            Settings->SpecialChars[i] = QString(QChar(0xC0 + i)); // "Á", "Â", ...
        RegisterRecordEditorUnit();
    }

    void TearDown() override
    {
        if (Editmaske && Editmaske->isVisible())
            Editmaske->close();
        FreeRecordEditorForms();
        BrowseTest::TearDown();
    }

    // Values into a reference table (slot), in record order.
    void AddReferences(ReferenceSlot slot, const QStringList& values)
    {
        TTable t(session);
        t.SetTableName(Settings->RefTablePaths[slot].toStdString());
        t.Open();
        const QString key = QString::fromStdString(ReferenceKeyField(slot));
        for (const QString& v : values) {
            t.Append();
            t.FieldByName(key)->SetAsString(v);
            t.Post();
        }
    }

    // A table of the test opened on its own (another user's view of the file).
    std::unique_ptr<TTable> Reopen(const std::string& path, const QString& tag = {})
    {
        auto t = std::make_unique<TTable>(session);
        t->SetTableName(path);
        t->SetIndexName(tag);
        t->Open();
        return t;
    }

    // The editor shown (without its modal loop) on browse window w in a mode, painted.
    TEditmaske* ShowEditor(TMDIChild* w, uint8_t mode)
    {
        if (!Editmaske)
            CreateRecordEditorForms();
        Editmaske->EditMode = mode;
        Editmaske->Painted = 0;
        Editmaske->show();
        Editmaske->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Editmaske));
        QApplication::processEvents();
        Editmaske->Painted = 1;
        return Editmaske;
    }

    // Runs `act` once the modal window `modal()` shows, from the event loop.
    static void WhenShown(const std::function<QWidget*()>& modal, const std::function<void()>& act)
    {
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, modal, act] {
            QWidget* w = modal();
            if (w && w->isVisible()) {
                timer->stop();
                timer->deleteLater();
                act();
            }
        });
        timer->start();
    }

    static void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w, key, mods);
        QApplication::processEvents();
    }

    // Leaves the input as Tab does, with its exit handling.
    static void Leave(QWidget* w)
    {
        w->setFocus();
        QApplication::processEvents();
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
        QApplication::processEvents();
    }
};

} // namespace karto::test
