#pragma once
// The descriptive data of a project: its name, who created it and when, who
// saved it last and when, a free memo and the information fields (name=value
// lines), stored as the "PROJECT_INFO" record.

#include <QIODevice>
#include <QString>
#include <QStringList>

class TProjectInfo {
public:
    static constexpr qint32 RecordVersion = 2;

    // Created by the current user now, named "<new project>", with an empty
    // memo and the report configuration's information fields.
    TProjectInfo();
    TProjectInfo(const TProjectInfo&) = delete;
    TProjectInfo& operator=(const TProjectInfo&) = delete;

    // Changed by the current user now.
    void SetModified();
    // Who changed it and when, as kept from before (a save that failed).
    void SetChanged(const QString& ABy, double ADate)
    {
        FChangedBy = ABy;
        FChangedDate = ADate;
    }
    // The report configuration's information fields again.
    void SetToDefaultMetaInfo();
    void SaveToStream(QIODevice* AStream) const;
    // Versions 1 and 2; false for a missing header, another version or a
    // record that ends early (the fields then hold what was read). The memo
    // is emptied in every case; version 1 leaves the information fields.
    bool ReadFromStream(QIODevice* AStream);

    const QString& CreateBy() const { return FCreatedBy; }
    // OLE Automation dates: days since 30 December 1899.
    double CreatedDate() const { return FCreatedDate; }
    const QString& ChangedBy() const { return FChangedBy; }
    double ChangedDate() const { return FChangedDate; }
    const QString& ProjectName() const { return FProjectName; }
    void SetProjectName(const QString& Value) { FProjectName = Value; }
    QStringList& Memo() { return FMemo; }
    const QStringList& Memo() const { return FMemo; }
    QStringList& MetaInfo() { return FMeta; }
    const QStringList& MetaInfo() const { return FMeta; }

private:
    QString FCreatedBy;
    double FCreatedDate = 0;
    QString FChangedBy;
    double FChangedDate = 0;
    QString FProjectName;
    QStringList FMemo;
    QStringList FMeta;
};
