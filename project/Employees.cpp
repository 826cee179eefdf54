/*
 * Keeps the employees section of a noise model: employees are elements of type 200, entered as
 * polylines, whose positions carry time and noise level and from which TExposure computes a dose.
 * The dose settings (work day length, criterion level, exchange rate, dose type, threshold) are
 * read from the user's settings file when the section is built and written back at its end, each
 * only where it changed. A project record read later replaces them, and every value, from file,
 * record or form, passes CheckedSetting, which tells the user of any replaced value. The side form
 * reports its actions to OnEmployeeAction, which updates a setting and recalculates all employees.
 * Drawing, printing and streaming each walk the model's employee list in its own order.
 */
#include "project/Employees.h"

#include "containers/L_GENList.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_INI.h"
#include "foundation/L_Round.h"
#include "foundation/L_Strings.h"
#include "foundation/L_UserMessages.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "print/L_PrintTableData.h"
#include "print/PrintJob.h"
#include "view/forms/F_Viewer.h"
#include "view/forms/ViewClicker.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QGuiApplication>
#include <QWidget>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The tag of the stream record and the name given in read notes about the record.
const QString EmployeesTag = QStringLiteral("EMPLOYEES");
const QString SettingsSection = QStringLiteral("Employees");
// The element type that AddItem, SelectItems, DeleteItems and EDModified accept; the constructor
// registers it in FTypes.
constexpr int EmployeeType = 200;

// A position symbol: a small figure on a round base, in the colours given,
// on a transparent background.
QImage MakeSymbol(const QColor& AFill, const QColor& AOutline)
{
    // 15 by 15 pixels, cleared to transparent so that only the figure covers the drawing beneath.
    QImage Img(15, 15, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(AOutline, 1));
    P.setBrush(AFill);
    // Half-pixel coordinates put the 1-pixel outlines on pixel centres; the 6-wide head is centred
    // on x = 7.5, the middle of the 15-pixel image.
    P.drawEllipse(QRectF(4.5, 0.5, 6, 6));  // head
    QPainterPath Body;
    Body.moveTo(2.5, 14.5);
    Body.lineTo(3.5, 8.5);
    // The curve from (3.5, 8.5) through the control point (7.5, 5.5) to (11.5, 8.5) forms the
    // shoulders below the head.
    Body.quadTo(7.5, 5.5, 11.5, 8.5);
    Body.lineTo(12.5, 14.5);
    Body.closeSubpath();
    P.drawPath(Body);
    return Img;
}

}  // namespace

void SetEmployeesFormFactory(TEmployeesFormFactory AFactory)
{
    // Replaces whatever factory the SideFormFactory slot for TEmployeesSideForm held before.
    SideFormFactory<TEmployeesSideForm>() = std::move(AFactory);
}

const QImage& WorkerSymbol()
{
    // Built on the first call and shared from then on; the green figure drawn at an employee's
    // points.
    static const QImage Img = MakeSymbol(QColor(0, 160, 0), Qt::black);
    return Img;
}

const QImage& WorkerSelectedSymbol()
{
    // The red figure DrawEmployee uses to mark a selected employee on the screen.
    static const QImage Img = MakeSymbol(QColor(255, 0, 0), Qt::black);
    return Img;
}

// ---------------------------------------------------------------------------
// TEmployeeBrushAndPen

void TEmployeeBrushAndPen::SetBrushAndPen(QPainter* ACanvas)
{
    // The base state is set first, so the dotted green pen below overrides its pen; on a null
    // canvas only the base call is made.
    TBrushAndPenAbstract::SetBrushAndPen(ACanvas);
    if (!ACanvas)
        return;
    QPen Pen(Qt::darkGreen);  // the classic green, RGB (0, 128, 0)
    Pen.setStyle(Qt::DotLine);
    ACanvas->setPen(Pen);
    // Source-over and a transparent background mode let the gaps of the dotted line show the
    // drawing beneath.
    ACanvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
    ACanvas->setBackground(Qt::white);
    ACanvas->setBackgroundMode(Qt::TransparentMode);
}

// ---------------------------------------------------------------------------
// TEmployeeSection

TEmployeeSection::TEmployeeSection() : FEmployeeBrushAndPen(std::make_unique<TEmployeeBrushAndPen>())
{
    // The type is registered and the settings read before the section's brush pointer is pointed
    // at the owned object.
    FTypes->Add(EmployeeType);
    ReadSettings();
    FBrushAndPen = FEmployeeBrushAndPen.get();
}

