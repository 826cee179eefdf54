/*
 * Tests the XML form. Write runs writer calls into a file in a temporary folder and returns its
 * bytes, while the readers are built straight from byte arrays. The tests pin the element layout
 * and numbering, what the reader passes over, and its error types and messages. They also cover
 * refusing documents that do not parse or that carry a document type, and which names and
 * characters the writer refuses.
 */
#include "foundation/L_ReadWriteXML.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// The file is read back after Close and before the temporary folder is removed at return.
QByteArray Write(const std::function<void(IWriter&)>& Body)
{
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("w.xml"));
    {
        TXMLWriter W(Path);
        Body(W);
        W.Close();
    }
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// Unnamed values count from 1 per level, and neither sections nor named values take a number. So
// the first unnamed value inside PVL is Item1 despite Version, and the boolean after PVL is Item6.
// Booleans are written as TRUE.
TEST(XmlForm, LayoutAndNumberingOfUnnamedValues)
{
    const QByteArray Xml = Write([](IWriter& W) {
        W.WriteFileHeader(QStringLiteral("H"));
        for (int i = 0; i < 5; ++i)
            W.WriteInteger(i, QString());
        W.StartSection(QStringLiteral("PVL"), QStringLiteral("PointValues"));
        W.WriteInteger(2, QStringLiteral("Version"));
        W.WriteInteger(7, QString());
        W.WriteStringList({QStringLiteral("a")}, QString());
        W.EndSection();
        W.WriteBoolean(true, QString());
    });
    EXPECT_EQ(Xml.toStdString(), std::string("<Model><FileId>H</FileId><Item1>0</Item1><Item2>1</Item2><Item3>2</Item3>"
                              "<Item4>3</Item4><Item5>4</Item5>"
                              "<PVL Description=\"PointValues\"><Version>2</Version><Item1>7</Item1>"
                              "<Item2_Count>1</Item2_Count><Item2_0>a</Item2_0></PVL>"
                              "<Item6>TRUE</Item6></Model>"));
}

TEST(XmlForm, ReaderPassesOverWhiteSpaceCommentsAndInstructions)
{
    // The reader must skip the declaration, comments, processing instructions and whitespace
    // between elements.
    TXMLReader R(QByteArray("<?xml version=\"1.0\"?>\n<!-- c -->\n<Model>\n  <Version>2</Version>\n"
                            "  <!-- between -->\n  <PVL Description=\"P\">\n    <?pi x?>\n"
                            "    <Item1>0.5</Item1>\n  </PVL>\n</Model>\n"));
    qint32 i;
    double d;
    QString Head, Name;
    R.ReadInteger(i, QStringLiteral("Version"));
    EXPECT_EQ(i, 2);
    R.PeekSection(Head, Name);
    EXPECT_EQ(Head, QStringLiteral("PVL"));
    EXPECT_EQ(Name, QStringLiteral("P"));
    R.StartSection(Head, QStringLiteral("P"));
    R.ReadDouble(d, QString());
    EXPECT_EQ(d, 0.5);
    // True once the section's last value has been read; a further read raises ERWToMuchElements.
    EXPECT_TRUE(R.ReachedEndOfSection());
    EXPECT_THROW(R.ReadDouble(d, QString()), ERWToMuchElements);
    R.EndSection();
    EXPECT_TRUE(R.ReachedEndOfSection());
}

