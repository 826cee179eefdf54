/*
 * Keeps a record as an ordered list of field pointers, which it may own, with a lazily built,
 * case-folded, sorted name index for lookups. Settings that apply record-wide (error handler,
 * change handler, decimal character, ignore-errors flag) are stored on the record, pushed to the
 * current fields and copied onto each field added later. Errors go through Error, which may hand
 * them to a handler instead of throwing. The value stream writes a header, an entry count, one
 * entry per non-empty field and an end marker, and reading checks the whole stream before any
 * field is touched. TGDIItem adds owned sub-items and numbers fields and items across its whole
 * subtree.
 */
#include "foundation/L_GDIRecord.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_GDIFactory.h"
#include "foundation/L_GDIFieldKinds.h"

#include <algorithm>
#include <atomic>

namespace {

// Every structural change of any record bumps this, so that a parent whose
// child changed behind its back rebuilds its name index as well.
std::atomic<quint64> GStructureGeneration{1};

// Both the index entries and the search key go through this fold, so lookups by name ignore case
// only if the two stay built the same way.
QString IndexKey(const QString& Name) { return Name.toCaseFolded(); }

// Marked noreturn so that callers such as GetItem may end on this call without a return statement.
[[noreturn]] void ListIndexError(int AIndex)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
}

} // namespace

// ------------------------------------------------------------------ record

TGDIRecord::TGDIRecord(bool bOwnsFields) : FDecimalChar(GDIProcessDecimalChar()), FOwnFields(bOwnsFields) {}

TGDIRecord::~TGDIRecord() { Clear(); }

// With errors ignored nothing happens at all. The handler can set Handled to stop the throw.
// Duplicate field names never throw, which lets AddField report the duplicate and then go on to
// replace the field.
void TGDIRecord::Error(TGDIError GDIError, const QString& Msg) const
{
    if (FIgnoreErrors)
        return;
    bool Handled = false;
    if (FOnError)
        FOnError(GDIError, Msg, Handled);
    if (!Handled && GDIError != geDuplicateFieldNames)
        throw Exception(Msg);
}

// Clearing only the own flag would miss parents: the global counter makes every record that built
// its index before this change rebuild it on its next lookup.
void TGDIRecord::MarkStale()
{
    FIndexed = false;
    ++GStructureGeneration;
}

// Stored as well as pushed, because AddField copies the stored handler onto each field added
// later.
void TGDIRecord::SetOnError(const TOnGDIError& Value)
{
    FOnError = Value;
    for (TGDIField* F : *this)
        if (F)
            F->OnError = Value;
}

void TGDIRecord::SetOnChanged(const TOnGDIChanged& Value)
{
    FOnChanged = Value;
    for (TGDIField* F : *this)
        if (F)
            F->OnChanged = Value;
}

void TGDIRecord::SetDecimalChar(QChar Value)
{
    FDecimalChar = Value;
    for (TGDIField* F : *this)
        if (F)
            F->SetDecimalChar(Value);
}

// Throws EListError for an index outside the own list.
TGDIField* TGDIRecord::GetField(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FFields.size())
        ListIndexError(AIndex);
    return FFields[AIndex];
}

// Works on this record's own list only. The field is released only when the record owns its
// fields; otherwise the pointer stays with the caller.
void TGDIRecord::DeleteOwn(int AIndex)
{
    if (AIndex < 0 || AIndex >= FFields.size())
        ListIndexError(AIndex);
    MarkStale();
    TGDIField* F = FFields.takeAt(AIndex);
    if (FOwnFields)
        F->Release();
}

void TGDIRecord::Delete(int AIndex) { DeleteOwn(AIndex); }