TEmployeeSection::~TEmployeeSection()
{
    // The form goes first, then the settings are written, then the base pointer is cleared so that
    // it no longer points at the object the member FEmployeeBrushAndPen destroys after this body.
    FForm.reset();
    WriteSettings();
    FBrushAndPen = nullptr;
}

void TEmployeeSection::ReadSettings()
{
    try {
        TIniFiles Ini;
        // Where names the settings file in the warnings of the Checked functions.
        const QString Where = QObject::tr("inställningsfilen %1").arg(Ini.UserIni->FileName());
        // The values as the file holds them: a value replaced here differs
        // from them and so is written back, and the file is told only once.
        int Read[] = {FWorkDayLength, ndLEX, FCriterionLevel, FExchangeRate};
        // The indexes follow the order WriteSettings writes: Duration, DoseType, CritL, ExRate.
        // Example: a file with DoseType 7 gives Read[1] = 7 while CheckedDoseType warns and sets
        // ndLEX; at the end 0 differs from 7, so the valid value is written back and the warning
        // does not return.
        Read[1] = Ini.ReadInteger(SettingsSection, QStringLiteral("DoseType"), ndLEX);
        Read[2] = Ini.ReadInteger(SettingsSection, QStringLiteral("CritL"), FCriterionLevel);
        FDoseType = CheckedDoseType(Read[1], Where);
        FCriterionLevel = CheckedCriterionLevel(Read[2], Where);
        // Only for ndTWA are the exchange rate and the work day read; under ndLEX Read[0] and
        // Read[3] keep the current values, so they are written only if changed meanwhile.
        if (FDoseType == ndTWA) {
            Read[3] = Ini.ReadInteger(SettingsSection, QStringLiteral("ExRate"), FExchangeRate);
            Read[0] = Ini.ReadInteger(SettingsSection, QStringLiteral("Duration"), FWorkDayLength);
            FExchangeRate = CheckedExchangeRate(Read[3], Where);
            FWorkDayLength = CheckedWorkDay(Read[0], Where);
        }
        // Reached only when every read succeeded; an exception leaves FReadSettings as it was.
        std::copy(std::begin(Read), std::end(Read), std::begin(FReadSettings));
    } catch (const Exception& E) {
        // Without a settings store the defaults stand.
        qWarning("Employee dose settings not read: %s", qPrintable(E.Message()));
    }
}

void TEmployeeSection::WriteSettings()
{
    try {
        TIniFiles Ini;
        Ini.BeginUpdate();
        // The order must match Read in ReadSettings, since the values are compared by index with
        // FReadSettings.
        const std::pair<const char*, int> Values[] = {
            {"Duration", FWorkDayLength}, {"DoseType", FDoseType}, {"CritL", FCriterionLevel}, {"ExRate", FExchangeRate}};
        // Unchanged values are not written, so the file keeps what it held; all writes go between
        // BeginUpdate and EndUpdate.
        for (size_t I = 0; I < std::size(Values); ++I)
            if (Values[I].second != FReadSettings[I])
                Ini.WriteInteger(SettingsSection, QLatin1String(Values[I].first), Values[I].second);
        Ini.EndUpdate();
    } catch (const Exception& E) {
        // The section is closing; the settings of the next project start from
        // the defaults or the values stored earlier. The user is told once.
        TellSettingsNotSaved(E);
    }
}

int TEmployeeSection::CheckedSetting(int Value, bool bValid, int ADefault, const QString& AMessage,
                                     const QString& AWhere)
{
    // A valid value passes unchanged; otherwise the user is warned and the default is returned,
    // the message's two remaining placeholders taking the value and AWhere.
    if (bValid)
        return Value;
    TellUser(TBoxIcon::Warning, QObject::tr("Anställda"), AMessage.arg(QString::number(Value), AWhere));
    return ADefault;
}

// The messages name their bounds and default first (%1, %2, ...), so that
// the value and where it came from go into the two highest placeholders.

int TEmployeeSection::CheckedWorkDay(int Value, const QString& AWhere)
{
    // With the three bounds and default filled in, %4 receives the rejected hours and %5 where
    // they were read.
    return CheckedSetting(Value, IsWorkDayLength(Value), TExposureSettings::DefaultWorkDayLength,
                          QObject::tr("Längden på arbetsdagen (%4 timmar) i %5 är inte giltig (%1 till %2 timmar); "
                                      "%3 timmar används.")
                              .arg(MinWorkDayLength)
                              .arg(MaxWorkDayLength)
                              .arg(TExposureSettings::DefaultWorkDayLength),
                          AWhere);
}

