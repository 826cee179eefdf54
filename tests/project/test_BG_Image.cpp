#include "foundation/controls/F_StandardDialogs.h"
#include "project/BG_Image.h"
#include "tests/project/project_test_support.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

QByteArray ImageRecord(int AVersion, const QString& AFile, double AScale = 1, int APage = 0, int ADpi = 0)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    if (AVersion < 1) {
        BS.SetStreamString(QStringLiteral("unused"));
        BS.SetStreamString(AFile);
        return B.data();
    }
    BS.WriteHeader(QStringLiteral("BGIMAGE"), AVersion);
    BS.SetStreamString(AFile);
    if (AVersion >= 2)
        BS.SetStreamDouble(AScale);
    if (AVersion >= 3) {
        BS.SetStreamInteger(APage);
        BS.SetStreamInteger(ADpi);
    }
    return B.data();
}

bool ReadRecord(TBackgroundIMAGE& I, const QByteArray& ARecord)
{
    return ReadFromBytes(ARecord, [&I](QIODevice* S) { return I.ReadSettingsFromStream(S); });
}

QByteArray SaveRecord(const TBackgroundIMAGE& I)
{
    return WrittenBytes([&I](QIODevice* S) { I.WriteSettingsToStream(S); });
}

QString MakePng(const QString& APath, int W, int H)
{
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(Qt::yellow);
    EXPECT_TRUE(Img.save(APath, "PNG"));
    return APath;
}

// A PDF of three pages: A4 portrait, A4 landscape and A5 portrait.
QString MakePdf(const QString& APath)
{
    QPdfWriter W(APath);
    W.setResolution(300);
    W.setPageSize(QPageSize(QPageSize::A4));
    QPainter P(&W);
    P.drawText(100, 100, QStringLiteral("Page 1"));
    W.setPageOrientation(QPageLayout::Landscape);
    W.newPage();
    P.drawText(100, 100, QStringLiteral("Page 2"));
    W.setPageOrientation(QPageLayout::Portrait);
    W.setPageSize(QPageSize(QPageSize::A5));
    W.newPage();
    P.drawRect(100, 100, 800, 600);
    P.end();
    return APath;
}

// Counts the PDF options questions while it lives and answers with a page
// and resolution.
struct TPdfQuestionCounter {
    int Calls = 0;
    TPdfOptionsQuestion Previous;
    TPdfQuestionCounter(int APage = 0, int ADpi = 200)
    {
        Previous = SetPdfOptionsQuestion([this, APage, ADpi](int, int& Page, int& Dpi) {
            ++Calls;
            Page = APage;
            Dpi = ADpi;
            return true;
        });
    }
    ~TPdfQuestionCounter() { SetPdfOptionsQuestion(Previous); }
};

} // namespace

TEST(BackgroundImage, PictureCoversItsPixelsDividedByTheScale)
{
    EnsureApp();
    QTemporaryDir Dir;
    TBackgroundIMAGE I;
    ASSERT_TRUE(I.Load(MakePng(Dir.filePath("plan.png"), 2000, 1000)));
    I.SetScale(20);
    const TRRect R = I.ScaledRect();
    EXPECT_DOUBLE_EQ(R.x1, 0);
    EXPECT_DOUBLE_EQ(R.y1, 0);
    EXPECT_DOUBLE_EQ(R.x2, 100);
    EXPECT_DOUBLE_EQ(R.y2, 50);
    EXPECT_EQ(I.Filename(), Dir.filePath("plan.png"));
}

TEST(BackgroundImage, RecordsOfEveryVersionReadIntoTheFields)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Png = MakePng(Dir.filePath("plan.png"), 40, 30);
    struct Case {
        int Version;
        double Scale;
        int Page, Dpi;
    } Cases[] = {
        {-1, 1.0, 0, 0},  // headerless: the scale stays
        {1, 1.0, 0, 0},
        {2, 12.5, 0, 0},
        {3, 12.5, 4, 800},
    };
    for (const Case& C : Cases) {
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        const QByteArray Record = ImageRecord(C.Version, Png, 12.5, 4, 800);
        EXPECT_TRUE(ReadRecord(I, Record)) << C.Version;
        EXPECT_TRUE(I.Loaded()) << C.Version;
        EXPECT_EQ(I.Filename(), Png);
        EXPECT_EQ(I.Scale(), C.Scale) << C.Version;
        EXPECT_EQ(I.PageNr(), C.Page) << C.Version;
        EXPECT_EQ(I.Resolution(), C.Dpi) << C.Version;
        EXPECT_EQ(I.Rect().x2, 40);
        EXPECT_TRUE(Dialogs->Boxes.empty());
        if (C.Version == 3) {
            EXPECT_EQ(SaveRecord(I), Record);
        }
    }
}

