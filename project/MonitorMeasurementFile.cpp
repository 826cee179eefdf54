#include "project/MonitorMeasurementFile.h"

#include "foundation/L_GDIField.h"
#include "foundation/L_INI.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/UnitDefinitions.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString MonitorSection = QStringLiteral("Monitor");

// The user's part of the INI store, or none when the store falls back to the
// program's shared file (the monitor's settings never come from there).
std::shared_ptr<TSettingsFile> UserSettings()
{
    try {
        TIniFiles Ini;
        if (Ini.UserIni == nullptr || Ini.UserIni == Ini.ProgIni)
            return nullptr;
        return Ini.UserIni;
    } catch (const Exception&) {
        return nullptr;
    }
}

enum class TLoad { Ok, Retry, Give_Up };

// Loads the file when it is a regular file of at most MaxFileSize bytes. The
// file is opened without blocking, so a FIFO or device at the path cannot
// hold the program, and checked on the open descriptor.
TLoad LoadFile(const QString& AFileName, QByteArray& AContents)
{
    const QByteArray Path = QFile::encodeName(AFileName);
    const int Fd = ::open(Path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? TLoad::Give_Up : TLoad::Retry;
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } Close{Fd};
    struct stat St {};
    if (::fstat(Fd, &St) != 0)
        return TLoad::Retry;
    if (!S_ISREG(St.st_mode) || St.st_size > TMonitorMeasurementFile::MaxFileSize)
        return TLoad::Give_Up;
    AContents.clear();
    AContents.reserve(qsizetype(St.st_size));
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(Fd, Buffer, sizeof Buffer);
        if (N < 0) {
            if (errno == EINTR)
                continue;
            return TLoad::Retry;
        }
        if (N == 0)
            break;
        if (AContents.size() + N > TMonitorMeasurementFile::MaxFileSize)
            return TLoad::Give_Up;  // grew past the limit while being read
        AContents.append(Buffer, qsizetype(N));
    }
    return TLoad::Ok;
}

// The lines of the file that are ended by a line break, without it; a last
// line without one is still being written and waits for the next change.
// Lines longer than MaxLineLength bytes come back null.
QList<QString> SplitLines(const QByteArray& AContents)
{
    QList<QString> Lines;
    qsizetype Start = 0;
    while (Start < AContents.size()) {
        const qsizetype End = AContents.indexOf('\n', Start);
        if (End < 0)
            break;
        const qsizetype Next = End + 1;
        qsizetype Len = End - Start;
        if (Len > 0 && AContents.at(Start + Len - 1) == '\r')
            --Len;
        if (Len > TMonitorMeasurementFile::MaxLineLength)
            Lines.append(QString());
        else
            Lines.append(QString::fromUtf8(AContents.constData() + Start, Len));
        Start = Next;
    }
    return Lines;
}

QStringList SplitFields(const QString& ALine, const QString& ASeparators)
{
    QStringList Fields;
    QString Current;
    for (const QChar C : ALine) {
        if (ASeparators.contains(C)) {
            Fields.append(Current);
            Current.clear();
        } else
            Current.append(C);
    }
    Fields.append(Current);
    return Fields;
}

// One leading and one trailing double quote removed where present.
QString Unquoted(QString AField)
{
    if (AField.startsWith(QLatin1Char('"')))
        AField.remove(0, 1);
    if (AField.endsWith(QLatin1Char('"')))
        AField.chop(1);
    return AField;
}

// The last field equal to AName without regard to case; -1 when none.
int ColumnOf(const QStringList& AHeader, const QString& AName)
{
    int Result = -1;
    for (int I = 0; I < AHeader.size(); ++I)
        if (AHeader.at(I).compare(AName, Qt::CaseInsensitive) == 0)
            Result = I;
    return Result;
}

// A level written with "," or "." as the decimal separator; NaN when the
// text is no finite number.
double ParseLevel(QString AText)
{
    AText = AText.trimmed();
    AText.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double Value = QLocale::c().toDouble(AText, &Ok);
    return Ok && std::isfinite(Value) ? Value : std::nan("");
}

QString CleanFileName(const QString& AName)
{
    if (AName.isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(AName).absoluteFilePath());
}

} // namespace

