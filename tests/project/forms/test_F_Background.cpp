#include "project/forms/F_Background.h"

#include "foundation/controls/C_Edits.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/L_ElementIDs.h"
#include "model/Observer.h"
#include "model/QIRData.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/CADDrawing.h"
#include "project/CADWrapper.h"
#include "project/DrawingElements.h"
#include "project/PictureWork.h"
#include "project/forms/BackgroundDialogs.h"
#include "project/forms/F_CADLayers.h"
#include "project/forms/F_Calibrate.h"
#include "tests/model/forms/modal_support.h"
#include "tests/project/busy_pdf.h"
#include "tests/project/picture_files.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"
#include "view/forms/F_Viewer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QPageSize>
#include <QProgressBar>
#include <QMimeData>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Guards a hang of the first painting of a widget shown (and of the view's
// redraw): the slowest seen under ASan at twice the cores' load was 37 ms.
constexpr int PaintGuardMs = 5000;
// Guards a hang of a cancelled worker's end (with a tick and a painting of
// the window after the click): the slowest seen under ASan at twice the
// cores' load was 0.9 s for a page or a PNG, whose work stops at the
// cancel, and 3.9 s for the JPEG photo, whose decoder ends on its own.
constexpr int CancelledWorkerGuardMs = 60000;

// The background section with its side form docked in a shown window, the
// drawing view over the world (0,0)-(100,100), message boxes and file
// choosers answered from a queue, and the observer's commands counted.
struct BackgroundForm : ::testing::Test {
    std::unique_ptr<QWidget> ViewOwner;
    std::unique_ptr<QWidget> Window;
    QWidget* Dock = nullptr;
    std::unique_ptr<TBackgrounds> Section;
    TfrmBackground* Form = nullptr;
    TScopedQueuedDialogs Dialogs;
    QTemporaryDir Dir;
    int CalculateAll = 0, ZoomExtents = 0, UpdateStatus = 0, LineEdits = 0;
    std::vector<double> ScaleModel;
    std::vector<std::unique_ptr<TObserverMethod>> Registrations;

    void SetUp() override
    {
        EnsureApp();
        KeepSettingsInTemp();
        InstallBackgroundForm();
        SetDrawingElementEditors([this](TLineElement&) { ++LineEdits; return true; }, nullptr);
        ViewOwner = std::make_unique<QWidget>();
        ViewOwner->resize(400, 400 + TViewForm::StatusBarHeight);
        ViewForm = new TViewForm(ViewOwner.get(), TRRect{0, 0, 100, 100});
        ViewOwner->show();
        Window = std::make_unique<QWidget>();
        Window->resize(340, 560);
        auto* L = new QHBoxLayout(Window.get());
        L->setContentsMargins(0, 0, 0, 0);
        Dock = new QWidget(Window.get());
        L->addWidget(Dock);
        Section = std::make_unique<TBackgrounds>();
        Section->Initialize(Dock);
        Form = dynamic_cast<TfrmBackground*>(Section->Form());
        ASSERT_NE(Form, nullptr);
        ASSERT_TRUE(ShowActive(Window.get()));
        TObserver& O = GetObserver();
        Registrations.push_back(
            O.RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        Registrations.push_back(O.RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ++ZoomExtents; })));
        Registrations.push_back(O.RegisterMethod(omtExecuteUpdateStatus, TOnCommandMethod([this] { ++UpdateStatus; })));
        Registrations.push_back(
            O.RegisterMethod(omtExecuteScaleModel, TOnScaleMethod([this](double F) { ScaleModel.push_back(F); })));
    }

    void TearDown() override
    {
        Registrations.clear();
        GetObserver().ExecuteDeselectAll();
        GetObserver().ExecuteCopyToClipboard();  // nothing selected: empties the clipboard
        GetModelElements().Clear();
        Section.reset();
        ViewForm = nullptr;
        ViewOwner.reset();
        Window.reset();
        SetDrawingElementEditors(nullptr, nullptr);
    }

    void AddModelElement()
    {
        auto* E = new TElementData(600, NextElementID());
        E->Geometry()->Add(1, 1, 0, 0);
        ASSERT_TRUE(GetModelElements().Add(E));
    }

    void TypeScale(const QString& AText)
    {
        QLineEdit* E = Form->ScaleEdit();
        E->setFocus();
        E->selectAll();
        QTest::keyClicks(E, AText);
        QTest::keyClick(E, Qt::Key_Tab);
    }

    void ClickView(const TRPoint& AWorld)
    {
        const QPoint P = ViewForm->Scaler()->ScalePointToView(AWorld);
        QTest::mouseMove(ViewForm, P);
        QTest::mousePress(ViewForm, Qt::LeftButton, Qt::NoModifier, P);
        QTest::mouseRelease(ViewForm, Qt::LeftButton, Qt::NoModifier, P);
    }

    QString WritePicture(const QString& AName, int W, int H)
    {
        QImage Img(W, H, QImage::Format_RGB32);
        Img.fill(QColor(30, 120, 200));
        QPainter P(&Img);
        P.setPen(QPen(Qt::yellow, 4));
        P.drawLine(0, 0, W, H);
        P.end();
        const QString Name = Dir.filePath(AName);
        EXPECT_TRUE(Img.save(Name));
        return Name;
    }

    void Screenshot(QWidget* W, const char* AName) { EXPECT_TRUE(W->grab().save(BuildPath(QString::fromLatin1(AName)))); }

    // The view zoomed to the background's bounds, drawn as the program
    // draws it, with its status bar.
    QImage ZoomedView()
    {
        TRRect Bounds;
        EXPECT_TRUE(Section->GetBounds(Bounds));
        TViewScaler* Scaler = ViewForm->Scaler();
        Scaler->SetWorldRect(Bounds);
        TViewDrawer Drawer(nullptr, Scaler);
        int Redraws = 0;
        ViewForm->SetOnRedraw([&](QPainter* Canvas) {
            ++Redraws;
            Drawer.SetCanvas(Canvas);
            Section->Draw(&Drawer);
            Drawer.SetCanvas(nullptr);
        });
        ViewForm->Invalidate();
        ViewForm->repaint();
        EXPECT_TRUE(QTest::qWaitFor([&Redraws] { return Redraws >= 1; }, PaintGuardMs));
        const QImage View = ViewOwner->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ViewForm->SetOnRedraw(nullptr);
        return View;
    }
};

}  // namespace

TEST_F(BackgroundForm, ScaleEditReadsLeavesAndAsks)
{
    // Below 0.1 becomes 0.1; with no elements nothing is asked.
    TypeScale(QStringLiteral("0.05"));
    EXPECT_EQ(Form->ScaleEdit()->text(), QStringLiteral("0.1"));
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 0.1);
    EXPECT_EQ(ZoomExtents, 1);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // Leaving the edit unchanged asks nothing and zooms nowhere.
    AddModelElement();
    TypeScale(QStringLiteral("0.1"));
    EXPECT_EQ(ZoomExtents, 1);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // Not a number: 1.
    GetModelElements().Clear();
    TypeScale(QStringLiteral("abc"));
    EXPECT_EQ(Form->ScaleEdit()->text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 1);
}

