#pragma once
// The text of a DXF drawing's strings: the one place where the reader turns
// the bytes of a name or a text into characters.
//
// Two things decide what a string reads as. The drawing's release and the
// code page its header names ($DWGCODEPAGE) say how its bytes are text: a
// drawing of release 2004 or earlier keeps them in the Windows code page the
// header names (ANSI_874, 932, 936, 949, 950, 1250 to 1258; "DOS932" or
// "ansi_932" names page 932 too, as ezdxf reads such a header); a later
// one, or one naming no page, Windows-1252 or a page without a decoder here,
// is read as UTF-8 where its bytes are that, else as Windows-1252. In the
// text, two codes then stand for a character the page cannot hold:
// "\U+XXXX" (four hexadecimal digits) names it by its Unicode number, and a
// MIF code "\M+nXXYY" by its two bytes XXYY in the double-byte page n
// (1 Japanese Shift-JIS, 932; 2 Traditional Chinese Big5, 950; 3 Korean
// Wansung, 949; 4 Korean Johab, 1361; 5 Simplified Chinese GBK, 936), the
// way CAD programs write a text in a big font and converters from DWG
// write what their page lacks. A MIF code names its own page, so it reads
// the same in every release and whatever page the header names. A code that
// cannot be read stays as written: a page the platform has no decoder for
// (Qt's ICU here has none for Johab), two bytes that are not one character
// of the page, a page number outside 1 to 5, fewer than four hexadecimal
// digits.
//
// The bytes are decoded first, the codes then: a Big5 drawing's bytes A5 5C
// are the one character 功 before any backslash is looked at. The decoders
// are the platform's (QStringDecoder), each made once per codec when a
// string first needs it; a string of ASCII alone, or one without a
// backslash, costs one look at its bytes. A codec is used by one thread at a
// time.
//
// Names of layers, blocks and dimension styles are compared as CAD programs
// compare them: their codes read and their letters case-folded (NameKey),
// so that "\M+5C7BD", "墙" written in the page's bytes and "\U+5899" name
// one layer, and so do "INSIDA-VÄGG" and "insida-vägg".

#include <QString>
#include <QStringDecoder>

#include <array>
#include <optional>
#include <string>
#include <string_view>

class TDxfTextCodec {
public:
    // $ACADVER ("AC1009" release 12 ... "AC1018" 2004, "AC1021" 2007 ...).
    void SetVersion(std::string_view AValue);
    // $DWGCODEPAGE ("ANSI_1251"): the page its number at the end names, in
    // whatever letters before it.
    void SetCodePage(std::string_view AValue);

    // The string's bytes as text, its codes not yet read.
    QString Text(const std::string& S);

    // The code at AAt of S ("\U+XXXX" or "\M+nXXYY") read: its character
    // appended to AOut and the code's length returned; 0 and AOut untouched
    // where no code that can be read starts there.
    qsizetype CodeAt(const QString& S, qsizetype AAt, QString& AOut);
    // S with each code that can be read replaced by its character.
    QString CodesDecoded(const QString& S);
    // The key under which a name is looked up: its codes read and its
    // letters case-folded.
    QString NameKey(const QString& AName) { return CodesDecoded(AName).toCaseFolded(); }

private:
    // The decoder of MIF page 1 .. 5 (index 0 .. 4); null where the
    // platform has none.
    QStringDecoder* MifPage(int APage);

    std::optional<QStringDecoder> FPage;
    bool FUtf8 = false;
    std::array<std::optional<QStringDecoder>, 5> FMif;
    std::array<bool, 5> FMifTried{};
};

// The key of a name of a DXF drawing (a layer's, block's or dimension
// style's): TDxfTextCodec::NameKey, for a name met outside a reading (a
// project's stored layer choices).
QString DxfNameKey(const QString& AName);
