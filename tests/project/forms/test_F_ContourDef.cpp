// The contours' side form, docked by its section and driven as a user does:
// class edits in the grid, the colour and pattern of a class, the display
// switches, and opening and saving contour settings files.

#include "project/forms/F_ContourDef.h"
#include "project/forms/F_SelectBrushStyle.h"

#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_Validate.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "print/FontDialog.h"
#include "tests/calc/workplace/contour_test_support.h"
#include "tests/foundation/controls/user_input.h"
#include "tests/model/forms/modal_support.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using TAction = std::pair<TContourActionType, int>;

class ContourForm : public ::testing::Test {
protected:
    std::unique_ptr<TScopedQueuedDialogs> dialogs;
    std::unique_ptr<QWidget> dock;
    std::unique_ptr<TContourSection> section;
    std::vector<TAction> sent;
    TfrmContourDef* form = nullptr;
    QLocale savedLocale;

    void SetUp() override
    {
        EnsureApp();
        KeepSettingsInTemp();
        Validator().SetErrorKeepsFocus(true);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        dialogs = std::make_unique<TScopedQueuedDialogs>();
        GetModelElements().Clear();
        ResetProjectUnitDefs();
        SetClasses(GetActiveUnitDefinition()->ContourSettings(), {35, 40, 45, 50});
        InstallContourForm();
        dock = std::make_unique<QWidget>();
        dock->resize(335, 510);
        section = std::make_unique<TContourSection>();
        section->Initialize(dock.get());
        section->UpdateSelectedUnit();
        form = dynamic_cast<TfrmContourDef*>(section->Form());
        ASSERT_NE(form, nullptr);
        form->Initialize(
            [this](TContourActionType A, int I) {
                sent.emplace_back(A, I);
                section->OnContourAction(A, I);
            },
            &section->Settings());
        ASSERT_TRUE(ShowActive(dock.get()));
    }
    void TearDown() override
    {
        section.reset();
        dock.reset();
        SetContourFormFactory(nullptr);
        dialogs.reset();
        ResetProjectUnitDefs();
        QLocale::setDefault(savedLocale);
    }

    // The classes [Bounds[i], Bounds[i + 1]), red.
    static void SetClasses(TContourSettings& S, const std::vector<double>& Bounds)
    {
        wptest::SetClassBounds(S, Bounds);
        for (int i = 0; i < S.ClassDefs().Count(); ++i)
            S.ClassDefs().ContourClass(i)->SetFillColor(0x0000FF);
    }
    // The classes as [low, high) pairs.
    std::vector<std::pair<double, double>> Classes() const
    {
        std::vector<std::pair<double, double>> R;
        TContourDefinition& D = section->Settings().ClassDefs();
        for (int i = 0; i < D.Count(); ++i)
            R.emplace_back(D.ContourClass(i)->LowValue(), D.ContourClass(i)->HighValue());
        return R;
    }
    void TypeIntoCell(int ACol, int ARow, const QString& AText)
    {
        TypeInGridCell(form->grdContours, ACol, ARow, AText);
    }
    void ClickStyleCell(int ARow, Qt::MouseButton AButton)
    {
        TpelkGrid* g = form->grdContours;
        const QRect R = g->visualRect(g->model()->index(ARow - 1, TfrmContourDef::gcStyle));
        QTest::mouseClick(g->viewport(), AButton, {}, R.center());
        ProcessEvents(10);
    }
    int Count(TContourActionType A) const
    {
        return int(std::count(sent.begin(), sent.end(), TAction(A, -1)));
    }
    void SaveShot(const char* AName)
    {
        const QImage Shot = form->grab().toImage();
        EXPECT_TRUE(Shot.save(QStringLiteral(QIR_TEST_BINARY_DIR "/") + AName));
    }
};

} // namespace

