#pragma once
// Process-wide values that tell every reader of a project file what it is
// reading and where the open project lives. They belong to the user-interface
// thread: projects are opened, read and saved there.

#include <QString>
#include <QStringList>

// Format version of the project file being read: the file's "VERSION" item,
// -1 for a file without one, and CurrentProjectFileVersion outside reading.
extern int ProjectFileVersion;

// True while a project file without "VERSION" item is read: record readers
// then switch their binary streamer to 8-bit strings (and back afterwards,
// also when reading raises).
extern bool ReadAnsiStrings;

constexpr int CurrentProjectFileVersion = 200;

// What the readers of a project file changed in what they read, one line per
// change, for the user to see when the file is open (an element that got a
// new ID because another element of the file carries its ID). The project
// empties the list before it reads a file.
extern QStringList ProjectReadNotes;

class TBinaryStreamer;

// Puts a record reader's binary streamer into the string mode that
// ReadAnsiStrings asks for, and back into Unicode mode on every way out.
class TAnsiStringsScope {
public:
    explicit TAnsiStringsScope(TBinaryStreamer& AStreamer);
    ~TAnsiStringsScope();
    TAnsiStringsScope(const TAnsiStringsScope&) = delete;
    TAnsiStringsScope& operator=(const TAnsiStringsScope&) = delete;

private:
    TBinaryStreamer& FStreamer;
};
