/*
 * Implements the registry. RegisterMethod checks a handler's shape against a per-type table, wraps
 * the handler in a shared TObserverEntry that a TObserverMethod owns, and appends a weak reference
 * with its ID to the registry's list. FindMethods copies the live, active entries of one type
 * newest first and prunes dead ones on the way. Freeing a registration unregisters it by ID and
 * clears the entry's Owner, which LiveEntry reads as empty even while a running dispatch still
 * holds the entry. Freeing the registry clears each live entry's Observer, so a registration freed
 * later skips unregistering.
 */
#include "model/ObserverTypes.h"

#include "foundation/L_Exceptions.h"

#include <array>

namespace {

// Finds the index of T among the alternatives of TMethodPointer at compile time, by a fold over
// all indices. For example, TOnElementIDMethod gives 0 and TOnCommandMethod gives 4. A type that
// is not an alternative also gives 0.
template <typename T>
constexpr std::size_t ShapeOf()
{
    return []<std::size_t... I>(std::index_sequence<I...>) {
        std::size_t Result = 0;
        ((std::is_same_v<T, std::variant_alternative_t<I, TMethodPointer>> ? (Result = I) : 0), ...);
        return Result;
    }(std::make_index_sequence<std::variant_size_v<TMethodPointer>>{});
}

// One entry per message type in enum order, so the position is the type's number. Reordering the
// enum needs the same reordering here, or RegisterMethod refuses handlers of the right shape.
constexpr std::array<std::size_t, ObserverMethodTypeCount> MethodShapes = {
    ShapeOf<TOnElementIDMethod>(),         // omtNotifyElementDeleted
    ShapeOf<TOnElementListMethod>(),       // omtNotifyElementListDeleted
    ShapeOf<TOnElementDataMethod>(),       // omtNotifyElementDataModified
    ShapeOf<TOnIDListMethod>(),            // omtNotifySelectionChanged
    ShapeOf<TOnCommandMethod>(),           // omtNotifyPasteFromClipboard
    ShapeOf<TOnElementDataMethod>(),       // omtNotifyAddElementData
    ShapeOf<TOnRequestElementsMethod>(),   // omtRequestElementsSelected
    ShapeOf<TOnRequestCanSelectMethod>(),  // omtRequestCanSelectElement
    ShapeOf<TOnIDListMethod>(),            // omtExecuteSetSelection
    ShapeOf<TOnCommandMethod>(),           // omtExecuteCopyToClipboard
    ShapeOf<TOnCommandMethod>(),           // omtExecuteDeselectAll
    ShapeOf<TOnElementDataMethod>(),       // omtExecuteDeleteElement
    ShapeOf<TOnElementListMethod>(),       // omtExecuteDeleteElementList
    ShapeOf<TOnCommandMethod>(),           // omtExecuteNotifySelectionChanged
    ShapeOf<TOnCommandMethod>(),           // omtExecuteShowSelection
    ShapeOf<TOnCommandMethod>(),           // omtExecuteCalculateAll
    ShapeOf<TOnCommandMethod>(),           // omtExecuteCalculateNoiseDose
    ShapeOf<TOnCommandMethod>(),           // omtExecuteZoomExtents
    ShapeOf<TOnCommandMethod>(),           // omtExecuteUpdateStatus
    ShapeOf<TOnScaleMethod>(),             // omtExecuteScaleModel
};

bool IsEmptyMethod(const TMethodPointer& Method)
{
    // Every alternative is a std::function, so !f is true exactly when it holds no callable.
    return std::visit([](const auto& f) { return !f; }, Method);
}

}  // namespace

std::size_t ObserverMethodShape(TObserverMethodType MethodType)
{
    // at() raises std::out_of_range for a number of 20 or more; RegisterMethod rules this out
    // before it calls here.
    return MethodShapes.at(std::size_t(MethodType));
}

// ---------------------------------------------------------------------------
// TObserverMethod

TObserverMethod::TObserverMethod(TMethodPointer AMethod, TObserverMethodType MethodType, TObserverAbstract* AObserver)
    : FEntry(std::make_shared<TObserverEntry>())
{
    // The ID stays 0 here; RegisterMethod sets it once the object exists.
    FEntry->Type = MethodType;
    FEntry->Method = std::move(AMethod);
    FEntry->Observer = AObserver;
    FEntry->Owner = this;
}

TObserverMethod::~TObserverMethod()
{
    if (FEntry->Observer)
        FEntry->Observer->UnregisterMethod(this);
    // A dispatch that is calling this handler right now keeps the entry (and
    // with it the callable) until the call returns; it is never called again.
    FEntry->Owner = nullptr;
}

// ---------------------------------------------------------------------------
// TObserverMethodList

void TObserverMethodList::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

std::shared_ptr<TObserverEntry> TObserverMethodList::LiveEntry(int AIndex) const
{
    CheckIndex(AIndex);
    std::shared_ptr<TObserverEntry> Entry = FList[std::size_t(AIndex)].Entry.lock();
    // A locked entry with no Owner belongs to a registration freed during a dispatch that still
    // holds the entry, so it reads as empty, like an expired one.
    if (Entry && !Entry->Owner)
        Entry.reset();
    return Entry;
}

