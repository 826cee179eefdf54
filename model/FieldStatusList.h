#pragma once
// Which fields of a typed field record a grid shows as columns, with their
// titles and widths: one status per field, in the record's flattened field
// order, stored as the "FLDSTATUS" block in the project file.

#include <QIODevice>
#include <QString>
#include <memory>
#include <vector>

class TGDIRecord;

class TFieldStatus {
public:
    TFieldStatus(const QString& AFieldName, const QString& AFieldHeader)
        : FFieldName(AFieldName), FFieldHeader(AFieldHeader)
    {
    }

    const QString& FieldName() const { return FFieldName; }
    const QString& FieldHeader() const { return FFieldHeader; }
    void SetFieldHeader(const QString& Value) { FFieldHeader = Value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }

private:
    QString FFieldName;
    QString FFieldHeader;
    bool FVisible = true;
    int FWidth = 75;
};

class TFieldStatusList {
public:
    static constexpr qint32 BlockVersion = 1;

    TFieldStatusList() = default;
    TFieldStatusList(const TFieldStatusList&) = delete;
    TFieldStatusList& operator=(const TFieldStatusList&) = delete;

    void Clear() { FFields.clear(); }
    int Count() const { return int(FFields.size()); }
    TFieldStatus* GetStatus(int AIndex) const;
    // Letter case ignored; nullptr when there is none.
    TFieldStatus* GetByName(const QString& AFieldName) const;
    int NrFieldsVisible() const;

    // One status per field of ARecord (sub-records included) in its field
    // order: statuses of vanished fields go, new fields get a visible status
    // as wide as 8 pixels per character of their display length or of their
    // header, whichever is longer (number fields at most 85), moved fields
    // take their status along, and every header becomes the field's short
    // description.
    void SetFieldsFromGDI(const TGDIRecord& ARecord);

    void SaveToStream(QIODevice* AStream) const;
    // False for another tag, true and an empty list for another version;
    // otherwise whether the block was read to its end marker.
    bool LoadFromStream(QIODevice* AStream);

private:
    int IndexOf(const QString& AFieldName) const;

    std::vector<std::unique_ptr<TFieldStatus>> FFields;
};
