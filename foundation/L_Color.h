#pragma once
// Colours as the program stores them: a 32-bit value with red in bits 0-7,
// green in bits 8-15 and blue in bits 16-23 ($00BBGGRR). A negative value
// (top bit set) is a system colour: its low byte is the index of a colour of
// the desktop's current scheme, looked up in the application palette.

#include <QColor>

#include <cstdint>

using TColor = std::int32_t;

// The flag that marks a system colour; the low byte is the scheme index.
inline constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;

// System colours by scheme index.
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

// The RGB value of a colour: a system colour becomes its current value in
// the application palette (black for an unknown index); others are kept.
TColor ColorToRGB(TColor Color);

// R, G and B are the bytes 0, 1 and 2 of the colour's RGB value.
void SplitColor(TColor Color, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
// R + G * 256 + B * 65536.
TColor ComposeColor(std::uint8_t R, std::uint8_t G, std::uint8_t B);
// Each channel moved towards white (Percent > 0) or black (Percent <= 0) by
// Percent per cent; 100 gives white, -100 black, beyond that it saturates.
TColor LightenColor(TColor Color, std::int16_t Percent);

// Conversion to and from Qt's colour (opaque; a system colour is resolved).
QColor ColorToQColor(TColor Color);
TColor QColorToColor(const QColor& Color);
