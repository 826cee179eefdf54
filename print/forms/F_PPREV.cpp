/*
 * Shows the pages of a print preview in a dialog and reports whether the user chose to print.
 * InstallPrintForms registers a preview hook and an error hook. The preview hook fills a
 * TFrmPrintPreview with the job's page size, print permission and page pictures, then runs
 * Execute; the error hook shows a message box. The form stores only pointers to the pictures and
 * tracks the shown page in FActivePage and the zoom in FZoomMode. UpdateLayout sizes the page box
 * inside the scroll area from the zoom and the page's aspect ratio, and the box paints through
 * ImagePaint, which scales the current picture to it. Toolbar actions, keys and the wheel all work
 * through ShowPage, SetZoom and ScrollBy.
 */
#include "print/forms/F_PPREV.h"

#include "print/PrintJob.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The page box: paints through its form.
class TPageBox : public QWidget {
public:
    TPageBox(QWidget* AParent, std::function<void(QPainter&)> APaint) : QWidget(AParent), FPaint(std::move(APaint)) {}

protected:
    // Each paint is handed to the callback, which draws the page with a painter on this box.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        FPaint(p);
    }

private:
    std::function<void(QPainter&)> FPaint;
};

// Where the page stands along one axis of the scrolled box.
struct TPagePlace {
    int Extent; // of the scrolled box
    int Offset; // of the page in it
};

// A page of length Page in a view of length View with a scroll bar of width
// Bar: a page larger than the view gets a margin of 20, a smaller one stands
// in the middle.
TPagePlace PlacePage(int Page, int View, int Bar)
{
    // A page within 40 px of the view, or larger, is scrolled: the box is the page plus the bar
    // plus 20, with the page at 20. Otherwise the box fills the view minus the bar and the page is
    // centred, e.g. page 500 in view 800 with bar 17 gives box 783 and offset (800-500-17)/2 =
    // 141.
    if (Page > View - 40)
        return {Page + Bar + 20, 20};
    return {qMax(1, View - Bar), (View - Page - Bar) / 2};
}

// A small tool-button picture: a page with a sign on it.
QIcon PageIcon(const QString& ASign)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 13, 17);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(3, 1, 14, 18), Qt::AlignCenter, ASign);
    return QIcon(pm);
}

} // namespace

