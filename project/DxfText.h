#pragma once
// The text of a DXF drawing's strings: the one place where the reader turns
// the bytes of a name or a text into characters.
//
// Two things decide what a string reads as. The drawing's release and the
// code page its header names ($DWGCODEPAGE) say how its bytes are text: a
// drawing of release 2004 or earlier keeps them in the Windows code page the
// header names (ANSI_874, 932, 936, 949, 950, 1250 to 1258); a later one,
// or one naming no page, Windows-1252 or a page without a decoder here, is
// read as UTF-8 where its bytes are that, else as Windows-1252. In the text,
// "\U+XXXX" (four hexadecimal digits) then stands for the character of that
// number, which the page cannot hold.
//
// The decoders are the platform's (QStringDecoder); a string of ASCII alone,
// or one without a backslash, costs one look at its bytes. A codec is used
// by one thread at a time.
//
// Names of layers, blocks and dimension styles are compared as CAD programs
// compare them: their codes read and their letters case-folded (NameKey),
// so that "INSIDA-V\U+00C4GG" and "insida-vägg" name one layer.

#include <QString>
#include <QStringDecoder>

#include <optional>
#include <string>
#include <string_view>

class TDxfTextCodec {
public:
    // $ACADVER ("AC1009" release 12 ... "AC1018" 2004, "AC1021" 2007 ...).
    void SetVersion(std::string_view AValue);
    // $DWGCODEPAGE ("ANSI_1251", in any letter case).
    void SetCodePage(std::string_view AValue);

    // The string's bytes as text, its codes not yet read.
    QString Text(const std::string& S);

    // The code at AAt of S ("\U+XXXX") read: its character
    // appended to AOut and the code's length returned; 0 and AOut untouched
    // where no code that can be read starts there.
    qsizetype CodeAt(const QString& S, qsizetype AAt, QString& AOut);
    // S with each code that can be read replaced by its character.
    QString CodesDecoded(const QString& S);
    // The key under which a name is looked up: its codes read and its
    // letters case-folded.
    QString NameKey(const QString& AName) { return CodesDecoded(AName).toCaseFolded(); }

private:
    std::optional<QStringDecoder> FPage;
    bool FUtf8 = false;
};

// The key of a name of a DXF drawing (a layer's, block's or dimension
// style's): TDxfTextCodec::NameKey, for a name met outside a reading (a
// project's stored layer choices).
QString DxfNameKey(const QString& AName);
