#pragma once
// The print preview: the recorded pages of a preview job, one at a time, in
// three zoom steps, with page navigation; answers whether to print.

#include "foundation/controls/L_PelkForm.h"

#include <QPicture>

#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QToolBar;

// The whole page fits the window height; the page fills the window width;
// the page is twice the window width.
enum eZooms { ZoomPage, ZoomWidth, ZoomTwiceWidth };

class TFrmPrintPreview : public TStorePosForm {
    Q_OBJECT

public:
    explicit TFrmPrintPreview(QWidget* AOwner = nullptr);
    // Frees the page list, not the pages.
    ~TFrmPrintPreview() override;

    // The page size in printer pixels; only the ratio is used.
    void SetWidth(int AValue) { FPrintWidth = AValue; }
    void SetHeight(int AValue) { FPrintHeight = AValue; }
    // Enables the print action and its button.
    void SetBtPrint(bool ABool);
    // The page stays its owner's.
    void AddPage(const QPicture* AValue);
    // False at once without pages; otherwise shows the first page, runs
    // modally and is true when closed with OK while printing is enabled.
    bool Execute();
    // Draws a page stretched into the rectangle.
    virtual void DrawPage(QPainter& ACanvas, const QRect& ARect, const QPicture* APage);

    int ActivePage() const { return FActivePage; }
    eZooms ZoomMode() const { return FZoomMode; }
    void SetZoom(eZooms AMode);
    void ShowPage(int n);
    // The page box and its frame.
    QWidget* PageBox() const { return FImage; }
    QScrollArea* ScrollBox() const { return FScrollBox; }
    QString StatusText() const;
    int ScrollbarWidth() const { return FScrollbarWidth; }
    int ScrollbarHeight() const { return FScrollbarHeight; }
    // The client size the layout uses (window width; height less the tool
    // and status bars).
    QSize LayoutSize() const;

    QAction* aliFirstPage;
    QAction* aliPreviousPage;
    QAction* aliNextPage;
    QAction* aliLastPage;
    QAction* aliPrint;
    QAction* aliCancel;
    QAction* aliZoomNormal;
    QAction* aliZoomAndHalf;
    QAction* aliZoomTwice;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void UpdateLayout();
    void ImagePaint(QPainter& APainter);
    void ScrollBy(int dx, int dy);

    int FPrintHeight = 0;
    int FPrintWidth = 0;
    int FActivePage = -1;
    eZooms FZoomMode = ZoomPage;
    short FScrollbarHeight = 0;
    short FScrollbarWidth = 0;
    std::vector<const QPicture*> FMetaFiles;

    QToolBar* FToolBar;
    QScrollArea* FScrollBox;
    QWidget* FInner;
    QWidget* FImage;
    QStatusBar* FStatusBar;
    QLabel* FPageCounter;
    QPushButton* btOK;
    QPushButton* btCancel;
};

// Installs the print preview as the preview window of preview jobs, and a
// message box for the errors that printing goes on after.
void InstallPrintForms();
