#pragma once
// Field records and items.
//
// A record is an ordered set of typed fields with unique names (ASCII case
// folded), found by index or by name, sharing one error event, one change
// event, one decimal character and one error-ignoring switch, which the
// record pushes into every field it holds. It can write its field values to a
// stream and read them back (the "GDI_VALS" value stream).
//
// An item is a named record that also owns child items; the fields of its
// children, at any depth, follow its own fields in one flat order, so a grid
// or a file walking an item by field index sees one row.

#include "foundation/L_GDIField.h"

#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

class TGDIRecord {
public:
    // With bOwnsFields the record releases its fields in Clear, Delete and
    // its destructor.
    explicit TGDIRecord(bool bOwnsFields);
    virtual ~TGDIRecord();

    TGDIRecord(const TGDIRecord&) = delete;
    TGDIRecord& operator=(const TGDIRecord&) = delete;

    // Store the event (or character) and copy it into every field in flat order.
    virtual void SetOnError(const TOnGDIError& Value);
    virtual void SetOnChanged(const TOnGDIChanged& Value);
    virtual void SetDecimalChar(QChar Value);
    // The field at a flat index; an index outside the own list raises EListError.
    virtual TGDIField* GetField(int AIndex) const;
    // Removes (and, when owning, releases) the field at a flat index.
    virtual void Delete(int AIndex);
    virtual void Release() { delete this; }
    // Adds a field; a field of the same name (ASCII case folded) is reported
    // as geDuplicateFieldNames and replaced. Copies the record's events,
    // decimal character and IgnoreErrors into the field. Returns its position
    // in the record's own list.
    virtual int AddField(TGDIField* AField);
    // Creates a field of the data type with the one-name constructor, gives it
    // the field type and adds it.
    virtual TGDIField* AddField(const QString& AFieldName, TGDIDataType ADataType, TGDIFieldType AType);
    // The same, with both descriptions set to AFieldDesc.
    virtual TGDIField* AddField(const QString& AFieldName, const QString& AFieldDesc, TGDIDataType ADataType,
                                TGDIFieldType AType);
    // The number of own fields; an item adds its children's with the flag.
    virtual int FieldCount(bool InclSubRecords) const;
    // Lists (name, field) of every field whose name is longer than MaxLength
    // UTF-16 units; true when there is none.
    virtual bool CheckFieldnameLength(int MaxLength, QList<std::pair<QString, TGDIField*>>& ErrorFields) const;

    // Adds a field the caller hands over (meant for records that own their
    // fields: a record that does not leaves releasing it to whoever removes it).
    int AddField(std::unique_ptr<TGDIField> AField);

    // Removes every own field, last first (releasing them when owning).
    void Clear();
    // Adds a clone of each field of SourceRecord (flat order) whose field type
    // is in FieldTypes; the clones are protected and read-only.
    void AddFields(const TGDIRecord& SourceRecord, TGDIFieldTypeSet FieldTypes);
    void SetToDefaults();
    void SetReadOnly();
    void SetEmpty();
    bool GetModified() const;
    void SetModified(bool Value);
    bool Modified() const { return GetModified(); }
    bool IgnoreErrors() const { return FIgnoreErrors; }
    // Stores the flag and sets it on every field in flat order.
    void SetIgnoreErrors(bool Value);
    const TOnGDIError& OnError() const { return FOnError; }
    const TOnGDIChanged& OnChanged() const { return FOnChanged; }
    QChar DecimalChar() const { return FDecimalChar; }
    bool OwnsFields() const { return FOwnFields; }

    TGDIField* Fields(int AIndex) const { return GetField(AIndex); }
    // Name lookup without regard to case (Unicode case folding, so å, ä, ö
    // fold too) over all fields in flat order; nullptr when absent.
    TGDIField* GetFieldByName(const QString& AName) const;
    TGDIField* FieldByName(const QString& AName) const { return GetFieldByName(AName); }
    bool FindField(const QString& AFieldName, TGDIField*& AField) const;
    // Flat index of the first field whose name matches with ASCII letters
    // folded; -1 when none.
    int FieldIndex(const QString& AName) const;
    TGDIDataType GetDataType(int AIndex) const;
    TGDIDataType DataType(int AIndex) const { return GetDataType(AIndex); }

    // Typed access by name: the field's value, or DefaultVal when absent.
    std::int32_t GetInteger(const QString& AFieldName, std::int32_t DefaultVal) const;
    double GetFloat(const QString& AFieldName, double DefaultVal) const;
    QString GetString(const QString& AFieldName, const QString& DefaultVal) const;
    QString GetText(const QString& AFieldName, const QString& DefaultVal) const;
    bool GetBoolean(const QString& AFieldName, bool DefaultVal) const;
    // Sets the value through the setter of the value's type; nothing when absent.
    void SetValue(const QString& AFieldName, std::int32_t aValue);
    void SetValue(const QString& AFieldName, double aValue);
    void SetValue(const QString& AFieldName, const QString& aValue);
    void SetValue(const QString& AFieldName, const char* aValue) { SetValue(AFieldName, QString::fromUtf8(aValue)); }
    void SetValue(const QString& AFieldName, bool aValue);
    // For each field of SourceRecord whose name is found here, takes its value.
    void CopyValuesFromRecord(const TGDIRecord& SourceRecord);