TFrmPrintPreview::TFrmPrintPreview(QWidget* AOwner) : TStorePosForm(AOwner)
{
    setWindowTitle(QStringLiteral("Skrivar Förhandsgranskning"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(400, 300);
    resize(800, 600);
    setFocusPolicy(Qt::StrongFocus);

    // The scroll bars' extents, measured once.
    {
        // Temporary scroll bars give the style's bar sizes, which PlacePage uses to leave room for
        // a bar.
        QScrollBar v(Qt::Vertical);
        QScrollBar h(Qt::Horizontal);
        FScrollbarWidth = short(v.sizeHint().width());
        FScrollbarHeight = short(h.sizeHint().height());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FToolBar = new QToolBar(this);
    FToolBar->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(FToolBar);

    // Tool tip and status tip share the hint, and every action is a child of the form.
    const auto action = [this](const QString& ACaption, const QString& AHint, const QIcon& AIcon) {
        auto* a = new QAction(AIcon, ACaption, this);
        a->setToolTip(AHint);
        a->setStatusTip(AHint);
        return a;
    };
    QStyle* s = style();
    aliPrint = action(QStringLiteral("Sk&riv"), QStringLiteral("Skriva ut"), PageIcon(QStringLiteral("P")));
    aliPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    aliCancel = action(QStringLiteral("Ångra"), QStringLiteral("Ångra"), s->standardIcon(QStyle::SP_DialogCancelButton));
    aliCancel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    aliFirstPage = action(QStringLiteral("Första sidan"), QStringLiteral("Första sidan"), PageIcon(QStringLiteral("|<")));
    aliPreviousPage =
        action(QStringLiteral("Föregående sida"), QStringLiteral("Föregående sida"), PageIcon(QStringLiteral("<")));
    aliNextPage = action(QStringLiteral("Nästa sida"), QStringLiteral("Nästa sida"), PageIcon(QStringLiteral(">")));
    aliLastPage = action(QStringLiteral("Sista sidan"), QStringLiteral("Sista sidan"), PageIcon(QStringLiteral(">|")));
    aliZoomNormal = action(QStringLiteral("ZoomNormal"), QStringLiteral("Visa hela sidan"), PageIcon(QStringLiteral("1")));
    aliZoomAndHalf =
        action(QStringLiteral("ZoomAndHalf"), QStringLiteral("Visa sidans bredd"), PageIcon(QStringLiteral("↔")));
    aliZoomTwice = action(QStringLiteral("ZoomTwice"), QStringLiteral("Detalj visning"), PageIcon(QStringLiteral("2")));
    // SetZoom keeps the current zoom's action checked.
    for (QAction* a : {aliZoomNormal, aliZoomAndHalf, aliZoomTwice})
        a->setCheckable(true);
    FToolBar->addAction(aliPrint);
    FToolBar->addAction(aliCancel);
    FToolBar->addSeparator();
    FToolBar->addAction(aliFirstPage);
    FToolBar->addAction(aliPreviousPage);
    FToolBar->addAction(aliNextPage);
    FToolBar->addAction(aliLastPage);
    FToolBar->addSeparator();
    FToolBar->addAction(aliZoomNormal);
    FToolBar->addAction(aliZoomAndHalf);
    FToolBar->addAction(aliZoomTwice);
    // Toolbar buttons never take focus, so page and arrow keys keep reaching the form's key
    // handler.
    for (QWidget* w : FToolBar->findChildren<QWidget*>())
        w->setFocusPolicy(Qt::NoFocus);

    // Print closes the dialog as accepted; Execute still returns false when printing is disabled.
    connect(aliPrint, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
    connect(aliCancel, &QAction::triggered, this, [this] { done(QDialog::Rejected); });
    connect(aliFirstPage, &QAction::triggered, this, [this] { ShowPage(0); });
    // ShowPage clamps the number, so stepping past either end stays on the first or last page.
    connect(aliPreviousPage, &QAction::triggered, this, [this] { ShowPage(FActivePage - 1); });
    connect(aliNextPage, &QAction::triggered, this, [this] { ShowPage(FActivePage + 1); });
    connect(aliLastPage, &QAction::triggered, this, [this] { ShowPage(int(FMetaFiles.size()) - 1); });
    connect(aliZoomNormal, &QAction::triggered, this, [this] { SetZoom(ZoomPage); });
    connect(aliZoomAndHalf, &QAction::triggered, this, [this] { SetZoom(ZoomWidth); });
    connect(aliZoomTwice, &QAction::triggered, this, [this] { SetZoom(ZoomTwiceWidth); });

    FScrollBox = new QScrollArea(this);
    FScrollBox->setFocusPolicy(Qt::NoFocus);
    // Not resizable: UpdateLayout sizes FInner itself, so a zoomed page can exceed the view and
    // scroll.
    FScrollBox->setWidgetResizable(false);
    FScrollBox->setBackgroundRole(QPalette::Dark);
    FInner = new QWidget;
    FImage = new TPageBox(FInner, [this](QPainter& p) { ImagePaint(p); });
    FScrollBox->setWidget(FInner);
    // Wheel events on the viewport are taken by eventFilter.
    FScrollBox->viewport()->installEventFilter(this);
    layout->addWidget(FScrollBox, 1);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    FPageCounter = new QLabel(FStatusBar);
    FPageCounter->setAlignment(Qt::AlignCenter);
    FPageCounter->setFixedWidth(100);
    auto* second = new QLabel(FStatusBar);
    second->setFixedWidth(50);
    FStatusBar->addWidget(FPageCounter);
    FStatusBar->addWidget(second);
    layout->addWidget(FStatusBar);

    // The default (Enter) and cancel buttons, outside the visible area.
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btCancel = new QPushButton(QStringLiteral("Ångra"), this);
    for (QPushButton* b : {btOK, btCancel}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(-200, -200, 20, 20);
    }
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    // Does no layout until the page size is set, since UpdateLayout needs a positive width and
    // height; showEvent lays out again.
    SetZoom(ZoomPage);
    aliZoomNormal->setChecked(true);
}

TFrmPrintPreview::~TFrmPrintPreview() = default;

void TFrmPrintPreview::SetBtPrint(bool ABool) { aliPrint->setEnabled(ABool); }

void TFrmPrintPreview::AddPage(const QPicture* AValue) { FMetaFiles.push_back(AValue); }

// Without pages nothing is shown and false is returned. FActivePage is reset so that ShowPage(0)
// does not return early and sets the counter and actions.
bool TFrmPrintPreview::Execute()
{
    if (FMetaFiles.empty())
        return false;
    FActivePage = -1;
    ShowPage(0);
    const int result = exec();
    // Accepted counts only with printing enabled, so Enter on a view-only preview returns false.
    return result == QDialog::Accepted && aliPrint->isEnabled();
}

QString TFrmPrintPreview::StatusText() const { return FPageCounter->text(); }

void TFrmPrintPreview::ShowPage(int n)
{
    const int count = int(FMetaFiles.size());
    // Clamped into 0 to count-1; with no pages n becomes 0.
    n = qBound(0, n, qMax(0, count - 1));
    if (n == FActivePage)
        return;
    FActivePage = n;
    FPageCounter->setText(QStringLiteral("Sida %1 av %2").arg(n + 1).arg(count));
    aliFirstPage->setEnabled(n > 0);
    aliPreviousPage->setEnabled(n > 0);
    // E.g. page 3 of 3 (n = 2, count = 3) disables next and last.
    aliNextPage->setEnabled(n < count - 1);
    aliLastPage->setEnabled(n < count - 1);
    FImage->update();
}

void TFrmPrintPreview::SetZoom(eZooms AMode)
{
    // Only a changed mode lays out again. The checks are refreshed on every call, because
    // triggering a checkable action also toggles its own check.
    if (AMode != FZoomMode) {
        FZoomMode = AMode;
        UpdateLayout();
    }
    aliZoomNormal->setChecked(FZoomMode == ZoomPage);
    aliZoomAndHalf->setChecked(FZoomMode == ZoomWidth);
    aliZoomTwice->setChecked(FZoomMode == ZoomTwiceWidth);
}

QSize TFrmPrintPreview::LayoutSize() const
{
    const QRect client = contentsRect();
    // The client height minus the toolbar's and status bar's preferred heights is left for the
    // scroll area.
    return QSize(client.width(), client.height() - FStatusBar->sizeHint().height() - FToolBar->sizeHint().height());
}

void TFrmPrintPreview::UpdateLayout()
{
    // Nothing is done until the page size is known, which also keeps the division below off zero.
    if (FPrintWidth <= 0 || FPrintHeight <= 0)
        return;
    // Height over width, e.g. a 2100 x 2970 px page gives 1.414.
    const double a = double(FPrintHeight) / FPrintWidth;
    const QSize client = LayoutSize();
    const int W = client.width();
    const int H = client.height();
    int bw = 0, bh = 0;
    switch (FZoomMode) {
    // Fits the height with 20 px above and below: e.g. H 540 gives bh 500 and bw int(500 / 1.414)
    // = 353.
    case ZoomPage:
        bh = H - 40;
        bw = int((H - 40) / a);
        break;
    case ZoomWidth:
        bw = W - 40;
        bh = int((W - 40) * a);
        break;
    case ZoomTwiceWidth:
        // Twice the view width, so this zoom always scrolls sideways.
        bw = 2 * W - 40;
        bh = int((2 * W - 40) * a);
        break;
    }
    // At least 1 px each way, even in a very small window.
    bw = qMax(1, bw);
    bh = qMax(1, bh);
    const TPagePlace X = PlacePage(bw, W, FScrollbarWidth);
    const TPagePlace Y = PlacePage(bh, H, FScrollbarHeight);
    FInner->resize(X.Extent, Y.Extent);
    FImage->setGeometry(X.Offset, Y.Offset, bw, bh);
    // Every new layout scrolls back to the top left.
    FScrollBox->horizontalScrollBar()->setValue(0);
    FScrollBox->verticalScrollBar()->setValue(0);
    FImage->update();
}

void TFrmPrintPreview::ImagePaint(QPainter& APainter)
{
    const int w = FImage->width();
    const int h = FImage->height();
    // A white page with a one-pixel frame and a second line along the right and bottom edges.
    APainter.fillRect(0, 0, w, h, Qt::white);
    APainter.setPen(QPen(Qt::black, 0));
    APainter.drawPolyline(QPolygon({QPoint(0, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1), QPoint(0, h - 1), QPoint(0, 0)}));
    APainter.drawPolyline(QPolygon({QPoint(w - 2, 0), QPoint(w - 2, h - 2), QPoint(0, h - 2)}));
    // The bounds check also covers FActivePage of -1 before the first ShowPage.
    if (FActivePage >= 0 && FActivePage < int(FMetaFiles.size()))
        DrawPage(APainter, QRect(0, 0, w, h), FMetaFiles[size_t(FActivePage)]);
}

void TFrmPrintPreview::DrawPage(QPainter& ACanvas, const QRect& ARect, const QPicture* APage)
{
    if (APage == nullptr || FPrintWidth <= 0 || FPrintHeight <= 0)
        return;
    ACanvas.save();
    ACanvas.setRenderHint(QPainter::Antialiasing);
    ACanvas.setRenderHint(QPainter::TextAntialiasing);
    ACanvas.translate(ARect.topLeft());
    // Printer pixels are scaled to the box separately in x and y, e.g. a 353 px box for 2100 px
    // gives 0.168.
    PlayPicture(ACanvas, *APage, double(ARect.width()) / FPrintWidth, double(ARect.height()) / FPrintHeight);
    ACanvas.restore();
}

void TFrmPrintPreview::ScrollBy(int dx, int dy)
{
    QScrollBar* h = FScrollBox->horizontalScrollBar();
    QScrollBar* v = FScrollBox->verticalScrollBar();
    // QScrollBar clamps its value, so scrolling past an end stops there.
    h->setValue(h->value() + dx);
    v->setValue(v->value() + dy);
}

void TFrmPrintPreview::keyPressEvent(QKeyEvent* e)
{
    // Arrow keys scroll by half the form's size, e.g. 400 px in an 800 px wide form.
    const QSize client = contentsRect().size();
    switch (e->key()) {
    case Qt::Key_PageUp:
        ShowPage(FActivePage - 1);
        return;
    case Qt::Key_PageDown:
        ShowPage(FActivePage + 1);
        return;
    case Qt::Key_Home:
        ShowPage(0);
        return;
    case Qt::Key_End:
        ShowPage(int(FMetaFiles.size()) - 1);
        return;
    case Qt::Key_Left:
        ScrollBy(-client.width() / 2, 0);
        return;
    case Qt::Key_Right:
        ScrollBy(client.width() / 2, 0);
        return;
    case Qt::Key_Up:
        ScrollBy(0, -client.height() / 2);
        return;
    case Qt::Key_Down:
        ScrollBy(0, client.height() / 2);
        return;
    case Qt::Key_Plus:
        // Keypad plus and minus step through page, width and twice width; the main keyboard's keys
        // go on to the base class.
        if (e->modifiers() & Qt::KeypadModifier) {
            SetZoom(FZoomMode == ZoomPage ? ZoomWidth : ZoomTwiceWidth);
            return;
        }
        break;
    case Qt::Key_Minus:
        if (e->modifiers() & Qt::KeypadModifier) {
            SetZoom(FZoomMode == ZoomTwiceWidth ? ZoomWidth : ZoomPage);
            return;
        }
        break;
    default:
        break;
    }
    TStorePosForm::keyPressEvent(e);
}

bool TFrmPrintPreview::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // The wheel moves the vertical scroll position by its delta.
    if (AWatched == FScrollBox->viewport() && AEvent->type() == QEvent::Wheel) {
        // A usual wheel step of 120 scrolls 120 px. Returning true keeps the event from the scroll
        // area's own handling.
        ScrollBy(0, -static_cast<QWheelEvent*>(AEvent)->angleDelta().y());
        return true;
    }
    return TStorePosForm::eventFilter(AWatched, AEvent);
}

void TFrmPrintPreview::resizeEvent(QResizeEvent* e)
{
    TStorePosForm::resizeEvent(e);
    // Zoom sizes follow the window size.
    UpdateLayout();
}

void TFrmPrintPreview::showEvent(QShowEvent* e)
{
    TStorePosForm::showEvent(e);
    UpdateLayout();
    // Focus goes to the form so that its key handler gets the keys.
    setFocus();
}

void InstallPrintForms()
{
    SetPreviewHook([](const TPreviewPages& APages) {
        // The form lives only for this call and runs modally over the main window; its result
        // tells the job whether to print.
        TFrmPrintPreview form(ApplicationMainForm());
        form.SetWidth(APages.Width);
        form.SetHeight(APages.Height);
        form.SetBtPrint(APages.PrintEnabled);
        for (const QPicture* p : APages.Pages)
            form.AddPage(p);
        return form.Execute();
    });
    SetPrintErrorHook([](const QString& AMessage) {
        QMessageBox::critical(ApplicationMainForm(), QStringLiteral("Utskrift"), AMessage, QMessageBox::Ok);
    });
}