TEST(BackgroundImage, PictureMovedBesideTheProjectIsFoundAndFilenameFollows)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Png = MakePng(Dir.filePath("Hall.PNG"), 20, 10);
    for (const QString& Stored : {QStringLiteral("/old/place/Hall.PNG"), QStringLiteral("/old/place/hall.png"),
                                  QStringLiteral("C:\\Projekt\\Bilder\\Hall.PNG")}) {
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        I.SetProjectFolder(ProjectFolderOf(Dir.filePath("project.qir")));
        EXPECT_TRUE(ReadRecord(I, ImageRecord(3, Stored, 2.0)));
        EXPECT_TRUE(I.Loaded()) << Stored.toStdString();
        EXPECT_EQ(I.Filename(), Png);
        EXPECT_TRUE(Dialogs->Boxes.empty());
    }
}

// A picture named without a folder is found beside the project and keeps
// that name, so that the project and its picture can be copied together and
// saved again with the same bytes. The process's current folder is never
// looked in: a picture of the same name there is not taken, one only there
// is not found, and without a project a bare name names no file.
TEST(BackgroundImage, PictureNamedWithoutAFolderKeepsItsNameBesideTheProject)
{
    EnsureApp();
    QTemporaryDir Dir, Elsewhere;
    const QString Png = MakePng(Dir.filePath("plan.png"), 20, 10);
    const QString Other = MakePng(Elsewhere.filePath("other.png"), 20, 10);
    TScopedQueuedDialogs Dialogs;
    {
        TBackgroundIMAGE I;
        I.SetProjectFolder(ProjectFolderOf(Dir.filePath("project.qir")));
        const QByteArray Record = ImageRecord(3, QStringLiteral("plan.png"), 2.0);
        EXPECT_TRUE(ReadRecord(I, Record));
        EXPECT_TRUE(I.Loaded());
        EXPECT_EQ(I.Filename(), QStringLiteral("plan.png"));
        EXPECT_EQ(SaveRecord(I), Record);
        // Chosen by its full path, it keeps the full path.
        ASSERT_TRUE(I.Load(Png));
        EXPECT_EQ(I.Filename(), Png);
    }
    MakePng(Elsewhere.filePath("plan.png"), 30, 30);
    {
        TCurrentFolderScope Current(Elsewhere.path());
        TBackgroundIMAGE I;
        I.SetProjectFolder(ProjectFolderOf(Dir.filePath("project.qir")));
        ASSERT_TRUE(I.Load(QStringLiteral("plan.png")));
        EXPECT_EQ(I.Image().size(), QSize(20, 10));
        EXPECT_EQ(I.Filename(), QStringLiteral("plan.png"));
        EXPECT_EQ(I.FilePath(), Png);
        EXPECT_FALSE(I.Load(QStringLiteral("other.png")));
        EXPECT_FALSE(I.Load(QStringLiteral("./other.png")));
    }
    {
        TCurrentFolderScope Current(Elsewhere.path());
        TBackgroundIMAGE I;
        I.SetProjectFolder(ProjectFolderOf(QString()));
        EXPECT_FALSE(I.Load(QStringLiteral("plan.png")));
        EXPECT_FALSE(I.Load(QStringLiteral("other.png")));
        // A full path is a full path.
        ASSERT_TRUE(I.Load(Other));
        EXPECT_EQ(I.Filename(), Other);
    }
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

// A photo stands as its EXIF orientation says: stored 200 x 100 with
// orientation 6 (turned a quarter clockwise to be seen), it is 100 x 200
// with its stored left half at the top, and covers 10 x 20 at scale 10.
TEST(BackgroundImage, PhotoStandsUprightByItsOrientation)
{
    EnsureApp();
    QTemporaryDir Dir;
    struct TCase {
        quint16 Orientation;
        QSize Size;
        QPoint Red, Blue;
    };
    const TCase Cases[] = {
        {1, QSize(200, 100), QPoint(50, 50), QPoint(150, 50)},
        {6, QSize(100, 200), QPoint(50, 50), QPoint(50, 150)},
        {8, QSize(100, 200), QPoint(50, 150), QPoint(50, 50)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Orientation);
        TBackgroundIMAGE I;
        ASSERT_TRUE(I.Load(MakeOrientedJpeg(Dir.filePath(QStringLiteral("foto%1.jpg").arg(C.Orientation)), 200, 100,
                                            C.Orientation)));
        EXPECT_EQ(I.Image().size(), C.Size);
        const QColor Red = I.Image().pixelColor(C.Red), Blue = I.Image().pixelColor(C.Blue);
        EXPECT_TRUE(Red.red() > 200 && Red.blue() < 60) << Red.name().toStdString();
        EXPECT_TRUE(Blue.blue() > 200 && Blue.red() < 60) << Blue.name().toStdString();
        I.SetScale(10);
        EXPECT_DOUBLE_EQ(I.ScaledRect().x2, C.Size.width() / 10.0);
        EXPECT_DOUBLE_EQ(I.ScaledRect().y2, C.Size.height() / 10.0);
    }
}

TEST(BackgroundImage, FilesThatCannotBeShownKeepTheRecordAsRead)
{
    EnsureApp();
    QTemporaryDir Dir;
    QFile Bad(Dir.filePath("broken.png"));
    ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
    Bad.write("\x89PNG\r\n\x1a\n but nothing after");
    Bad.close();
    QFile Wmf(Dir.filePath("plan.wmf"));
    ASSERT_TRUE(Wmf.open(QIODevice::WriteOnly));
    Wmf.write(QByteArray(64, '\x01'));
    Wmf.close();
    QFile Pdf(Dir.filePath("plan.pdf"));
    ASSERT_TRUE(Pdf.open(QIODevice::WriteOnly));
    Pdf.write("%PDF-1.4 truncated");
    Pdf.close();
    struct Case {
        QString File;
        int Messages;
        const char* Text;
    } Cases[] = {
        {Dir.filePath("broken.png"), 1, "kan inte läsas"},
        {Dir.filePath("plan.wmf"), 1, "Windows metafiler kan inte visas"},
        {Dir.filePath("plan.pdf"), 1, "kan inte läsas"},
        {Dir.filePath("missing.png"), 0, ""},
    };
    for (const Case& C : Cases) {
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        const QByteArray Record = ImageRecord(3, C.File, 5.0, 1, 400);
        EXPECT_TRUE(ReadRecord(I, Record));
        EXPECT_FALSE(I.Loaded());
        EXPECT_EQ(SaveRecord(I), Record) << C.File.toStdString();
        ASSERT_EQ(int(Dialogs->Boxes.size()), C.Messages) << C.File.toStdString();
        if (C.Messages) {
            EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(C.File));
            EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QString::fromUtf8(C.Text))) << Dialogs->Boxes[0].Text.toStdString();
        }
    }
}

