/*
 * Builds the about box on a white background and ends it through result codes: OK, Escape and the
 * close box give mrOK, and "Request Quote..." gives mrQuote. The maker's picture works as a link:
 * an event filter installed on its label opens the maker's web address on a left click.
 */
#include "app/F_ABOUT.h"

#include "app/AppPictures.h"
#include "app/L_WebLinks.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/C_PELKButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Info"));
    setAutoFillBackground(true);
    // A palette with a white window colour, together with setAutoFillBackground, paints the dialog
    // white.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    imgQIR = new QLabel(this);
    imgQIR->setObjectName(QStringLiteral("imgQIR"));
    imgQIR->setPixmap(ProductPicture(96));
    // The product picture is built hidden and is shown only by Execute, so a box run with plain
    // exec has no picture.
    imgQIR->hide();
    top->addWidget(imgQIR, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    lblProgram = new QLabel(ProgramName + QLatin1Char(' ') + GetVersionString(true, true, true), this);
    lblProgram->setObjectName(QStringLiteral("lblProgram"));
    lblProgram->setTextFormat(Qt::PlainText);
    QFont bold = lblProgram->font();
    bold.setBold(true);
    // The program line is bold and three points larger than the label's font, and it is coloured
    // through the palette's window text.
    bold.setPointSize(bold.pointSize() + 3);
    lblProgram->setFont(bold);
    QPalette blue = lblProgram->palette();
    blue.setColor(QPalette::WindowText, ProgramBlue);
    lblProgram->setPalette(blue);
    texts->addWidget(lblProgram);
    texts->addStretch(1);
    imgPelk = new QLabel(this);
    imgPelk->setObjectName(QStringLiteral("imgPelk"));
    imgPelk->setPixmap(MakerPicture(QSize(140, 40)));
    imgPelk->setCursor(Qt::PointingHandCursor);
    imgPelk->setToolTip(MakerWebAddress);
    imgPelk->installEventFilter(this);
    texts->addWidget(imgPelk, 0, Qt::AlignLeft);
    top->addLayout(texts, 1);
    layout->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnQuote = new TPelkButton(QStringLiteral("Request Quote..."), this);
    btnQuote->setObjectName(QStringLiteral("btnQuote"));
    // With auto-default off, Enter still goes to OK while the quote button has focus.
    btnQuote->setAutoDefault(false);
    btnQuote->setMinimumWidth(110);
    btnOK = new TPelkButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    buttons->addWidget(btnQuote);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);
    // Each button ends the dialog with its own code through done, and that code becomes the return
    // value of exec.
    connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(btnQuote, &QPushButton::clicked, this, [this] { done(mrQuote); });
    resize(380, 200);
}

bool TfrmAbout::Execute()
{
    imgQIR->show();
    const int result = exec();
    return result == mrOK || result == 2;
}

void TfrmAbout::reject()
{
    // Escape and the close box both end up here. Mapping them to mrOK makes them indistinguishable
    // from OK for Execute.
    done(mrOK);
}

bool TfrmAbout::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Only a left-button release on the maker's label is consumed. Presses, other buttons and
    // events of other objects go on to the default filter.
    if (AWatched == imgPelk && AEvent->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        imgPelkClick();
        return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmAbout::imgPelkClick()
{
    OpenWebAddress(MakerWebAddress);
}
