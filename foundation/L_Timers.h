#pragma once
// Named, nestable stopwatches for the whole process.
//
// Any code times a section by name: TimerSet.Start("TClass.Method") ...
// TimerSet.Stop("TClass.Method"). Per name the set keeps the total time, the
// number of finished intervals and the longest one, and reports them as text.
// A Start inside a running interval of the same name only deepens the nesting;
// the matching outermost Stop ends the interval.
//
// The set and its timers are shared between the contour worker thread and the
// main thread (which lists and resets them): every operation of the set, of
// its collections and of its timers takes the set's one lock. Names are
// compared exactly (letter case counts) everywhere.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ITimer {
public:
    virtual ~ITimer() = default;
    virtual void Start() = 0;
    // Seconds of the current outermost interval so far (of the last one when
    // the timer is idle).
    virtual double Stop() = 0;
    virtual void Reset() = 0;
};

class ITimerCollection {
public:
    virtual ~ITimerCollection() = default;
    virtual std::shared_ptr<ITimer> Start(const QString& ATimerName) = 0;
    virtual double Stop(const QString& ATimerName) = 0;
    virtual void Reset(const QString& ATimerName) = 0;
    virtual void ResetAll() = 0;
};

// The stopwatches' clock, in ticks of 100 ns: the steady high-resolution
// clock unless another is installed (tests install one that moves only when
// they move it). Returns the clock installed before; an empty one brings the
// steady clock back.
using TTickClock = std::function<std::int64_t()>;
TTickClock SetTickClock(TTickClock AClock);

// A stopwatch on the stopwatches' clock, in ticks of 100 ns.
class TStopwatch {
public:
    void Reset();
    void Start();
    void Stop();
    std::int64_t ElapsedTicks() const;
    double ElapsedSeconds() const { return static_cast<double>(ElapsedTicks()) * 1e-7; }
    bool IsRunning() const { return FRunning; }

private:
    bool FRunning = false;
    std::int64_t FStartTicks = 0;
    std::int64_t FElapsed = 0;
};

class TTimerCollection;

class TTimerSet {
public:
    class TSingleTimer final : public ITimer {
    public:
        TSingleTimer(const QString& aDescription, std::shared_ptr<std::mutex> aLock);

        void Start() override;
        double Stop() override;
        // Count and maximum to 0, stopwatches stopped at zero; the nesting
        // depth is kept.
        void Reset() override;

        QString Description() const { return FDescription; }
        double Elapsed() const;
        double MaxInterval() const;
        int Intervals() const;
        bool Busy() const;

    private:
        friend class TTimerSet;
        friend class TTimerCollection;
        // The same without taking the lock (the caller holds it).
        void DoStart();
        double DoStop();
        void DoReset();

        std::shared_ptr<std::mutex> FLock;
        QString FDescription;
        TStopwatch FTotalSW;
        TStopwatch FIntervalSW;
        double FMaxSec = 0;
        std::int32_t FCount = 0;
        std::int32_t FBusy = 0;
    };

    TTimerSet();
    ~TTimerSet();
    TTimerSet(const TTimerSet&) = delete;
    TTimerSet& operator=(const TTimerSet&) = delete;

    // The timer of that name, made (not started) when new.
    std::shared_ptr<ITimer> New(const QString& ATimerID);
    std::shared_ptr<ITimerCollection> NewCollection();

    std::shared_ptr<ITimer> Start(const QString& ATimerID);
    double Stop(const QString& ATimerID);
    void Reset(const QString& ATimerID);
    // Restarts the TOTAL line and resets every timer.
    void ResetAll();

    // Appends the report: header, TOTAL line, one line per timer.
    void ToStrings(QStringList& aStringList) const;
    // The report as a text file of CR LF lines in 8-bit text; raises
    // EFCreateError when the file cannot be written.
    void ToFile(const QString& aFilename) const;

    // Timers in order of creation (the overhead timer first).
    int Count() const;
    double TimeSpent(int Index) const;
    double MaxInterval(int Index) const;
    int Intervals(int Index) const;
    QString Description(int Index) const;
    bool Busy(int Index) const;

    static const QString OverheadName;

private:
    friend class TTimerCollection;
    std::shared_ptr<ITimer> DoNew(const QString& ATimerID);
    // The timer at Index in order of creation; raises
    // EArgumentOutOfRangeException outside the list. The caller holds the lock.
    const TSingleTimer& Timer(int Index) const;

    std::shared_ptr<std::mutex> FLock;
    // In order of creation, and by name.
    std::vector<std::shared_ptr<TSingleTimer>> FList;
    std::map<QString, std::shared_ptr<ITimer>> FNames;
    std::shared_ptr<TTimerCollection> FCollection;
    std::shared_ptr<ITimer> FOverhead;
    QDateTime FStarted;
};

// The one set of the process, made on first use and freed at process end.
TTimerSet& TimerSetInstance();
// The same set under its usual name (use TimerSetInstance() from code that
// runs before main).
extern TTimerSet& TimerSet;

// The timers a caller has asked for by name, made by its set; the set itself
// answers Start, Stop and Reset by name through one of these. The last name
// and timer are kept, so a repeated name costs no search. The set must
// outlive its collections.
class TTimerCollection final : public ITimerCollection {
public:
    explicit TTimerCollection(TTimerSet* AOwner);
    ~TTimerCollection() override;

    std::shared_ptr<ITimer> Start(const QString& ATimerName) override;
    double Stop(const QString& ATimerName) override;
    void Reset(const QString& ATimerName) override;
    void ResetAll() override;

private:
    // The timer of that name (made by the owner when new); the caller holds
    // the lock. Timed by the owner's overhead timer.
    const std::shared_ptr<ITimer>& GetTimer(const QString& ATimerName);

    TTimerSet* FOwner;
    std::shared_ptr<std::mutex> FLock;
    std::map<QString, std::shared_ptr<ITimer>> FList;
    bool FLastInit = false;
    QString FLastName;
    std::shared_ptr<ITimer> FLastTimer;
};

// Times the enclosing scope with the named stopwatch of the process-wide set:
// started on construction, stopped on every way out.
class TScopedTimer {
public:
    explicit TScopedTimer(const QString& ATimerName) : FTimer(TimerSetInstance().Start(ATimerName)) {}
    ~TScopedTimer() { FTimer->Stop(); }
    TScopedTimer(const TScopedTimer&) = delete;
    TScopedTimer& operator=(const TScopedTimer&) = delete;

private:
    std::shared_ptr<ITimer> FTimer;
};