TMonitorMeasurementFile::TMonitorMeasurementFile(const TIDObjectList* AItems, TOnUpdate AOnUpdate)
    : FOnUpdate(std::move(AOnUpdate)), FItems(AItems)
{
    if (const auto User = UserSettings(); User != nullptr && User->SectionExists(MonitorSection)) {
        FMonitorFile = CleanFileName(User->ReadString(MonitorSection, QStringLiteral("MonitorFile"), QString()));
        FNameColumn = User->ReadString(MonitorSection, QStringLiteral("NameColumn"), QString());
        FIndicatorColumn = User->ReadString(MonitorSection, QStringLiteral("IndicatorColumn"), QString());
        FDecimalSeparator = User->ReadString(MonitorSection, QStringLiteral("DecimalSeparator"), QStringLiteral("."));
        FFieldSeparator = User->ReadString(MonitorSection, QStringLiteral("FieldSeparator"), QStringLiteral(";"));
    }
    FGDI = std::make_unique<TGDI_Measurement>();
    FGDI->SetIgnoreErrors(true);
    for (TGDIField* Field : *FGDI)
        if (!FNameColumn.isEmpty() && Field->ShortDesc() == FNameColumn)
            FGDINameField = Field;
}

TMonitorMeasurementFile::~TMonitorMeasurementFile() { StopWatching(); }

bool TMonitorMeasurementFile::IsVisible()
{
    const auto User = UserSettings();
    return User != nullptr && User->SectionExists(MonitorSection);
}

// Runs AWork on the main thread's next turn, unless the monitor has gone or
// stopped watching by then (a watcher is never changed from its own handler).
void TMonitorMeasurementFile::Later(void (TMonitorMeasurementFile::*AWork)())
{
    const std::weak_ptr<bool> Alive = FAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, Alive, AWork] {
            if (const auto Live = Alive.lock(); Live != nullptr && *Live)
                (this->*AWork)();
        },
        Qt::QueuedConnection);
}

void TMonitorMeasurementFile::FollowFolder()
{
    if (FFileWatcher == nullptr || FMonitorFile.isEmpty())
        return;
    const QString Dir = QFileInfo(FMonitorFile).absolutePath();
    if (QFileInfo(Dir).isDir()) {
        // The folder is (back) there: watch it anew and take over what the
        // file holds now.
        FFolderWatcher.reset();
        FFileWatcher->SetActived(false);
        FFileWatcher->SetActived(true);
        FileChanged(foAdded, FMonitorFile, QString());
        return;
    }
    // Gone: wait for it in the nearest folder above that is there.
    QString Above = Dir;
    while (!QFileInfo(Above).isDir()) {
        const QString Parent = QFileInfo(Above).absolutePath();
        if (Parent == Above)
            return;
        Above = Parent;
    }
    const QString Watched = Above.endsWith(QLatin1Char('/')) ? Above : Above + QLatin1Char('/');
    if (FFolderWatcher == nullptr || FFolderWatcher->WatchedDir() != Watched) {
        FFolderWatcher = std::make_unique<TFileSystemWatcher>();
        FFolderWatcher->SetOnChange([this](TFileOperation Op, const QString&, const QString&) {
            if (Op != foRemoved)
                Later(&TMonitorMeasurementFile::FollowFolder);
        });
        FFolderWatcher->SetNotifyFilters(TNotifyFilters{nfDirNameChange});
        FFolderWatcher->SetWatchedDir(Watched);
        FFolderWatcher->SetWatchSubTree(false);
        FFolderWatcher->SetActived(true);
    }
    // Made meanwhile, before the watch was in place.
    QString Check = Dir;
    while (Check != Above && !QFileInfo(Check).isDir())
        Check = QFileInfo(Check).absolutePath();
    if (Check != Above)
        Later(&TMonitorMeasurementFile::FollowFolder);
}

void TMonitorMeasurementFile::StartWatching()
{
    if (FFileWatcher == nullptr)
        FFileWatcher = std::make_unique<TFileSystemWatcher>();
    FFileWatcher->SetOnChange([this](TFileOperation Op, const QString& Name1, const QString& Name2) {
        FileChanged(Op, Name1, Name2);
    });
    FFileWatcher->SetNotifyFilters(TNotifyFilters::All());
    FFileWatcher->SetWatchedDir(FMonitorFile.isEmpty() ? QString()
                                                       : QFileInfo(FMonitorFile).absolutePath() + QLatin1Char('/'));
    FFileWatcher->SetWatchSubTree(false);
    if (!FMonitorFile.isEmpty())
        FFileWatcher->SetActived(true);
    FAlive = std::make_shared<bool>(true);
    FileChanged(foAdded, FMonitorFile, QString());
    if (!FMonitorFile.isEmpty() && !QFileInfo(QFileInfo(FMonitorFile).absolutePath()).isDir())
        FollowFolder();
}

void TMonitorMeasurementFile::StopWatching()
{
    if (FAlive != nullptr)
        *FAlive = false;
    FAlive.reset();
    FFolderWatcher.reset();
    if (FFileWatcher == nullptr)
        return;
    FFileWatcher->SetActived(false);
    FFileWatcher.reset();
}

