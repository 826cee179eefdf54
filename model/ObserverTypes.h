#pragma once
// The building blocks of the observer: the message types, the handler shapes,
// the registration a registrant owns, the list of registrations and the
// registry base class. The bus itself with one operation per message type is
// TObserver (model/Observer.h).
//
// Everything here is used on the user-interface thread only.
//
// A registration lives from RegisterMethod until its owner frees it; freeing
// it unregisters the handler. Lists of registrations (the registry's own list
// and the lists FindMethods hands out) do not keep registrations alive: an
// entry whose registration has been freed reads as empty and is skipped, also
// while a message is being dispatched. A handler that is running keeps its own
// callable alive until it returns, even when it frees its registration.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class TElementData;
class TElementDataList;
class TIDObjectList;

// The twenty message types, one byte, numbered from 0 in this order.
enum TObserverMethodType : std::uint8_t {
    omtNotifyElementDeleted,           // 0  every handler     (element ID)
    omtNotifyElementListDeleted,       // 1  every handler     (elements about to be freed)
    omtNotifyElementDataModified,      // 2  every handler     (the modified element)
    omtNotifySelectionChanged,         // 3  every handler     (IDs of the new selection)
    omtNotifyPasteFromClipboard,       // 4  every handler     ()
    omtNotifyAddElementData,           // 5  every handler     (the new element)
    omtRequestElementsSelected,        // 6  exactly one       () -> new list of the selected elements
    omtRequestCanSelectElement,        // 7  until the first yes (element ID) -> may it be selected
    omtExecuteSetSelection,            // 8  every handler     (IDs to select)
    omtExecuteCopyToClipboard,         // 9  exactly one       ()
    omtExecuteDeselectAll,             // 10 never dispatched
    omtExecuteDeleteElement,           // 11 exactly one       (the element to delete)
    omtExecuteDeleteElementList,       // 12 exactly one       (the elements to delete)
    omtExecuteNotifySelectionChanged,  // 13 exactly one       ()
    omtExecuteShowSelection,           // 14 exactly one       ()
    omtExecuteCalculateAll,            // 15 exactly one       ()
    omtExecuteCalculateNoiseDose,      // 16 exactly one       ()
    omtExecuteZoomExtents,             // 17 exactly one       ()
    omtExecuteUpdateStatus,            // 18 every handler     ()
    omtExecuteScaleModel,              // 19 every handler     (scale factor)
};

constexpr int ObserverMethodTypeCount = 20;

// The handler shapes. Each message type is called with exactly one of them
// (see the comments of TObserverMethodType); RegisterMethod refuses a handler
// of another shape.
using TOnElementIDMethod = std::function<void(int AElementID)>;                          // 0
using TOnElementListMethod = std::function<void(TElementDataList* ElmList)>;            // 1, 12
using TOnElementDataMethod = std::function<void(TElementData* AElementData)>;           // 2, 5, 11
using TOnIDListMethod = std::function<void(TIDObjectList* AElementIDList)>;             // 3, 8
using TOnCommandMethod = std::function<void()>;                                          // 4, 9, 10, 13..18
using TOnRequestElementsMethod = std::function<std::unique_ptr<TElementDataList>()>;    // 6
using TOnRequestCanSelectMethod = std::function<bool(int ItemID)>;                       // 7
using TOnScaleMethod = std::function<void(double aScale)>;                               // 19

using TMethodPointer = std::variant<TOnElementIDMethod, TOnElementListMethod, TOnElementDataMethod, TOnIDListMethod,
                                    TOnCommandMethod, TOnRequestElementsMethod, TOnRequestCanSelectMethod,
                                    TOnScaleMethod>;

// The index into TMethodPointer of the shape that a message type is called with.
std::size_t ObserverMethodShape(TObserverMethodType MethodType);

class TObserverAbstract;
class TObserverMethod;

// The state of one registration, shared between the registration and the
// lists that refer to it. Internal to the observer.
struct TObserverEntry {
    int ID = 0;
    TObserverMethodType Type = omtNotifyElementDeleted;
    TMethodPointer Method;
    bool Active = true;
    QString Description;
    TObserverAbstract* Observer = nullptr;  // nullptr once the registry is gone
    TObserverMethod* Owner = nullptr;       // nullptr once the registration is freed
};