TEST(BackgroundImage, BrokenRecordsGiveFalseAndNeverAsk)
{
    EnsureApp();
    TPdfQuestionCounter Question;
    const QByteArray Good = ImageRecord(3, QStringLiteral("/nowhere/plan.pdf"), 3.0, 1, 400);
    for (int n = 0; n < Good.size(); ++n) {
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        EXPECT_FALSE(ReadRecord(I, Good.left(n))) << n;
        EXPECT_EQ(I.ErrorMessage(), QStringLiteral("BGIMAGE - läsfel: posten är ofullständig"));
        EXPECT_FALSE(I.Loaded());
    }
    EXPECT_EQ(Question.Calls, 0);
}

TEST(BackgroundImage, PdfPageRenderedAtTheStoredPageAndResolutionWithoutAsking)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Pdf = MakePdf(Dir.filePath("plan.pdf"));
    TPdfQuestionCounter Question;
    TScopedQueuedDialogs Dialogs;
    TBackgroundIMAGE I;
    ASSERT_TRUE(ReadRecord(I, ImageRecord(3, Pdf, 1.0, 2, 200)));
    ASSERT_TRUE(I.Loaded());
    // A5: 420 x 595 points.
    const QSizeF A5 = QPageSize(QPageSize::A5).size(QPageSize::Point);
    EXPECT_NEAR(I.Image().width(), A5.width() * 200 / 72, 1.0);
    EXPECT_NEAR(I.Image().height(), A5.height() * 200 / 72, 1.0);
    EXPECT_EQ(I.Rect().x2, I.Image().width());

    // A record older than version 3 (page 0, resolution 0): page 1 at 200
    // dpi, written back as read.
    TBackgroundIMAGE Old;
    const QByteArray V2 = ImageRecord(2, Pdf, 4.0);
    ASSERT_TRUE(ReadRecord(Old, V2));
    ASSERT_TRUE(Old.Loaded());
    const QSizeF A4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    EXPECT_NEAR(Old.Image().width(), A4.width() * 200 / 72, 1.0);
    EXPECT_EQ(Old.PageNr(), 0);
    EXPECT_EQ(Old.Resolution(), 0);
    EXPECT_EQ(SaveRecord(Old), ImageRecord(3, Pdf, 4.0, 0, 0));
    TBackgroundIMAGE Again;
    ASSERT_TRUE(ReadRecord(Again, SaveRecord(Old)));
    EXPECT_EQ(Again.Resolution(), 0);

    EXPECT_EQ(Question.Calls, 0);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // Loading by the user asks, and a page beyond the document is refused.
    TBackgroundIMAGE Asked;
    EXPECT_TRUE(Asked.Load(Pdf));
    EXPECT_EQ(Question.Calls, 1);
    EXPECT_EQ(Asked.Resolution(), 200);
    TBackgroundIMAGE Beyond;
    EXPECT_FALSE(ReadRecord(Beyond, ImageRecord(3, Pdf, 1.0, 7, 200)) && Beyond.Loaded());
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QString::fromUtf8("ingen sida 8")));
}

