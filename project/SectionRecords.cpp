#include "project/SectionRecords.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"
#include "model/L_ElementData.h"
#include "model/L_ElementStreamer.h"
#include "model/QIRData.h"

#include <QIODevice>

#include <memory>

bool ReadElementRecords(QIODevice* AStream, const QString& AItemName, int AElementType, const QString& ASingular,
                        const QString& APlural, const std::function<void(TElementData* AElement)>& AShow,
                        QString& ACause)
{
    TBinaryStreamer S(AStream);
    const qint32 Count = S.GetStreamInteger();
    if (S.ErrorEncountered()) {
        ACause = QStringLiteral("the number of %1 is missing.").arg(APlural);
        return false;
    }
    if (!S.CountFits(Count, TElementDataStreamer::MinRecordBytes)) {
        ACause = QStringLiteral("%1 %2 cannot be held by the %3 bytes left.")
                     .arg(Count)
                     .arg(APlural)
                     .arg(AStream->isSequential() ? -1 : AStream->size() - AStream->pos());
        return false;
    }
    TElementDataStreamer Records;
    for (qint32 i = 0; i < Count; ++i) {
        const QString Which = QStringLiteral("%1 %2 of %3").arg(ASingular).arg(i + 1).arg(Count);
        std::unique_ptr<TElementData> Element;
        bool Ok = false;
        QString Cause;
        try {
            Ok = Records.ReadElementData(AStream, Element);
            Cause = Records.ErrorMessage();
        } catch (const std::exception& E) {
            Cause = ExceptionMessage(E);
        }
        if (!Ok || !Element) {
            ACause = QStringLiteral("%1 cannot be read: %2").arg(Which, Cause);
            return false;
        }
        if (Element->ElementType() != AElementType) {
            ACause =
                QStringLiteral("%1 is an element of type %2, not a %3.").arg(Which).arg(Element->ElementType()).arg(ASingular);
            return false;
        }
        TElementData* Added = GetModelElements().AddReadElement(std::move(Element), AItemName, i + 1);
        if (AShow)
            AShow(Added);
    }
    return true;
}