int TEmployeeSection::CheckedExchangeRate(int Value, const QString& AWhere)
{
    // Only a positive rate is accepted; the message takes just the default, so the value goes into
    // %2 and the place into %3.
    return CheckedSetting(Value, Value > 0, TExposureSettings::DefaultExchangeRate,
                          QObject::tr("Växlingshastigheten (%2 dB) i %3 är inte giltig; %1 dB används.")
                              .arg(TExposureSettings::DefaultExchangeRate),
                          AWhere);
}

int TEmployeeSection::CheckedCriterionLevel(int Value, const QString& AWhere)
{
    // The level must lie within MinDoseLevel to MaxDoseLevel inclusive; otherwise the default
    // criterion level replaces it.
    return CheckedSetting(Value, Value >= MinDoseLevel && Value <= MaxDoseLevel,
                          TExposureSettings::DefaultCriterionLevel,
                          QObject::tr("Kriteriumnivån (%4 dB) i %5 är inte giltig (%1 till %2 dB); %3 dB används.")
                              .arg(MinDoseLevel)
                              .arg(MaxDoseLevel)
                              .arg(TExposureSettings::DefaultCriterionLevel),
                          AWhere);
}

int TEmployeeSection::CheckedDoseType(int Value, const QString& AWhere)
{
    // Only ndLEX and ndTWA pass; the message has no bounds, so %1 is the value and %2 the place,
    // and ndLEX replaces a bad one.
    return CheckedSetting(Value, Value == ndLEX || Value == ndTWA, ndLEX,
                          QObject::tr("Dostypen (%1) i %2 är inte giltig (0 Lex eller 1 TWA); Lex används."), AWhere);
}

int TEmployeeSection::CheckedThreshold(int Value, const QString& AWhere)
{
    // Its magnitude is the level; the sign says whether it is switched on.
    const bool bValid = Value != INT_MIN && std::abs(Value) >= MinDoseLevel && std::abs(Value) <= MaxDoseLevel;
    // INT_MIN is excluded because std::abs of it overflows. Example: -85 has magnitude 85 and
    // passes if 85 lies within the bounds, keeping its sign.
    return CheckedSetting(Value, bValid, TExposureSettings::DefaultThreshold,
                          QObject::tr("Tröskeln (%3 dB) i %4 är inte giltig (%1 till %2 dB); ingen tröskel används.")
                              .arg(MinDoseLevel)
                              .arg(MaxDoseLevel),
                          AWhere);
}

void TEmployeeSection::SetWorkDayLength(int Value)
{
    // Unlike the Checked functions, the setters replace an invalid value silently.
    FWorkDayLength = IsWorkDayLength(Value) ? Value : TExposureSettings::DefaultWorkDayLength;
}

void TEmployeeSection::SetExchangeRate(int Value)
{
    FExchangeRate = Value > 0 ? Value : TExposureSettings::DefaultExchangeRate;
}

void TEmployeeSection::SetActive(bool Value)
{
    // The form is told so that its controls show the new state.
    TElementSection::SetActive(Value);
    if (FForm)
        FForm->UpdateControls();
}

bool TEmployeeSection::AllowDraw() const
{
    // While the form exists its own switch decides; FAllowDraw stands only without a form.
    return FForm ? FForm->AllowDraw() : FAllowDraw;
}

void TEmployeeSection::SetAllowDraw(bool Value)
{
    // FAllowDraw is kept as well, so the value survives when there is no form and serves as the
    // form's first state in Initialize.
    FAllowDraw = Value;
    if (FForm)
        FForm->SetAllowDraw(Value);
}

bool TEmployeeSection::ItemsVisible()
{
    return AllowDraw();
}

// Scaling the model changes nothing in this section.
void TEmployeeSection::ModelScaled(double /*aScale*/) {}

void TEmployeeSection::Initialize(QWidget* DockSite)
{
    TElementSection::Initialize(DockSite);
    // The lambda sets the drawing switch on the new form; if no form is made, the action handler
    // and values are not set.
    if (!NewSideForm<TEmployeesSideForm>(FForm, DockSite,
                                         [this](TEmployeesSideForm& Form) { Form.SetAllowDraw(FAllowDraw); }))
        return;
    // Form actions come back through OnEmployeeAction; for the setting actions the int carries the
    // new value, not an index.
    FForm->Initialize([this](TEmployeeActionType A, int I) { OnEmployeeAction(A, I); });
    FForm->SetWorkingHours(FWorkDayLength);
    FForm->SetValues(FCriterionLevel, FExchangeRate, FThreshold, static_cast<TNoiseDoseType>(FDoseType));
}

