#pragma once
// The product's identity and constants.

#include <QString>

extern QString ProjectFileExtension; // ".qir"
extern QString HelpFileName;         // program folder + "QIR.CHM"

// Sets the program identity (L_ProgramInfo) to the product's values and the
// constants above. Run at process start, right after the identity defaults.
void InitProductConstants();

// Display name of an element type code; "unknown" for any other code.
QString ElementTypeName(int ACode);