// The classes stay contiguous and ascending whatever is typed, and deleting
// a middle class closes the gap; each edit asks for a new calculation and
// reaches the active indicator.
TEST_F(ContourForm, ClassEditsKeepTheClassesContiguous)
{
    using C = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        std::function<void()> edit;
        C expected;
    };
    const Case Cases[] = {
        {"52 as the first high value", [&] { TypeIntoCell(TfrmContourDef::gcHigh, 1, "52"); },
         C{{35, 52}, {52, 52}, {52, 52}}},
        {"30 as the second high value", [&] { TypeIntoCell(TfrmContourDef::gcHigh, 2, "30"); },
         C{{30, 30}, {30, 30}, {30, 50}}},
        {"the middle class deleted",
         [&] {
             form->grdContours->FocusCell(TfrmContourDef::gcHigh, 2);
             Click(form->btnDelete);
         },
         C{{35, 40}, {40, 50}}},
        {"a class added", [&] { Click(form->btnAdd); }, C{{35, 40}, {40, 45}, {45, 50}, {50, 51}}},
        {"a letter refused while typing", [&] { TypeIntoCell(TfrmContourDef::gcHigh, 2, "4x7"); },
         C{{35, 40}, {40, 47}, {47, 50}}},
        {"a class inserted at the second",
         [&] {
             form->grdContours->FocusCell(TfrmContourDef::gcHigh, 2);
             Click(form->btnInsert);
         },
         C{{35, 40}, {40, 40}, {40, 45}, {45, 50}}},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.name);
        SetClasses(section->Settings(), {35, 40, 45, 50});
        form->Initialize(
            [this](TContourActionType A, int I) {
                sent.emplace_back(A, I);
                section->OnContourAction(A, I);
            },
            &section->Settings());
        sent.clear();
        K.edit();
        EXPECT_EQ(Classes(), K.expected);
        EXPECT_EQ(Count(catDefChanged), 1);
        EXPECT_EQ(form->grdContours->RowCount(), int(K.expected.size()) + 1);
        for (int r = 1; r < form->grdContours->RowCount(); ++r) {
            EXPECT_DOUBLE_EQ(form->grdContours->GetFloats(TfrmContourDef::gcLow, r), K.expected[r - 1].first);
            EXPECT_DOUBLE_EQ(form->grdContours->GetFloats(TfrmContourDef::gcHigh, r), K.expected[r - 1].second);
        }
        EXPECT_EQ(GetActiveUnitDefinition()->ContourSettings().ClassDefs().Count(), int(K.expected.size()));
    }
    // A cell emptied keeps its class as it was.
    sent.clear();
    TpelkGrid* g = form->grdContours;
    g->setFocus();
    g->FocusCell(TfrmContourDef::gcHigh, 1);
    QTest::keyClick(g, Qt::Key_F2);
    auto* Editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(Editor, nullptr);
    Editor->selectAll();
    QTest::keyClick(Editor, Qt::Key_Delete);
    QTest::keyClick(Editor, Qt::Key_Tab);
    ProcessEvents();
    EXPECT_EQ(Classes().front(), std::make_pair(35.0, 40.0));
    EXPECT_DOUBLE_EQ(g->GetFloats(TfrmContourDef::gcHigh, 1), 40);
    EXPECT_EQ(Count(catDefChanged), 0);
    // Only the first low value and the high values are edited.
    bool CanEdit = true;
    form->grdContours->OnCanEditCell(TfrmContourDef::gcLow, 2, CanEdit);
    EXPECT_FALSE(CanEdit);
}