TEST_F(BackgroundForm, NewScaleWithElementsAnsweredYesOrNo)
{
    for (const bool bYes : {true, false}) {
        SCOPED_TRACE(bYes ? "Yes" : "No");
        Section->DrawingElements()->Clear();
        TGeometry G(gsPolyline, hdRelative);
        G.Add(TRPoint{10, 20}, 0, 0);
        G.Add(TRPoint{40, 60}, 0, 0);
        Section->DrawingElements()->Add(std::make_unique<TLineElement>(G));
        Section->CADFile()->SetScale(1);
        Form->UpdateForm();
        AddModelElement();
        ScaleModel.clear();
        CalculateAll = 0;
        Dialogs->Boxes.clear();
        Dialogs->BoxAnswers.push_back(bYes ? QMessageBox::Yes : QMessageBox::No);

        TypeScale(QStringLiteral("2"));
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Skalan har förändrats. Applicera ny skala på objekten?"));
        EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 2);
        EXPECT_DOUBLE_EQ(Section->IMGFile()->Scale(), 2);
        const TGeometry& L = Section->DrawingElements()->GetElement(0)->Geometry();
        if (bYes) {
            EXPECT_EQ(ScaleModel, std::vector<double>{0.5});
            EXPECT_EQ(CalculateAll, 1);
            EXPECT_DOUBLE_EQ(L[1].x, 20);
            EXPECT_DOUBLE_EQ(L[1].y, 30);
        } else {
            EXPECT_TRUE(ScaleModel.empty());
            EXPECT_EQ(CalculateAll, 0);
            EXPECT_DOUBLE_EQ(L[1].x, 40);
        }
        GetModelElements().Clear();
    }
}

TEST_F(BackgroundForm, CalibrationWithADrawnLine)
{
    Dialogs->BoxAnswers.push_back(QMessageBox::Ok);
    QTest::mouseClick(Form->CalibrateButton(), Qt::LeftButton);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.startsWith(QStringLiteral("Ingång en linje med känd längd.\n")));
    EXPECT_EQ(ViewForm->InputState(), stInputItem);

    const QPoint P1 = ViewForm->Scaler()->ScalePointToView({20, 50});
    const QPoint P2 = ViewForm->Scaler()->ScalePointToView({40, 50});
    const double Drawn =
        TRPoint::Subtract(ViewForm->Scaler()->ScalePointToWorld(P2), ViewForm->Scaler()->ScalePointToWorld(P1)).x;
    ASSERT_NEAR(Drawn, 20, 0.5);
    bool bAsked = false;
    OnModal<TfrmCalibrateScale>([&](TfrmCalibrateScale* D) {
        bAsked = true;
        EXPECT_NEAR(D->DistanceEdit()->Value(), Drawn, 0.01);
        D->DistanceEdit()->selectAll();
        QTest::keyClicks(D->DistanceEdit(), QLocale().toString(Drawn / 2, 'f', 2));
        QTest::mouseClick(D->OKButton(), Qt::LeftButton);
    });
    ClickView({20, 50});
    ClickView({40, 50});
    EXPECT_TRUE(bAsked);
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 2);
    EXPECT_EQ(Form->ScaleEdit()->text(), QStringLiteral("2"));

    // Too short a line is refused.
    Dialogs->Boxes.clear();
    TGeometry Short(gsLine, hdRelative);
    Short.Add(TRPoint{1, 1}, 0, 0);
    Short.Add(TRPoint{1.0005, 1}, 0, 0);
    Form->CalibrateTo(Short);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("The input line is too short to be used"));
    EXPECT_EQ(Dialogs->Boxes[0].Buttons, QMessageBox::Close);
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 2);
}

TEST_F(BackgroundForm, LayersShowAllThenHideAll)
{
    Dialogs->FileAnswers.push_back(FixturePath(QStringLiteral("plan.dxf")));
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    TCADWrapper* Cad = Section->CADFile();
    ASSERT_TRUE(Cad->IsOpen());
    ASSERT_GE(Cad->LayerCount(), 2);
    EXPECT_TRUE(Form->LayersButton()->isVisible());
    Cad->GetLayer(0)->SetVisible(false);
    int Repaints = 0;
    std::vector<int> Visible;
    auto CountVisible = [Cad] {
        int N = 0;
        for (int i = 0; i < Cad->LayerCount(); ++i)
            N += Cad->GetLayer(i)->Visible();
        return N;
    };
    OnModal<TfrmLayers>([&](TfrmLayers* D) {
        D->resize(300, 300);
        Screenshot(D, "background_layers.png");
        EXPECT_EQ(D->LayerList()->item(0)->checkState(), Qt::Unchecked);
        const int Before = Repaints;
        QTest::mouseClick(D->ToggleAllButton(), Qt::LeftButton);
        Visible.push_back(CountVisible());
        EXPECT_EQ(Repaints, Before + 1);
        QTest::mouseClick(D->ToggleAllButton(), Qt::LeftButton);
        Visible.push_back(CountVisible());
        EXPECT_EQ(Repaints, Before + 2);
        EXPECT_EQ(D->LayerList()->item(1)->checkState(), Qt::Unchecked);
        QTest::mouseClick(D->CloseButton(), Qt::LeftButton);
    });
    // The repaints are the section's change-layers actions; count them by
    // the view's invalidations through a wrapper of the action.
    Form->Initialize(
        [&](TBGActionType A) {
            if (A == batChangeLayers)
                ++Repaints;
            Section->DoBackgroundAction(A);
        },
        [&](const QString& F) { return Section->LoadBackgroundFile(F); }, ViewForm->Scaler());
    QTest::mouseClick(Form->LayersButton(), Qt::LeftButton);
    EXPECT_EQ(Visible, (std::vector<int>{Cad->LayerCount(), 0}));
}

TEST_F(BackgroundForm, LinesAreAddedListedAndDeleted)
{
    QTest::mouseClick(Form->AddLineButton(), Qt::LeftButton);
    EXPECT_EQ(ViewForm->InputState(), stInputItem);
    ClickView({10, 10});
    ClickView({50, 10});
    ClickView({50, 10});  // a second press on the last point ends the line
    EXPECT_EQ(LineEdits, 1);
    ASSERT_EQ(Form->LinesList()->topLevelItemCount(), 1);
    EXPECT_EQ(Form->LinesList()->topLevelItem(0)->text(0), QStringLiteral("Linje"));
    EXPECT_EQ(ViewForm->InputState(), stWaitSelect);

    Form->LinesList()->setCurrentItem(Form->LinesList()->topLevelItem(0));
    QTest::mouseClick(Form->DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Form->LinesList()->topLevelItemCount(), 0);
    EXPECT_EQ(Section->DrawingElements()->Count(), 0);

    // The lines' "Visa" off disables the line buttons.
    QTest::mouseClick(Form->DisplayLabelsCheck(), Qt::LeftButton, {}, QPoint(8, Form->DisplayLabelsCheck()->height() / 2));
    EXPECT_FALSE(Form->DisplayLabelsCheck()->isChecked());
    EXPECT_FALSE(Form->AddLineButton()->isEnabled());
    EXPECT_FALSE(Section->DisplayDE());
    EXPECT_TRUE(Section->AllowDisplay());
}

