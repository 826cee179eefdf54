#pragma once
// Installs the background's dialogs behind the seams of the project library:
// the PDF read options, the wait while a PDF page is rendered or a picture
// decoded and the edit forms of user lines and texts.

void InstallBackgroundDialogs();

class QDialog;
class QHBoxLayout;
class QPushButton;

// The row of a small dialog's buttons, right-aligned: "OK" (the default,
// accepting) and "Ångra" (rejecting), the latter hidden unless bCancel.
QHBoxLayout* DialogButtonRow(QDialog* ADialog, QPushButton*& AOK, QPushButton*& ACancel, bool bCancel);