// A right click on a colour cell opens the pattern pop-up: a click on its
// seventh row picks the cross pattern, Escape gives solid. A left click
// takes the colour chosen for both the areas and the lines. Each sends a
// display change.
TEST_F(ContourForm, PatternAndColourOfAClass)
{
    TContourClass* K = section->Settings().ClassDefs().ContourClass(1);
    OnModal<TfrmSelectBrushStyle>([](TfrmSelectBrushStyle* P) {
        EXPECT_EQ(P->height(), 8 * 20 + 8);
        EXPECT_EQ(P->BrushColor(), TColor(0x0000FF));
        P->grab().save(QStringLiteral(QIR_TEST_BINARY_DIR "/F_SelectBrushStyle.png"));
        QTest::mouseClick(P, Qt::LeftButton, {}, QPoint(50, 4 + 6 * 20 + 10));
    });
    ClickStyleCell(2, Qt::RightButton);
    EXPECT_EQ(K->FillStyle(), bsCross);
    EXPECT_EQ(Count(catDisplayChanged), 1);

    OnModal<TfrmSelectBrushStyle>([](TfrmSelectBrushStyle* P) { QTest::keyClick(P, Qt::Key_Escape); });
    ClickStyleCell(2, Qt::RightButton);
    EXPECT_EQ(K->FillStyle(), bsSolid);
    EXPECT_EQ(Count(catDisplayChanged), 2);

    (*dialogs)->ColourAnswers.push_back(QColor(0, 128, 0));
    ClickStyleCell(2, Qt::LeftButton);
    EXPECT_EQ(K->FillColor(), TColor(0x008000));
    EXPECT_EQ(K->LineColor(), TColor(0x008000));
    EXPECT_EQ(GetActiveUnitDefinition()->ContourSettings().ClassDefs().ContourClass(1)->FillColor(),
              TColor(0x008000));
    EXPECT_EQ(Count(catDisplayChanged), 3);
}

// The colour cell shows the colour in its left half and, with 50 %
// transparency, the colour lightened by half in its right half.
TEST_F(ContourForm, ColourCellShowsTheTransparency)
{
    form->cbTransparency->setFocus();
    QTest::keyClick(form->cbTransparency, Qt::Key_Down);
    QTest::keyClick(form->cbTransparency, Qt::Key_Down);
    ProcessEvents();
    EXPECT_EQ(section->Settings().Transparency(), 50);
    EXPECT_EQ(Count(catDisplayChanged), 2);
    TpelkGrid* g = form->grdContours;
    const QRect R = g->visualRect(g->model()->index(0, TfrmContourDef::gcStyle));
    const QImage Img = g->viewport()->grab().toImage();
    const QColor Left = Img.pixelColor(R.left() + R.width() / 4, R.center().y());
    const QColor Right = Img.pixelColor(R.left() + 3 * R.width() / 4, R.center().y());
    EXPECT_EQ(Left, QColor(255, 0, 0));
    EXPECT_NEAR(Right.red(), 255, 1);
    EXPECT_NEAR(Right.green(), 128, 1);
    EXPECT_NEAR(Right.blue(), 128, 1);
    SaveShot("F_ContourDef.png");
}

// The contour type goes to every indicator and enables the source field
// only for sources and cumulated; the display switches, the line width and
// the point sizes reach the settings, clamped.
TEST_F(ContourForm, TypeAndDisplaySettings)
{
    Click(form->rbSources);
    EXPECT_TRUE(form->cbSource->isEnabled());
    EXPECT_EQ(Count(catDefChanged), 1);
    for (int i = 0; i < ProjectUnitDefs().Count(); ++i)
        EXPECT_EQ(ProjectUnitDefs().Data(i)->ContourSettings().ContourType(), ctSources);
    EXPECT_FALSE(section->Settings().SourceField().isEmpty()) << "the first source field is taken";
    Click(form->rbDifference);
    EXPECT_FALSE(form->cbSource->isEnabled());

    EXPECT_FALSE(form->edLineWidth->isEnabled());
    Click(form->grpIsolines);
    EXPECT_TRUE(section->Settings().ShowIsoLines());
    EXPECT_TRUE(form->edLineWidth->isEnabled());
    sent.clear();
    TypeIntoEdit(form->edLineWidth, "9");
    EXPECT_EQ(section->Settings().LineWidth(), 5);
    EXPECT_EQ(form->edLineWidth->text(), "5");
    EXPECT_EQ(Count(catDisplayChanged), 1);
    TypeIntoEdit(form->edLineWidth, "5");
    EXPECT_EQ(Count(catDisplayChanged), 1) << "no change, no message";
    TypeIntoEdit(form->edSizeMin, "2");
    EXPECT_EQ(section->Settings().PointSizeMin(), 5);
    TypeIntoEdit(form->edSizeMax, "");
    EXPECT_EQ(section->Settings().PointSizeMax(), 10);

    // The label font: a cancelled dialog changes nothing.
    sent.clear();
    OnModal<QDialog>([](QDialog* D) {
        EXPECT_NE(dynamic_cast<TFontDialog*>(D), nullptr);
        D->reject();
    });
    Click(form->btnFont);
    ProcessEvents(10);
    EXPECT_EQ(Count(catDisplayChanged), 0);
    OnModal<QDialog>([](QDialog* D) { D->accept(); });
    Click(form->btnFont);
    ProcessEvents(10);
    EXPECT_EQ(Count(catDisplayChanged), 1);

    Click(form->grpContours);
    EXPECT_FALSE(section->Settings().ShowContours());
    EXPECT_FALSE(form->cbTransparency->isEnabled());
    EXPECT_TRUE(section->AllowDraw());
    Click(form->grpIsolines);
    EXPECT_FALSE(section->AllowDraw()) << "nothing is shown";
    EXPECT_FALSE(GetActiveUnitDefinition()->ContourSettings().ShowIsoLines());
    Click(form->chkSmoothing);
    EXPECT_FALSE(section->Settings().SmoothContours());
    EXPECT_FALSE(GetActiveUnitDefinition()->ContourSettings().SmoothIsoLines());

    QStringList Legend;
    section->GetPrintLegendTexts(Legend);
    EXPECT_EQ(Legend, QStringList({"Konturer:= "}));
    Click(form->rbCumulated);
    Legend.clear();
    section->GetPrintLegendTexts(Legend);
    ASSERT_EQ(Legend.size(), 3);
    EXPECT_TRUE(Legend[1].startsWith("  Källor="));
    EXPECT_EQ(Legend[2], "  Mätningar=" + GetActiveUnitDefinition()->GetShortUnitText());
}

