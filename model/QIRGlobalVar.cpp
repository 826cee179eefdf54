/*
 * Defines the project-reading globals and a guard that sets a streamer's string mode from
 * ReadAnsiStrings and resets it.
 */
#include "model/QIRGlobalVar.h"

int ProjectFileVersion = CurrentProjectFileVersion;
bool ReadAnsiStrings = false;
QStringList ProjectReadNotes;

#include "foundation/L_BinStreamer.h"

TAnsiStringsScope::TAnsiStringsScope(TBinaryStreamer& AStreamer) : FStreamer(AStreamer)
{
    FStreamer.SetANSI(ReadAnsiStrings);
}

TAnsiStringsScope::~TAnsiStringsScope()
{
    FStreamer.SetANSI(false);
}
