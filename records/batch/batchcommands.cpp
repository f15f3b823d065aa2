/*
 * Installs the browse window's replace and copy-or-move handlers. Each handler builds the progress
 * dialog, hands it to a modal parameter dialog and frees both on return.
 */
#include "records/batch/batchcommands.h"

#include "common/settings.h"
#include "records/batch/ds_akt.h"
#include "records/batch/ds_go1.h"
#include "records/batch/ds_move.h"
#include "records/browse/childwin.h"

#include <QLabel>

#include <memory>

namespace {

QFont DialogFont()
{
    FontSpec schrift = SettingsFonts().DialogFont();
    return QFont(schrift.Name, schrift.Size);
}

std::unique_ptr<Tdsgodlg1> MakeProgressDialog(TMDIChild& child)
{
    auto job = std::make_unique<Tdsgodlg1>(nullptr, DialogFont());
    // Points into the browse window's own data, so the job must not outlive that window.
    job->Source = &child.Data();
    return job;
}

} // namespace

void RegisterBatchCommands()
{
    BrowseCommands& commands = BrowseCommandHandlers();
    commands.Replace = [](TMDIChild& child) {
        // Declared before the dialog that is given *job: locals are destroyed in reverse order, so
        // the dialog goes first.
        std::unique_ptr<Tdsgodlg1> job = MakeProgressDialog(child);
        auto dialog = std::make_unique<Tds_aktdlg>(&child, child.Table1()->Session(), *job, DialogFont());
        dialog->exec();
    };
    commands.CopyOrMove = [](TMDIChild& child, bool move) {
        std::unique_ptr<Tdsgodlg1> job = MakeProgressDialog(child);
        auto dialog = std::make_unique<Tdsmovedlg>(&child, child.Table1()->Session(), *job, DialogFont());
        // Set before exec(), as one dialog class serves both commands: 1 moves, 0 copies.
        dialog->MoveRecords = move ? 1 : 0;
        dialog->Label2->setText(child.windowTitle());
        dialog->exec();
    };
}
