#pragma once
// The main window's two print-mask commands: "&Text-Druckmaskengenerator ..." opens the
// generator, "Druck&maskenmanager ..." the manager (hourglass while the form is made, then shown
// modally and freed). Both change the registered list in Settings, which the print dialog reads
// when it opens.
class TMainForm;

void InstallPrintMaskCommands(TMainForm& form);
