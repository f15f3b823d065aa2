#pragma once
// Record editor form tests: a browse window on a literature database built in the test, the
// reference tables of the first start beside it, and the three global forms of the editor's unit.
#include "browse_fixture.h"
#include "common/referencetables.h"
#include "core/einstell.h"
#include "records/editor/info.h"
#include "records/editor/listup.h"
#include "records/editor/me_768.h"
#include "records/reference/hilfbear.h"

#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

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
        // A list or dialog that no test step answers fails the test instead of blocking it.
        watchdog_.setInterval(3000);
        QObject::connect(&watchdog_, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d != Editmaske) {
                    ADD_FAILURE() << "unanswered window " << d->objectName().toStdString();
                    d->done(2);
                }
        });
        watchdog_.start();
    }

    void TearDown() override
    {
        watchdog_.stop();
        if (Editmaske && Editmaske->isVisible())
            Editmaske->close();
        FreeRecordEditorForms();
        SetReferenceValueDialog({});
        SetRecreateGlobalFormsHandler({});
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

    // The editor shown (without its modal loop) on browse window w in a mode, active, painted.
    TEditmaske* ShowEditor(TMDIChild* w, uint8_t mode)
    {
        (void)w; // the editor finds it as the active browse window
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

    // Runs `act` once the modal window `modal()` shows, from the event loop, while the returned
    // timer lives.
    [[nodiscard]] static std::unique_ptr<QTimer> WhenShown(const std::function<QWidget*()>& modal,
                                                           const std::function<void()>& act)
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(5);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [t, modal, act] {
            QWidget* w = modal();
            if (w && w->isVisible()) {
                t->stop();
                act();
            }
        });
        t->start();
        return timer;
    }

    static void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(w, key, mods);
        QApplication::processEvents();
    }

    // Leaves the input the way a click into another input does (the edition box by default),
    // with its exit handling.
    static void Leave(QWidget* w, QWidget* to = nullptr)
    {
        if (!to)
            to = Editmaske->SpinEdit1;
        w->setFocus();
        QApplication::processEvents();
        QTest::mouseClick(to, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QApplication::processEvents();
    }

    QTimer watchdog_;
};

} // namespace karto::test