TObserverMethod* TObserverMethodList::GetMethod(int AIndex) const
{
    const std::shared_ptr<TObserverEntry> Entry = LiveEntry(AIndex);
    return Entry ? Entry->Owner : nullptr;
}

void TObserverMethodList::Add(TObserverMethod* AMethod)
{
    // The ID is stored beside the weak reference so that DeleteByID can match entries without
    // locking them.
    FList.push_back({AMethod->FEntry->ID, AMethod->FEntry});
}

void TObserverMethodList::Delete(int AIndex)
{
    CheckIndex(AIndex);
    FList.erase(FList.begin() + AIndex);
}

void TObserverMethodList::Clear()
{
    FList.clear();
}

void TObserverMethodList::DeleteByID(int AID)
{
    for (auto it = FList.begin(); it != FList.end(); ++it) {
        if (it->ID == AID) {
            // IDs come from NextID, so at most one entry matches.
            FList.erase(it);
            return;
        }
    }
}

std::unique_ptr<TObserverMethodList> TObserverMethodList::GetMethodsByType(TObserverMethodType AType)
{
    auto Result = std::make_unique<TObserverMethodList>();
    // Walking backward keeps an erase at i from shifting entries not yet visited, and yields
    // newest first because Add appends. Example: A, B (freed) and C of the requested type give the
    // result C, A and leave A, C in this list.
    for (int i = GetCount() - 1; i >= 0; --i) {
        const std::shared_ptr<TObserverEntry> Entry = LiveEntry(i);
        if (!Entry) {
            FList.erase(FList.begin() + i);
            continue;
        }
        // The item is copied with its weak reference, so the result keeps nothing alive.
        if (Entry->Active && Entry->Type == AType)
            Result->FList.push_back(FList[std::size_t(i)]);
    }
    return Result;
}

void TObserverMethodList::SetStatus(bool bActive)
{
    // A freed entry is saved as false. A second SetStatus before RestoreStatus saves the flags
    // that the first one set.
    FOrgStatus.assign(FList.size(), false);
    for (int i = 0; i < GetCount(); ++i) {
        if (const std::shared_ptr<TObserverEntry> Entry = LiveEntry(i)) {
            FOrgStatus[std::size_t(i)] = Entry->Active;
            Entry->Active = bActive;
        }
    }
    FStatusChanged = true;
}

void TObserverMethodList::RestoreStatus()
{
    if (!FStatusChanged)
        return;
    // Entries added after SetStatus have no saved flag and keep theirs.
    const int n = std::min(GetCount(), int(FOrgStatus.size()));
    // Flags are restored by position, so they match only while the entries have kept their places
    // since SetStatus.
    for (int i = 0; i < n; ++i) {
        if (const std::shared_ptr<TObserverEntry> Entry = LiveEntry(i))
            Entry->Active = FOrgStatus[std::size_t(i)];
    }
    FOrgStatus.clear();
    FStatusChanged = false;
}

// ---------------------------------------------------------------------------
// TObserverAbstract

TObserverAbstract::TObserverAbstract() : FDescription(QStringLiteral("Observer")) {}

TObserverAbstract::~TObserverAbstract()
{
    // Registrations that outlive their registry must not reach back into it.
    for (int i = 0; i < FMethods.GetCount(); ++i) {
        if (const std::shared_ptr<TObserverEntry> Entry = FMethods.LiveEntry(i))
            Entry->Observer = nullptr;
    }
}

std::unique_ptr<TObserverMethod> TObserverAbstract::RegisterMethod(TObserverMethodType MethodType,
                                                                   TMethodPointer Method)
{
    // Checked first: the enum is one byte, so a cast can give values up to 255, which
    // ObserverMethodShape would turn into std::out_of_range.
    if (std::size_t(MethodType) >= std::size_t(ObserverMethodTypeCount))
        throw EInvalidOpException(QStringLiteral("TObserverAbstract.RegisterMethod - Unknown message type %1")
                                      .arg(int(MethodType)));
    // Example: a TOnCommandMethod, alternative 4, offered for omtNotifyElementDeleted, shape 0, is
    // refused; an empty std::function of the right shape is refused too.
    if (Method.index() != ObserverMethodShape(MethodType) || IsEmptyMethod(Method))
        throw EInvalidOpException(
            QStringLiteral("TObserverAbstract.RegisterMethod - Handler does not fit message type %1")
                .arg(int(MethodType)));
    // Uses new rather than make_unique, because the constructor is private and only this friend
    // class may call it.
    std::unique_ptr<TObserverMethod> Result(new TObserverMethod(std::move(Method), MethodType, this));
    // NextID post-increments, so IDs count up from 0 in registration order.
    Result->FEntry->ID = NextID();
    FMethods.Add(Result.get());
    return Result;
}

std::unique_ptr<TObserverMethodList> TObserverAbstract::FindMethods(TObserverMethodType MethodType)
{
    return FMethods.GetMethodsByType(MethodType);
}

void TObserverAbstract::UnregisterMethod(TObserverMethod* AMethod)
{
    // A null registration, or one issued by another registry, leaves this list unchanged.
    if (AMethod && AMethod->Observer() == this)
        FMethods.DeleteByID(AMethod->ID());
}

int TObserverAbstract::GetMethodCount() const
{
    return FMethods.GetCount();
}
