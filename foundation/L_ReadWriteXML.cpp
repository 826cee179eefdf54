/*
 * Writes and reads the XML form. The writer builds the whole document in memory inside a "Model"
 * element, with one element per value and one per section carrying its name in a Description
 * attribute, and saves the document only in Close. The reader parses the document into a flat
 * vector of nodes linked by parent and child indexes, and then walks it. FCurrentElement is the
 * open node and FCurrentSubelementIndex its next child to read. StartSection saves that index and
 * the per-level item counter on stacks; EndSection restores them and climbs back through the
 * parent link.
 */
#include "foundation/L_ReadWriteXML.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamReader>

#include <exception>

namespace {

// Letters A to Z and a to z, "_" and the start ranges of XML 1.0 names, with ":" left out.
bool IsNameStart(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// A name without a colon, so that it stays valid with or without namespaces.
bool IsXmlName(const QString& Name)
{
    if (Name.isEmpty())
        return false;
    bool First = true;
    // Works on code points, so a surrogate pair is judged as one character above 0xFFFF.
    for (char32_t c : Name.toUcs4()) {
        if (!(First ? IsNameStart(c) : IsNameChar(c)))
            return false;
        First = false;
    }
    return true;
}

// Characters XML 1.0 allows; lone surrogates are refused.
bool IsXmlText(const QString& Text)
{
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = Text[i].unicode();
        // Below 0x20 only tab, LF and CR pass, so "a\x01" is refused.
        if (u < 0x20) {
            if (u != 0x9 && u != 0xA && u != 0xD)
                return false;
        } else if (QChar::isHighSurrogate(u)) {
            // A high surrogate needs a low one after it, and the pair is passed over as one
            // character.
            if (i + 1 >= n || !QChar::isLowSurrogate(Text[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF) {
            return false;
        }
    }
    return true;
}

void CheckXmlName(const QString& Name)
{
    if (!IsXmlName(Name))
        throw ERWFormatError(QStringLiteral("\"%1\" är inte ett giltigt XML-elementnamn").arg(Name));
}

void CheckXmlText(const QString& Name, const QString& Text)
{
    if (!IsXmlText(Text))
        throw ERWFormatError(QStringLiteral("Värdet av \"%1\" innehåller ett tecken som XML inte tillåter").arg(Name));
}

} // namespace

// --- TXMLWriter ----------------------------------------------------------------------

TXMLWriter::TXMLWriter(const QString& AFilename)
    : FFilename(AFilename), FXml(std::make_unique<QXmlStreamWriter>(&FDocument)),
      FUncaught(std::uncaught_exceptions())
{
    // Every value and section is nested inside this root, which writeEndDocument in Close ends
    // along with any element still open.
    FXml->writeStartElement(QStringLiteral("Model"));
}

TXMLWriter::~TXMLWriter()
{
    // A writer left by an exception writes no file: the document is only
    // saved by Close.
    if (!FClosed)
        RWCloseUnclosedWriter(*this, FUncaught, nullptr, "TXMLWriter");
}

void TXMLWriter::Close()
{
    if (FClosed)
        return;
    FClosed = true;
    FXml->writeEndDocument();
    // The stream writer is destroyed before FDocument is used, so nothing more is written into it.
    FXml.reset();
    if (FDocument.endsWith('\n')) // the stream writer's closing line feed
        FDocument.chop(1);
    RWSaveFile(FFilename, FDocument);
}

// Text with every CR as a character reference: a raw CR would be read back
// as a line feed by every XML parser.
void TXMLWriter::WriteText(const QString& Text)
{
    qsizetype From = 0;
    for (;;) {
        const qsizetype CR = Text.indexOf(QLatin1Char('\r'), From);
        // Splits at each CR: "a\rb" becomes "a", &#13; and "b"; a length of -1 takes the rest of
        // the text.
        FXml->writeCharacters(Text.mid(From, CR < 0 ? -1 : CR - From));
        if (CR < 0)
            break;
        FXml->writeEntityReference(QStringLiteral("#13"));
        From = CR + 1;
    }
}

void TXMLWriter::PutValue(const QString& Name, const QString& Text)
{
    if (FClosed)
        throw EInvalidOpException(QStringLiteral("TXMLWriter - writer is closed"));
    // Checked before any output, so a refused name or text leaves the document unchanged.
    CheckXmlName(Name);
    CheckXmlText(Name, Text);
    FXml->writeStartElement(Name);
    WriteText(Text);
    FXml->writeEndElement();
}

int TXMLWriter::NextItemNumber()
{
    return ++FItemNameCounter;
}

void TXMLWriter::StartSection(const QString& SectionHead, const QString& SectionName)
{
    if (FClosed)
        throw EInvalidOpException(QStringLiteral("TXMLWriter - writer is closed"));
    CheckXmlName(SectionHead);
    CheckXmlText(SectionHead, SectionName);
    FXml->writeStartElement(SectionHead);
    FXml->writeAttribute(QStringLiteral("Description"), SectionName);
    // The enclosing level's counter is saved and restarted, so unnamed items in each section are
    // numbered from 1.
    FSectionStack.push_back(FItemNameCounter);
    FItemNameCounter = 0;
}

void TXMLWriter::EndSection()
{
    if (FClosed)
        throw EInvalidOpException(QStringLiteral("TXMLWriter - writer is closed"));
    if (FSectionStack.empty())
        throw EInvalidOpException(QStringLiteral("TXMLWriter.EndSection - no open section"));
    FItemNameCounter = FSectionStack.back();
    FSectionStack.pop_back();
    FXml->writeEndElement();
}

void TXMLWriter::SetANSI(bool)
{
    throw EInvalidOpException(QStringLiteral("TXMLWriter.SetANSI - ot supported"));
}

// --- TXMLReader ----------------------------------------------------------------------

TXMLReader::TXMLReader(const QString& AFilename)
{
    // The whole file is parsed in the constructor; the QFile closes when it goes out of scope.
    QFile File(AFilename);
    if (!File.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Filen \"%1\" kan inte öppnas. %2").arg(AFilename, File.errorString()));
    Parse(&File);
}

TXMLReader::TXMLReader(const QByteArray& ADocument)
{
    QBuffer Buffer;
    Buffer.setData(ADocument);
    Buffer.open(QIODevice::ReadOnly);
    Parse(&Buffer);
}

TXMLReader::~TXMLReader() = default;

void TXMLReader::Parse(QIODevice* Device)
{
    QXmlStreamReader Xml(Device);
    Xml.setNamespaceProcessing(false);
    // Index in FNodes of the element being filled, -1 outside the document element.
    int Current = -1;
    auto Fail = [&Xml](const QString& Why) {
        throw ERWFormatError(QStringLiteral("XML-fel på rad %1, kolumn %2: %3")
                                 .arg(Xml.lineNumber())
                                 .arg(Xml.columnNumber())
                                 .arg(Why));
    };
    while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            TNode Node;
            // Nodes are stored in document order, so the document element is at index 0 with
            // Parent -1.
            Node.Name = Xml.name().toString();
            Node.Description = Xml.attributes().value(QStringLiteral("Description")).toString();
            Node.Parent = Current;
            FNodes.push_back(std::move(Node));
            const int Index = int(FNodes.size() - 1);
            if (Current >= 0)
                FNodes[Current].Children.push_back(Index);
            Current = Index;
            break;
        }
        case QXmlStreamReader::EndElement:
            if (Current >= 0)
                Current = FNodes[Current].Parent;
            break;
        case QXmlStreamReader::Characters:
            if (Current >= 0)
                FNodes[Current].Text += Xml.text();
            break;
        case QXmlStreamReader::DTD:
            // A document type declaration is refused, so a document can declare no entities of its
            // own.
            Fail(QStringLiteral("dokumenttypdeklarationer godtas inte"));
            break;
        case QXmlStreamReader::EntityReference:
            Fail(QStringLiteral("unresolved entity reference"));
            break;
        default:
            break;
        }
    }
    if (Xml.hasError())
        Fail(Xml.errorString());
    if (FNodes.empty())
        Fail(QStringLiteral("inget dokumentelement"));
}

