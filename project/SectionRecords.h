#pragma once
// What the records of the element sections share: a counted list of element
// records read into the global model list.

#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class TElementData;

// Why an element read may not join the model (a value no form takes, as
// "Q - (0) not in allowed values (...)"); empty when it may.
using TElementRecordCheck = std::function<QString(TElementData* AElement)>;

// Reads an Integer count and that many "ELMDATA" element records of the
// element type AElementType from a section's record AItemName. The count is
// checked against the bytes left before anything is read; reading stops at
// the first record that cannot be read or is of another type. An element
// that ACheck (when given) refuses is left out: it goes nowhere, and a line
// naming it and the cause goes to ALeftOut; reading goes on. Each other
// element read goes to the global model list (an element whose ID the list
// holds already first gets a fresh ID, and a note naming it goes to
// ProjectReadNotes), then to AShow. False with the cause in ACause (naming the
// element by ASingular and its number; APlural names the list); the elements
// read before stay. Nothing raises out of it.
bool ReadElementRecords(QIODevice* AStream, const QString& AItemName, int AElementType, const QString& ASingular,
                        const QString& APlural, const std::function<void(TElementData* AElement)>& AShow,
                        QString& ACause, const TElementRecordCheck& ACheck = {}, QStringList* ALeftOut = nullptr);

// A section record AItemName that left the elements of ALeftOut out (as
// ReadElementRecords names them) is not read whole: AResult becomes false and
// AReadError ("\"AItemName\": cause") names them, one line each, after the
// cause that stopped the reading when there is one. Nothing without any.
void NameLeftOutElements(const QString& AItemName, const QStringList& ALeftOut, bool& AResult, QString& AReadError);
