#include "foundation/L_ProgressInterface.h"

#include <QSet>

namespace {

// True when the text holds nothing but characters up to and including the blank.
bool IsBlank(const QString& S)
{
    for (QChar C : S)
        if (C.unicode() > 32)
            return false;
    return true;
}

} // namespace

TProgressInterface::TProgressInterface(const QString& aContext)
{
    if (!IsBlank(aContext))
        FContext = aContext;
}

TProgressInterface::TProgressInterface(TProgressInterface* aSubscriber, const QString& aContext)
    : TProgressInterface(aContext)
{
    SetSubscriber(aSubscriber);
}

TProgressInterface::~TProgressInterface()
{
    for (TProgressInterface* S : FSubscribers)
        S->FPublishers.removeAll(this);
    FSubscribers.clear();
    for (TProgressInterface* P : FPublishers)
        P->FSubscribers.removeAll(this);
    FPublishers.clear();
}

bool TProgressInterface::Reaches(const TProgressInterface* Target) const
{
    QSet<const TProgressInterface*> Seen;
    QList<const TProgressInterface*> Todo{this};
    while (!Todo.isEmpty()) {
        const TProgressInterface* N = Todo.takeLast();
        if (N == Target)
            return true;
        if (Seen.contains(N))
            continue;
        Seen.insert(N);
        for (const TProgressInterface* S : N->FSubscribers)
            Todo.append(S);
    }
    return false;
}

void TProgressInterface::SetSubscriber(TProgressInterface* Value)
{
    if (!Value || Value == this)
        return;
    // Undo a direct link the other way.
    FPublishers.removeAll(Value);
    Value->FSubscribers.removeAll(this);
    // A longer loop would pass every call round for ever: refuse to close it.
    if (Value->Reaches(this))
        return;
    if (!Value->FPublishers.contains(this))
        Value->FPublishers.append(this);
    if (!FSubscribers.contains(Value))
        FSubscribers.append(Value);
}

// The walks go by index over the live list, so a handler that unlinks or
// frees a subscriber cannot leave the walk on a stale entry.

void TProgressInterface::ContextMessage(const QString& aMessage, const QString& aContext,
                                        TProgressMessageType aMessageType)
{
    const QString Full = aContext.isEmpty() ? FContext : FContext + QLatin1Char('.') + aContext;
    if (OnMessage)
        OnMessage(aMessage, aMessageType);
    if (OnContextMessage)
        OnContextMessage(aMessage, Full, aMessageType);
    for (qsizetype I = 0; I < FSubscribers.size(); ++I)
        FSubscribers[I]->ContextMessage(aMessage, Full, aMessageType);
}

void TProgressInterface::DoStart(const QString& aMessage)
{
    if (OnStart)
        OnStart(aMessage);
    for (qsizetype I = 0; I < FSubscribers.size(); ++I)
        FSubscribers[I]->DoStart(aMessage);
}

void TProgressInterface::ShowMessage(const QString& aMessage, TProgressMessageType aMessageType)
{
    ContextMessage(aMessage, QString(), aMessageType);
}

void TProgressInterface::Start(const QString& aMessage)
{
    if (!IsBlank(aMessage))
        ShowMessage(aMessage, pmtLog);
    DoStart(aMessage);
}

void TProgressInterface::SetPos(double aPosition)
{
    // Written so that NaN fails the test as well.
    if (!(aPosition >= -0.0001 && aPosition <= 1.0001))
        return;
    if (OnSet)
        OnSet(aPosition);
    for (qsizetype I = 0; I < FSubscribers.size(); ++I)
        FSubscribers[I]->SetPos(aPosition);
}

void TProgressInterface::SetPos(qint64 CountVal, qint64 TotalVal)
{
    if (TotalVal > 0)
        SetPos(static_cast<double>(CountVal) / static_cast<double>(TotalVal));
}

void TProgressInterface::Stop()
{
    if (OnStop)
        OnStop();
    for (qsizetype I = 0; I < FSubscribers.size(); ++I)
        FSubscribers[I]->Stop();
}