// ---------------------------------------------------------------------------
// Dose

QString TEmployeeSection::IncompleteText(TEmployeeED* AEmployee)
{
    // A null employee has no positions to miss, so it gives no remark.
    const std::vector<int> Missing =
        AEmployee ? TExposure::PositionsWithoutLevel(*AEmployee->Positions()) : std::vector<int>();
    if (Missing.empty())
        return QString();
    QStringList Numbers;
    // Positions count from 0 in the list and from 1 in the text: missing {0, 2} reads "pos 1, 3".
    for (const int i : Missing)
        Numbers << QString::number(i + 1);
    return QString::fromUtf8("Ofullständig: pos %1 har ingen nivå och räknas inte").arg(Numbers.join(QStringLiteral(", ")));
}

QString TEmployeeSection::TooManyHoursText(TEmployeeED* AEmployee)
{
    if (!AEmployee)
        return QString();
    // Rounded to two decimals before the compare; written as !(>) the test also gives no remark
    // when the total is NaN.
    const double Hours = TExposure::Rounded(AEmployee->Positions()->TotalTime(), 2);
    if (!(Hours > TExposure::HoursInADay))
        return QString();
    return QString::fromUtf8("För många timmar: %1 h sammanlagt, ett dygn har %2 h")
        .arg(FloatToStrDigits(Hours, -1), FloatToStrDigits(TExposure::HoursInADay, -1));
}

QStringList TEmployeeSection::Remarks(TEmployeeED* AEmployee)
{
    QStringList Result;
    // The incomplete remark comes before the hours remark; empty ones are left out.
    for (const QString& Text : {IncompleteText(AEmployee), TooManyHoursText(AEmployee)})
        if (!Text.isEmpty())
            Result << Text;
    return Result;
}

TExposureSettings TEmployeeSection::ExposureSettings() const
{
    // The fields go in the order of the TExposureSettings aggregate: dose type, criterion level,
    // exchange rate, threshold, work day.
    return {FDoseType, FCriterionLevel, FExchangeRate, FThreshold, FWorkDayLength};
}

void TEmployeeSection::Calculate()
{
    // One TExposure with the current settings computes every employee's positions; the form then
    // shows the new results.
    const TExposure Exposure(ExposureSettings());
    const auto Employees = GetModelElements().GetEmployees(false);
    for (int k = 0; k < Employees->Count(); ++k)
        Exposure.Calculate(*Employees->GetEmployee(k)->Positions());
    if (FForm)
        FForm->RefreshAll();
}

// ---------------------------------------------------------------------------
// Side form actions

void TEmployeeSection::OnEmployeeAction(TEmployeeActionType ActionType, int AIndex)
{
    switch (ActionType) {
    // Input goes to the view; delete and select need nothing here.
    case eatInput:
        StartInput();
        break;
    case eatDelete:
    case eatSelect:
        break;
    case eatModified:
        GetObserver().ExecuteCalculateNoiseDose();
        break;
    case eatLabels:
        if (ViewForm)
            ViewForm->Invalidate();
        break;
    case eatToggleDrawing:
        if (ViewForm)
            ViewForm->Invalidate();
        GetObserver().ExecuteUpdateStatus();
        break;
    case eatWorkHoursModified:
        // A replaced value is sent back to the form, so that form and section show the same hours
        // before the doses are recalculated.
        FWorkDayLength = CheckedWorkDay(AIndex, QObject::tr("formuläret"));
        if (FWorkDayLength != AIndex && FForm)
            FForm->SetWorkingHours(FWorkDayLength);
        Calculate();
        break;
    case eatLc:
        // The criterion level from the form is taken as it is, without CheckedCriterionLevel.
        FCriterionLevel = AIndex;
        Calculate();
        break;
    case eatEr:
        FExchangeRate = CheckedExchangeRate(AIndex, QObject::tr("formuläret"));
        Calculate();
        break;
    case eatDoseType:
        // Any value other than ndTWA means ndLEX, which resets the exchange rate and work day to
        // their defaults.
        if (AIndex == ndTWA) {
            FDoseType = ndTWA;
        } else {
            FDoseType = ndLEX;
            FExchangeRate = TExposureSettings::DefaultExchangeRate;
            FWorkDayLength = TExposureSettings::DefaultWorkDayLength;
        }
        Calculate();
        break;
    case eatThreshold:
        FThreshold = AIndex;
        Calculate();
        break;
    }
}

