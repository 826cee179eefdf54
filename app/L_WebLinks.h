#pragma once
// The maker's web addresses and how they are opened. Every web page and
// every document the program hands to the desktop goes through one
// replaceable opener: by default the desktop's browser or the program the
// desktop associates with the file; tests put in their own.

#include <QString>
#include <QUrl>

#include <functional>

// The maker's web site (the about box's picture of the maker).
extern const QString MakerWebAddress;
// The price information page (the help menu).
extern const QString PriceInfoWebAddress;

using TUrlOpener = std::function<bool(const QUrl& AUrl)>;

// Installs an opener (an empty one: the desktop's browser again) and returns
// the one installed before.
TUrlOpener SetUrlOpener(TUrlOpener AOpener);
// Opens the address through the installed opener; false when it could not.
bool OpenWebAddress(const QString& AAddress);
// Opens a local file (a help page, a PDF document) through the installed
// opener; false when it is not a regular file or could not be opened.
bool OpenLocalDocument(const QString& AFile);
