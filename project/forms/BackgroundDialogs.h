#pragma once
// Installs the background's dialogs behind the seams of the project library:
// the PDF read options and the edit forms of user lines and texts.

void InstallBackgroundDialogs();
