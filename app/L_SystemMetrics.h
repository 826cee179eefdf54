#pragma once
// What the system tells about itself, for the support report. Everything is
// only read: the kernel's process information (/proc), the operating
// system's name, the screens and the graphics driver. Values are returned as
// the system gives them; nothing here interprets them further.

#include <QString>

enum TOpenGLSupport { oglNone, oglSoftware, oglHardware };

class TSystemMetrics {
public:
    // The processor's model name, trimmed; "<Unknown>" when the system does
    // not tell.
    static QString ProcessorName();
    // The processor's clock in MHz (its highest, else its present one); 0
    // when unknown.
    static double CPUspeed();
    // The system's name, "  -  " and the kernel with its version;
    // "[Unknown]" when the system's name is not known.
    static QString OSVersion();
    // The processors this process may run on.
    static int NrOfCPUs();
    // Physical memory in MiB: installed, available, and the most this
    // process has used; 0 when unknown.
    static qint64 TotalMemory();
    static qint64 FreeMemory();
    static qint64 PeakMemoryUsed();
    // Whether an OpenGL context can be made, and whether its renderer is the
    // graphics hardware rather than a software rasteriser. Needs the GUI
    // application; answers oglNone without one.
    static TOpenGLSupport OpenGLSupport();
    static bool SupportsOpenGL() { return OpenGLSupport() != oglNone; }
    static bool HardwareSupportsOpenGL() { return OpenGLSupport() == oglHardware; }
    // 2 to the power of the primary screen's colour depth (at most 24 bits);
    // 0 without a screen.
    static qint64 NrOfColors();
};

// The value after the first "AKey<blanks>:" line of a /proc text, trimmed;
// empty when no line has that key.
QString ProcFieldValue(const QByteArray& AText, const QByteArray& AKey);
// A number of kB of a /proc text (for example "MemTotal:  16314436 kB")
// in MiB; -1 when the key is missing or not a number.
qint64 ProcKiloBytesAsMiB(const QByteArray& AText, const QByteArray& AKey);

// One folder of the report: whether it exists, whether a file can be made
// in it, and the free and total bytes of the file system it is on.
struct TFolderState {
    bool Exists = false;
    bool Writable = false;
    qint64 Free = 0;
    qint64 Size = 0;
};
TFolderState ReadFolderState(const QString& AFolder);
