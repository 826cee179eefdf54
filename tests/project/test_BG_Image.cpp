#include "foundation/controls/F_StandardDialogs.h"
#include "project/BG_Image.h"
#include "tests/project/picture_files.h"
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

// A drawing is the CAD part's to show: the picture loads nothing of it and
// tells nothing, neither when the user chooses it nor when a record names
// it, but takes its name (as a picture found there would be named), so that
// a background that became a drawing keeps no earlier picture.
TEST(BackgroundImage, ADrawingIsNamedButNeitherLoadedNorTold)
{
    EnsureApp();
    QTemporaryDir Dir;
    for (const char* Name : {"plan.dxf", "PLAN2.DXF", "plan.dwg"}) {
        QFile F(Dir.filePath(QLatin1String(Name)));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("0\nSECTION\n");
    }
    struct TCase {
        const char* What;
        QString Stored;  // the name the record holds
        const char* Failure;
    } Cases[] = {
        {"a drawing at its path", Dir.filePath("plan.dxf"), ""},
        {"upper case", Dir.filePath("PLAN2.DXF"), ""},
        {"a DWG drawing", Dir.filePath("plan.dwg"), ""},
        {"named without a folder, beside the project", QStringLiteral("plan.dxf"), ""},
        {"a drawing that is gone", Dir.filePath("gone.dxf"), "hittades inte"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        I.SetProjectFolder(ProjectFolderOf(Dir.filePath("project.qir")));
        const QByteArray Record = ImageRecord(3, C.Stored, 2.0, 1, 400);
        EXPECT_TRUE(ReadRecord(I, Record));
        EXPECT_FALSE(I.Loaded());
        EXPECT_EQ(I.LoadFailure(), QString::fromUtf8(C.Failure));
        EXPECT_EQ(SaveRecord(I), Record);
        EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    }

    // Chosen by the user (a full path): named, neither loaded nor told.
    TScopedQueuedDialogs Dialogs;
    TBackgroundIMAGE I;
    ASSERT_TRUE(I.Load(MakePng(Dir.filePath("hall.png"), 40, 30)));
    EXPECT_FALSE(I.Load(Dir.filePath("plan.dxf")));
    EXPECT_FALSE(I.Loaded());
    EXPECT_TRUE(I.LoadFailure().isEmpty()) << I.LoadFailure().toStdString();
    EXPECT_EQ(I.Filename(), Dir.filePath("plan.dxf"));
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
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

// A picture's decoding or a page's render cancelled while the project is
// read loses nothing: the record is written back as it was read, the
// picture is only not shown, and why stays for the form to say; nobody is
// told otherwise. (Both take well over the quick wait before the waiter is
// asked: a page of A5 at 800 dpi, a picture of 16 million 16-bit pixels.)
TEST(BackgroundImage, WorkCancelledWhileTheProjectIsReadKeepsTheRecord)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Pdf = MakePdf(Dir.filePath("plan.pdf"));
    const QString Png = Dir.filePath("scan.png");
    ASSERT_TRUE(WriteSlowPng(Png, 4000, 4000));
    struct TCase {
        QByteArray Record;
        QString Text;     // what the waiter is told
        QString Failure;  // why the picture is not shown
    } Cases[] = {
        {ImageRecord(3, Pdf, 2.5, 2, 800), QStringLiteral("Sidan 3 av \"%1\" ritas med 800 dpi …").arg(Pdf),
         QStringLiteral("visas inte: ritningen av sidan 3 avbröts")},
        {ImageRecord(3, Png, 2.5, 0, 0), QStringLiteral("Bilden \"%1\" läses …").arg(Png),
         QStringLiteral("visas inte: läsningen av bilden avbröts")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        int Waits = 0;
        const TRenderWaiter Previous = SetRenderWaiter([&](const QString& AText, const TRenderPoll&) {
            ++Waits;
            EXPECT_EQ(AText, C.Text);
            return false;
        });
        TPdfQuestionCounter Question;
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        EXPECT_TRUE(ReadRecord(I, C.Record));
        EXPECT_EQ(Waits, 1);
        EXPECT_EQ(Question.Calls, 0);
        EXPECT_FALSE(I.Loaded());
        EXPECT_EQ(I.LoadFailure(), C.Failure);
        EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
        EXPECT_EQ(SaveRecord(I), C.Record);
        // Guards a hang of the cancelled worker: the slowest end seen under
        // ASan at twice the cores' load was 2.7 s (the page's bitmap of 31
        // million pixels is made before poppler's first step).
        ASSERT_TRUE(QTest::qWaitFor([] { return TBackgroundIMAGE::WorkersRunning() == 0; }, 60000));
        SetRenderWaiter(Previous);
    }
}

// A page too large for the cap at the chosen resolution is rendered at the
// highest that fits. The user is told so when choosing the page and its
// resolution; reading the project back tells nothing.
TEST(BackgroundImage, LargePdfPageIsRenderedUnderThePixelCapAndToldOnlyWhenChosen)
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
    const QString Pdf = Dir.filePath("a0.pdf");
    {
        QPdfWriter W(Pdf);
        W.setPageSize(QPageSize(QPageSize::A0));
        QPainter P(&W);
        P.drawLine(0, 0, 1000, 1000);
    }
    QByteArray Record;
    {
        TPdfQuestionCounter Question(0, 800);
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        ASSERT_TRUE(I.Load(Pdf));
        EXPECT_EQ(Question.Calls, 1);
        EXPECT_EQ(I.RenderedResolution(), Dpi);
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Sidan 1 av \"%1\" visas med %2 dpi i stället för 800 dpi, "
                                                         "som skulle ge en bild på mer än 100000000 bildpunkter.")
                                              .arg(Pdf)
                                              .arg(Dpi));
        Record = SaveRecord(I);
    }
    TScopedQueuedDialogs Dialogs;
    TBackgroundIMAGE I;
    ASSERT_TRUE(ReadRecord(I, Record));
    ASSERT_TRUE(I.Loaded());
    EXPECT_EQ(I.RenderedResolution(), Dpi);
    EXPECT_LT(double(I.Image().width()) * I.Image().height(), TBackgroundIMAGE::MaxPdfPixels);
    EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(I.Resolution(), 800);
    EXPECT_EQ(SaveRecord(I), Record);
    EXPECT_EQ(Record, ImageRecord(3, Pdf, 1.0, 0, 800));
}

