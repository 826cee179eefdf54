/*
 * Reads a section record's counted element records into the global model list and reports the
 * sources that were refused. Each record is checked in turn: the count is checked against the
 * bytes left, then each record must read and must have the expected element type, and then the
 * optional check must accept it. A refused element is dropped and named in ALeftOut, and reading
 * carries on. Any other failure stops reading with a cause. After the rest of the record has been
 * read, NameLeftOutElements turns ALeftOut into the record's read error.
 */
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
                        QString& ACause, const TElementRecordCheck& ACheck, QStringList* ALeftOut)
{
    TBinaryStreamer S(AStream);
    const qint32 Count = S.GetStreamInteger();
    if (S.ErrorEncountered()) {
        ACause = QStringLiteral("antalet %1 saknas.").arg(APlural);
        return false;
    }
    // A corrupt count, such as a huge one, fails here before any allocation. For a sequential
    // stream the bytes left are unknown, so the message shows -1.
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
        // Exceptions from the streamer become the cause, so nothing leaves this function by
        // raising.
        try {
            Ok = Records.ReadElementData(AStream, Element);
            Cause = Records.ErrorMessage();
        } catch (const std::exception& E) {
            Cause = ExceptionMessage(E);
        }
        // A read that reports success but yields no element also stops reading. Elements already
        // added stay in the model.
        if (!Ok || !Element) {
            ACause = QStringLiteral("%1 kan inte läsas: %2").arg(Which, Cause);
            return false;
        }
        if (Element->ElementType() != AElementType) {
            ACause =
                QStringLiteral("%1 är ett element av typ %2, inte av typen %3.").arg(Which).arg(Element->ElementType()).arg(ASingular);
            return false;
        }
        // When the check refuses an element, the unique_ptr is destroyed at continue, so the
        // element never reaches the model.
        if (ACheck) {
            QString Refused;
            try {
                Refused = ACheck(Element.get());
            } catch (const std::exception& E) {
                Refused = ExceptionMessage(E);
            }
            if (!Refused.isEmpty()) {
                if (ALeftOut)
                    ALeftOut->append(QStringLiteral("%1 (nr %2 \"%3\"): %4")
                                         .arg(Which)
                                         .arg(Element->Number())
                                         .arg(Element->ShortName(), Refused));
                continue;
            }
        }
        // Ownership moves to the model list, and the record's 1-based position goes with it.
        TElementData* Added = GetModelElements().AddReadElement(std::move(Element), AItemName, i + 1);
        if (AShow)
            AShow(Added);
    }
    return true;
}

void NameLeftOutElements(const QString& AItemName, const QStringList& ALeftOut, bool& AResult, QString& AReadError)
{
    if (ALeftOut.isEmpty())
        return;
    const QString Named = QStringLiteral("lämnades utanför med ett värde som formuläret inte tar:\n%1")
                              .arg(ALeftOut.join(QLatin1Char('\n')));
    // When AResult is still true, no earlier cause exists, so the message is prefixed with the
    // record name. Otherwise the names go after the cause already in AReadError.
    if (AResult)
        AReadError = QStringLiteral("\"%1\": %2").arg(AItemName, Named);
    else
        AReadError += QLatin1Char('\n') + Named;
    // Even when everything else was read, a single left-out element marks the record as not read
    // whole.
    AResult = false;
}
