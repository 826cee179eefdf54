#include "project/BG_Image.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/L_ValueScope.h"
#include "foundation/L_UserMessages.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/QIRGlobalVar.h"
#include "project/BackgroundFiles.h"
#include "view/ViewDrawer.h"

#include <poppler-qt6.h>

#include <QFileInfo>
#include <QImageReader>

#include <cmath>

namespace {

TPdfOptionsQuestion& PdfOptionsQuestion()
{
    static TPdfOptionsQuestion Question;
    return Question;
}

} // namespace

TPdfOptionsQuestion SetPdfOptionsQuestion(TPdfOptionsQuestion AQuestion)
{
    TPdfOptionsQuestion Previous = std::move(PdfOptionsQuestion());
    PdfOptionsQuestion() = std::move(AQuestion);
    return Previous;
}

void TBackgroundIMAGE::Message(const QString& AText) const
{
    TellUser(TBoxIcon::Warning, ProgramTitle, AText);
}

void TBackgroundIMAGE::Unload()
{
    FLoaded = false;
    FImage = QImage();
}

bool TBackgroundIMAGE::Load(const QString& AFilename)
{
    Unload();
    const QString Project = FProjectFolder ? FProjectFolder() : QString();
    const QString Found = FindBackgroundFile(AFilename, Project, BackgroundFallbackFolders(Project, false));
    if (Found.isEmpty())
        return false;
    const QString Ext = QFileInfo(Found).suffix().toLower();
    QImage Picture;
    if (Ext == QLatin1String("wmf")) {
        Message(QStringLiteral("Bilden \"%1\" är en Windows metafil.\n"
                               "Windows metafiler kan inte visas; konvertera bilden till PNG")
                    .arg(Found));
        return false;
    }
    if (Ext == QLatin1String("pdf")) {
        if (!LoadPdf(Found))
            return false;
    } else if (Ext == QLatin1String("bmp") || Ext == QLatin1String("jpg") || Ext == QLatin1String("jpeg") ||
               Ext == QLatin1String("png")) {
        QImageReader Reader(Found, Ext == QLatin1String("jpeg") ? QByteArray("jpg") : Ext.toLatin1());
        // A photo stands as its camera says (the orientation in its EXIF
        // data): its pixels, width and height are those of the upright
        // picture everywhere, also for points placed on it elsewhere.
        Reader.setAutoTransform(true);
        // A picture's size is checked before it is decoded.
        const QSize Size = Reader.size();
        if (Size.isValid() && double(Size.width()) * Size.height() > MaxPdfPixels) {
            Message(QStringLiteral("Bilden \"%1\" kan inte visas: den har mer än %2 bildpunkter.")
                        .arg(Found)
                        .arg(qint64(MaxPdfPixels)));
            return false;
        }
        if (!Reader.read(&Picture)) {
            Message(QStringLiteral("Bilden \"%1\" kan inte läsas: %2.").arg(Found, Reader.errorString()));
            return false;
        }
        FImage = Picture;
    } else {
        return false;
    }
    // A picture named without a folder, found beside the project, keeps that
    // name: a project and its picture copied together elsewhere (the demo
    // project) then read and save the same name, and the project does not
    // count as modified just for being opened. (AFilename may be FFilename
    // itself, so the name is decided before FFilename changes.)
    const bool bKeepName = BackgroundFileNamePart(AFilename) == AFilename && !Project.isEmpty() &&
                           QFileInfo(Found).absolutePath() == Project;
    if (bKeepName)
        FFilename = QString(AFilename);
    else
        FFilename = Found;
    FFilePath = Found;
    FRect = TRRect{0, 0, double(FImage.width()), double(FImage.height())};
    FLoaded = true;
    return true;
}

int TBackgroundIMAGE::CappedResolution(double AWidthPt, double AHeightPt, int ADpi)
{
    const double Pixels = AWidthPt * ADpi / 72.0 * AHeightPt * ADpi / 72.0;
    if (!(AWidthPt > 0) || !(AHeightPt > 0) || Pixels < MaxPdfPixels)
        return ADpi;
    int Dpi = int(std::floor(72.0 * std::sqrt(MaxPdfPixels / (AWidthPt * AHeightPt))));
    while (Dpi > 1 && std::ceil(AWidthPt * Dpi / 72.0) * std::ceil(AHeightPt * Dpi / 72.0) >= MaxPdfPixels)
        --Dpi;
    return std::max(Dpi, 1);
}