namespace {

// Rows of stripes 100 pixels wide: grey 30 and 220, or, in colour, red
// (200, 40, 40) and blue (40, 40, 200), 8 bits a sample; in 16 bits each
// sample v is v * 257 (so that 8 bits give v again).
void StripedRow(int ASamples, int ADepth, std::vector<unsigned char>& ARow)
{
    static const unsigned char Grey[2] = {30, 220};
    static const unsigned char Colour[2][3] = {{200, 40, 40}, {40, 40, 200}};
    const int Bytes = ADepth / 8;
    const std::size_t Pixels = ARow.size() / std::size_t(ASamples * Bytes);
    for (std::size_t x = 0; x < Pixels; ++x)
        for (int s = 0; s < ASamples; ++s) {
            const unsigned char v = ASamples == 1 ? Grey[(x / 100) % 2] : Colour[(x / 100) % 2][s];
            for (int b = 0; b < Bytes; ++b)
                ARow[(x * ASamples + s) * Bytes + b] = v;
        }
}

// The stripe colour at column x as the test wrote it.
QColor StripeAt(int x, bool bGrey)
{
    if (bGrey)
        return (x / 100) % 2 ? QColor(220, 220, 220) : QColor(30, 30, 30);
    return (x / 100) % 2 ? QColor(40, 40, 200) : QColor(200, 40, 40);
}

} // namespace

