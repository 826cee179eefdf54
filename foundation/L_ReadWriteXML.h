#pragma once
// The XML form of the sectioned reader and writer. The document element is
// "Model"; a section is an element named by its head with the attribute
// "Description" holding its name; a value is an element named by the value's
// name whose text is the value text. No declaration, no white space between
// elements. The writer keeps the document in memory and saves it (UTF-8)
// when closed; the reader loads the whole file when made.
//
// Heads and names must be XML names without a colon, and texts may hold only
// characters XML 1.0 allows: the writer refuses anything else with
// ERWFormatError. A file that is not well-formed XML, or that has a document
// type declaration, is refused with ERWFormatError naming line and column.

#include "foundation/L_ReadWrite.h"

#include <QXmlStreamWriter>

#include <memory>
#include <vector>

class TXMLWriter final : public TTextualWriter {
public:
    explicit TXMLWriter(const QString& AFilename);
    ~TXMLWriter() override;

    void StartSection(const QString& SectionHead, const QString& SectionName) override;
    void EndSection() override;
    // Raises EInvalidOpException: the XML form has no 8-bit strings.
    void SetANSI(bool bANSI) override;
    // Closes the open elements and saves the file.
    void Close() override;

protected:
    void PutValue(const QString& Name, const QString& Text) override;
    int NextItemNumber() override;

private:
    void WriteText(const QString& Text);

    std::vector<int> FSectionStack; // saved unnamed-value counters
    QString FFilename;
    int FItemNameCounter = 0;
    QByteArray FDocument;
    std::unique_ptr<QXmlStreamWriter> FXml;
    bool FClosed = false;
    int FUncaught;
};

class TXMLReader final : public TTextualReader {
public:
    // Loads and parses the whole file; raises EFOpenError when it cannot be
    // opened and ERWFormatError when it does not parse.
    explicit TXMLReader(const QString& AFilename);
    // The same on a document held in memory.
    explicit TXMLReader(const QByteArray& ADocument);
    ~TXMLReader() override;

    void StartSection(QString& SectionHead, const QString& SectionName) override;
    // Enters the next section and tells whether its head is ExpectedHeader.
    bool StartSectionANSISafe(const QString& ExpectedHeader, const QString& SectionName) override;
    void EndSection() override;
    void SkipSection() override;
    void PeekSection(QString& SectionHead, QString& SectionName) override;
    bool ReachedEndOfSection() override;

protected:
    QString GetValue(const QString& Name) override;
    int NextItemNumber() override;

private:
    struct TNode {
        QString Name;
        QString Description;
        QString Text;
        int Parent = -1;
        std::vector<int> Children;
    };

    void Parse(QIODevice* Device);
    const TNode& NextChild();

    std::vector<TNode> FNodes; // element tree, flat; node 0 is the document element
    std::vector<int> FSectionStack;     // saved unnamed-value counters
    std::vector<size_t> FSubElementStack; // saved child indexes
    int FCurrentElement = 0;
    int FItemNameCounter = 0;
    size_t FCurrentSubelementIndex = 0;
};