// One registration. The registrant owns it; destroying it unregisters the
// handler from the registry that issued it.
class TObserverMethod {
public:
    ~TObserverMethod();
    TObserverMethod(const TObserverMethod&) = delete;
    TObserverMethod& operator=(const TObserverMethod&) = delete;

    int ID() const { return FEntry->ID; }
    TObserverMethodType MethoType() const { return FEntry->Type; }
    const TMethodPointer& Method() const { return FEntry->Method; }
    // An inactive registration is skipped by every dispatch.
    bool Active() const { return FEntry->Active; }
    void SetActive(bool Value) { FEntry->Active = Value; }
    TObserverAbstract* Observer() const { return FEntry->Observer; }
    const QString& Description() const { return FEntry->Description; }
    void SetDescription(const QString& Value) { FEntry->Description = Value; }

private:
    friend class TObserverAbstract;
    friend class TObserverMethodList;
    TObserverMethod(TMethodPointer AMethod, TObserverMethodType MethodType, TObserverAbstract* AObserver);

    std::shared_ptr<TObserverEntry> FEntry;
};

// A list of registrations that never owns them.
class TObserverMethodList {
public:
    TObserverMethodList() = default;
    TObserverMethodList(const TObserverMethodList&) = delete;
    TObserverMethodList& operator=(const TObserverMethodList&) = delete;

    int GetCount() const { return int(FList.size()); }
    int Count() const { return GetCount(); }
    // The registration at AIndex; nullptr when it has been freed since it was
    // listed. Raises EListError for an index outside the list.
    TObserverMethod* GetMethod(int AIndex) const;
    TObserverMethod* Methods(int AIndex) const { return GetMethod(AIndex); }

    void Add(TObserverMethod* AMethod);
    void Delete(int AIndex);
    // Removes all entries; frees nothing.
    void Clear();
    // Removes the first entry with that registration ID; an unknown ID changes
    // nothing.
    void DeleteByID(int AID);
    // A new list of the active registrations of AType, from the last entry to
    // the first (the newest registration first). Entries of freed
    // registrations are removed from this list on the way.
    std::unique_ptr<TObserverMethodList> GetMethodsByType(TObserverMethodType AType);

    // Saves every entry's Active flag and sets it to bActive: the handlers are
    // muted or unmuted everywhere, since the entries are the registrations.
    void SetStatus(bool bActive);
    // After SetStatus only: puts the saved flags back and forgets them.
    void RestoreStatus();

private:
    friend class TObserver;
    friend class TObserverAbstract;
    struct TItem {
        int ID;
        std::weak_ptr<TObserverEntry> Entry;
    };
    void CheckIndex(int AIndex) const;
    // The entry at AIndex while its registration lives, else nullptr. The
    // returned pointer keeps the handler alive during a call.
    std::shared_ptr<TObserverEntry> LiveEntry(int AIndex) const;

    std::vector<TItem> FList;
    bool FStatusChanged = false;
    std::vector<bool> FOrgStatus;
};

// The registry: hands out registrations and finds the handlers of a type.
class TObserverAbstract {
public:
    TObserverAbstract();
    virtual ~TObserverAbstract();
    TObserverAbstract(const TObserverAbstract&) = delete;
    TObserverAbstract& operator=(const TObserverAbstract&) = delete;

    // A new active registration of Method for MethodType, with the next ID.
    // The caller owns it and frees it to unregister. Raises
    // EInvalidOpException when Method is empty or not of the shape that
    // MethodType is called with.
    std::unique_ptr<TObserverMethod> RegisterMethod(TObserverMethodType MethodType, TMethodPointer Method);
    // A new list of the active registrations of MethodType, newest first.
    std::unique_ptr<TObserverMethodList> FindMethods(TObserverMethodType MethodType);
    // Removes the registration from the registry when it was issued here.
    void UnregisterMethod(TObserverMethod* AMethod);

    int GetMethodCount() const;
    int MethodCount() const { return GetMethodCount(); }
    bool Active() const { return FActive; }
    void SetActive(bool Value) { FActive = Value; }

protected:
    int NextID() { return FLastIDUsed++; }

    QString FDescription;

private:
    TObserverMethodList FMethods;
    int FLastIDUsed = 0;
    bool FActive = true;
};