TEST_F(BackgroundForm, ABrokenPictureKeepsTheGoodOne)
{
    const QString Good = WritePicture(QStringLiteral("good.png"), 300, 200);
    Dialogs->FileAnswers.push_back(Good);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Form->FileEdit()->text(), Good);
    EXPECT_EQ(ZoomExtents, 1);
    Screenshot(Window.get(), "background_form.png");

    const QString Broken = Dir.filePath(QStringLiteral("broken.png"));
    {
        QFile F(Broken);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("\x89PNG\r\n\x1a\n broken");
    }
    Dialogs->FileAnswers.push_back(Broken);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Broken));
    EXPECT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Section->BGFilename(), Good);
    EXPECT_EQ(Form->FileEdit()->text(), Good);
    EXPECT_EQ(ZoomExtents, 1);
    const QByteArray Saved = WrittenBytes([this](QIODevice* S) { Section->SaveToStream(S); });
    EXPECT_TRUE(Saved.contains(Good.toUtf8()) || Saved.contains(QByteArray(reinterpret_cast<const char*>(Good.utf16()), Good.size() * 2)));

    // A file of no known kind: a message naming it; the picture stays.
    const QString Text = Dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile F(Text);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("x");
    }
    Dialogs->FileAnswers.push_back(Text);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_EQ(Dialogs->Boxes.size(), 2u);
    EXPECT_TRUE(Dialogs->Boxes[1].Text.contains(Text));
    EXPECT_EQ(Section->BGFilename(), Good);
}

TEST_F(BackgroundForm, PastedBitmapBecomesTheBackground)
{
    QImage Img(64, 32, QImage::Format_RGB32);
    Img.fill(Qt::green);
    QApplication::clipboard()->setImage(Img);
    if (!QApplication::clipboard()->mimeData() || !QApplication::clipboard()->mimeData()->hasImage())
        GTEST_SKIP() << "no clipboard on this platform";

    // Elements on the model's own clipboard: no bitmap is offered.
    AddModelElement();
    const int ID = GetModelElements().GetElementData(0)->ElementId();
    GetObserver().ExecuteSelectElement(ID);
    GetObserver().ExecuteCopyToClipboard();
    ASSERT_TRUE(GetModelElements().ItemOnClipboard());
    Form->PasteFromClipboard();
    EXPECT_TRUE(Dialogs->Choosers.empty());

    GetObserver().ExecuteDeselectAll();
    GetObserver().ExecuteCopyToClipboard();
    ASSERT_FALSE(GetModelElements().ItemOnClipboard());
    const QString Name = Dir.filePath(QStringLiteral("pasted.bmp"));
    Dialogs->FileAnswers.push_back(Name);
    GetObserver().NotifyPasteFromClipboard();
    ASSERT_EQ(Dialogs->Choosers.size(), 1u);
    EXPECT_EQ(Dialogs->Choosers[0].Kind, TFileChooserKind::Save);
    EXPECT_TRUE(Dialogs->Choosers[0].Filter.contains(QStringLiteral("*.bmp")));
    EXPECT_TRUE(Dialogs->Choosers[0].Filter.contains(QStringLiteral("*.BMP")));
    EXPECT_TRUE(QFileInfo(Name).isFile());
    EXPECT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Section->BGFilename(), Name);
}

// A picture another program put on the clipboard comes as a file's bytes:
// one of more pixels than a background may have is refused by its size,
// before it is decoded, with a message; nothing is asked or stored.
TEST_F(BackgroundForm, APastedPictureOverTheCapIsRefusedBeforeItIsDecoded)
{
    // A PNG of 20000 x 20000 grey pixels with its first row only.
    const QString Header = Dir.filePath(QStringLiteral("header.png"));
    {
        QFile F(Header);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("\x89PNG\r\n\x1a\n", 8);
        QByteArray Ihdr;
        QDataStream S(&Ihdr, QIODevice::WriteOnly);
        S << quint32(20000) << quint32(20000) << quint8(8) << quint8(0) << quint8(0) << quint8(0) << quint8(0);
        picture_files_detail::PngChunk(F, "IHDR", Ihdr);
        picture_files_detail::PngChunk(F, "IDAT", qCompress(QByteArray(20001, '\0')).mid(4));
        picture_files_detail::PngChunk(F, "IEND", QByteArray());
    }
    auto* Data = new QMimeData;
    Data->setData(QStringLiteral("image/png"), FileBytes(Header));
    QImage Small(64, 32, QImage::Format_RGB32);
    Small.fill(Qt::green);
    Data->setImageData(Small);
    QApplication::clipboard()->setMimeData(Data);
    if (!QApplication::clipboard()->mimeData() || !QApplication::clipboard()->mimeData()->hasImage())
        GTEST_SKIP() << "no clipboard on this platform";

    GetObserver().NotifyPasteFromClipboard();
    EXPECT_TRUE(Dialogs->Choosers.empty());
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Bilden i Urklipp (20000 x 20000 bildpunkter) kan inte klistras "
                                                     "in: den har mer än 100000000 bildpunkter."));
    EXPECT_FALSE(Section->BGLoaded());
    QApplication::clipboard()->clear();
}

TEST_F(BackgroundForm, ScaleEditReadsTheUsersDecimalComma)
{
    const QLocale Old;
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    TypeScale(QStringLiteral("0,05"));
    EXPECT_EQ(Form->ScaleEdit()->text(), QStringLiteral("0,1"));
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 0.1);
    TypeScale(QStringLiteral("2,5"));
    EXPECT_DOUBLE_EQ(Section->CADFile()->Scale(), 2.5);
    QLocale::setDefault(Old);
}

// A new scale shrinks or grows the picture in the world; the view follows,
// so that the picture stays where it was on the screen, whether the model's
// elements are scaled along, kept, or there are none.
TEST_F(BackgroundForm, ANewScaleKeepsThePictureInItsPlaceOnTheScreen)
{
    const QString Picture = WritePicture(QStringLiteral("plan.png"), 400, 300);
    Dialogs->FileAnswers.push_back(Picture);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    struct Case {
        const char* what;
        bool bElements;
        QMessageBox::StandardButton Answer;
        const char* Scale;
    };
    const Case Cases[] = {
        {"no elements: 1 to 20", false, QMessageBox::NoButton, "20"},
        {"elements scaled along: 20 to 5", true, QMessageBox::Yes, "5"},
        {"elements kept: 5 to 1", true, QMessageBox::No, "1"},
    };
    TViewScaler* Scaler = ViewForm->Scaler();
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        Scaler->ZoomRect(Scaler->ScaleRectToView(Section->IMGFile()->ScaledRect()).normalized());
        const QRect Before = Scaler->ScaleRectToView(Section->IMGFile()->ScaledRect()).normalized();
        if (c.bElements)
            AddModelElement();
        if (c.Answer != QMessageBox::NoButton)
            Dialogs->BoxAnswers.push_back(c.Answer);
        TypeScale(QLatin1String(c.Scale));
        EXPECT_DOUBLE_EQ(Section->IMGFile()->Scale(), std::atof(c.Scale));
        const QRect After = Scaler->ScaleRectToView(Section->IMGFile()->ScaledRect()).normalized();
        EXPECT_NEAR(After.left(), Before.left(), 2);
        EXPECT_NEAR(After.top(), Before.top(), 2);
        EXPECT_NEAR(After.width(), Before.width(), 2);
        EXPECT_NEAR(After.height(), Before.height(), 2);
        GetModelElements().Clear();
    }
    Screenshot(Window.get(), "background_form_scaled.png");
}

