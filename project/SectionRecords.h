#pragma once
// What the records of the element sections share: a counted list of element
// records read into the global model list.

#include <QString>

#include <functional>

class QIODevice;
class TElementData;

// Reads an Integer count and that many "ELMDATA" element records of the
// element type AElementType from a section's record AItemName. The count is
// checked against the bytes left before anything is read; reading stops at
// the first record that cannot be read or is of another type. Each element
// read goes to the global model list (an element whose ID the list holds
// already first gets a fresh ID, and a note naming it goes to
// ProjectReadNotes), then to AShow. False with the cause in ACause (naming the
// element by ASingular and its number; APlural names the list); the elements
// read before stay. Nothing raises out of it.
bool ReadElementRecords(QIODevice* AStream, const QString& AItemName, int AElementType, const QString& ASingular,
                        const QString& APlural, const std::function<void(TElementData* AElement)>& AShow,
                        QString& ACause);