// A null field is ignored and gives -1. When a field of the same name exists, a different object
// is deleted from the record, while the same object is taken out and appended again. For example,
// adding "Depth" while "depth" sits at position 2 of 5 removes the old one and returns 4. The
// field then takes over the record's handlers, decimal character and ignore-errors flag.
int TGDIRecord::AddField(TGDIField* AField)
{
    if (!AField)
        return -1;
    MarkStale();
    const int Existing = FieldIndex(AField->FieldName());
    if (Existing >= 0) {
        Error(geDuplicateFieldNames, QStringLiteral("duplicate field %1 added, original field will be replaced")
                                         .arg(AField->FieldName()));
        if (GetField(Existing) != AField)
            Delete(Existing);
        else
            FFields.removeOne(AField); // the same object again: move it to the end
    }
    AField->OnError = FOnError;
    AField->OnChanged = FOnChanged;
    AField->SetDecimalChar(FDecimalChar);
    AField->SetIgnoreErrors(FIgnoreErrors);
    FFields.append(AField);
    // The result is a position in the own list.
    return int(FFields.size() - 1);
}

int TGDIRecord::AddField(std::unique_ptr<TGDIField> AField)
{
    // Held by the record from here on; a record that does not own its fields
    // leaves releasing it to whoever removes it.
    return AddField(AField.release());
}

// The returned pointer stays valid while the field is in the record. A field already present under
// this name is replaced, as in the pointer overload.
TGDIField* TGDIRecord::AddField(const QString& AFieldName, TGDIDataType ADataType, TGDIFieldType AType)
{
    std::unique_ptr<TGDIField> F = CreateField(ADataType, AFieldName, QString());
    F->SetFieldType(AType);
    // A record that does not own its fields leaves this one to the caller.
    TGDIField* Raw = F.release();
    AddField(Raw);
    return Raw;
}

// The one description serves as both the short and the long text.
TGDIField* TGDIRecord::AddField(const QString& AFieldName, const QString& AFieldDesc, TGDIDataType ADataType,
                                TGDIFieldType AType)
{
    TGDIField* F = AddField(AFieldName, ADataType, AType);
    F->SetShortDesc(AFieldDesc);
    F->SetLongDesc(AFieldDesc);
    return F;
}

// The flag has no effect here, because a plain record has no sub-records.
int TGDIRecord::FieldCount(bool) const { return int(FFields.size()); }

// Gathers every field whose name is longer than MaxLength, together with its name, and returns
// true only when there is none.
bool TGDIRecord::CheckFieldnameLength(int MaxLength, QList<std::pair<QString, TGDIField*>>& ErrorFields) const
{
    ErrorFields.clear();
    for (TGDIField* F : *this)
        if (F && F->FieldName().size() > MaxLength)
            ErrorFields.append({F->FieldName(), F});
    return ErrorFields.isEmpty();
}

void TGDIRecord::Clear()
{
    MarkStale();
    while (!FFields.isEmpty()) {
        TGDIField* F = FFields.takeLast();
        if (FOwnFields)
            F->Release();
    }
}

// Clones are added so that the source keeps its own fields. A clone replaces any field of the same
// name already in this record.
void TGDIRecord::AddFields(const TGDIRecord& SourceRecord, TGDIFieldTypeSet FieldTypes)
{
    for (TGDIField* F : SourceRecord)
        if (F && FieldTypes.Contains(F->FieldType()))
            AddField(F->Clone());
}

void TGDIRecord::SetToDefaults()
{
    for (TGDIField* F : *this)
        if (F)
            F->SetToDefault();
}

void TGDIRecord::SetReadOnly()
{
    for (TGDIField* F : *this)
        if (F)
            F->SetReadOnly(true);
}

void TGDIRecord::SetEmpty()
{
    for (TGDIField* F : *this)
        if (F)
            F->SetEmpty(true);
}

// True as soon as one field reports a change.
bool TGDIRecord::GetModified() const
{
    for (TGDIField* F : *this)
        if (F && F->Modified())
            return true;
    return false;
}

void TGDIRecord::SetModified(bool Value)
{
    for (TGDIField* F : *this)
        if (F)
            F->SetModified(Value);
}

// Stored for fields added later, as with the handlers.
void TGDIRecord::SetIgnoreErrors(bool Value)
{
    FIgnoreErrors = Value;
    for (TGDIField* F : *this)
        if (F)
            F->SetIgnoreErrors(Value);
}