// A project whose picture has gone: the "Fil" field shows the stored name,
// marked as not found, without a message; saving keeps the name.
TEST_F(BackgroundForm, AMissingPictureShowsItsNameMarkedAndKeepsIt)
{
    const QString Picture = WritePicture(QStringLiteral("hall.png"), 300, 200);
    Dialogs->FileAnswers.push_back(Picture);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    const QByteArray Saved = WriteSectionRecord(*Section);
    ASSERT_TRUE(QFile::remove(Picture));

    Section = std::make_unique<TBackgrounds>();
    Section->Initialize(Dock);
    Form = dynamic_cast<TfrmBackground*>(Section->Form());
    ASSERT_NE(Form, nullptr);
    Dialogs->Boxes.clear();
    ASSERT_TRUE(ReadSectionRecord(*Section, Saved));
    EXPECT_FALSE(Section->BGLoaded());
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(Form->FileEdit()->text(), Picture);
    EXPECT_EQ(Form->FileEdit()->toolTip(), Picture + QStringLiteral(" (hittades inte)"));
    EXPECT_NE(Form->FileEdit()->palette().color(QPalette::Text), Form->palette().color(QPalette::Text));
    EXPECT_TRUE(Form->CauseLabel()->isVisible());
    EXPECT_EQ(Form->CauseLabel()->text(), QStringLiteral("Hittades inte."));
    Screenshot(Window.get(), "background_form_missing.png");
    EXPECT_EQ(WriteSectionRecord(*Section), Saved) << "the name is kept";

    // A picture chosen then is shown as before, unmarked.
    const QString Other = WritePicture(QStringLiteral("other.png"), 300, 200);
    Dialogs->FileAnswers.push_back(Other);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Form->FileEdit()->text(), Other);
    EXPECT_EQ(Form->FileEdit()->palette().color(QPalette::Text), Form->palette().color(QPalette::Text));
    EXPECT_FALSE(Form->CauseLabel()->isVisible());
}

// A background the project names but that the program will not show is
// named with the cause the message gave: only a file that is not there
// reads "hittades inte". The name stays in the file field, its end (the
// file's own name) in sight; the cause is written out in full under it, at
// the width the side form has in the main window, long as it may be.
TEST_F(BackgroundForm, ABackgroundThatCannotBeShownIsNamedWithItsCause)
{
    const QString PictureName = QStringLiteral("Verkstadshall plan 2 från arkitekten, reviderad.png");
    const QString Picture = WritePicture(PictureName, 300, 200);
    const QString Drawing = Dir.filePath(QStringLiteral("Verkstadshall plan 2 från arkitekten.dxf"));
    ASSERT_TRUE(CopyFixture(QStringLiteral("plan.dxf"), Drawing));
    struct TCase {
        const char* What;
        QString File;
        std::function<void()> Spoil;
        const char* Lead;  // the message's words before the file's name; none for a missing file
    };
    const TCase Cases[] = {
        {"missing picture", Picture, [&] { QFile::remove(Picture); }, nullptr},
        {"damaged picture", Picture,
         [&] {
             QFile F(Picture);
             ASSERT_TRUE(F.open(QIODevice::WriteOnly));
             F.write("\x89PNG\r\n\x1a\n but nothing after");
         },
         "Bilden"},
        {"picture over the cap", Picture,
         [&] {
             ASSERT_TRUE(WritePng(Picture, 11000, 10000, 0, 8, [](int, std::vector<unsigned char>& Row) {
                 std::fill(Row.begin(), Row.end(), 200);
             }));
         },
         "Bilden"},
        {"damaged drawing", Drawing, [&] { ASSERT_TRUE(CopyFixture(QStringLiteral("garbage.dxf"), Drawing)); },
         "Ritningen"},
    };
    int Shot = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        if (C.File == Picture)
            WritePicture(PictureName, 300, 200);
        else
            ASSERT_TRUE(CopyFixture(QStringLiteral("plan.dxf"), Drawing));
        Section = std::make_unique<TBackgrounds>();
        Section->Initialize(Dock);
        Form = dynamic_cast<TfrmBackground*>(Section->Form());
        ASSERT_NE(Form, nullptr);
        Dialogs->FileAnswers.push_back(C.File);
        QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
        ASSERT_TRUE(Section->BGLoaded());
        const QByteArray Saved = WriteSectionRecord(*Section);
        C.Spoil();

        Section = std::make_unique<TBackgrounds>();
        Section->Initialize(Dock);
        Form = dynamic_cast<TfrmBackground*>(Section->Form());
        Dialogs->Boxes.clear();
        ReadSectionRecord(*Section, Saved);
        EXPECT_FALSE(Section->BGLoaded());
        QString Cause = QStringLiteral("hittades inte");
        if (C.Lead) {
            // The message: the lead, the file's name in quotes, the cause and a full stop.
            ASSERT_EQ(Dialogs->Boxes.size(), 1u);
            const QString Text = Dialogs->Boxes[0].Text;
            const QString Head = QLatin1String(C.Lead) + QStringLiteral(" \"") + C.File + QStringLiteral("\" ");
            ASSERT_TRUE(Text.startsWith(Head) && Text.endsWith(QLatin1Char('.'))) << Text.toStdString();
            Cause = Text.mid(Head.size()).chopped(1);
            EXPECT_FALSE(Cause.contains(QStringLiteral("hittades inte")));
        } else {
            EXPECT_TRUE(Dialogs->Boxes.empty());
        }
        EXPECT_EQ(Form->FileEdit()->text(), C.File);
        EXPECT_EQ(Form->FileEdit()->cursorPosition(), C.File.size()) << "the end of the name in sight";
        EXPECT_EQ(Form->FileEdit()->toolTip(), C.File + QStringLiteral(" (") + Cause + QStringLiteral(")"));
        EXPECT_NE(Form->FileEdit()->palette().color(QPalette::Text), Form->palette().color(QPalette::Text));
        // The cause as a sentence, all of it inside the form.
        const QLabel* Why = Form->CauseLabel();
        ASSERT_TRUE(Why->isVisible());
        EXPECT_EQ(Why->text(), Cause.left(1).toUpper() + Cause.mid(1) + QLatin1Char('.'));
        EXPECT_GE(Why->height(), Why->heightForWidth(Why->width())) << Why->text().toStdString();
        const QRect InForm(Why->mapTo(Form, QPoint(0, 0)), Why->size());
        EXPECT_TRUE(Form->rect().contains(InForm)) << Why->text().toStdString();
        EXPECT_EQ(WriteSectionRecord(*Section), Saved) << "the name is kept";
        Screenshot(Window.get(), QStringLiteral("background_form_cause_%1.png").arg(++Shot).toLatin1().constData());
    }
}

namespace {

// The modal dialog shown now that has an "Avbryt" button; null when none.
QDialog* ProgressDialogShown(QPushButton** ACancel)
{
    auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (D == nullptr || !D->isVisible())
        return nullptr;
    for (QPushButton* B : D->findChildren<QPushButton*>())
        if (B->text() == QStringLiteral("Avbryt")) {
            *ACancel = B;
            return D;
        }
    return nullptr;
}

// A widget that counts its paintings.
struct TPaintCounter : QWidget {
    int Paints = 0;
    void paintEvent(QPaintEvent*) override { ++Paints; }
};

// Watches the window while a background file is made on a worker: the
// event loop's ticks, a widget's paintings, the share done each time the
// wait dialog's bar rises (and the form's bar then), one screenshot of the
// dialog; asked to, it clicks "Avbryt" once the share has risen twice, and
// then watches whether the event loop goes on: a tick after the click, and
// a painting after that tick.
struct TWorkerWatch {
    int Ticks = 0;
    std::vector<int> Dialog, Bar;
    bool bCancel = false;
    // "Avbryt" was clicked, with the dialog's share done then.
    bool bClicked = false;
    int ClickedAt = -1;