// Opening a ".csf" file takes its classes and display settings but keeps the
// indicator's measurement field, source field and contour type, and the
// fixed smoothing parameters; a cut file or a missing one changes nothing
// and tells the user. Saving into a place that cannot be written tells the
// user the file and the cause.
TEST_F(ContourForm, OpenAndSaveSettingsFiles)
{
    QTemporaryDir Dir;
    TContourSettings Other;
    SetClasses(Other, {60, 70, 80});
    Other.SetMeasurementField("VALUE7");
    Other.SetSourceField("Q");
    Other.SetContourType(ctDifference);
    Other.SetTransparency(75);
    Other.SetShowIsoLines(true);
    Other.SetSplineSegments(12);
    const QString Good = Dir.filePath("other.csf");
    Other.SaveToFile(Good);
    QFile In(Good);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray Bytes = In.readAll();
    In.close();
    const QString Cut = Dir.filePath("cut.csf");
    QFile Out(Cut);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Bytes.left(Bytes.size() / 2));
    Out.close();

    Click(form->rbSources);
    TContourSettings& S = section->Settings();
    const QString Field = S.MeasurementField();
    const QString Source = S.SourceField();
    sent.clear();

    for (const QString& Bad : {Cut, Dir.filePath("missing.csf")}) {
        SCOPED_TRACE(Bad.toStdString());
        (*dialogs)->FileAnswers.push_back(Bad);
        const std::size_t Boxes = (*dialogs)->Boxes.size();
        Click(form->btnLoad);
        ASSERT_EQ((*dialogs)->Boxes.size(), Boxes + 1);
        EXPECT_TRUE((*dialogs)->Boxes.back().Text.contains(Bad));
        EXPECT_EQ(Classes(), (std::vector<std::pair<double, double>>{{35, 40}, {40, 45}, {45, 50}}));
        EXPECT_EQ(S.Transparency(), 0);
        EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ((*dialogs)->Choosers.back().Caption, "Öppna kontur inställning");
    EXPECT_TRUE((*dialogs)->Choosers.back().Filter.contains("*.csf"));

    (*dialogs)->FileAnswers.push_back(Good);
    Click(form->btnLoad);
    EXPECT_EQ(Classes(), (std::vector<std::pair<double, double>>{{60, 70}, {70, 80}}));
    EXPECT_EQ(S.Transparency(), 75);
    EXPECT_EQ(S.MeasurementField(), Field);
    EXPECT_EQ(S.SourceField(), Source);
    EXPECT_EQ(S.ContourType(), ctSources);
    EXPECT_EQ(S.SplineSegments(), 5);
    EXPECT_DOUBLE_EQ(S.ExtrapolationDetail(), 1.0);
    EXPECT_EQ(Count(catDefChanged), 1);
    EXPECT_EQ(form->cbTransparency->currentIndex(), 3);
    EXPECT_TRUE(form->grpIsolines->isChecked());
    EXPECT_EQ(form->grdContours->RowCount(), 3);
    EXPECT_EQ(GetActiveUnitDefinition()->ContourSettings().Transparency(), 75);

    // A folder where the file should go.
    const QString Blocked = Dir.filePath("blocked.CSF");
    ASSERT_TRUE(QDir().mkpath(Blocked));
    (*dialogs)->FileAnswers.push_back(Blocked);
    Click(form->btnSave);
    ASSERT_FALSE((*dialogs)->Boxes.empty());
    EXPECT_EQ((*dialogs)->Boxes.back().Icon, TBoxIcon::Critical);
    EXPECT_TRUE((*dialogs)->Boxes.back().Text.contains(Blocked)) << (*dialogs)->Boxes.back().Text.toStdString();
    EXPECT_EQ((*dialogs)->Choosers.back().Caption, "Spara kontur inställning");

    // Saved without extension: ".CSF" is added, and the file reads back.
    (*dialogs)->FileAnswers.push_back(Dir.filePath("saved"));
    const std::size_t Boxes = (*dialogs)->Boxes.size();
    Click(form->btnSave);
    EXPECT_EQ((*dialogs)->Boxes.size(), Boxes);
    TContourSettings Back;
    ASSERT_TRUE(Back.LoadFromFile(Dir.filePath("saved.CSF")));
    EXPECT_EQ(Back.ClassDefs().Count(), 2);
}