TEST(BackgroundImage, LargePdfPageIsRenderedUnderThePixelCapWithOneMessage)
{
    EnsureApp();
    // A0 at 800 dpi would be about 26490 x 37440 pixels.
    const QSizeF A0 = QPageSize(QPageSize::A0).size(QPageSize::Point);
    const int Dpi = TBackgroundIMAGE::CappedResolution(A0.width(), A0.height(), 800);
    EXPECT_LT(Dpi, 800);
    EXPECT_GT(Dpi, 200);
    EXPECT_LT(std::ceil(A0.width() * Dpi / 72) * std::ceil(A0.height() * Dpi / 72), TBackgroundIMAGE::MaxPdfPixels);
    EXPECT_GE(std::floor(A0.width() * (Dpi + 1) / 72) * std::floor(A0.height() * (Dpi + 1) / 72),
              TBackgroundIMAGE::MaxPdfPixels * 0.99);
    EXPECT_EQ(TBackgroundIMAGE::CappedResolution(595, 842, 800), 800);  // A4 fits

    QTemporaryDir Dir;
    {
        QPdfWriter W(Dir.filePath("a0.pdf"));
        W.setPageSize(QPageSize(QPageSize::A0));
        QPainter P(&W);
        P.drawLine(0, 0, 1000, 1000);
    }
    TScopedQueuedDialogs Dialogs;
    TBackgroundIMAGE I;
    const QByteArray Record = ImageRecord(3, Dir.filePath("a0.pdf"), 1.0, 0, 800);
    ASSERT_TRUE(ReadRecord(I, Record));
    ASSERT_TRUE(I.Loaded());
    EXPECT_EQ(I.RenderedResolution(), Dpi);
    EXPECT_LT(double(I.Image().width()) * I.Image().height(), TBackgroundIMAGE::MaxPdfPixels);
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QStringLiteral("%1 dpi").arg(Dpi)));
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Dir.filePath("a0.pdf")));
    EXPECT_EQ(I.Resolution(), 800);
    EXPECT_EQ(SaveRecord(I), Record);
}

TEST(BackgroundImage, FileFilterListsBothLetterCases)
{
    const QString F = TBackgroundIMAGE::GetFileFilter();
    for (const char* P : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.bmp", "*.BMP"})
        EXPECT_TRUE(F.contains(QLatin1String(P))) << P;
}