    TWorkerWatch(QProgressBar* AFormBar, const QString& AShot) : FFormBar(AFormBar), FShot(AShot)
    {
        FPainted.resize(50, 50);
        FPainted.show();
        FTicker.setInterval(20);
        QObject::connect(&FTicker, &QTimer::timeout, [this] { Tick(); });
        FTicker.start();
    }
    bool Painting() const { return FPainted.Paints > 0; }
    // The event loop ran after the click on "Avbryt": a tick, and a
    // painting the tick asked for.
    bool WentOnAfterClick() const { return FPaintsAtTickAfterClick >= 0 && FPainted.Paints > FPaintsAtTickAfterClick; }
    // Loads AFile through AForm, cancelling it when ACancel, and checks
    // what every load on a worker shows: the event loop ran and the widget
    // was painted meanwhile, the dialog's share rose at least twice, the
    // form's bar with it, and the dialog is gone at the end.
    void Load(TfrmBackground* AForm, const QString& AFile, bool ACancel)
    {
        Ticks = 0;
        Dialog.clear();
        Bar.clear();
        bCancel = ACancel;
        bClicked = false;
        ClickedAt = -1;
        FPaintsAtTickAfterClick = -1;
        const int PaintsBefore = FPainted.Paints;
        AForm->LoadBackgroundFile(AFile);
        EXPECT_GT(Ticks, 10);
        EXPECT_GT(FPainted.Paints, PaintsBefore);
        EXPECT_GE(Dialog.size(), 2u) << "the share done rises in the dialog";
        EXPECT_EQ(Bar, Dialog) << "and in the form's bar";
        QPushButton* Cancel = nullptr;
        EXPECT_EQ(ProgressDialogShown(&Cancel), nullptr);
        EXPECT_EQ(bClicked, ACancel) << "the dialog came up and the share done rose";
    }

private:
    void Tick()
    {
        ++Ticks;
        if (bClicked && FPaintsAtTickAfterClick < 0)
            FPaintsAtTickAfterClick = FPainted.Paints;
        FPainted.update();
        QPushButton* Cancel = nullptr;
        QDialog* D = ProgressDialogShown(&Cancel);
        if (D == nullptr || bClicked)
            return;
        const int P = D->findChild<QProgressBar*>()->value();
        if (P > 0 && (Dialog.empty() || P > Dialog.back())) {
            Dialog.push_back(P);
            Bar.push_back(FFormBar->value());
            if (!FShot.isEmpty()) {
                EXPECT_TRUE(D->grab().save(BuildPath(FShot)));
                FShot.clear();
            }
        }
        if (bCancel && Dialog.size() >= 2) {
            bClicked = true;
            ClickedAt = P;
            QTest::mouseClick(Cancel, Qt::LeftButton);
        }
    }

    QProgressBar* FFormBar;
    QString FShot;
    TPaintCounter FPainted;
    int FPaintsAtTickAfterClick = -1;
    QTimer FTicker;
};

} // namespace

// A page of heavy drawing is rendered on a worker: meanwhile the window's
// event loop runs (a timer fires, a widget repaints) and a dialog shows the
// share done rising, as does the form's own bar; the dialog closes itself
// when the page is in. "Avbryt" stops the next render: poppler returns
// before the end of the page, with the share it had reached when it saw the
// cancel; the window goes on, nobody is told anything, the worker ends, and
// the page shown before stays the background, unchanged.
TEST_F(BackgroundForm, APageIsRenderedOnAWorkerWithProgressAndACancelKeepsTheOldBackground)
{
    InstallBackgroundDialogs();
    int Dpi = 200;
    SetPdfOptionsQuestion([&Dpi](int, int& Page, int& Resolution) {
        Page = 0;
        Resolution = Dpi;
        return true;
    });
    const QString Pdf =
        WriteBusyPdf(Dir.filePath(QStringLiteral("busy.pdf")), QPageSize(QPageSize::A4).size(QPageSize::Point), 2000);
    QProgressBar* FormBar = Form->findChild<QProgressBar*>();
    ASSERT_NE(FormBar, nullptr);
    TWorkerWatch Seen(FormBar, QStringLiteral("background_render_progress.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seen.Painting(); }, PaintGuardMs));

    // Rendered to its end.
    Seen.Load(Form, Pdf, false);
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Section->BGFilename(), Pdf);
    EXPECT_EQ(Form->FileEdit()->text(), Pdf);
    const QSizeF A4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    EXPECT_NEAR(Section->IMGFile()->Image().width(), A4.width() * 200 / 72, 1.0);
    const QImage Shown = Section->IMGFile()->Image();
    const QByteArray Record = WriteSectionRecord(*Section);
    const TPictureJobEnd Whole = TPictureWork::LastJobEnd();
    EXPECT_FALSE(Whole.bCancelled);
    EXPECT_EQ(Whole.Progress, 99) << "the whole page";

    // Cancelled at 400 dpi.
    Dpi = 400;
    Seen.Load(Form, Pdf, true);
    ASSERT_TRUE(Seen.bClicked);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    ASSERT_TRUE(Section->IMGFile()->Loaded());
    EXPECT_EQ(Section->IMGFile()->Image(), Shown);
    EXPECT_EQ(Form->FileEdit()->text(), Pdf);
    EXPECT_EQ(WriteSectionRecord(*Section), Record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TBackgroundIMAGE::WorkersRunning() == 0 && Seen.WentOnAfterClick(); },
                                CancelledWorkerGuardMs))
        << "the worker ends, the window goes on";
    const TPictureJobEnd End = TPictureWork::LastJobEnd();
    EXPECT_TRUE(End.bCancelled);
    EXPECT_GE(End.Progress, Seen.ClickedAt) << "the cancelled render's";
    EXPECT_LT(End.Progress, 99) << "the render stopped before the end of the page";
    SetPdfOptionsQuestion({});
    SetRenderWaiter({});
}

