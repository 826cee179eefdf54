#include "project/DxfText.h"

#include "foundation/L_Strings.h"

#include <QByteArrayView>

#include <algorithm>
#include <charconv>

namespace {

// The name the platform's decoders know a Windows code page by, for the
// pages CAD programs write; null for any other. Windows-1252 is none of
// them: it is read as the drawings that name no page.
const char* CodePageDecoderName(int APage)
{
    switch (APage) {
    case 874: return "windows-874";
    case 932: return "windows-31j";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 1361: return "johab";
    default: return nullptr;
    }
}

// The code page of each MIF page number 1 .. 5.
constexpr int MifCodePages[5] = {932, 950, 949, 1361, 936};

// The header value without the blanks around it.
QByteArrayView HeaderValue(std::string_view AValue)
{
    return QByteArrayView(AValue.data(), qsizetype(AValue.size())).trimmed();
}

// The number that the ACount characters of S from AAt write in hexadecimal;
// false where one of them is no hexadecimal digit.
bool HexNumberAt(const QString& S, qsizetype AAt, int ACount, unsigned& AValue)
{
    unsigned V = 0;
    for (qsizetype i = AAt; i < AAt + ACount; ++i) {
        const char16_t C = S[i].unicode();
        const int Digit = C >= '0' && C <= '9' ? C - '0'
                        : C >= 'A' && C <= 'F' ? C - 'A' + 10
                        : C >= 'a' && C <= 'f' ? C - 'a' + 10
                                               : -1;
        if (Digit < 0)
            return false;
        V = V * 16 + unsigned(Digit);
    }
    AValue = V;
    return true;
}

} // namespace

void TDxfTextCodec::SetVersion(std::string_view AValue)
{
    const QByteArrayView V = HeaderValue(AValue);
    int Number = 0;
    if (V.size() == 6 && (V[0] == 'A' || V[0] == 'a') && (V[1] == 'C' || V[1] == 'c')) {
        const auto R = std::from_chars(V.data() + 2, V.data() + V.size(), Number);
        if (R.ec != std::errc() || R.ptr != V.data() + V.size())
            Number = 0;
    }
    FUtf8 = Number >= 1021;
}

void TDxfTextCodec::SetCodePage(std::string_view AValue)
{
    FPage.reset();
    const QByteArrayView V = HeaderValue(AValue);
    qsizetype Digits = V.size();
    while (Digits > 0 && V[Digits - 1] >= '0' && V[Digits - 1] <= '9')
        --Digits;
    int Page = 0;
    const auto R = std::from_chars(V.data() + Digits, V.data() + V.size(), Page);
    if (Digits == V.size() || R.ec != std::errc())
        return;
    const char* Name = CodePageDecoderName(Page);
    if (!Name)
        return;
    FPage.emplace(Name, QStringDecoder::Flag::Stateless);
    if (!FPage->isValid())
        FPage.reset();
}

// A drawing's page decides where it names one, since a short name in it can
// also be valid UTF-8 by chance (the GBK bytes of "墙" are UTF-8's "ǽ");
// writers that do not set the header write UTF-8 or Windows-1252.
QString TDxfTextCodec::Text(const std::string& S)
{
    const QByteArrayView Bytes(S.data(), qsizetype(S.size()));
    // ASCII reads the same in every page.
    if (std::all_of(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < 0x80; }))
        return QString::fromLatin1(Bytes);
    if (FPage && !FUtf8)
        return FPage->decode(Bytes);
    return DecodeText(Bytes);
}

QStringDecoder* TDxfTextCodec::MifPage(int APage)
{
    const std::size_t i = std::size_t(APage - 1);
    if (!FMifTried[i]) {
        FMifTried[i] = true;
        FMif[i].emplace(CodePageDecoderName(MifCodePages[i]), QStringDecoder::Flag::Stateless);
        if (!FMif[i]->isValid())
            FMif[i].reset();
    }
    return FMif[i] ? &*FMif[i] : nullptr;
}

qsizetype TDxfTextCodec::CodeAt(const QString& S, qsizetype AAt, QString& AOut)
{
    if (AAt + 7 > S.size() || S[AAt] != QLatin1Char('\\') || S[AAt + 2] != QLatin1Char('+'))
        return 0;
    unsigned V = 0;
    if (S[AAt + 1] == QLatin1Char('U')) {
        if (!HexNumberAt(S, AAt + 3, 4, V))
            return 0;
        AOut += QChar(char16_t(V));
        return 7;
    }
    if (S[AAt + 1] != QLatin1Char('M') || AAt + 8 > S.size())
        return 0;
    const int Page = S[AAt + 3].unicode() - '0';
    QStringDecoder* Decoder = Page >= 1 && Page <= 5 ? MifPage(Page) : nullptr;
    if (!Decoder || !HexNumberAt(S, AAt + 4, 4, V))
        return 0;
    const char Bytes[2] = {char(V >> 8), char(V & 0xFF)};
    const QString C = Decoder->decode(QByteArrayView(Bytes, 2));
    // The two bytes are one character of the page: not two characters of
    // one byte each, and no stand-in for bytes the page does not define
    // (the decoder gives U+FFFD or, in some pages, U+001A for those).
    const bool bOne = C.size() == 1 || (C.size() == 2 && C[0].isHighSurrogate() && C[1].isLowSurrogate());
    if (!bOne || C[0] == QChar(QChar::ReplacementCharacter) || C[0] == QChar(0x1A))
        return 0;
    AOut += C;
    return 8;
}

QString TDxfTextCodec::CodesDecoded(const QString& S)
{
    qsizetype i = S.indexOf(QLatin1Char('\\'));
    if (i < 0)
        return S;
    QString R;
    R.reserve(S.size());
    R += QStringView(S).first(i);
    for (; i < S.size(); ++i) {
        const qsizetype Length = S[i] == QLatin1Char('\\') ? CodeAt(S, i, R) : 0;
        if (Length > 0)
            i += Length - 1;
        else
            R += S[i];
    }
    return R;
}

QString DxfNameKey(const QString& AName)
{
    return TDxfTextCodec().NameKey(AName);
}
