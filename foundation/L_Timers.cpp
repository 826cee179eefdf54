/*
 * Times named code sections on a clock of 100 ns ticks. TStopwatch sums the running spans of
 * NowTicks. Each TSingleTimer pairs a total stopwatch with an interval stopwatch and counts its
 * nesting depth, so only the outermost Start and Stop begin and end an interval. TTimerSet owns
 * the timers in order of creation and by name, and it, its timers and its collections share one
 * mutex: the public methods take it and the Do methods expect it held. A collection finds a name
 * through its last-name cache, then its own map, then the set, and the set's overhead timer times
 * that lookup.
 */
#include "foundation/L_Timers.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_Strings.h"

#include <QSaveFile>

#include <chrono>

namespace {

using TTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

TTickClock& InstalledTickClock()
{
    // An empty function, as at first use, means the steady clock.
    static TTickClock clock;
    return clock;
}

std::int64_t NowTicks()
{
    if (const TTickClock& clock = InstalledTickClock())
        return clock();
    // The steady clock's time in 100 ns ticks; duration_cast truncates any finer part.
    return std::chrono::duration_cast<TTicks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TTimerSet::TSingleTimer* Single(const std::shared_ptr<ITimer>& t)
{
    // Every timer of a set is one of its own.
    return static_cast<TTimerSet::TSingleTimer*>(t.get());
}

QString Fixed(double Value, int Decimals)
{
    // FloatToStrDigits uses the user's locale separator, so the report's decimals follow the
    // locale.
    return FloatToStrDigits(Value, Decimals);
}

QString FormatLine(bool busy, double seconds, int count, double max, const QString& name)
{
    // Line layout: "!!" for a busy timer, then the total (width 10, 4 decimals), count (10),
    // average per interval (12, 7 decimals), maximum (10) and the quoted name. PadLeft never cuts,
    // so a wider number widens its column.
    QString s = busy ? QStringLiteral("!!") : QStringLiteral("  ");
    s += PadLeft(Fixed(seconds, 4), 10, u' ') + QStringLiteral("; ");
    if (count != 0) {
        s += PadLeft(QString::number(count), 10, u' ') + QStringLiteral("; ");
        s += PadLeft(Fixed(seconds / count, 7), 12, u' ') + QStringLiteral("; ");
        s += PadLeft(Fixed(max, 4), 10, u' ') + QStringLiteral("; ");
    } else {
        // A count of 0 shows dashes, which also keeps seconds / count from dividing by zero.
        s += PadLeft(QStringLiteral("--"), 10, u' ') + QStringLiteral("; ");
        s += PadLeft(QStringLiteral("--"), 12, u' ') + QStringLiteral("; ");
        s += PadLeft(QStringLiteral("--"), 10, u' ') + QStringLiteral("; ");
    }
    return s + u'"' + name + u'"';
}

} // namespace

TTickClock SetTickClock(TTickClock AClock)
{
    // The old clock is moved out before the new one is put in, so the caller gets back exactly
    // what was installed.
    TTickClock previous = std::move(InstalledTickClock());
    InstalledTickClock() = std::move(AClock);
    return previous;
}

// ---- TStopwatch ----

void TStopwatch::Reset()
{
    FRunning = false;
    FStartTicks = 0;
    FElapsed = 0;
}

void TStopwatch::Start()
{
    // A second Start leaves the start tick where it was.
    if (FRunning)
        return;
    FStartTicks = NowTicks();
    FRunning = true;
}

void TStopwatch::Stop()
{
    if (!FRunning)
        return;
    // Each Stop adds its span, so several Start and Stop pairs add up.
    FElapsed += NowTicks() - FStartTicks;
    FRunning = false;
}

std::int64_t TStopwatch::ElapsedTicks() const
{
    // A running stopwatch adds its current span without stopping.
    return FRunning ? FElapsed + (NowTicks() - FStartTicks) : FElapsed;
}

// ---- TTimerSet::TSingleTimer ----

TTimerSet::TSingleTimer::TSingleTimer(const QString& aDescription, std::shared_ptr<std::mutex> aLock)
    : FLock(std::move(aLock)), FDescription(aDescription)
{
}

void TTimerSet::TSingleTimer::DoStart()
{
    // Only the step from depth 0 to 1 restarts the interval stopwatch from zero and resumes the
    // total. A nested Start only deepens the nesting.
    if (++FBusy == 1) {
        FIntervalSW.Reset();
        FIntervalSW.Start();
        FTotalSW.Start();
    }
}

double TTimerSet::TSingleTimer::DoStop()
{
    // Read before the depth changes, so an inner Stop returns the outer interval so far while it
    // keeps running.
    const double r = FIntervalSW.ElapsedSeconds();
    if (FBusy > 0)
        --FBusy;
    if (FBusy > 0)
        return r; // an inner Stop ends nothing
    FIntervalSW.Stop();
    FTotalSW.Stop();
    const double interval = FIntervalSW.ElapsedSeconds();
    // The maximum covers finished outermost intervals only.
    if (interval > FMaxSec)
        FMaxSec = interval;
    ++FCount;
    return r;
}

void TTimerSet::TSingleTimer::DoReset()
{
    // FBusy is left alone, so a Start and Stop pair in progress stays matched.
    FCount = 0;
    FMaxSec = 0;
    FTotalSW.Reset();
    FIntervalSW.Reset();
}

void TTimerSet::TSingleTimer::Start()
{
    // The mutex is the set's, shared through FLock, so a timer held apart from the set still locks
    // with it.
    std::lock_guard<std::mutex> g(*FLock);
    DoStart();
}

double TTimerSet::TSingleTimer::Stop()
{
    std::lock_guard<std::mutex> g(*FLock);
    return DoStop();
}

void TTimerSet::TSingleTimer::Reset()
{
    std::lock_guard<std::mutex> g(*FLock);
    DoReset();
}

double TTimerSet::TSingleTimer::Elapsed() const
{
    std::lock_guard<std::mutex> g(*FLock);
    // The total over all intervals, the running one included.
    return FTotalSW.ElapsedSeconds();
}

double TTimerSet::TSingleTimer::MaxInterval() const
{
    std::lock_guard<std::mutex> g(*FLock);
    return FMaxSec;
}

int TTimerSet::TSingleTimer::Intervals() const
{
    std::lock_guard<std::mutex> g(*FLock);
    return FCount;
}

bool TTimerSet::TSingleTimer::Busy() const
{
    std::lock_guard<std::mutex> g(*FLock);
    return FBusy > 0;
}

// ---- TTimerSet ----

const QString TTimerSet::OverheadName = QStringLiteral("TTimerSet - overhead");

TTimerSet::TTimerSet()
    : FLock(std::make_shared<std::mutex>())
{
    // The overhead timer is made first, so it is timer 0 in Count, Timer and the report.
    FOverhead = DoNew(OverheadName);
    // The collection copies FLock from this, so the mutex is made beforehand in the initializer
    // list.
    FCollection = std::make_shared<TTimerCollection>(this);
    // Start of the TOTAL line's wall-clock span.
    FStarted = QDateTime::currentDateTime();
}

TTimerSet::~TTimerSet() = default;

std::shared_ptr<ITimer> TTimerSet::DoNew(const QString& ATimerID)
{
    // A known name returns its timer, so each name appears once in FList.
    if (const auto found = FNames.find(ATimerID); found != FNames.end())
        return found->second;
    // The new timer shares the set's mutex.
    auto timer = std::make_shared<TSingleTimer>(ATimerID, FLock);
    FList.push_back(timer);
    return FNames.emplace(ATimerID, std::move(timer)).first->second;
}

std::shared_ptr<ITimer> TTimerSet::New(const QString& ATimerID)
{
    std::lock_guard<std::mutex> g(*FLock);
    return DoNew(ATimerID);
}

std::shared_ptr<ITimerCollection> TTimerSet::NewCollection()
{
    // Each collection has its own map and cache, but its timers come from the set's DoNew, so one
    // name in two collections is one timer.
    return std::make_shared<TTimerCollection>(this);
}

std::shared_ptr<ITimer> TTimerSet::Start(const QString& ATimerID)
{
    // The set's Start, Stop and Reset by name go through its one collection, which takes the lock.
    return FCollection->Start(ATimerID);
}

double TTimerSet::Stop(const QString& ATimerID)
{
    return FCollection->Stop(ATimerID);
}

void TTimerSet::Reset(const QString& ATimerID)
{
    FCollection->Reset(ATimerID);
}

void TTimerSet::ResetAll()
{
    std::lock_guard<std::mutex> g(*FLock);
    FStarted = QDateTime::currentDateTime();
    // Every timer, the overhead timer included; the timers stay, so the collections' caches keep
    // pointing at live timers.
    for (const auto& t : FList)
        t->DoReset();
}

void TTimerSet::ToStrings(QStringList& aStringList) const
{
    std::lock_guard<std::mutex> g(*FLock);
    aStringList.append(QStringLiteral("  ") + PadLeft(QStringLiteral("Total"), 10, u' ') + QStringLiteral("; ")
                       + PadLeft(QStringLiteral("Count"), 10, u' ') + QStringLiteral("; ")
                       + PadLeft(QStringLiteral("Average"), 12, u' ') + QStringLiteral("; ")
                       + PadLeft(QStringLiteral("Max"), 10, u' ') + QStringLiteral("; Description"));
    // Measured in milliseconds of wall-clock time, not on the tick clock, so an installed clock
    // does not move the TOTAL line.
    const double total = FStarted.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    aStringList.append(FormatLine(false, total, 0, 0, QStringLiteral("TOTAL")));
    for (const auto& t : FList) {
        // The fields are read directly because the timers' own getters would take the same
        // non-recursive mutex again.
        aStringList.append(FormatLine(t->FBusy > 0, t->FTotalSW.ElapsedSeconds(), t->FCount, t->FMaxSec,
                                      t->FDescription));
    }
}

void TTimerSet::ToFile(const QString& aFilename) const
{
    QStringList lines;
    // ToStrings takes the lock; the file is written after it has been released.
    ToStrings(lines);
    QByteArray bytes;
    for (const QString& line : lines) {
        QByteArray a;
        // The result is ignored: characters above U+00FF are written as '?'.
        UnicodeToAnsi(line, a);
        bytes += a;
        bytes += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile f(aFilename);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EFCreateError(QStringLiteral("Filen \"%1\" kan inte skapas. %2").arg(aFilename, f.errorString()));
}

const TTimerSet::TSingleTimer& TTimerSet::Timer(int Index) const
{
    if (Index < 0 || std::size_t(Index) >= FList.size())
        throw EArgumentOutOfRangeException();
    return *FList[std::size_t(Index)];
}

int TTimerSet::Count() const
{
    std::lock_guard<std::mutex> g(*FLock);
    return int(FList.size());
}

double TTimerSet::TimeSpent(int Index) const
{
    std::lock_guard<std::mutex> g(*FLock);
    // Each getter takes the lock before Timer, which expects it held and throws for a bad Index.
    return Timer(Index).FTotalSW.ElapsedSeconds();
}

double TTimerSet::MaxInterval(int Index) const
{
    std::lock_guard<std::mutex> g(*FLock);
    return Timer(Index).FMaxSec;
}

int TTimerSet::Intervals(int Index) const
{
    std::lock_guard<std::mutex> g(*FLock);
    return Timer(Index).FCount;
}

QString TTimerSet::Description(int Index) const
{
    std::lock_guard<std::mutex> g(*FLock);
    return Timer(Index).FDescription;
}

bool TTimerSet::Busy(int Index) const
{
    std::lock_guard<std::mutex> g(*FLock);
    return Timer(Index).FBusy > 0;
}

// ---- TTimerCollection ----

TTimerCollection::TTimerCollection(TTimerSet* AOwner)
    : FOwner(AOwner), FLock(AOwner->FLock)
{
}

TTimerCollection::~TTimerCollection()
{
    FLastInit = false;
    FLastTimer.reset();
}

const std::shared_ptr<ITimer>& TTimerCollection::GetTimer(const QString& ATimerName)
{
    TTimerSet::TSingleTimer* overhead = Single(FOwner->FOverhead);
    // Started on entry and stopped by the guard's destructor on every return, the cached one
    // included, so the overhead timer counts one interval per lookup and is stopped before the
    // caller's own DoStart.
    overhead->DoStart();
    struct TStopOverhead {
        TTimerSet::TSingleTimer* T;
        ~TStopOverhead() { T->DoStop(); }
    } stopOverhead{overhead};

    if (FLastInit && FLastName == ATimerName)
        return FLastTimer;
    std::shared_ptr<ITimer> timer;
    if (const auto found = FList.find(ATimerName); found != FList.end()) {
        timer = found->second;
    } else {
        // A name unknown to this collection may already exist in the set; DoNew then returns that
        // same timer.
        timer = FOwner->DoNew(ATimerName);
        FList.emplace(ATimerName, timer);
    }
    FLastName = ATimerName;
    FLastTimer = std::move(timer);
    FLastInit = true;
    return FLastTimer;
}

std::shared_ptr<ITimer> TTimerCollection::Start(const QString& ATimerName)
{
    std::lock_guard<std::mutex> g(*FLock);
    const std::shared_ptr<ITimer>& t = GetTimer(ATimerName);
    // The returned copy of the shared pointer keeps the timer alive for the caller, as
    // TScopedTimer relies on.
    Single(t)->DoStart();
    return t;
}

double TTimerCollection::Stop(const QString& ATimerName)
{
    std::lock_guard<std::mutex> g(*FLock);
    return Single(GetTimer(ATimerName))->DoStop();
}

void TTimerCollection::Reset(const QString& ATimerName)
{
    std::lock_guard<std::mutex> g(*FLock);
    Single(GetTimer(ATimerName))->DoReset();
}

void TTimerCollection::ResetAll()
{
    std::lock_guard<std::mutex> g(*FLock);
    // Only the timers this collection has asked for; the set's other timers are untouched.
    for (const auto& [name, timer] : FList)
        Single(timer)->DoReset();
}

// ---- the process-wide set ----

TTimerSet& TimerSetInstance()
{
    // A function-local static is made on the first call, and C++ makes that first initialization
    // run once even across threads.
    static TTimerSet instance;
    return instance;
}

TTimerSet& TimerSet = TimerSetInstance();