// A large picture is decoded on a worker as a page is rendered: the
// window's event loop runs, the dialog and the form's bar show the share of
// the file read rising, and the dialog closes itself when the picture is in.
// "Avbryt" leaves the picture shown before as the background, unchanged,
// the window goes on and the worker ends. A PNG's decoder stops at the
// cancel, before the end of the file; a JPEG's takes the cancel as the end
// of the data and decodes the rest of the picture (blank) before it ends.
// The pictures: a 16-bit grey PNG of 81 million pixels whose rows repeat
// the first (162 MB decoded, 81 MB kept) and a grainy photo of 48 million
// pixels (192 MB), each taking longer to decode than the dialog waits
// before it shows.
TEST_F(BackgroundForm, APictureIsDecodedOnAWorkerWithProgressAndACancelKeepsTheOldBackground)
{
    InstallBackgroundDialogs();
    const QString Png = Dir.filePath(QStringLiteral("scan.png"));
    ASSERT_TRUE(WriteSlowPng(Png, 9000, 9000));
    const QString Jpeg = Dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(WriteGrainyJpeg(Jpeg, 8000, 6000));
    const QString Small = WritePicture(QStringLiteral("hall.png"), 300, 200);
    QProgressBar* FormBar = Form->findChild<QProgressBar*>();
    ASSERT_NE(FormBar, nullptr);
    TWorkerWatch Seen(FormBar, QStringLiteral("background_picture_progress.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seen.Painting(); }, PaintGuardMs));
    Form->LoadBackgroundFile(Small);
    ASSERT_TRUE(Section->IMGFile()->Loaded());

    struct TCase {
        const char* What;
        QString File;
        bool bCancel;
        bool bStopsAtOnce;  // the decoder stops at the cancel
    };
    const TCase Cases[] = {
        {"PNG cancelled", Png, true, true},
        {"PNG read to its end", Png, false, true},
        {"JPEG cancelled", Jpeg, true, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const QImage Before = Section->IMGFile()->Image();
        const QString BeforeName = Section->BGFilename();
        const QByteArray Record = WriteSectionRecord(*Section);
        Seen.Load(Form, C.File, C.bCancel);
        EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
        ASSERT_TRUE(Section->IMGFile()->Loaded());
        if (!C.bCancel) {
            EXPECT_EQ(Section->BGFilename(), C.File);
            EXPECT_EQ(Form->FileEdit()->text(), C.File);
            ASSERT_EQ(Section->IMGFile()->Image().size(), QSize(9000, 9000));
            EXPECT_EQ(qGray(Section->IMGFile()->Image().pixel(50, 8999)), 30);
            EXPECT_EQ(qGray(Section->IMGFile()->Image().pixel(150, 4000)), 220);
            const TPictureJobEnd Whole = TPictureWork::LastJobEnd();
            EXPECT_FALSE(Whole.bCancelled);
            EXPECT_EQ(Whole.Progress, 99) << "the whole file read";
            continue;
        }
        ASSERT_TRUE(Seen.bClicked);
        EXPECT_EQ(Section->IMGFile()->Image(), Before);
        EXPECT_EQ(Section->BGFilename(), BeforeName);
        EXPECT_EQ(Form->FileEdit()->text(), BeforeName);
        EXPECT_EQ(WriteSectionRecord(*Section), Record);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return TBackgroundIMAGE::WorkersRunning() == 0 && Seen.WentOnAfterClick(); }, CancelledWorkerGuardMs))
            << "the worker ends, the window goes on";
        const TPictureJobEnd End = TPictureWork::LastJobEnd();
        EXPECT_TRUE(End.bCancelled);
        EXPECT_GE(End.Progress, Seen.ClickedAt) << "the cancelled decoder's";
        if (C.bStopsAtOnce) {
            EXPECT_LT(End.Progress, 99) << "the decoder stopped before the end of the file";
        }
    }
    SetRenderWaiter({});
}

namespace {

// A floor plan as a CAD program writes it (millimetres): walls, a door
// mirrored by its extrusion, a dimension, a leader, a multileader, a
// paragraph and a title; a frame on a frozen layer, hatching on a layer
// switched off, and a paper-space sheet.
const char* const FloorPlanScript = R"PY(
import sys, ezdxf
from ezdxf.math import Vec2
from ezdxf.render.mleader import ConnectionSide
doc = ezdxf.new("R2010", setup=True)
msp = doc.modelspace()
doc.layers.add("WALLS", color=1)
doc.layers.add("DIMS", color=3)
doc.layers.add("NOTES", color=5)
doc.layers.add("FRAME", color=4).freeze()
doc.layers.add("HATCHING", color=6).off()
msp.add_lwpolyline([(0, 0), (12000, 0), (12000, 8000), (0, 8000)], close=True, dxfattribs={"layer": "WALLS"})
msp.add_line((6000, 0), (6000, 3000), dxfattribs={"layer": "WALLS"})
msp.add_arc((-6000, 3000), 900, 0, 90, dxfattribs={"layer": "WALLS", "extrusion": (0, 0, -1)})
doc.dimstyles.new("PLAN", dxfattribs={"dimtxt": 250, "dimasz": 200, "dimexe": 100, "dimexo": 100,
                                      "dimgap": 50, "dimblk": "ARCHTICK", "dimtad": 1, "dimdec": 0})
msp.add_linear_dim(base=(0, -800), p1=(0, 0), p2=(12000, 0), dimstyle="PLAN",
                   dxfattribs={"layer": "DIMS"}).render()
msp.add_leader([(3000, 2000), (4500, 3500), (5500, 3500)], dimstyle="PLAN", dxfattribs={"layer": "NOTES"})
ml = msp.add_multileader_mtext("Standard", dxfattribs={"layer": "NOTES"})
ml.set_content("Fläkt", char_height=250)
ml.add_leader_line(ConnectionSide.left, [Vec2(9000, 2000)])
ml.build(insert=Vec2(10000, 3000))
msp.add_mtext("Kontor med fönster mot gården", dxfattribs={
    "layer": "NOTES", "char_height": 250, "width": 2500, "insert": (1000, 7000)})
msp.add_text("PLAN 1", dxfattribs={"layer": "NOTES", "height": 400, "insert": (8000, 6500)})
msp.add_lwpolyline([(-1000, -2000), (13000, -2000), (13000, 9000), (-1000, 9000)], close=True,
                   dxfattribs={"layer": "FRAME"})
for x in range(500, 6000, 500):
    msp.add_line((x, 4000), (x + 500, 7500), dxfattribs={"layer": "HATCHING"})
doc.layout("Layout1").add_lwpolyline([(-5000, -5000), (30000, -5000), (30000, 20000)], close=True)
doc.saveas(sys.argv[1])
)PY";

} // namespace

TEST_F(BackgroundForm, ACadPlanShowsWhatItsAuthorShowsAndItsHiddenLayersStartUnchecked)
{
    const QString Plan = Dir.filePath(QStringLiteral("floorplan.dxf"));
    QString Error;
    RunPython(FloorPlanScript, {Plan}, Error);
    ASSERT_TRUE(Error.isEmpty()) << Error.toStdString();
    Dialogs->FileAnswers.push_back(Plan);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    TCADWrapper* Cad = Section->CADFile();
    ASSERT_TRUE(Cad->IsOpen());
    EXPECT_TRUE(Dialogs->Boxes.empty());
    Screenshot(Window.get(), "background_cad_form.png");

    // The drawing as the view shows it after zooming to its extents: what
    // the model shows (the sheet and the frozen frame reach beyond).
    const TRRect E = Cad->GetExtents();
    EXPECT_GT(E.x1, -500);  // the frame: -1000 to 13000, -2000 to 9000
    EXPECT_LT(E.x2, 12500);
    EXPECT_GT(E.y1, -1500);
    EXPECT_LT(E.y2, 8500);
    auto DrawPlanPicture = [Cad, &E](const char* AName) {
        QImage Img(801, 561, QImage::Format_RGB32);
        Img.fill(Qt::white);
        TViewScaler S(QRect(QPoint(0, 0), QPoint(800, 560)), E);
        QPainter P(&Img);
        Cad->Draw(&P, S, false);
        P.end();
        EXPECT_TRUE(Img.save(BuildPath(QString::fromLatin1(AName))));
        int Magenta = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                Magenta += Img.pixel(x, y) == qRgb(255, 0, 255);
        return Magenta;
    };
    EXPECT_EQ(DrawPlanPicture("background_cad_drawing.png"), 0);

    int Row[2] = {-1, -1};
    OnModal<TfrmLayers>([&](TfrmLayers* D) {
        D->resize(300, 260);
        QListWidget* L = D->LayerList();
        for (int i = 0; i < L->count(); ++i) {
            const QString Name = L->item(i)->text();
            const bool bHidden = Name == QLatin1String("FRAME") || Name == QLatin1String("HATCHING");
            EXPECT_EQ(L->item(i)->checkState(), bHidden ? Qt::Unchecked : Qt::Checked) << Name.toStdString();
            if (bHidden)
                Row[Name == QLatin1String("HATCHING")] = i;
        }
        Screenshot(D, "background_cad_layers.png");
        // The user switches the hatching on with the keyboard.
        ASSERT_GE(Row[1], 0);
        L->setFocus();
        L->setCurrentRow(Row[1]);
        QTest::keyClick(L, Qt::Key_Space);
        EXPECT_EQ(L->item(Row[1])->checkState(), Qt::Checked);
        QTest::mouseClick(D->CloseButton(), Qt::LeftButton);
    });
    QTest::mouseClick(Form->LayersButton(), Qt::LeftButton);
    ASSERT_GE(Row[0], 0);
    EXPECT_FALSE(Cad->GetLayer(Row[0])->Visible());
    EXPECT_TRUE(Cad->GetLayer(Row[1])->Visible());
    EXPECT_GT(DrawPlanPicture("background_cad_drawing_hatching.png"), 0);
}