bool TBackgroundIMAGE::LoadPdf(const QString& AFile)
{
    std::unique_ptr<Poppler::Document> Doc = Poppler::Document::load(AFile);
    if (!Doc || Doc->isLocked()) {
        Message(QStringLiteral("PDF-dokumentet \"%1\" kan inte läsas: %2.")
                    .arg(AFile, Doc ? QStringLiteral("det är lösenordsskyddat")
                                    : QStringLiteral("det är inget PDF-dokument eller så är det skadat")));
        return false;
    }
    const int Pages = Doc->numPages();
    if (Pages <= 0) {
        Message(QStringLiteral("PDF-dokumentet \"%1\" kan inte läsas: det har ingen sida.").arg(AFile));
        return false;
    }
    if (!FLoadInternal) {
        int Page = 0, Dpi = 200;
        auto& Question = PdfOptionsQuestion();
        if (!Question || !Question(Pages, Page, Dpi))
            return false;
        FPageNr = Page;
        FResolution = Dpi;
    }
    // Records written before the page and resolution were stored hold 0 and 0.
    const int Page = FPageNr;
    const int Dpi = FResolution > 0 ? FResolution : 200;
    if (Page < 0 || Page >= Pages) {
        Message(QStringLiteral("PDF-dokumentet \"%1\" har ingen sida %2.").arg(AFile).arg(Page + 1));
        return false;
    }
    std::unique_ptr<Poppler::Page> P = Doc->page(Page);
    if (!P) {
        Message(QStringLiteral("PDF-dokumentet \"%1\" kan inte läsas: sidan %2 är skadad.").arg(AFile).arg(Page + 1));
        return false;
    }
    const QSizeF Pt = P->pageSizeF();
    const int UseDpi = CappedResolution(Pt.width(), Pt.height(), Dpi);
    if (UseDpi != Dpi) {
        Message(QStringLiteral("Sidan %1 av \"%2\" visas med %3 dpi i stället för %4 dpi, "
                               "som skulle ge en bild på mer än %5 bildpunkter.")
                    .arg(Page + 1)
                    .arg(AFile)
                    .arg(UseDpi)
                    .arg(Dpi)
                    .arg(qint64(MaxPdfPixels)));
    }
    Doc->setRenderHint(Poppler::Document::Antialiasing, true);
    Doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
    QImage Picture = P->renderToImage(UseDpi, UseDpi);
    if (Picture.isNull()) {
        Message(QStringLiteral("PDF-dokumentet \"%1\" kan inte visas: sidan %2 kunde inte ritas.")
                    .arg(AFile)
                    .arg(Page + 1));
        return false;
    }
    FImage = Picture;
    FRenderedResolution = UseDpi;
    return true;
}

TRRect TBackgroundIMAGE::ScaledRect() const
{
    const double S = FScale > 0 && std::isfinite(FScale) ? FScale : 1.0;
    return TRRect{FRect.x1 / S, FRect.y1 / S, FRect.x2 / S, FRect.y2 / S};
}

void TBackgroundIMAGE::Draw(TViewDrawer* ADrawer, bool bPrinting) const
{
    Q_UNUSED(bPrinting);
    if (FLoaded && ADrawer)
        ADrawer->DrawGraphic(ScaledRect(), FImage);
}

QString TBackgroundIMAGE::GetFileFilter()
{
    return FileFilterBothCases(QStringLiteral("Bild filer (JPG, BMP, WMF, PNG)"),
                               {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("wmf"),
                                QStringLiteral("png")});
}

void TBackgroundIMAGE::WriteSettingsToStream(QIODevice* AStream) const
{
    TBinaryStreamer BS(AStream);
    BS.WriteHeader(QStringLiteral("BGIMAGE"), 3);
    BS.SetStreamString(FFilename);
    BS.SetStreamDouble(FScale);
    BS.SetStreamInteger(FPageNr);
    BS.SetStreamInteger(FResolution);
}

bool TBackgroundIMAGE::ReadSettingsFromStream(QIODevice* AStream)
{
    TValueScope<bool> Internal(FLoadInternal, true);
    Unload();
    FFilename = QString::fromLatin1(NoFile);
    bool bResult;
    {
        TBinaryStreamer BS(AStream);
        TAnsiStringsScope Ansi(BS);
        BS.StorePos();
        qint32 Version = -1;
        if (BS.ReadHeader(QStringLiteral("BGIMAGE"), Version)) {
            const QString Name = BS.GetStreamString();
            if (!BS.ErrorEncountered())
                FFilename = Name;
            if (Version >= 2 && !BS.ErrorEncountered()) {
                const double S = BS.GetStreamDouble();
                if (!BS.ErrorEncountered())
                    FScale = S;
            }
            if (Version >= 3 && !BS.ErrorEncountered()) {
                const qint32 Page = BS.GetStreamInteger();
                const qint32 Dpi = BS.GetStreamInteger();
                if (!BS.ErrorEncountered()) {
                    FPageNr = Page;
                    FResolution = Dpi;
                }
            }
        } else {
            // The form written before versioned records: two strings, the
            // second naming the file.
            BS.RestorePos();
            BS.ErrorMessage();
            BS.GetStreamString();
            const QString Name = BS.GetStreamString();
            if (!BS.ErrorEncountered())
                FFilename = Name;
        }
        bResult = !BS.ErrorEncountered();
        FErrorMessage = bResult ? QString() : QStringLiteral("BGIMAGE - läsfel: posten är ofullständig");
    }
    if (!FFilename.isEmpty() && FFilename != QLatin1String(NoFile))
        Load(FFilename);
    return bResult;
}
