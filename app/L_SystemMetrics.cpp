/*
 * Reads hardware and system figures, mostly from the kernel's text files under /proc and /sys,
 * through ReadProcText and the "key: value" parser ProcFieldValue. A figure that cannot be read
 * falls back to a placeholder, zero, or -1 clamped to zero, rather than failing. The OpenGL and
 * colour queries need a running QGuiApplication.
 */
#include "app/L_SystemMetrics.h"

#include "foundation/L_FileUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QStorageInfo>
#include <QSysInfo>
#include <QThread>

#include <sched.h>

namespace {

// Kernel texts are small; the cap keeps a strange system from making a large
// read of one.
constexpr qint64 MaxProcTextSize = 4 * 1024 * 1024;

QByteArray ReadProcText(const char* APath)
{
    QFile file(QString::fromLatin1(APath));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file that cannot be opened yields an empty array, so every field lookup in it comes back
    // empty.
    return file.read(MaxProcTextSize);
}

constexpr qint64 OneMiB = 1024 * 1024;

} // namespace

QString ProcFieldValue(const QByteArray& AText, const QByteArray& AKey)
{
    for (const QByteArray& line : AText.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The key is the text before the first colon, trimmed and compared exactly. The first
        // matching line wins, so "model name" in /proc/cpuinfo is that of the first processor.
        // Lines without a colon, or starting with one, are skipped.
        if (colon > 0 && line.left(colon).trimmed() == AKey)
            return QString::fromUtf8(line.mid(colon + 1)).trimmed();
    }
    return QString();
}

qint64 ProcKiloBytesAsMiB(const QByteArray& AText, const QByteArray& AKey)
{
    QString value = ProcFieldValue(AText, AKey);
    if (value.endsWith(QLatin1String(" kB")))
        value.chop(3);
    bool ok = false;
    const qint64 kb = value.trimmed().toLongLong(&ok);
    // Example: "MemTotal:  16318480 kB" gives "16318480", and 16318480 / 1024 = 15936 MiB. A
    // missing or non-numeric value gives -1, which the callers clamp to 0.
    return ok && kb >= 0 ? kb / 1024 : -1;
}

QString TSystemMetrics::ProcessorName()
{
    const QByteArray info = ReadProcText("/proc/cpuinfo");
    QString name = ProcFieldValue(info, "model name");
    if (name.isEmpty())
        name = ProcFieldValue(info, "Model"); // ARM boards
    return name.isEmpty() ? QStringLiteral("<Unknown>") : name;
}

double TSystemMetrics::CPUspeed()
{
    bool ok = false;
    const qint64 khz = QString::fromLatin1(ReadProcText("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
                           .trimmed()
                           .toLongLong(&ok);
    // The file holds kHz, so 3600000 becomes 3600.0 MHz. Without it, the first "cpu MHz" line is
    // used, and 0.0 is returned when neither is usable.
    if (ok && khz > 0)
        return double(khz) / 1000.0;
    const double mhz = ProcFieldValue(ReadProcText("/proc/cpuinfo"), "cpu MHz").toDouble(&ok);
    return ok && mhz > 0 ? mhz : 0.0;
}

QString TSystemMetrics::OSVersion()
{
    const QString product = QSysInfo::prettyProductName();
    if (product.isEmpty() || product == QLatin1String("Unknown"))
        return QStringLiteral("[Unknown]");
    const QString kernel = (QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion()).trimmed();
    return kernel.isEmpty() ? product : product + QStringLiteral("  -  ") + kernel;
}

int TSystemMetrics::NrOfCPUs()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs this process may run on, which can be fewer than the machine has.
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
    return QThread::idealThreadCount();
}

qint64 TSystemMetrics::TotalMemory()
{
    return qMax<qint64>(0, ProcKiloBytesAsMiB(ReadProcText("/proc/meminfo"), "MemTotal"));
}

qint64 TSystemMetrics::FreeMemory()
{
    return qMax<qint64>(0, ProcKiloBytesAsMiB(ReadProcText("/proc/meminfo"), "MemAvailable"));
}

qint64 TSystemMetrics::PeakMemoryUsed()
{
    return qMax<qint64>(0, ProcKiloBytesAsMiB(ReadProcText("/proc/self/status"), "VmHWM"));
}

TOpenGLSupport TSystemMetrics::OpenGLSupport()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return oglNone;
    QOpenGLContext context;
    // With no context there is no usable OpenGL at all.
    if (!context.create())
        return oglNone;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return oglSoftware; // a context, but its renderer cannot be asked
    const char* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QString name = QString::fromLatin1(renderer ? renderer : "").toLower();
    context.doneCurrent();
    // The lowercased renderer name is matched against the names of software renderers; any match
    // means software rendering.
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software"})
        if (name.contains(QLatin1String(soft)))
            return oglSoftware;
    return oglHardware;
}

qint64 TSystemMetrics::NrOfColors()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // Capped at 24 bits, so a 32-bit screen reports 2^24 = 16777216 colours and the shift stays
    // small.
    const int bits = qBound(0, screen->depth(), 24);
    return qint64(1) << bits;
}

TFolderState ReadFolderState(const QString& AFolder)
{
    TFolderState state;
    // An empty path is refused before QFileInfo is asked about it.
    state.Exists = !AFolder.isEmpty() && QFileInfo(AFolder).isDir();
    if (!state.Exists)
        return state;
    state.Writable = IsFolderWritable(AFolder);
    const QStorageInfo storage(AFolder);
    // Free and Size keep their defaults when the storage cannot be read, and negative figures are
    // clamped to 0.
    if (storage.isValid()) {
        state.Free = qMax<qint64>(0, storage.bytesAvailable());
        state.Size = qMax<qint64>(0, storage.bytesTotal());
    }
    return state;
}
