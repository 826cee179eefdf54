#pragma once
// Progress and message nodes. Long-running code reports the start of a step
// (with a caption), the position within it as a fraction, its end, and
// messages of four grades. A node fires its own events and passes every call
// on to the nodes subscribed to it, so the nodes of nested objects form a
// chain from the innermost worker up to whoever listens at the top. Messages
// travel upwards with the dotted path of the context names they passed.
//
// Nodes never own each other; each node is owned by the object that made it
// and unlinks itself from its neighbours when it is destroyed. A node and the
// nodes linked to it are used from one thread at a time.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

enum TProgressMessageType { pmtLog, pmtMessage, pmtWarning, pmtError };

using TOnStartProgress = std::function<void(const QString& aMessage)>;
using TOnSetProgress = std::function<void(double aPosition)>;
using TOnStopProgress = std::function<void()>;
using TOnProgressMessage = std::function<void(const QString& aMessage, TProgressMessageType aMessageType)>;
using TOnProgressContextMessage =
    std::function<void(const QString& aMessage, const QString& aContext, TProgressMessageType aMessageType)>;

class TProgressInterface {
public:
    // A node without subscribers or events. The context is kept only when it
    // is not blank (then as given, untrimmed).
    explicit TProgressInterface(const QString& aContext = QString());
    // The same, then linked to aSubscriber as by SetSubscriber (nullptr is ignored).
    TProgressInterface(TProgressInterface* aSubscriber, const QString& aContext);
    virtual ~TProgressInterface();

    TProgressInterface(const TProgressInterface&) = delete;
    TProgressInterface& operator=(const TProgressInterface&) = delete;

    // Fires OnMessage and OnContextMessage with this node's context put in
    // front of aContext, then passes the message on with that full context.
    virtual void ContextMessage(const QString& aMessage, const QString& aContext,
                                TProgressMessageType aMessageType);
    // Fires OnStart and passes the start on (without logging the caption again).
    virtual void DoStart(const QString& aMessage);
    // A message without a context of its own.
    virtual void ShowMessage(const QString& aMessage, TProgressMessageType aMessageType);
    // Begins a step: a caption that is not blank is first shown as a pmtLog message.
    virtual void Start(const QString& aMessage);
    // Position within the step; values outside [-0.0001, 1.0001] (and NaN) are dropped.
    virtual void SetPos(double aPosition);
    // CountVal / TotalVal as a position; nothing when TotalVal <= 0.
    void SetPos(qint64 CountVal, qint64 TotalVal);
    // End of the step.
    virtual void Stop();

    // Makes Value receive every call of this node. A direct link the other way
    // is undone first; a link that would close a longer loop is not made.
    // nullptr does nothing; a node is linked once only.
    void SetSubscriber(TProgressInterface* Value);

    const QString& Context() const { return FContext; }
    const QList<TProgressInterface*>& Subscribers() const { return FSubscribers; }
    const QList<TProgressInterface*>& Publishers() const { return FPublishers; }

    TOnStartProgress OnStart;
    TOnSetProgress OnSet;
    TOnStopProgress OnStop;
    TOnProgressMessage OnMessage;
    TOnProgressContextMessage OnContextMessage;

private:
    bool Reaches(const TProgressInterface* Target) const;

    QString FContext;
    QList<TProgressInterface*> FSubscribers;
    QList<TProgressInterface*> FPublishers;
};

// One step of a node for the enclosing scope: Start on construction, Stop on
// every way out.
class TProgressStep {
public:
    explicit TProgressStep(TProgressInterface& aNode, const QString& aMessage = QString()) : FNode(aNode)
    {
        FNode.Start(aMessage);
    }
    ~TProgressStep() { FNode.Stop(); }
    TProgressStep(const TProgressStep&) = delete;
    TProgressStep& operator=(const TProgressStep&) = delete;

private:
    TProgressInterface& FNode;
};