void TEmployeeSection::StartInput()
{
    if (!ViewForm)
        return;
    // The view takes a polyline and hands the finished geometry to InsertEmployee.
    ViewForm->StartInputItem(gsPolyline);
    ViewForm->SetOnInsertElement([this](TGeometry* G) { InsertEmployee(G); });
}

void TEmployeeSection::InsertEmployee(TGeometry* AGeometry)
{
    if (!AGeometry)
        return;
    // The new element gets placeholder names and a copy of the drawn geometry.
    auto Employee = std::make_unique<TEmployeeED>(0);
    Employee->SetShortName(QStringLiteral("<ny>"));
    Employee->SetLongName(QStringLiteral("ny anställd"));
    Employee->Geometry()->Assign(AGeometry);
    // The ID is read before AddItem, which may Release the element, so it is not read from the
    // element afterwards.
    const int ID = Employee->ElementId();
    AddItem(Employee.release());
    if (ViewForm)
        ViewForm->SetOnInsertElement([this](TGeometry* G) { InsertEmployee(G); });
    // The new employee is selected, then the doses are recalculated with it.
    GetObserver().ExecuteSelectElement(ID);
    GetObserver().ExecuteCalculateNoiseDose();
}

// ---------------------------------------------------------------------------
// Elements

void TEmployeeSection::AddItem(TElementData* AElementData)
{
    // Elements of another type are ignored and not released.
    if (!AElementData || AElementData->ElementType() != EmployeeType)
        return;
    TQIRModelElements& Model = GetModelElements();
    // Add may fail because the element is already in the model; that is accepted only when the
    // element found under its ID is this same object.
    if (!Model.Add(AElementData) && Model.GetElementByID(AElementData->ElementId()) != AElementData) {
        // Another element holds its ID: it cannot join the model.
        AElementData->Release();
        return;
    }
    auto* Employee = static_cast<TEmployeeED*>(AElementData);
    // A joined employee is registered with the clicker and the form and drawn at once on the
    // screen canvas, between setting and restoring the brush.
    if (ViewForm && ViewForm->Clicker())
        ViewForm->Clicker()->Add(Employee);
    if (FForm)
        FForm->AddItem(Employee, true);
    if (ScreenDrawer && ScreenDrawer->Canvas() && AllowDraw()) {
        FEmployeeBrushAndPen->SetBrushAndPen(ScreenDrawer->Canvas());
        DrawEmployee(ScreenDrawer, Employee, WorkerSymbol(), false);
        FEmployeeBrushAndPen->RestoreBrushAndPen(ScreenDrawer->Canvas());
    }
}

void TEmployeeSection::SelectItems(TIDObjectList* AElementIDList)
{
    // The old count makes a redraw happen also when a selection is cleared to nothing.
    const int OldCount = FSelection->Count();
    FSelection->Clear();
    if (AElementIDList) {
        TQIRModelElements& Model = GetModelElements();
        for (int i = 0; i < AElementIDList->Count(); ++i) {
            TElementData* e = nullptr;
            // IDs not found in the model or naming another type are skipped.
            if (Model.Find(AElementIDList->Items(i), e) && e->ElementType() == EmployeeType)
                FSelection->Add(e);
        }
    }
    if (FForm)
        FForm->SetSelection(FSelection.get());
    if ((OldCount > 0 || FSelection->Count() > 0) && ViewForm)
        ViewForm->ForceRedraw();
}

void TEmployeeSection::DeleteItems(TElementDataList* AElementList)
{
    // The base deletes first; the form is then told about each employee in the list.
    TElementSection::DeleteItems(AElementList);
    if (!AElementList || !FForm)
        return;
    for (int i = 0; i < AElementList->Count(); ++i) {
        TElementData* e = AElementList->GetElementData(i);
        if (e->ElementType() == EmployeeType)
            FForm->RemoveItem(e);
    }
}

void TEmployeeSection::EDModified(TElementData* AElementData)
{
    if (AElementData && AElementData->ElementType() == EmployeeType)
        GetObserver().ExecuteCalculateNoiseDose();
}

// ---------------------------------------------------------------------------
// Drawing

void TEmployeeSection::DrawEmployee(TViewDrawer* ADrawer, TEmployeeED* AEmployee, const QImage& ASymbol,
                                    bool bScreen)
{
    // The polyline is drawn first, then the symbol at its points; selection marks appear only on
    // the screen, and node numbers only when exactly one employee is selected.
    ADrawer->DrawMultiLine(AEmployee->Geometry());
    ADrawer->DrawPoints(AEmployee->Geometry(), ASymbol);
    if (bScreen && FSelection->Exist(AEmployee->ElementId())) {
        ADrawer->MarkObject(AEmployee->Geometry(), WorkerSelectedSymbol());
        if (FSelection->Count() == 1)
            ADrawer->DrawGeometryLabels(AEmployee->Geometry(), gltNodeNr);
    }
}

