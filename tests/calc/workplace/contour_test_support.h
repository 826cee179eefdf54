#pragma once
// A small workplace model for the contour generator's tests: work areas,
// point sources and barriers in a model list of its own, and the contour
// settings of a source calculation; plus the event loop the calculation
// reports through.

#include "calc/ContourSettings.h"
#include "model/GDI_ElementData.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "workplace_test_support.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace wptest {

// A GUI application (offscreen in tests), so that labels can be drawn.
inline QCoreApplication* EnsureCoreApp()
{
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::instance();
    static int argc = 1;
    static char name[] = "test_contour_generator";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QGuiApplication(argc, argv);
    return app;
}

// Runs the event loop until Done() or the time is up; Done() at the end.
// The time only bounds a hang: the slowest such wait of the calculation's
// tests seen under the address checks at a load of twice the cores (the
// hall's calculation up to a moment of its progress) took 3.3 s.
inline bool ProcessUntil(const std::function<bool()>& Done, int TimeoutMs = 60000)
{
    QElapsedTimer T;
    T.start();
    while (!Done() && T.elapsed() < TimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

struct TestModel {
    TQIRModelElements Model{true};

    TWorkAreaED& AddArea(const TGeometry& G, double Absorption = 0.25, double RoomHeight = 5)
    {
        auto A = std::make_unique<TWorkAreaED>(0);
        A->Geometry()->Assign(G);
        A->SetAttrRec({false, Absorption, RoomHeight});
        TWorkAreaED& R = *A;
        Model.Add(A.release());
        return R;
    }
    TSourceED& AddSource(const TRPoint& P, double Lw, double z = 1.5, int Q = 2)
    {
        auto S = std::make_unique<TSourceED>(0);
        S->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        S->Geometry()->Add(P.x, P.y, z, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = Lw;
        E.Q = Q;
        S->SetEmission(E);
        TSourceED& R = *S;
        Model.Add(S.release());
        return R;
    }
    void AddBarrier(const TRPoint& A, const TRPoint& B, double Height)
    {
        auto E = std::make_unique<TElementData>(etBarrier, 0);
        E->Geometry()->Assign(TGeometry(gsLine, hdRelative));
        E->Geometry()->Add(A.x, A.y, Height, 0);
        E->Geometry()->Add(B.x, B.y, Height, 0);
        Model.Add(E.release());
    }
};

// The classes [Bounds[i], Bounds[i + 1]) in place of the settings' own.
inline void SetClassBounds(TContourSettings& S, const std::vector<double>& Bounds)
{
    TContourDefinition& D = S.ClassDefs();
    D.Clear();
    for (std::size_t i = 0; i + 1 < Bounds.size(); ++i) {
        TContourClass* C = D.AddContour();
        C->SetLowValue(Bounds[i]);
        C->SetHighValue(Bounds[i + 1]);
    }
}

// Source levels ("LW"), smoothing on, the classes [Bounds[i], Bounds[i + 1]).
inline void SourceSettings(TContourSettings& S, const std::vector<double>& Bounds)
{
    S.SetContourType(ctSources);
    S.SetSourceField(QStringLiteral("LW"));
    S.SetSmoothingOn(true);
    SetClassBounds(S, Bounds);
}

// The measurement value field of the first active indicator.
inline QString MeasurementField(int& AIndex)
{
    TGDI_Measurement Record;
    for (int i = 1; i <= NrOfIndicators; ++i) {
        TGDIField* F = nullptr;
        if (Record.FindField(QStringLiteral("VALUE") + QString::number(i), F)) {
            AIndex = i - 1;
            return F->FieldName();
        }
    }
    return QString();
}

// A measurement at P with AValue in indicator AIndex.
inline TMeasurementED& AddMeasurement(TestModel& M, const TRPoint& P, int AIndex, double AValue)
{
    auto E = std::make_unique<TMeasurementED>(0);
    E->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
    E->Geometry()->Add(P.x, P.y, 0, 0);
    TMeasurementRec R = E->GetMeasuredValue();
    R.FValues[std::size_t(AIndex)] = AValue;
    E->SetMeasuredValue(R);
    TMeasurementED& Result = *E;
    M.Model.Add(E.release());
    return Result;
}

} // namespace wptest