    // Writes the values of the fields that are not Empty ("GDI_VALS", version 2).
    void SaveValuesToStream(QIODevice* AStream) const;
    // Reads a value stream. The whole stream is checked (end marker included)
    // before any field is touched: a wrong header, a damaged or truncated
    // stream gives false and leaves every field as it was. Entries naming no
    // field are skipped, or create the field when bCreateFields is set.
    bool ReadValuesFromStream(QIODevice* AStream, bool bCreateFields);

    // Walks the fields in flat order.
    struct TFieldEnum {
        const TGDIRecord* FRec = nullptr;
        int FIndex = -1;
        void Init(const TGDIRecord* aRec)
        {
            FRec = aRec;
            FIndex = -1;
        }
        bool MoveNext() { return ++FIndex < FRec->FieldCount(true); }
        TGDIField* GetCurrent() const { return FRec->GetField(FIndex); }
    };
    TFieldEnum GetEnumerator() const
    {
        TFieldEnum E;
        E.Init(this);
        return E;
    }

    class TIterator {
    public:
        TIterator(const TGDIRecord* Rec, int Index) : FRec(Rec), FIndex(Index) {}
        TGDIField* operator*() const { return FRec->GetField(FIndex); }
        TIterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const TIterator& O) const { return FIndex != O.FIndex; }

    private:
        const TGDIRecord* FRec;
        int FIndex;
    };
    TIterator begin() const { return TIterator(this, 0); }
    TIterator end() const { return TIterator(this, FieldCount(true)); }

protected:
    // The record's error path: nothing when IgnoreErrors is set; OnError for
    // every kind with Msg as it is; unhandled, an Exception is raised unless
    // the kind is geDuplicateFieldNames.
    void Error(TGDIError GDIError, const QString& Msg) const;
    // Marks the name index of this and every other record stale.
    void MarkStale();
    // Removes and releases an own field.
    void DeleteOwn(int AIndex);

    QList<TGDIField*> FFields;
    TOnGDIError FOnError;
    TOnGDIChanged FOnChanged;
    QChar FDecimalChar;
    bool FIgnoreErrors = false;

private:
    void BuildIndex() const;

    bool FOwnFields;
    mutable bool FIndexed = false;
    mutable quint64 FIndexGeneration = 0;
    mutable std::vector<std::pair<QString, TGDIField*>> FFieldsByName;
};

class TGDIItem : public TGDIRecord {
public:
    // A record owning its fields, with no children; name and description ItemName.
    explicit TGDIItem(const QString& ItemName);
    // Releases the children last first, then the own fields.
    ~TGDIItem() override;

    void SetOnError(const TOnGDIError& Value) override;
    void SetOnChanged(const TOnGDIChanged& Value) override;
    void SetDecimalChar(QChar Value) override;
    // An own field, else a child's by flat index; outside all fields a
    // geProgramming report and nullptr.
    TGDIField* GetField(int AIndex) const override;
    void Delete(int AIndex) override;
    int FieldCount(bool InclSubRecords) const override;

    // Adds a child unless an item below this one has its name (a
    // geDuplicateItemNames report; the item then stays the caller's). The
    // child takes this item's events and decimal character. Returns its
    // position among the direct children, or -1.
    virtual int AddItem(TGDIItem* AItem);
    // Copies what fields do not hold; the base asks every direct child.
    virtual bool CopyFromSpecial(const TGDIItem& Source);
    // Shows or hides the item's own form; the base reports a programming error
    // when the item has none.
    virtual void ToggleShowForm(bool bShow);

    // Direct children, with the flag every item below.
    int ItemCount(bool InclSubItems) const;
    // The item at a flat item index (direct children first, then the items
    // below each child in turn); outside raises EListError.
    TGDIItem* GetItem(int AIndex) const;
    TGDIItem* Items(int AIndex) const { return GetItem(AIndex); }
    // Flat item index of the first item named ItemName (ASCII case folded); -1 when none.
    int ItemIndex(const QString& ItemName) const;
    bool FindItem(const QString& ItemName, TGDIItem*& aItem) const;
    TGDIItem* GetItemByName(const QString& AName) const;
    TGDIItem* ItemByName(const QString& AName) const { return GetItemByName(AName); }
    // Copies Source's values into this item's gftNormal fields by name,
    // converting by this field's data type, then CopyFromSpecial.
    void CopyFrom(const TGDIItem& Source);

    const QString& Name() const { return FItemName; }
    const QString& Description() const { return FDesc; }
    void SetDescription(const QString& Value) { FDesc = Value; }
    bool HasOwnForm() const { return FHasOwnForm; }

protected:
    bool FHasOwnForm = false;

private:
    // The item holding the flat field index AIndex and the index in its own list.
    bool LocateField(int AIndex, const TGDIItem*& AItem, int& ALocal) const;

    QList<TGDIItem*> FSubItems;
    QString FItemName;
    QString FDesc;
};