void TEmployeeSection::Draw(TViewDrawer* ADrawer)
{
    if (!ADrawer || !ADrawer->Canvas() || !AllowDraw())
        return;
    QPainter* Canvas = ADrawer->Canvas();
    QImage Symbol = WorkerSymbol();
    // Example: a viewport 3840 wide against a 1920-wide screen gives Factor 2, so the 15-pixel
    // symbol becomes 30 by 30.
    if (Printing()) {
        // On paper the symbol keeps the size it has on the screen relative to
        // the whole picture.
        const QRect Clip = Canvas->viewport();
        const QScreen* Screen = QGuiApplication::primaryScreen();
        // Without a primary screen a 1920 by 1080 screen is assumed; the max with 1 keeps the
        // division from being by zero.
        const QSize ScreenSize = Screen ? Screen->size() : QSize(1920, 1080);
        const double Factor =
            double(std::max(Clip.width(), Clip.height())) / std::max(1, std::max(ScreenSize.width(), ScreenSize.height()));
        if (Factor > 0) {
            const int W = std::max(1, RoundToInt(Symbol.width() * Factor));
            const int H = std::max(1, RoundToInt(Symbol.height() * Factor));
            Symbol = Symbol.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    const auto Employees = GetModelElements().GetEmployees(false);
    for (int k = 0; k < Employees->Count(); ++k) {
        // Set and restored for each employee, and restored too when drawing throws, before the
        // exception goes on.
        FEmployeeBrushAndPen->SetBrushAndPen(Canvas);
        try {
            DrawEmployee(ADrawer, Employees->GetEmployee(k), Symbol, !Printing());
        } catch (...) {
            FEmployeeBrushAndPen->RestoreBrushAndPen(Canvas);
            throw;
        }
        FEmployeeBrushAndPen->RestoreBrushAndPen(Canvas);
    }
}

// ---------------------------------------------------------------------------
// Printing

namespace {

void SetBold(TPrintJob* APrinter, bool bBold)
{
    // The font is copied, changed and set back, since only its weight changes.
    TPrintFont F = APrinter->Font();
    F.Font.setBold(bBold);
    APrinter->SetFont(F);
}

}  // namespace

QStringList TEmployeeSection::ReportSettingsLines() const
{
    QStringList Lines;
    // A blank line first, then the settings that apply to both dose types.
    Lines << QString();
    Lines << QStringLiteral("Kriteriumnivå:") + QLatin1Char(' ') + QString::number(FCriterionLevel) +
                 QStringLiteral(" [dB]");
    Lines << QStringLiteral("Växlingshastighet:") + QLatin1Char(' ') + QString::number(FExchangeRate) +
                 QStringLiteral(" [dB]");
    // Duration applies only to ndTWA, and the threshold shows there only when positive, its
    // switched-on sign.
    if (FDoseType == ndTWA) {
        Lines << QStringLiteral("Varaktighet") + QStringLiteral(": ") + QString::number(FWorkDayLength) +
                     QStringLiteral(" [h]");
        if (FThreshold > 0)
            Lines << QStringLiteral("Tröskel") + QStringLiteral(": ") + QString::number(FThreshold) +
                         QStringLiteral(" [dB]");
    }
    return Lines;
}

void TEmployeeSection::FillOverviewTable(TPrintTableData& ATable, TEmployeeList& AEmployees) const
{
    // The ndTWA table has one more column, for the average level, and its own widths.
    const bool TWA = FDoseType == ndTWA;
    if (TWA) {
        ATable.AddHeaderRow({QString(), QStringLiteral("Tid [h]"), QStringLiteral("TWA,x"), QStringLiteral("TWA"),
                             QStringLiteral("Dos [%]")});
        ATable.SetColumnWidth({4.0, 2.0, 2.0, 2.0, 2.0});
    } else {
        ATable.AddHeaderRow(
            {QString(), QStringLiteral("Tid [h]"), QStringLiteral("Lex,8h"), QStringLiteral("Dos [%]")});
        ATable.SetColumnWidth({4.0, 2.0, 2.5, 2.0});
    }
    ATable.SetAlignmentVal(0, paLeft);
    ATable.SetShowGrid(false);
    for (int k = 0; k < AEmployees.Count(); ++k) {
        TEmployeeED* E = AEmployees.GetEmployee(k);
        const TEmployeePositions* P = E->Positions();
        // As in the form's list: no level computed, no level and no dose.
        const bool NoResult = P->TotalDoseNoiseLevel() < 0;
        // Levels are shown with one decimal.
        QStringList Row{E->ShortName(), FloatToStrDigits(P->TotalTime(), -1), TExposure::LevelText(P->TotalDoseNoiseLevel(), 1)};
        if (TWA)
            Row << TExposure::LevelText(P->AverageNoiseLevel(), 1);
        // A dose without a computed level shows "--" instead of a number.
        Row << (NoResult ? QStringLiteral("--") : TExposure::RoundedText(P->TotalDose(), 1));
        ATable.AddRow(Row);
    }
    ATable.SetHeadRowLines({0});
    ATable.SetBodyRowLines({0, AEmployees.Count()});
    ATable.SetHeadColLines({0, 4});
    ATable.SetBodyColLines({0, 4});
    ATable.SetCellPadHorz(0.1);
}

void TEmployeeSection::FillPositionsTable(TPrintTableData& ATable, TEmployeeED* AEmployee)
{
    ATable.AddHeaderRow({QStringLiteral("Pos"), QStringLiteral("Tid [h]"), QStringLiteral("Röd [dB]"),
                         QStringLiteral("SPL [dB]"), QStringLiteral("Dos [%]")});
    ATable.SetColumnWidth({1.5, 2.0, 2.0, 2.0, 2.0});
    ATable.SetAlignmentVal(0, paLeft);
    ATable.SetShowGrid(false);
    TEmployeePositions* P = AEmployee->Positions();
    const int n = P->Count();
    // The rows count positions from 1.
    for (int i = 0; i < n; ++i)
        ATable.AddRow({QString::number(i + 1), FloatToStrDigits(P->GetTimeAtPos(i), 2),
                       FloatToStrDigits(P->GetReductionAtPos(i), 2), TExposure::LevelText(P->GetNoiseAtPos(i), 0),
                       TExposure::RoundedText(P->GetDoseAtPos(i), 0)});
    // A sum row follows the positions, so the body's row lines fall at 0, n (above the sum) and n
    // + 1.
    ATable.AddRow({QStringLiteral("Summa"), FloatToStrDigits(P->TotalTime(), 2), QString(),
                   TExposure::LevelText(P->AverageNoiseLevel(), 0), TExposure::RoundedText(P->TotalDose(), 0)});
    ATable.SetHeadRowLines({0});
    ATable.SetBodyRowLines({0, n, n + 1});
    ATable.SetHeadColLines({0, 5});
    ATable.SetBodyColLines({0, 5});
    ATable.SetCellPadHorz(0.1);
}

void TEmployeeSection::Print(TPrintJob* APrinter)
{
    if (!APrinter)
        return;
    for (const QString& Line : ReportSettingsLines())
        APrinter->WriteLn(Line);
    APrinter->WriteLn();
    SetBold(APrinter, true);
    APrinter->WriteLn(QStringLiteral("Anställda översikt"));
    SetBold(APrinter, false);

    const auto Employees = GetModelElements().GetEmployees(false);
    {
        TPrintTableData Overview;
        FillOverviewTable(Overview, *Employees);
        APrinter->PrintTable(Overview);
    }
    for (int k = 0; k < Employees->Count(); ++k) {
        TEmployeeED* E = Employees->GetEmployee(k);
        APrinter->WriteLn();
        // A new page starts when the lines left cannot hold the positions plus three more lines.
        if (APrinter->LinesLeft() < E->Positions()->Count() + 3)
            APrinter->NewPage();
        SetBold(APrinter, true);
        APrinter->WriteLn(E->ShortName());
        SetBold(APrinter, false);
        TPrintTableData Positions;
        FillPositionsTable(Positions, E);
        APrinter->PrintTable(Positions);
        for (const QString& Remark : Remarks(E))
            APrinter->WriteLn(Remark);
    }
}

// ---------------------------------------------------------------------------
// Stream

void TEmployeeSection::NoteHoursNotANumber(TEmployeeED* AEmployee)
{
    // Positions count from 0 and are reported from 1; the note names the record, the employee's
    // number and short name.
    const std::vector<int>& Positions = AEmployee->HoursNotANumber();
    if (Positions.empty())
        return;
    QStringList Numbers;
    for (const int i : Positions)
        Numbers << QString::number(i + 1);
    ProjectReadNotes.append(QString::fromUtf8("\"%1\", anställd nr %2 \"%3\": timmarna vid pos %4 är inget tal; "
                                              "de räknas som 0 h.")
                                .arg(EmployeesTag)
                                .arg(AEmployee->Number())
                                .arg(AEmployee->ShortName(), Numbers.join(QStringLiteral(", "))));
}

void TEmployeeSection::SaveToStream(QIODevice* AStream)
{
    TBinaryStreamer BS(AStream);
    // The record holds, in order: header and version, employee list, drawing switch, work day,
    // criterion level, exchange rate, dose type, threshold, end marker; ReadFromStream follows
    // this order.
    BS.WriteHeader(EmployeesTag, RecordVersion);
    GetModelElements().GetEmployees(false)->SaveToStream(AStream);
    BS.SetStreamBoolean(AllowDraw());
    BS.SetStreamInteger(FWorkDayLength);
    BS.SetStreamInteger(FCriterionLevel);
    BS.SetStreamInteger(FExchangeRate);
    BS.SetStreamInteger(FDoseType);
    BS.SetStreamInteger(FThreshold);
    BS.WriteEndMarker();
}

bool TEmployeeSection::ReadFromStream(QIODevice* AStream)
{
    bool Ok = false;
    try {
        TBinaryStreamer BS(AStream);
        TAnsiStringsScope Ansi(BS);
        qint32 Version = -1;
        // Version 0 records hold only the work day; from 1 the list and drawing switch come first,
        // from 2 the criterion level and exchange rate, from 3 the dose type; a version 5 record
        // carries the threshold, others take the default.
        if (BS.ReadHeader(EmployeesTag, Version) && Version >= 0) {
            bool ListOk = true;
            if (Version >= 1) {
                ListOk = GetModelElements().AddFromStream(AStream);
                if (ListOk)
                    SetAllowDraw(BS.GetStreamBoolean());
            }
            if (ListOk) {
                FWorkDayLength = BS.GetStreamInteger();
                if (Version >= 2) {
                    FCriterionLevel = BS.GetStreamInteger();
                    FExchangeRate = BS.GetStreamInteger();
                }
                FDoseType = ndLEX;
                if (Version >= 3)
                    FDoseType = BS.GetStreamInteger();
                else
                    FExchangeRate = TExposureSettings::DefaultExchangeRate;
                FThreshold = TExposureSettings::DefaultThreshold;
                if (Version == 5)
                    FThreshold = BS.GetStreamInteger();
                // The record counts as read only without a streaming error and with its end marker
                // found.
                Ok = !BS.ErrorEncountered() && BS.ReadEndMarker();
            }
        }
    } catch (const Exception&) {
        // A damaged employee inside the record.
        Ok = false;
    }
    // On failure only the work day and a non-positive exchange rate are reset; the other values
    // stay as far as they were read, and the form is not updated.
    if (!Ok) {
        FWorkDayLength = TExposureSettings::DefaultWorkDayLength;
        if (FExchangeRate <= 0)
            FExchangeRate = TExposureSettings::DefaultExchangeRate;
        return false;
    }
    const QString File = FProjectFile ? FProjectFile() : QString();
    // Where names the project file when the callback gives a name.
    const QString Where = File.isEmpty() ? QObject::tr("projektfilen") : File;
    // Each value read is checked, and the user warned of each replaced one.
    FWorkDayLength = CheckedWorkDay(FWorkDayLength, Where);
    FExchangeRate = CheckedExchangeRate(FExchangeRate, Where);
    FCriterionLevel = CheckedCriterionLevel(FCriterionLevel, Where);
    FDoseType = CheckedDoseType(FDoseType, Where);
    FThreshold = CheckedThreshold(FThreshold, Where);
    const auto Employees = GetModelElements().GetEmployees(false);
    // Read notes come first, then the form's settings, then each employee is registered with the
    // clicker and the form.
    for (int k = 0; k < Employees->Count(); ++k)
        NoteHoursNotANumber(Employees->GetEmployee(k));
    if (FForm) {
        FForm->SetWorkingHours(FWorkDayLength);
        FForm->SetValues(FCriterionLevel, FExchangeRate, FThreshold, static_cast<TNoiseDoseType>(FDoseType));
    }
    for (int k = 0; k < Employees->Count(); ++k) {
        TEmployeeED* Employee = Employees->GetEmployee(k);
        if (ViewForm && ViewForm->Clicker())
            ViewForm->Clicker()->Add(Employee);
        if (FForm)
            FForm->AddItem(Employee, false);
    }
    return true;
}