// A settings file whose last class ends at no number (or at 1e300) is
// opened with that class left out and named in a warning; the classes
// before it are taken, and no bound the grid shows is other than a number.
TEST_F(ContourForm, OpeningAFileWithAClassOfNoBoundLeavesItOutNamed)
{
    QTemporaryDir Dir;
    const struct {
        double Last;
        const char* Named;
    } Cases[] = {{std::numeric_limits<double>::quiet_NaN(), "klass 3: \"Till\" nan "},
                 {1e300, "klass 3: \"Till\" 1e+300 "}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Named);
        TContourSettings Other;
        SetClasses(Other, {60, 70, 80, 90});
        Other.ClassDefs().ContourClass(2)->SetHighValue(C.Last);
        Other.SetTransparency(50);
        const QString File = Dir.filePath("last.csf");
        Other.SaveToFile(File);
        sent.clear();
        const std::size_t Boxes = (*dialogs)->Boxes.size();
        (*dialogs)->FileAnswers.push_back(File);
        Click(form->btnLoad);
        ASSERT_EQ((*dialogs)->Boxes.size(), Boxes + 1);
        const QString Told = (*dialogs)->Boxes.back().Text;
        EXPECT_EQ((*dialogs)->Boxes.back().Icon, TBoxIcon::Warning);
        EXPECT_TRUE(Told.contains(File)) << Told.toStdString();
        EXPECT_TRUE(Told.contains(QString::fromUtf8(C.Named))) << Told.toStdString();
        EXPECT_EQ(Classes(), (std::vector<std::pair<double, double>>{{60, 70}, {70, 80}}));
        EXPECT_EQ(section->Settings().Transparency(), 50);
        EXPECT_EQ(Count(catDefChanged), 1);
        TpelkGrid* g = form->grdContours;
        ASSERT_EQ(g->RowCount(), 3);
        for (int Row = 1; Row < g->RowCount(); ++Row)
            for (int Col : {TfrmContourDef::gcLow, TfrmContourDef::gcHigh}) {
                bool Ok = false;
                const double V = g->GetCellEx(Col, Row).toDouble(&Ok);
                EXPECT_TRUE(Ok && std::isfinite(V)) << g->GetCellEx(Col, Row).toStdString();
            }
    }
    SaveShot("F_ContourDef_class_left_out.png");
}

