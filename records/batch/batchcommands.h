#pragma once
// The browse window's "&Ersetzen" and its copy and move commands: installs their handlers in
// BrowseCommandHandlers() (the program calls it with the other units' registrations, before
// browse windows are made). Each command makes the progress dialog Tdsgodlg1 for the window, then
// the parameter dialog (Tds_aktdlg, or Tdsmovedlg for copy and move), shows it modally and frees both.
void RegisterBatchCommands();
