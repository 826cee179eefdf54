// libFuzzer harness of the background's DXF reader: each input is read as a
// drawing file (text or binary DXF) and, when it reads, drawn zoomed to its
// extents (on the screen and as printed) and snapped to. Built only with
// -DQIR_FUZZ=ON and clang, best in a tree of its own with the sanitizers:
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=Debug -DQIR_SANITIZE=ON -DQIR_BENCH=OFF -DQIR_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_dxf
//   tests/project/fuzz/write-seeds seeds
//   LSAN_OPTIONS=suppressions=tests/lsan.supp
//   build-fuzz/tests/project/fuzz/fuzz_dxf -dict=tests/project/fuzz/dxf.dict
//         -timeout=10 -max_total_time=600 corpus seeds

#include "project/CADDrawing.h"
#include "view/ViewScaler.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Texts are measured in a font: the application's font database. The
    // fuzzer's own arguments are not the application's.
    static int Argc = 1;
    static char Name[] = "fuzz_dxf";
    static char* Argv[] = {Name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Kept to the end of the process: the fuzzer ends it by exit(), after
    // which Qt's own globals are gone.
    static QGuiApplication* App = new QGuiApplication(Argc, Argv);
    (void)App;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    TCADDrawing Drawing;
    QString Cause;
    if (!Drawing.LoadFromData(QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize)), Cause)) {
        if (Cause.isEmpty())
            std::abort();  // a refusal always names its cause
        return 0;
    }
    QImage Image(64, 48, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::white);
    const TRRect& E = Drawing.Extents();
    TViewScaler Scaler(QRect(0, 0, 64, 48), E);
    QPainter Painter(&Image);
    for (const bool bPrinting : {false, true}) {
        TCADDrawing::TDrawOptions Options;
        Options.Printing = bPrinting;
        Options.PenWidth = bPrinting ? 2 : 1;
        Drawing.Draw(&Painter, Scaler, 1.0, Options);
    }
    Painter.end();
    TRPoint Snap;
    Drawing.SnapPoint(E.Center(), std::max(E.Width(), E.Height()) * 0.1, Snap);
    return 0;
}