// The section's side form follows the section: reading the project's item
// and selecting another indicator show that indicator's settings.
TEST_F(ContourForm, FollowsTheSection)
{
    SetClasses(ProjectUnitDefs().Data(1)->ContourSettings(), {80, 90});
    ProjectUnitDefs().SetActive(1, true);
    ActiveUnitDefIndex = 1;
    section->UpdateSelectedUnit();
    EXPECT_TRUE(form->Initialized());
    EXPECT_EQ(form->grdContours->RowCount(), 2);
    EXPECT_EQ(form->edMeasurement->text(), ProjectUnitDefs().Data(1)->GetFullDisplayText());

    QBuffer Item;
    Item.open(QIODevice::ReadWrite);
    section->SaveToStream(&Item);
    Item.seek(0);
    ActiveUnitDefIndex = 0;
    EXPECT_TRUE(section->ReadFromStream(&Item));
    EXPECT_TRUE(form->Initialized());
    EXPECT_EQ(form->grdContours->RowCount(), 4);
    EXPECT_EQ(form->Settings(), &section->Settings());
}

// What a calculation reports reaches the user in the message box
// "Beräkning", once: the sources it left out (one without a number as its
// level, as a file may hold it), and the error that stopped it.
TEST_F(ContourForm, CalculationReportsAreToldInTheBeraekningBox)
{
    auto Area = std::make_unique<TWorkAreaED>(0);
    Area->Geometry()->Assign(wptest::Rect({0, 0}, 0, 0, 20, 10));
    GetModelElements().Add(Area.release());
    for (const double Lw : {90.0, std::numeric_limits<double>::quiet_NaN()}) {
        auto S = std::make_unique<TSourceED>(0);
        S->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        S->Geometry()->Add(std::isnan(Lw) ? 12 : 5, 5, 1.5, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = Lw;
        E.Q = 2;
        S->SetEmission(E);
        S->SetShortName(std::isnan(Lw) ? QStringLiteral("Trasig") : QStringLiteral("Fläkt"));
        GetModelElements().Add(S.release());
    }
    Click(form->rbSources);
    ASSERT_EQ(GetActiveUnitDefinition()->ContourSettings().ContourType(), ctSources);
    ASSERT_EQ(GetActiveUnitDefinition()->ContourSettings().SourceField(), QStringLiteral("LW"));
    section->CalculateContours(1.5);
    ASSERT_TRUE(wptest::ProcessUntil([&] { return !section->Calculating() && !(*dialogs)->Boxes.empty(); }));
    ASSERT_EQ((*dialogs)->Boxes.size(), 1u);
    const TMessageBoxCall Box = (*dialogs)->Boxes[0];
    EXPECT_EQ(Box.Caption, QString::fromUtf8("Beräkning"));
    EXPECT_EQ(Box.Icon, TBoxIcon::Warning);
    EXPECT_TRUE(Box.Text.contains(QStringLiteral("\"Trasig\""))) << Box.Text.toStdString();

    // A work area with a vertex beyond what the clipper takes stops it.
    auto Far = std::make_unique<TWorkAreaED>(0);
    Far->Geometry()->Assign(wptest::Poly({0, 0}, {{5, 5}, {1e20, 5}, {1e20, 6}, {5, 6}}));
    GetModelElements().Add(Far.release());
    section->CalculateContours(1.5);
    ASSERT_TRUE(wptest::ProcessUntil([&] { return !section->Calculating() && (*dialogs)->Boxes.size() > 1; }));
    ASSERT_EQ((*dialogs)->Boxes.size(), 2u);
    EXPECT_EQ((*dialogs)->Boxes[1].Caption, QString::fromUtf8("Beräkning"));
    EXPECT_TRUE((*dialogs)->Boxes[1].Text.contains(section->LastError())) << (*dialogs)->Boxes[1].Text.toStdString();
    section->CalculateContours(1.5);
    ASSERT_TRUE(wptest::ProcessUntil([&] { return !section->Calculating(); }));
    ProcessEvents(10);
    EXPECT_EQ((*dialogs)->Boxes.size(), 2u);
}