namespace {

// A plan saved by a CAD program of the current format (millimetres): walls
// drawn with a width, a partition, room names as multi-line texts (which
// end in an embedded object) and a hatch with its seed point. Prints
// ezdxf's bounding box of the model.
const char* const CurrentPlanScript = R"PY(
import sys, ezdxf
from ezdxf import bbox
doc = ezdxf.new("R2018", setup=True)
msp = doc.modelspace()
doc.layers.add("WALLS", color=1)
doc.layers.add("ROOMS", color=5)
doc.layers.add("HATCHING", color=3)
msp.add_lwpolyline([(0, 0), (5000, 0), (5000, 3600), (0, 3600)], close=True,
                   dxfattribs={"layer": "WALLS", "const_width": 100})
msp.add_line((2600, 0), (2600, 2400), dxfattribs={"layer": "WALLS"})
for name, x in (("Kontor 12", 400), ("Verkstad", 3000)):
    msp.add_mtext_static_columns([name], width=2000, gutter_width=0, height=400,
                                 dxfattribs={"layer": "ROOMS", "insert": (x, 3100), "char_height": 250})
hatch = msp.add_hatch(color=3, dxfattribs={"layer": "HATCHING"})
hatch.paths.add_polyline_path([(3000, 400), (4600, 400), (4600, 1400), (3000, 1400)], is_closed=True)
hatch.set_seed_points([(3800, 900)])
doc.saveas(sys.argv[1])
box = bbox.extents(msp)
print(box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y)
)PY";

} // namespace

// A plan of the current format opens at scale 1 and, zoomed to its
// extents, fills the view with its walls and the room names inside them.
TEST_F(BackgroundForm, ACurrentPlanZoomedToItsExtentsShowsItsRoomsInsideItsWalls)
{
    const QString Plan = Dir.filePath(QStringLiteral("plan2018.dxf"));
    QString Error;
    const QStringList Box = RunPython(CurrentPlanScript, {Plan}, Error).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_TRUE(Error.isEmpty()) << Error.toStdString();
    ASSERT_EQ(Box.size(), 4);
    const TRRect Theirs{Box[0].toDouble(), Box[1].toDouble(), Box[2].toDouble(), Box[3].toDouble()};
    Dialogs->FileAnswers.push_back(Plan);
    QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
    TCADWrapper* Cad = Section->CADFile();
    ASSERT_TRUE(Cad->IsOpen());
    EXPECT_TRUE(Dialogs->Boxes.empty());
    EXPECT_DOUBLE_EQ(Cad->Scale(), 1.0);
    EXPECT_EQ(Form->ScaleEdit()->text(), QStringLiteral("1"));
    const TRRect E = Cad->GetExtents();
    const double Tol = 0.01 * std::max(Theirs.Width(), Theirs.Height());
    EXPECT_NEAR(E.x1, Theirs.x1, Tol);
    EXPECT_NEAR(E.y1, Theirs.y1, Tol);
    EXPECT_NEAR(E.x2, Theirs.x2, Tol);
    EXPECT_NEAR(E.y2, Theirs.y2, Tol);

    // The view zoomed to the extents, drawn as the program draws it.
    const QImage View = ZoomedView();
    const TViewScaler* Scaler = ViewForm->Scaler();
    const QImage Side = Window->grab().toImage();
    QImage Shot(Side.width() + View.width(), std::max(Side.height(), View.height()), QImage::Format_RGB32);
    Shot.fill(Qt::white);
    {
        QPainter P(&Shot);
        P.drawImage(0, 0, Side);
        P.drawImage(Side.width(), 0, View);
    }
    EXPECT_TRUE(Shot.save(BuildPath(QStringLiteral("background_form_current_plan.png"))));

    // The room names (blue) are drawn, and only inside the walls (red).
    const QRect Walls = Scaler->ScaleRectToView(TRRect{0, 0, 5000, 3600}).normalized();
    const QPoint Origin = ViewForm->mapTo(ViewOwner.get(), QPoint(0, 0));
    int Inside = 0, Outside = 0, Red = 0;
    for (int y = 0; y < View.height(); ++y)
        for (int x = 0; x < View.width(); ++x) {
            const QRgb C = View.pixel(x, y);
            Red += C == qRgb(255, 0, 0);
            if (C != qRgb(0, 0, 255))
                continue;
            (Walls.contains(QPoint(x, y) - Origin) ? Inside : Outside) += 1;
        }
    EXPECT_GT(Inside, 50);
    EXPECT_EQ(Outside, 0);
    EXPECT_GT(Red, 4 * Walls.width());
}

