// Writes the contour settings files installed beside the program, one per
// indicator shipped in "Indicators.ini": classes in 5 dB steps coloured from
// green (well below the action values) through yellow and orange to red and
// purple (above them). Run by the build: contour_presets <folder>...

#include "calc/ContourSettings.h"
#include "foundation/L_Exceptions.h"

#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <initializer_list>
#include <vector>

namespace {

// $00BBGGRR
constexpr TColor Rgb(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

struct TPreset {
    const char* File;
    double Low;               // the first class's low bound
    std::vector<TColor> Fill; // one class of 5 dB per colour
};

// The sources' field of every preset: the source's overall sound power level.
const QString SourceLevelField = QStringLiteral("LW");

const std::vector<TPreset>& Presets()
{
    static const std::vector<TPreset> presets = {
        // LAeq at work: 80 and 85 dB(A) are the action values.
        {"cOccupationalNoise.csf", 70,
         {Rgb(0x9C, 0xD8, 0x7A), Rgb(0x3C, 0xB0, 0x4A), Rgb(0xFF, 0xE4, 0x3A), Rgb(0xFF, 0x9A, 0x1E),
          Rgb(0xE8, 0x2A, 0x1E), Rgb(0x9A, 0x1E, 0x7A)}},
        // LCpeak: 135 and 137 dB(C) are the action values, 140 dB(C) the limit.
        {"cPeakLevel.csf", 115,
         {Rgb(0x9C, 0xD8, 0x7A), Rgb(0x3C, 0xB0, 0x4A), Rgb(0xFF, 0xE4, 0x3A), Rgb(0xFF, 0x9A, 0x1E),
          Rgb(0xE8, 0x2A, 0x1E), Rgb(0x9A, 0x1E, 0x7A)}},
        // Octave band levels, unweighted.
        {"cOctaveBand.csf", 50,
         {Rgb(0xC8, 0xE6, 0xF5), Rgb(0x8C, 0xC8, 0xEB), Rgb(0x9C, 0xD8, 0x7A), Rgb(0x3C, 0xB0, 0x4A),
          Rgb(0xFF, 0xE4, 0x3A), Rgb(0xFF, 0xC0, 0x2A), Rgb(0xFF, 0x9A, 0x1E), Rgb(0xE8, 0x2A, 0x1E),
          Rgb(0xB4, 0x1E, 0x3C), Rgb(0x9A, 0x1E, 0x7A)}},
    };
    return presets;
}

void Write(const TPreset& APreset, const QString& AFolder)
{
    TContourSettings S;
    TContourDefinition& Classes = S.ClassDefs();
    Classes.SetStyle(cdsFill);
    double Low = APreset.Low;
    for (const TColor Colour : APreset.Fill) {
        TContourClass* C = Classes.AddContour();
        C->SetLowValue(Low);
        C->SetHighValue(Low + 5);
        C->SetFillColor(Colour);
        C->SetFillStyle(bsSolid);
        C->SetLineColor(clBlack);
        C->SetLineStyle(psSolid);
        C->SetLineWidth(1);
        Low += 5;
    }
    S.SetSourceField(SourceLevelField);
    S.SetContourType(ctMeasurments);
    S.SetShowContours(true);
    S.SetShowIsoLines(false);
    // The plan shows through the areas.
    S.SetTransparency(25);
    S.SaveToFile(QDir(AFolder).filePath(QString::fromLatin1(APreset.File)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>...\n", argv[0]);
        return 2;
    }
    // The label font of the settings starts as the application's font, as
    // in the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    try {
        for (int i = 1; i < argc; ++i) {
            const QString Folder = QString::fromLocal8Bit(argv[i]);
            QDir().mkpath(Folder);
            for (const TPreset& P : Presets())
                Write(P, Folder);
        }
    } catch (const Exception& E) {
        std::fprintf(stderr, "%s\n", qPrintable(E.Message()));
        return 1;
    }
    return 0;
}