// Pictures as consultants bring them: a phone photo of 48 million pixels, an
// A1 plan scanned at 300 dpi in grey and a 16-bit colour picture are shown
// (whatever the decoder's own memory limit); only one over the program's cap
// of 100 million pixels is refused, with the cap's message. The pictures are
// plain stripes: decoding them takes about 300 MB at most, one at a time.
TEST(BackgroundImage, LargeSoundPicturesAreShownAndOnlyThoseOverTheCapRefused)
{
    EnsureApp();
    QTemporaryDir Dir;
    struct TCase {
        const char* What;
        const char* Name;
        int Width, Height;
        int ColourType, Depth;  // ColourType -1: a JPEG
        bool bShown;
    };
    const TCase Cases[] = {
        {"photo of 48 million pixels", "photo.jpg", 8000, 6000, -1, 8, true},
        {"A1 scanned at 300 dpi in grey", "a1scan.png", 7016, 9933, 0, 8, true},
        {"16-bit colour", "deep.png", 5000, 4000, 2, 16, true},
        {"110 million pixels", "huge.png", 11000, 10000, 0, 8, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const QString File = Dir.filePath(QLatin1String(C.Name));
        const int Samples = C.ColourType == 0 ? 1 : 3;
        const auto Fill = [&](int, std::vector<unsigned char>& Row) { StripedRow(Samples, C.Depth, Row); };
        ASSERT_TRUE(C.ColourType < 0 ? WriteJpeg(File, C.Width, C.Height, Fill)
                                     : WritePng(File, C.Width, C.Height, C.ColourType, C.Depth, Fill));
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        EXPECT_EQ(I.Load(File), C.bShown);
        if (!C.bShown) {
            EXPECT_FALSE(I.Loaded());
            ASSERT_EQ(Dialogs->Boxes.size(), 1u);
            EXPECT_EQ(Dialogs->Boxes[0].Text,
                      QStringLiteral("Bilden \"%1\" kan inte visas: den har mer än 100000000 bildpunkter.").arg(File));
            continue;
        }
        EXPECT_TRUE(Dialogs->Boxes.empty()) << Dialogs->Boxes[0].Text.toStdString();
        ASSERT_EQ(I.Image().size(), QSize(C.Width, C.Height));
        EXPECT_EQ(I.Rect().x2, C.Width);
        for (const QPoint P : {QPoint(50, 10), QPoint(150, C.Height / 2), QPoint(C.Width - 50, C.Height - 1)}) {
            const QColor Want = StripeAt(P.x(), C.ColourType == 0), Got = I.Image().pixelColor(P);
            EXPECT_NEAR(Got.red(), Want.red(), 8) << P.x() << "," << P.y();
            EXPECT_NEAR(Got.green(), Want.green(), 8) << P.x() << "," << P.y();
            EXPECT_NEAR(Got.blue(), Want.blue(), 8) << P.x() << "," << P.y();
        }
    }
}

// A picture is read by what it holds, not by its name: a JPEG saved as
// ".png" and a PNG saved as ".jpg" are shown as they are.
TEST(BackgroundImage, APictureIsReadByItsContentNotItsName)
{
    EnsureApp();
    QTemporaryDir Dir;
    QImage Picture(120, 80, QImage::Format_RGB32);
    Picture.fill(QColor(200, 40, 40));
    QPainter(&Picture).fillRect(60, 0, 60, 80, QColor(40, 40, 200));
    struct TCase {
        const char* Name;
        const char* Format;
    } Cases[] = {{"photo.png", "JPG"}, {"plan.jpg", "PNG"}, {"plan.jpeg", "BMP"}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString File = Dir.filePath(QLatin1String(C.Name));
        ASSERT_TRUE(Picture.save(File, C.Format, 95));
        TScopedQueuedDialogs Dialogs;
        TBackgroundIMAGE I;
        ASSERT_TRUE(I.Load(File)) << Dialogs->Boxes[0].Text.toStdString();
        EXPECT_EQ(I.Image().size(), QSize(120, 80));
        const QColor Left = I.Image().pixelColor(20, 40), Right = I.Image().pixelColor(100, 40);
        EXPECT_TRUE(Left.red() > 180 && Left.blue() < 60) << Left.name().toStdString();
        EXPECT_TRUE(Right.blue() > 180 && Right.red() < 60) << Right.name().toStdString();
        EXPECT_TRUE(Dialogs->Boxes.empty());
    }
}

// A 16-bit colour PNG with a transparent colour (a tRNS chunk) is shown as
// ImageMagick decodes it: its colours, and its pixels of that colour
// transparent.
TEST(BackgroundImage, SixteenBitColourWithATransparentColourIsShownAsItIs)
{
    EnsureApp();
    QTemporaryDir Dir;
    const int W = 96, H = 64;
    // Squares of 8 pixels: the transparent colour (0xFFFF, 0, 0) and a
    // colour of samples 0x1212, 0x8080, 0xFEFE; the right third a gradient
    // whose samples are not multiples of 257.
    const auto Fill = [](int y, std::vector<unsigned char>& Row) {
        for (int x = 0; x < W; ++x) {
            quint16 S[3];
            if (x >= 64) {
                S[0] = quint16(x * 1000 + y * 7);
                S[1] = quint16(y * 1013);
                S[2] = 0x4000;
            } else if ((x / 8 + y / 8) % 2) {
                S[0] = 0x1212;
                S[1] = 0x8080;
                S[2] = 0xFEFE;
            } else {
                S[0] = 0xFFFF;
                S[1] = 0;
                S[2] = 0;
            }
            for (int s = 0; s < 3; ++s) {
                Row[std::size_t(x * 6 + s * 2)] = uchar(S[s] >> 8);
                Row[std::size_t(x * 6 + s * 2 + 1)] = uchar(S[s] & 0xFF);
            }
        }
    };
    const QString File = Dir.filePath(QStringLiteral("keyed16.png"));
    ASSERT_TRUE(WritePng(File, W, H, 2, 16, Fill, QByteArray("\xFF\xFF\x00\x00\x00\x00", 6)));
    const QImage Theirs = ReadWithImageMagick(File, W, H);
    ASSERT_FALSE(Theirs.isNull());

    TScopedQueuedDialogs Dialogs;
    TBackgroundIMAGE I;
    ASSERT_TRUE(I.Load(File)) << Dialogs->Boxes[0].Text.toStdString();
    const QImage Ours = I.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(Ours.size(), QSize(W, H));
    int Transparent = 0, Worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb A = Ours.pixel(x, y), B = Theirs.pixel(x, y);
            Transparent += qAlpha(B) == 0;
            for (const int D : {qRed(A) - qRed(B), qGreen(A) - qGreen(B), qBlue(A) - qBlue(B), qAlpha(A) - qAlpha(B)})
                Worst = std::max(Worst, std::abs(D));
        }
    EXPECT_EQ(Transparent, 64 * 64 / 2);
    EXPECT_LE(Worst, 1);
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

TEST(BackgroundImage, FileFilterListsBothLetterCases)
{
    const QString F = TBackgroundIMAGE::GetFileFilter();
    for (const char* P : {"*.png", "*.PNG", "*.jpg", "*.JPG", "*.bmp", "*.BMP"})
        EXPECT_TRUE(F.contains(QLatin1String(P))) << P;
}