namespace {

// A plan of release 2000 as a CAD program running in Russian or Greek saves
// it (millimetres), its strings in the code page of that language: a room
// outline and a partition on a layer named in the script, a room name, a
// paragraph and a door block with its number as an attribute. Prints, as
// UTF-8 in hexadecimal, the layers' names and the texts as ezdxf reads them.
// With "mif", the plan is one converted from DWG in Chinese: the texts hold
// GBK characters as MIF codes ("\M+5" and the character's two bytes), which
// ezdxf reads as written and Python's codec then reads, and the layer's name
// is spelt in such codes in the file after ezdxf has read it.
const char* const CodePagePlanScript = R"PY(
import re, sys, ezdxf
from ezdxf.tools.text import plain_mtext
path, encoding, layer, title, note, door = sys.argv[1:7]
mif = sys.argv[7:] == ["mif"]
def read(s):
    return re.sub(r"\\M\+5([0-9A-F]{4})", lambda m: bytes.fromhex(m.group(1)).decode("gbk"), s) if mif else s
doc = ezdxf.new("R2000", setup=True)
doc.encoding = encoding
msp = doc.modelspace()
doc.layers.add(layer, color=5)
msp.add_lwpolyline([(0, 0), (8000, 0), (8000, 5000), (0, 5000)], close=True, dxfattribs={"layer": layer})
msp.add_line((4000, 0), (4000, 3000), dxfattribs={"layer": layer})
msp.add_text(title, dxfattribs={"layer": layer, "height": 500, "insert": (500, 3800)})
msp.add_mtext(note, dxfattribs={"layer": layer, "char_height": 350, "insert": (500, 2800)})
block = doc.blocks.new("D1")
block.add_arc((0, 0), 900, 0, 90)
block.add_attdef("NR", (100, 100), dxfattribs={"height": 300})
msp.add_blockref("D1", (4500, 400), dxfattribs={"layer": layer}).add_auto_attribs({"NR": door})
doc.saveas(path)
back = ezdxf.readfile(path)
assert back.encoding == encoding
for l in back.layers:
    print("layer", l.dxf.name.encode("utf-8").hex())
for e in back.modelspace():
    if e.dxftype() == "TEXT":
        print("text", read(e.plain_text()).encode("utf-8").hex())
    elif e.dxftype() == "MTEXT":
        print("text", plain_mtext(read(e.text)).encode("utf-8").hex())
    elif e.dxftype() == "INSERT":
        for a in e.attribs:
            print("text", read(a.dxf.text).encode("utf-8").hex())
if mif:
    with open(path, "rb") as f:
        data = f.read()
    name = layer.encode(encoding)
    codes = "".join("\\M+5" + c.encode("gbk").hex().upper() for c in layer).encode("ascii")
    assert data.count(b"\n" + name + b"\n") >= 2
    with open(path, "wb") as f:
        f.write(data.replace(b"\n" + name + b"\n", b"\n" + codes + b"\n"))
)PY";

} // namespace

// Plans saved in Russian (Windows-1251) and in Greek (Windows-1253) show
// their layer in the layer list and their texts in the view as ezdxf reads
// them, not as the same bytes in Windows-1252 ("Ïåðåãîðîäêà", "Ôïß÷ïò"). A
// Chinese plan (GBK) whose layer's name and texts are MIF codes shows the
// characters the codes stand for, not "\M+5B1EA\M+5D7BC\M+5BBAF".
TEST_F(BackgroundForm, PlansSavedInTheirLanguagesCodePageShowTheirNamesAndTextsInTheirScript)
{
    struct TPlan {
        const char* Encoding;
        QString Layer, Title, Note, Door;
        bool bMif = false;
    };
    const TPlan Plans[] = {
        {"cp1251", QStringLiteral("ПЕРЕГОРОДКИ"), QStringLiteral("Перегородка"), QStringLiteral("Цех № 3, щит"),
         QStringLiteral("Дверь 12")},
        {"cp1253", QStringLiteral("ΤΟΙΧΟΙ"), QStringLiteral("Τοίχος"), QStringLiteral("Αίθουσα μηχανών"),
         QStringLiteral("Πόρτα 12")},
        // 墙体; 标准化; a big font's 设备 3; 门 12.
        {"gbk", QStringLiteral("墙体"), QStringLiteral("\\M+5B1EA\\M+5D7BC\\M+5BBAF"),
         QStringLiteral("{\\fSimSun|b0|i0|c134|p2;\\M+5C9E8\\M+5B1B8 3}"), QStringLiteral("\\M+5C3C5 12"), true},
    };
    std::vector<QImage> Shots;
    for (const TPlan& Plan : Plans) {
        SCOPED_TRACE(Plan.Encoding);
        const QString File = Dir.filePath(QStringLiteral("plan_%1.dxf").arg(QLatin1String(Plan.Encoding)));
        QString Error;
        const QStringList Lines =
            RunPython(CodePagePlanScript,
                      QStringList{File, QLatin1String(Plan.Encoding), Plan.Layer, Plan.Title, Plan.Note, Plan.Door} +
                          (Plan.bMif ? QStringList{QStringLiteral("mif")} : QStringList{}),
                      Error)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_TRUE(Error.isEmpty()) << Error.toStdString();
        // The file holds the page's bytes, not UTF-8.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QByteArray Bytes = F.readAll();
        if (Plan.bMif) {
            // 墙体 in the codes of its GBK bytes C7 BD and CC E5, the title too.
            EXPECT_TRUE(Bytes.contains("\n\\M+5C7BD\\M+5CCE5\n"));
            EXPECT_TRUE(Bytes.contains(Plan.Title.toLatin1()));
        } else {
            EXPECT_FALSE(Bytes.contains(Plan.Title.toUtf8()));
        }
        QStringList TheirLayers, TheirTexts;
        for (const QString& Line : Lines) {
            const QStringList Field = Line.split(QLatin1Char(' '));
            ASSERT_EQ(Field.size(), 2) << Line.toStdString();
            (Field[0] == QLatin1String("layer") ? TheirLayers : TheirTexts)
                << QString::fromUtf8(QByteArray::fromHex(Field[1].toLatin1()));
        }
        ASSERT_TRUE(TheirLayers.contains(Plan.Layer));
        ASSERT_EQ(TheirTexts.size(), 3);

        Dialogs->FileAnswers.push_back(File);
        QTest::mouseClick(Form->OpenButton(), Qt::LeftButton);
        TCADWrapper* Cad = Section->CADFile();
        ASSERT_TRUE(Cad->IsOpen());
        EXPECT_TRUE(Dialogs->Boxes.empty());

        // The layer list names the layers as ezdxf reads them.
        QStringList Listed;
        OnModal<TfrmLayers>([&](TfrmLayers* D) {
            QListWidget* L = D->LayerList();
            for (int i = 0; i < L->count(); ++i)
                Listed << L->item(i)->text();
            D->resize(300, 200);
            Shots.push_back(D->grab().toImage().convertToFormat(QImage::Format_RGB32));
            QTest::mouseClick(D->CloseButton(), Qt::LeftButton);
        });
        QTest::mouseClick(Form->LayersButton(), Qt::LeftButton);
        Listed.sort();
        TheirLayers.sort();
        EXPECT_EQ(Listed.join(QLatin1Char('|')).toStdString(), TheirLayers.join(QLatin1Char('|')).toStdString());

        // The texts the view draws are ezdxf's.
        QStringList Drawn;
        const TCADDrawing* Drawing = Cad->Drawing();
        for (const TCADDrawing::TPrim& P : Drawing->Prims())
            if (P.Kind == TCADDrawing::TPrimKind::Text && Drawing->PrimVisible(P))
                Drawn << Drawing->Text(P).Lines.join(QLatin1Char('|'));
        Drawn.sort();
        TheirTexts.sort();
        EXPECT_EQ(Drawn.join(QLatin1Char('|')).toStdString(), TheirTexts.join(QLatin1Char('|')).toStdString());

        // The view zoomed to the plan, as the program draws it.
        Shots.push_back(ZoomedView());
    }
    // The layer lists and the views side by side, Russian above Greek above
    // Chinese.
    const int W = Shots[0].width() + Shots[1].width(), H = std::max(Shots[0].height(), Shots[1].height());
    QImage Shot(W, int(Shots.size() / 2) * H, QImage::Format_RGB32);
    Shot.fill(Qt::white);
    {
        QPainter P(&Shot);
        for (std::size_t i = 0; i < Shots.size(); ++i)
            P.drawImage(i % 2 == 0 ? 0 : Shots[0].width(), int(i / 2) * H, Shots[i]);
    }
    EXPECT_TRUE(Shot.save(BuildPath(QStringLiteral("background_cad_code_pages.png"))));
}