// ERWWrongItem names the item asked for. Unlike the text form, ERWWrongSection here names the
// section asked for, and the reader has still entered the stored section.
TEST(XmlForm, ReaderChecks)
{
    const QByteArray Doc("<Model><Count>3</Count><S Description=\"Stored\"><Item1>1</Item1></S>"
                         "<B_Size>5</B_Size><B_Data>0102030405</B_Data></Model>");
    {
        TXMLReader R(Doc);
        qint32 i;
        try {
            R.ReadInteger(i, QStringLiteral("NrPoints"));
            FAIL();
        } catch (const ERWWrongItem& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Wrong item read NrPoints"));
        }
    }
    {
        TXMLReader R(Doc);
        qint32 i;
        QString Head;
        R.ReadInteger(i, QStringLiteral("Count"));
        try {
            R.StartSection(Head, QStringLiteral("Expected"));
            FAIL();
        } catch (const ERWWrongSection& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Wrong section: Expected"));
        }
        // The section was entered all the same.
        R.ReadInteger(i, QString());
        EXPECT_EQ(i, 1);
        R.SkipSection();
        unsigned char Blob[5];
        // A stored size of 5 against a requested 4 raises the size error.
        EXPECT_THROW(R.ReadBlob(Blob, 4, QStringLiteral("B")), ERWBlobSizeMismatch);
    }
    {
        // Here the stored size matches the request, but the data holds only two bytes, which
        // raises the same error.
        TXMLReader R(QByteArray("<Model><B_Size>4</B_Size><B_Data>0102</B_Data></Model>"));
        unsigned char Blob[4];
        EXPECT_THROW(R.ReadBlob(Blob, 4, QStringLiteral("B")), ERWBlobSizeMismatch);
    }
    {
        TXMLReader R(QByteArray("<Model><S Description=\"x\"/></Model>"));
        QString Head;
        // A self-closing section element counts as an empty section, and the call returns true.
        EXPECT_TRUE(R.StartSectionANSISafe(QStringLiteral("S"), QStringLiteral("x")));
        R.EndSection();
        // The root's only child has been read, so starting another section raises
        // ERWToMuchElements.
        EXPECT_THROW(R.StartSection(Head, QString()), ERWToMuchElements);
    }
}

// Each bad document must make the constructor raise ERWFormatError, and the message must contain
// both c.where and "kolumn". Both documents with a document type fail at "rad 1", whether the
// entity they declare is external or built from other entities.
TEST(XmlForm, DocumentsThatDoNotParseAreRefusedWithTheirPlace)
{
    struct Case {
        const char* what;
        const char* doc;
        const char* where;
    } cases[] = {
        {"unclosed element", "<Model>\n<A>1</A>\n<B>", "rad 3"},
        {"empty file", "", "rad 1"},
        {"document type", "<!DOCTYPE Model [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Model>&e;</Model>", "rad 1"},
        {"entity expansion", "<!DOCTYPE M [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]><M>&b;</M>", "rad 1"},
        {"mismatched tags", "<Model><A></B></Model>", "kolumn"},
    };
    for (const auto& c : cases) {
        try {
            TXMLReader R{QByteArray(c.doc)};
            ADD_FAILURE() << c.what;
        } catch (const ERWFormatError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.where))) << c.what << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String("kolumn"))) << c.what;
        }
    }
}

TEST(XmlForm, WriterRefusesWhatXmlCannotHold)
{
    QTemporaryDir Dir;
    struct Case {
        const char* what;
        std::function<void(IWriter&)> write;
    } cases[] = {
        {"control character", [](IWriter& W) { W.WriteString(QStringLiteral("a\x01"), QStringLiteral("V")); }},
        {"lone surrogate", [](IWriter& W) { W.WriteString(QString(QChar(0xD800)), QStringLiteral("V")); }},
        {"name with a blank", [](IWriter& W) { W.WriteInteger(1, QStringLiteral("a b")); }},
        {"name starting with a digit", [](IWriter& W) { W.WriteInteger(1, QStringLiteral("1a")); }},
        {"section head with a colon",
         [](IWriter& W) { W.StartSection(QStringLiteral("a:b"), QString()); }},
        {"section name with a control character",
         [](IWriter& W) { W.StartSection(QStringLiteral("S"), QStringLiteral("\x1f")); }},
    };
    // Each case gets a fresh writer on the same path that is never closed, so each case runs only
    // the call that must be refused.
    for (auto& c : cases) {
        TXMLWriter W(Dir.filePath(QStringLiteral("r.xml")));
        EXPECT_THROW(c.write(W), ERWFormatError) << c.what;
    }
    TXMLWriter W(Dir.filePath(QStringLiteral("r.xml")));
    // The XML writer refuses to turn ANSI mode on.
    EXPECT_THROW(W.SetANSI(true), EInvalidOpException);
}
