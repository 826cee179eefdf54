#include "foundation/L_Color.h"

#include <QGuiApplication>
#include <QPalette>

#include <cmath>
#include "foundation/L_Round.h"

namespace {

struct TSchemeRole {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The palette role that plays the part of each scheme index.
constexpr TSchemeRole SchemeRoles[] = {
    {QPalette::Active, QPalette::Button},          // scroll bar
    {QPalette::Active, QPalette::Dark},            // desktop
    {QPalette::Active, QPalette::Highlight},       // active caption
    {QPalette::Inactive, QPalette::Mid},           // inactive caption
    {QPalette::Active, QPalette::Window},          // menu
    {QPalette::Active, QPalette::Base},            // window
    {QPalette::Active, QPalette::Shadow},          // window frame
    {QPalette::Active, QPalette::WindowText},      // menu text
    {QPalette::Active, QPalette::Text},            // window text
    {QPalette::Active, QPalette::HighlightedText}, // caption text
    {QPalette::Active, QPalette::Button},          // active border
    {QPalette::Inactive, QPalette::Button},        // inactive border
    {QPalette::Active, QPalette::Dark},            // application work space
    {QPalette::Active, QPalette::Highlight},       // highlight
    {QPalette::Active, QPalette::HighlightedText}, // highlighted text
    {QPalette::Active, QPalette::Button},          // button face
    {QPalette::Active, QPalette::Dark},            // button shadow
    {QPalette::Disabled, QPalette::Text},          // grey text
    {QPalette::Active, QPalette::ButtonText},      // button text
    {QPalette::Inactive, QPalette::WindowText},    // inactive caption text
    {QPalette::Active, QPalette::Light},           // button highlight
    {QPalette::Active, QPalette::Shadow},          // 3D dark shadow
    {QPalette::Active, QPalette::Midlight},        // 3D light
    {QPalette::Active, QPalette::ToolTipText},     // info text
    {QPalette::Active, QPalette::ToolTipBase},     // info background
    {QPalette::Active, QPalette::Window},          // (unused index)
    {QPalette::Active, QPalette::Link},            // hot light
    {QPalette::Active, QPalette::Highlight},       // gradient active caption
    {QPalette::Inactive, QPalette::Mid},           // gradient inactive caption
    {QPalette::Active, QPalette::Highlight},       // menu highlight
    {QPalette::Active, QPalette::Window},          // menu bar
};

QPalette CurrentPalette()
{
    // qGuiApp is a plain cast: a console application is no GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        return QGuiApplication::palette();
    // Without a GUI application there is no scheme: a light grey one stands in.
    return QPalette(QColor(240, 240, 240));
}

TColor RGBOf(const QColor& c)
{
    return ComposeColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                        static_cast<std::uint8_t>(c.blue()));
}

int Channel(int C, std::int16_t Percent)
{
    int r;
    if (Percent > 0) {
        r = C + RoundToInt((255 - C) * Percent / 100.0);
        if (r > 255)
            r = 255;
    } else {
        r = C + RoundToInt(C * Percent / 100.0);
        if (r < 0)
            r = 0;
    }
    return r;
}

} // namespace

TColor ColorToRGB(TColor Color)
{
    if (Color >= 0)
        return Color;
    const unsigned index = static_cast<unsigned>(Color) & 0xFFu;
    if (index >= std::size(SchemeRoles))
        return clBlack;
    const TSchemeRole& sr = SchemeRoles[index];
    return RGBOf(CurrentPalette().color(sr.Group, sr.Role));
}

void SplitColor(TColor Color, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B)
{
    const auto rgb = static_cast<std::uint32_t>(ColorToRGB(Color));
    R = static_cast<std::uint8_t>(rgb & 0xFF);
    G = static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
    B = static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
}

TColor ComposeColor(std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
    return R + G * 256 + B * 65536;
}

TColor LightenColor(TColor Color, std::int16_t Percent)
{
    std::uint8_t R, G, B;
    SplitColor(Color, R, G, B);
    return ComposeColor(static_cast<std::uint8_t>(Channel(R, Percent)),
                        static_cast<std::uint8_t>(Channel(G, Percent)),
                        static_cast<std::uint8_t>(Channel(B, Percent)));
}

QColor ColorToQColor(TColor Color)
{
    std::uint8_t R, G, B;
    SplitColor(Color, R, G, B);
    return QColor(R, G, B);
}

TColor QColorToColor(const QColor& Color)
{
    const QColor c = Color.toRgb();
    return RGBOf(c);
}
