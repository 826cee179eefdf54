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
        ACause = QStringLiteral("antalet %1 saknas.").arg(APlural);
        return false;
    }
    if (!S.CountFits(Count, TElementDataStreamer::MinRecordBytes)) {
        ACause = QStringLiteral("%1 %2 ryms inte i de %3 byte som återstår.")
                     .arg(Count)
                     .arg(APlural)
                     .arg(AStream->isSequential() ? -1 : AStream->size() - AStream->pos());
        return false;
    }
    TElementDataStreamer Records;
    for (qint32 i = 0; i < Count; ++i) {
        const QString Which = QStringLiteral("%1 %2 av %3").arg(ASingular).arg(i + 1).arg(Count);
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
            ACause = QStringLiteral("%1 kan inte läsas: %2").arg(Which, Cause);
            return false;
        }
        if (Element->ElementType() != AElementType) {
            ACause =
                QStringLiteral("%1 är ett element av typ %2, inte av typen %3.").arg(Which).arg(Element->ElementType()).arg(ASingular);
            return false;
        }
        TElementData* Added = GetModelElements().AddReadElement(std::move(Element), AItemName, i + 1);
        if (AShow)
            AShow(Added);
    }
    return true;
}