void TMonitorMeasurementFile::FileChanged(TFileOperation FileOperation, const QString& FileName1,
                                          const QString& FileName2)
{
    if (FGDINameField == nullptr || FMonitorFile.isEmpty())
        return;
    // The watcher reports lost changes as a change of the folder itself, and
    // the folder's removal as its own: it is followed until it is back.
    const QString Dir = QFileInfo(FMonitorFile).absolutePath();
    if (FileOperation == foRemoved && FileName1 == Dir) {
        if (FFileWatcher != nullptr)
            Later(&TMonitorMeasurementFile::FollowFolder);
        return;
    }
    const bool Lost = FileOperation == foModified && FileName1 == Dir;
    const bool Counts = Lost || ((FileOperation == foAdded || FileOperation == foModified) && FileName1 == FMonitorFile)
                        || (FileOperation == foRenamed && FileName2 == FMonitorFile);
    if (!Counts)
        return;
    try {
        const std::unique_ptr<TNameTable> Table = ReadNameTable();
        if (Table != nullptr && ApplyValues(*Table) && FOnUpdate)
            FOnUpdate(this);
    } catch (...) {
        // A failed reading is dropped; the next change tries again.
    }
}

std::unique_ptr<TMonitorMeasurementFile::TNameTable> TMonitorMeasurementFile::ReadNameTable() const
{
    QByteArray Contents;
    TLoad Load = TLoad::Retry;
    for (int Attempt = 0; Attempt < 5 && Load == TLoad::Retry; ++Attempt) {
        if (Attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Load = LoadFile(FMonitorFile, Contents);
    }
    if (Load != TLoad::Ok)
        return nullptr;
    const QList<QString> Lines = SplitLines(Contents);
    if (Lines.isEmpty() || Lines.first().isNull())
        return nullptr;

    QStringList Header = SplitFields(Lines.first(), FFieldSeparator);
    for (QString& Field : Header)
        Field = Unquoted(Field);
    const int NameCol = ColumnOf(Header, FNameColumn);
    const int ValueCol = ColumnOf(Header, FIndicatorColumn);
    if (NameCol < 0 || ValueCol < 0)
        return nullptr;

    auto Table = std::make_unique<TNameTable>(false);
    for (qsizetype L = 1; L < Lines.size(); ++L) {
        if (Lines.at(L).isNull())
            continue;  // longer than a line may be
        const QStringList Fields = SplitFields(Lines.at(L), FFieldSeparator);
        if (Fields.size() < Header.size())
            continue;  // cut short, or not a data line
        Table->AddData(Unquoted(Fields.at(NameCol)), ParseLevel(Unquoted(Fields.at(ValueCol))));
        if (Table->Count() == 1) {
            Table->SetDuplicates(dupIgnore);
            Table->SetSorted(true);
        }
    }
    return Table;
}

bool TMonitorMeasurementFile::ApplyValues(const TNameTable& ATable)
{
    TProjectUnitDefinition* Active = GetActiveUnitDefinition();
    if (Active == nullptr || FItems == nullptr || FGDINameField == nullptr)
        return false;
    const QString TargetName = Active->ContourSettings().MeasurementField();
    TGDIField* Target = nullptr;
    if (!FGDI->FindField(TargetName, Target) || Target == nullptr)
        return false;
    bool SlotOk = false;
    const int Slot = TargetName.mid(5).toInt(&SlotOk) - 1;
    if (!TargetName.startsWith(QStringLiteral("VALUE")) || !SlotOk || Slot < 0 || Slot >= NrOfMeasurementValues)
        return false;

    bool Result = false;
    for (int I = 0; I < FItems->Count(); ++I) {
        auto* Meas = dynamic_cast<TMeasurementED*>(FItems->Data(I));
        if (Meas == nullptr)
            continue;
        FGDI->SetToDefaults();
        FGDI->FromElementData(Meas);
        FGDI->SetModified(false);
        int Index = -1;
        if (!ATable.Find(FGDINameField->AsString(), Index))
            continue;
        const double Level = ATable.Data(Index);
        if (std::isnan(Level))
            continue;  // not a number: the measurement keeps its level
        TMeasurementRec Values = Meas->GetMeasuredValue();
        const double Before = Values.FValues[size_t(Slot)];
        Target->SetAsFloat(Level);  // a level the field refuses is dropped
        const double After = Target->AsFloat();
        if (After == Before)
            continue;
        Values.FValues[size_t(Slot)] = After;
        Meas->SetMeasuredValue(Values);
        Result = true;
    }
    return Result;
}
