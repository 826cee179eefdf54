#pragma once
// The identity of the running program: its names, version parts and the
// names of the signed-in user and of the computer. They start with defaults
// taken from the program file's name; the product values follow at once
// (InitProductConstants in QIRConst).

#include <QString>

extern QString ProgramName;
extern QString ProgramAbbreviation;
extern QString ProgramTitle;
extern QString VersionPrefix;
extern QString VersionMajor;
extern QString VersionMinor;
extern QString VersionRevision;
extern QString UserName;
extern QString ComputerName;

// The signed-in user's name (at most 45 characters), "Unknown" when the
// system cannot tell.
QString GetLocalUserName();
// The computer's host name (at most 45 characters), "Unknown" when the system
// cannot tell.
QString GetLocalComputerName();

// The major version, with the prefix in front when bPrefix, "." and the minor
// version when bMinor and it is not empty, " rev " and the revision when
// bRevision and it is neither empty nor "0".
QString GetVersionString(bool bMinor, bool bRevision, bool bPrefix);

// Sets the nine globals to their defaults (names from the program file).
void SetProgramInfoDefaults();
// Clears the nine globals.
void ClearProgramInfo();
