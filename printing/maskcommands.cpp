/*
 * Connects two menu commands to their dialogs, building a new dialog on each call. The lambdas
 * hold form by reference, so it must outlive them.
 */
#include "printing/maskcommands.h"

#include "core/mainform.h"
#include "platform/waitcursor.h"
#include "printing/druckman.h"
#include "printing/t_pmk.h"

#include <QLabel>

#include <memory>

void InstallPrintMaskCommands(TMainForm& form)
{
    form.SetCommand(form.Druckmaskengenerator1, [&form] {
        std::unique_ptr<TTextpmkdialog> dialog;
        {
            // Lives only in the inner block, so the hourglass ends before exec shows the dialog.
            platform::WaitCursor wait;
            dialog = std::make_unique<TTextpmkdialog>(&form, form.schrift->font(), form.bsschrift->font());
        }
        dialog->exec();
    });
    form.SetCommand(form.Druckmaskenmanager1, [&form] {
        std::unique_ptr<TDruckmaskenmanager1> dialog;
        {
            platform::WaitCursor wait;
            dialog = std::make_unique<TDruckmaskenmanager1>(&form, form.schrift->font());
        }
        dialog->exec();
    });
}