const TXMLReader::TNode& TXMLReader::NextChild()
{
    // The reference stays valid because FNodes is not changed after Parse.
    const TNode& Element = FNodes[FCurrentElement];
    if (FCurrentSubelementIndex >= Element.Children.size())
        throw ERWToMuchElements();
    return FNodes[Element.Children[FCurrentSubelementIndex]];
}

int TXMLReader::NextItemNumber()
{
    return ++FItemNameCounter;
}

QString TXMLReader::GetValue(const QString& Name)
{
    const TNode& Child = NextChild();
    if (Child.Name != Name)
        throw ERWWrongItem(Name);
    // Advanced only after the name matched, so ERWWrongItem leaves the position unchanged.
    ++FCurrentSubelementIndex;
    return Child.Text;
}

void TXMLReader::StartSection(QString& SectionHead, const QString& SectionName)
{
    const TNode& Child = NextChild();
    const int Index = FNodes[FCurrentElement].Children[FCurrentSubelementIndex];
    FSectionStack.push_back(FItemNameCounter);
    // Where the parent resumes after EndSection: the sibling following this section.
    FSubElementStack.push_back(FCurrentSubelementIndex + 1);
    FCurrentElement = Index;
    FItemNameCounter = 0;
    FCurrentSubelementIndex = 0;
    SectionHead = Child.Name;
    if (Child.Description != SectionName)
        throw ERWWrongSection(SectionName);
}

bool TXMLReader::StartSectionANSISafe(const QString& ExpectedHeader, const QString& SectionName)
{
    QString Head;
    StartSection(Head, SectionName);
    return Head == ExpectedHeader;
}

void TXMLReader::EndSection()
{
    if (FSectionStack.empty())
        throw EInvalidOpException(QStringLiteral("TXMLReader.EndSection - no open section"));
    FItemNameCounter = FSectionStack.back();
    FSectionStack.pop_back();
    FCurrentSubelementIndex = FSubElementStack.back();
    FSubElementStack.pop_back();
    FCurrentElement = FNodes[FCurrentElement].Parent;
}

void TXMLReader::SkipSection()
{
    // The tree is already in memory and EndSection resumes the parent after the section, so
    // nothing has to be passed over.
    EndSection();
}

void TXMLReader::PeekSection(QString& SectionHead, QString& SectionName)
{
    // Does not advance, so a following StartSection or GetValue reads the same element.
    const TNode& Child = NextChild();
    SectionHead = Child.Name;
    SectionName = Child.Description;
}

bool TXMLReader::ReachedEndOfSection()
{
    return FCurrentSubelementIndex >= FNodes[FCurrentElement].Children.size();
}