// Goes through FieldCount(true) and GetField, the same calls that give field positions elsewhere.
// The stable sort keeps list order among equal keys, so the lookup below finds the earliest of
// several fields that fold to the same name.
void TGDIRecord::BuildIndex() const
{
    FFieldsByName.clear();
    const int N = FieldCount(true);
    FFieldsByName.reserve(size_t(N));
    for (int I = 0; I < N; ++I)
        if (TGDIField* F = GetField(I))
            FFieldsByName.emplace_back(IndexKey(F->FieldName()), F);
    std::stable_sort(FFieldsByName.begin(), FFieldsByName.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    FIndexed = true;
    // Recording the counter lets a later change in any record make this index stale.
    FIndexGeneration = GStructureGeneration.load();
}

// Gives null when no field matches.
TGDIField* TGDIRecord::GetFieldByName(const QString& AName) const
{
    if (!FIndexed || FIndexGeneration != GStructureGeneration.load())
        BuildIndex();
    const QString Key = IndexKey(AName);
    const auto It = std::lower_bound(FFieldsByName.begin(), FFieldsByName.end(), Key,
                                     [](const auto& E, const QString& K) { return E.first < K; });
    return It != FFieldsByName.end() && It->first == Key ? It->second : nullptr;
}

bool TGDIRecord::FindField(const QString& AFieldName, TGDIField*& AField) const
{
    AField = GetFieldByName(AFieldName);
    return AField != nullptr;
}

// A linear scan with GDISameText, separate from the name index; the result is a position across
// FieldCount(true).
int TGDIRecord::FieldIndex(const QString& AName) const
{
    const int N = FieldCount(true);
    for (int I = 0; I < N; ++I) {
        const TGDIField* F = GetField(I);
        if (F && GDISameText(F->FieldName(), AName))
            return I;
    }
    return -1;
}

// A null field counts as a string field.
TGDIDataType TGDIRecord::GetDataType(int AIndex) const
{
    const TGDIField* F = GetField(AIndex);
    return F ? F->DataType() : gdtString;
}

// The conversion is the field's own, so an integer read from a string or float field follows that
// kind's parsing and rounding rules.
std::int32_t TGDIRecord::GetInteger(const QString& AFieldName, std::int32_t DefaultVal) const
{
    TGDIField* F = nullptr;
    return FindField(AFieldName, F) ? F->AsInteger() : DefaultVal;
}

double TGDIRecord::GetFloat(const QString& AFieldName, double DefaultVal) const
{
    TGDIField* F = nullptr;
    return FindField(AFieldName, F) ? F->AsFloat() : DefaultVal;
}

QString TGDIRecord::GetString(const QString& AFieldName, const QString& DefaultVal) const
{
    TGDIField* F = nullptr;
    return FindField(AFieldName, F) ? F->AsString() : DefaultVal;
}

QString TGDIRecord::GetText(const QString& AFieldName, const QString& DefaultVal) const
{
    TGDIField* F = nullptr;
    return FindField(AFieldName, F) ? F->AsText() : DefaultVal;
}

bool TGDIRecord::GetBoolean(const QString& AFieldName, bool DefaultVal) const
{
    TGDIField* F = nullptr;
    return FindField(AFieldName, F) ? F->AsBoolean() : DefaultVal;
}

// A name that matches no field is ignored without an error, as in all the SetValue overloads.
void TGDIRecord::SetValue(const QString& AFieldName, std::int32_t aValue)
{
    TGDIField* F = nullptr;
    if (FindField(AFieldName, F))
        F->SetAsInteger(aValue);
}

void TGDIRecord::SetValue(const QString& AFieldName, double aValue)
{
    TGDIField* F = nullptr;
    if (FindField(AFieldName, F))
        F->SetAsFloat(aValue);
}

void TGDIRecord::SetValue(const QString& AFieldName, const QString& aValue)
{
    TGDIField* F = nullptr;
    if (FindField(AFieldName, F))
        F->SetAsText(aValue);
}

void TGDIRecord::SetValue(const QString& AFieldName, bool aValue)
{
    TGDIField* F = nullptr;
    if (FindField(AFieldName, F))
        F->SetAsBoolean(aValue);
}

// Fields are matched by name. Source fields without a counterpart here are skipped, and
// ValueFromField handles any difference in kind.
void TGDIRecord::CopyValuesFromRecord(const TGDIRecord& SourceRecord)
{
    for (TGDIField* S : SourceRecord) {
        TGDIField* F = nullptr;
        if (S && FindField(S->FieldName(), F))
            F->ValueFromField(*S);
    }
}

// ------------------------------------------------------------ value stream

namespace {

const QString kValuesHeader = QStringLiteral("GDI_VALS");
// Reading rejects any stream whose header carries another version.
constexpr qint32 kValuesVersion = 2;

// One entry of a value stream as read, before anything is applied.
struct TValueEntry {
    QString Name;
    std::uint8_t Type = 0;
    QString Text;
    // The field length written for a string entry. It must be positive and becomes the maximum
    // length of a string field created while reading.
    qint32 Length = 0;
    double Float = 0;
    qint32 Integer = 0;
    bool Boolean = false;
};

// The fewest bytes an entry takes: an empty name (4), the type byte and the
// smallest value (a Boolean byte).
constexpr qint64 kMinEntrySize = 6;

} // namespace

// Empty fields are left out, so reading the stream back does not touch the matching fields. They
// are gathered first because the count is written before the entries.
void TGDIRecord::SaveValuesToStream(QIODevice* AStream) const
{
    TBinaryStreamer S(AStream);
    S.WriteHeader(kValuesHeader, kValuesVersion);
    QList<TGDIField*> Present;
    for (TGDIField* F : *this)
        if (F && !F->Empty())
            Present.append(F);
    S.SetStreamInteger(qint32(Present.size()));
    for (TGDIField* F : Present) {
        S.SetStreamString(F->FieldName());
        const std::uint8_t Type = F->DataType();
        S.WriteBytes(&Type, 1);
        switch (F->DataType()) {
        case gdtFloat:
            S.SetStreamDouble(F->AsFloat());
            break;
        case gdtInteger:
            S.SetStreamInteger(F->AsInteger());
            break;
        case gdtBoolean:
            S.SetStreamBoolean(F->AsBoolean());
            break;
        case gdtString:
        default:
            S.SetStreamString(F->AsString());
            // Written so that a reader creating this field can give it the same length.
            S.SetStreamInteger(F->FieldLength());
            break;
        }
    }
    S.WriteEndMarker();
}

// Returns false for a null stream, a wrong header or version, a negative count, a failed read or a
// missing end marker. Fields change only when the result is true.
bool TGDIRecord::ReadValuesFromStream(QIODevice* AStream, bool bCreateFields)
{
    if (!AStream)
        return false;
    TBinaryStreamer S(AStream);
    qint32 Version = -1;
    if (!S.ReadHeader(kValuesHeader, Version) || Version != kValuesVersion)
        return false;
    const qint32 N = S.GetStreamInteger();
    if (S.ErrorEncountered() || N < 0)
        return false;
    // On a seekable device, a count whose entries could not fit in the remaining bytes fails
    // before any reservation. For example, 1000 entries need at least 6000 bytes, so 500 bytes
    // left fail. Sequential devices skip this test.
    if (!AStream->isSequential() && qint64(N) * kMinEntrySize > AStream->size() - AStream->pos())
        return false;

    // Everything is read and checked first, so that a damaged stream leaves
    // the fields as they were.
    std::vector<TValueEntry> Entries;
    Entries.reserve(size_t(N));
    for (qint32 I = 0; I < N; ++I) {
        TValueEntry E;
        E.Name = S.GetStreamString();
        if (S.ReadBytes(&E.Type, 1) != 1)
            return false;
        switch (E.Type) {
        case gdtString:
            E.Text = S.GetStreamString();
            E.Length = S.GetStreamInteger();
            // A length of zero or below fails the whole stream.
            if (E.Length <= 0)
                return false;
            break;
        case gdtFloat:
            E.Float = S.GetStreamDouble();
            break;
        case gdtInteger:
            E.Integer = S.GetStreamInteger();
            break;
        case gdtBoolean:
            E.Boolean = S.GetStreamBoolean();
            break;
        default:
            return false; // an unknown type: the rest cannot be read
        }
        // One test per entry catches a short read in any of its parts.
        if (S.ErrorEncountered())
            return false;
        Entries.push_back(std::move(E));
    }
    if (!S.ReadEndMarker())
        return false;

    for (const TValueEntry& E : Entries) {
        TGDIField* F = nullptr;
        // An unknown name creates a field only when bCreateFields is set, using the type from the
        // stream. Without that flag the entry is skipped.
        if (!FindField(E.Name, F) && bCreateFields) {
            std::unique_ptr<TGDIField> New = CreateField(TGDIDataType(E.Type), E.Name, QString());
            if (E.Type == gdtString)
                static_cast<TGDIStringField&>(*New).SetConstraints(E.Length);
            F = New.get();
            AddField(std::move(New));
        }
        if (!F)
            continue;
        // Values go through the setters, so the field's own bounds, precision and conversions
        // apply, including for a found field whose kind differs from the entry's type.
        switch (E.Type) {
        case gdtString:
            F->SetAsText(E.Text);
            break;
        case gdtFloat:
            F->SetAsFloat(E.Float);
            break;
        case gdtInteger:
            F->SetAsInteger(E.Integer);
            break;
        case gdtBoolean:
            F->SetAsBoolean(E.Boolean);
            break;
        }
        // Marked present, the counterpart of SaveValuesToStream leaving empty fields out.
        F->SetEmpty(false);
    }
    return true;
}

// -------------------------------------------------------------------- item

TGDIItem::TGDIItem(const QString& ItemName) : TGDIRecord(true), FItemName(ItemName), FDesc(ItemName) {}

// Sub-items are owned by the item and deleted with it, last first.
TGDIItem::~TGDIItem()
{
    while (!FSubItems.isEmpty())
        delete FSubItems.takeLast();
}

// Passed down recursively, so each item in the subtree gets the same handler.
void TGDIItem::SetOnError(const TOnGDIError& Value)
{
    TGDIRecord::SetOnError(Value);
    for (TGDIItem* C : FSubItems)
        C->SetOnError(Value);
}

void TGDIItem::SetOnChanged(const TOnGDIChanged& Value)
{
    TGDIRecord::SetOnChanged(Value);
    for (TGDIItem* C : FSubItems)
        C->SetOnChanged(Value);
}

void TGDIItem::SetDecimalChar(QChar Value)
{
    TGDIRecord::SetDecimalChar(Value);
    for (TGDIItem* C : FSubItems)
        C->SetDecimalChar(Value);
}

// Field positions run over the own fields first, then over each sub-item's whole subtree in order.
// For example, with 3 own fields, sub-item A holding 2 and B holding 4, index 6 becomes 3, then 1,
// and resolves to B's local position 1. Negative or too large indexes give false.
bool TGDIItem::LocateField(int AIndex, const TGDIItem*& AItem, int& ALocal) const
{
    if (AIndex < 0)
        return false;
    const int Own = int(FFields.size());
    if (AIndex < Own) {
        AItem = this;
        ALocal = AIndex;
        return true;
    }
    AIndex -= Own;
    for (const TGDIItem* C : FSubItems) {
        const int N = C->FieldCount(true);
        if (AIndex < N)
            return C->LocateField(AIndex, AItem, ALocal);
        AIndex -= N;
    }
    return false;
}

// Unlike the record, an out-of-range index is reported through Error and gives null when that
// error is handled or ignored.
TGDIField* TGDIItem::GetField(int AIndex) const
{
    const TGDIItem* Holder = nullptr;
    int Local = 0;
    if (LocateField(AIndex, Holder, Local))
        return Holder->FFields[Local];
    Error(geProgramming, QStringLiteral("TGDIItem.GetField - Index out of bounds !"));
    return nullptr;
}

void TGDIItem::Delete(int AIndex)
{
    MarkStale();
    const TGDIItem* Holder = nullptr;
    int Local = 0;
    // The field is removed from whichever item holds it, and that item's ownership rule decides
    // the release. The cast is needed because LocateField yields a const holder.
    if (LocateField(AIndex, Holder, Local))
        const_cast<TGDIItem*>(Holder)->DeleteOwn(Local);
    else
        Error(geProgramming, QStringLiteral("TGDIItem.Delete - Index out of bounds !"));
}

int TGDIItem::FieldCount(bool InclSubRecords) const
{
    int N = int(FFields.size());
    if (InclSubRecords)
        for (const TGDIItem* C : FSubItems)
            N += C->FieldCount(true);
    return N;
}

// Marks the index stale even for a null item. A duplicate name is looked for across the whole
// subtree. On a duplicate the result is -1 and the item is not taken, so the caller still owns it.
int TGDIItem::AddItem(TGDIItem* AItem)
{
    MarkStale();
    if (!AItem)
        return -1;
    if (ItemIndex(AItem->Name()) < 0) {
        AItem->SetOnError(FOnError);
        AItem->SetOnChanged(FOnChanged);
        AItem->SetDecimalChar(FDecimalChar);
        FSubItems.append(AItem);
        return int(FSubItems.size() - 1);
    }
    Error(geDuplicateItemNames, QStringLiteral("Duplicate items (%1) not allowed").arg(AItem->Name()));
    return -1;
}

// Only recurses here. The result is true when any sub-item reports a copy.
bool TGDIItem::CopyFromSpecial(const TGDIItem& Source)
{
    bool Any = false;
    for (TGDIItem* C : FSubItems)
        if (C->CopyFromSpecial(Source))
            Any = true;
    return Any;
}

// Only checks the item, and reports an error when the item has no form of its own.
void TGDIItem::ToggleShowForm(bool)
{
    if (!FHasOwnForm)
        Error(geProgramming, QStringLiteral("TGDIItem.ToggleShowForm - item does not have its own form"));
}

int TGDIItem::ItemCount(bool InclSubItems) const
{
    int N = int(FSubItems.size());
    if (InclSubItems)
        for (const TGDIItem* C : FSubItems)
            N += C->ItemCount(true);
    return N;
}

// Item positions list the direct sub-items first, then each sub-item's subtree in turn, numbered
// the same way. For example, with A holding A1 and A2 and with B holding B1, the order is A, B,
// A1, A2, B1.
TGDIItem* TGDIItem::GetItem(int AIndex) const
{
    if (AIndex < 0)
        ListIndexError(AIndex);
    if (AIndex < FSubItems.size())
        return FSubItems[AIndex];
    int Rest = AIndex - int(FSubItems.size());
    for (const TGDIItem* C : FSubItems) {
        const int N = C->ItemCount(true);
        if (Rest < N)
            return C->GetItem(Rest);
        Rest -= N;
    }
    ListIndexError(AIndex);
}

// A linear scan over the positions GetItem uses, comparing names with GDISameText.
int TGDIItem::ItemIndex(const QString& ItemName) const
{
    const int N = ItemCount(true);
    for (int I = 0; I < N; ++I)
        if (GDISameText(GetItem(I)->Name(), ItemName))
            return I;
    return -1;
}

bool TGDIItem::FindItem(const QString& ItemName, TGDIItem*& aItem) const
{
    const int I = ItemIndex(ItemName);
    aItem = I >= 0 ? GetItem(I) : nullptr;
    return aItem != nullptr;
}

TGDIItem* TGDIItem::GetItemByName(const QString& AName) const
{
    TGDIItem* Item = nullptr;
    FindItem(AName, Item);
    return Item;
}

// Only normal fields are copied. Each source value is converted to the target field's data type,
// so a float field receives the source's AsFloat result. Sub-items then get their chance through
// CopyFromSpecial.
void TGDIItem::CopyFrom(const TGDIItem& Source)
{
    for (TGDIField* F : *this) {
        if (!F || F->FieldType() != gftNormal)
            continue;
        const int J = Source.FieldIndex(F->FieldName());
        if (J < 0)
            continue;
        const TGDIField* S = Source.GetField(J);
        switch (F->DataType()) {
        case gdtFloat:
            F->SetAsFloat(S->AsFloat());
            break;
        case gdtInteger:
            F->SetAsInteger(S->AsInteger());
            break;
        case gdtBoolean:
            F->SetAsBoolean(S->AsBoolean());
            break;
        case gdtString:
        default:
            F->SetAsText(S->AsString());
            break;
        }
    }
    CopyFromSpecial(Source);
}
