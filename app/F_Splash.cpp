/*
 * Shows one splash window at a time, held in TheSplash. ShowSplash builds it on the first call,
 * sizes the application picture from the icon, centres it on the primary screen and, when given a
 * show time, starts a timer that advances the bar and closes the window after about twenty ticks.
 * A replaceable condition decides whether anything shows at all; by default it needs no tracer
 * attached and no IDE running. The static progress and text setters act on the current window and
 * do nothing when there is none. Each of them pumps pending messages so the change paints at once.
 * Closing clears TheSplash and emits Closed, which WaitForSplash waits on, and the window then
 * deletes itself.
 */
#include "app/F_Splash.h"

#include "app/AppPictures.h"
#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/F_MessageDialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// QPointer turns null by itself when the window is deleted, so the static helpers can test it
// before any use.
QPointer<TfrmSplash> TheSplash;

bool DefaultCondition()
{
    return !DebuggerAttached() && !IsIDERunning();
}

// A function-local static gives a single condition, made on first use; SetSplashCondition replaces
// it in place.
std::function<bool()>& Condition()
{
    static std::function<bool()> condition = DefaultCondition;
    return condition;
}

const QColor BorderColour(0xF0, 0xFA, 0xFF);

} // namespace

// Reads this process's kernel status, where a nonzero TracerPid means a tracer is attached. It
// answers false when the file cannot be opened or the field is not among the first 100 lines, each
// read at up to 256 bytes.
bool DebuggerAttached()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (int i = 0; i < 100 && !status.atEnd(); ++i) {
        const QByteArray line = status.readLine(256);
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
}

TfrmSplash::TfrmSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // close() therefore deletes the window, and closeEvent clears TheSplash before that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmSplash"));
    setFixedSize(486, 301);
    setAutoFillBackground(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, BorderColour);
    setPalette(frame);

    // The white panel inside the 16-pixel border.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    outer->addWidget(panel);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 8, 8, 0);
    panelLayout->setSpacing(0);

    // Upper part: the slogan and the maker's picture.
    auto* upper = new QHBoxLayout;
    lblSlogan = new QLabel(QStringLiteral("Buller på arbetsplatsen:\nmätt, beräknat och förklarat"), panel);
    lblSlogan->setObjectName(QStringLiteral("lblSlogan"));
    QFont sloganFont = lblSlogan->font();
    sloganFont.setItalic(true);
    sloganFont.setPointSize(sloganFont.pointSize() + 1);
    lblSlogan->setFont(sloganFont);
    imgMaker = new QLabel(panel);
    imgMaker->setObjectName(QStringLiteral("imgMaker"));
    imgMaker->setPixmap(MakerPicture(QSize(120, 36)));
    upper->addWidget(lblSlogan, 1, Qt::AlignLeft | Qt::AlignVCenter);
    upper->addWidget(imgMaker, 0, Qt::AlignRight | Qt::AlignTop);
    panelLayout->addLayout(upper, 1);

    // Lower part: the application picture, title, version and progress.
    pnlLower = new QWidget(panel);
    pnlLower->setFixedHeight(150);
    auto* lower = new QHBoxLayout(pnlLower);
    lower->setContentsMargins(0, 0, 0, 0);
    pnlApp = new QWidget(pnlLower);
    pnlApp->setFixedSize(150, 150);
    imgApp = new QLabel(pnlApp);
    imgApp->setObjectName(QStringLiteral("imgApp"));
    imgApp->setGeometry(0, 0, 150, 150);
    imgApp->setAlignment(Qt::AlignCenter);
    // The application picture stays hidden until ShowSplash gets an icon, which also resizes its
    // panel.
    imgApp->hide();
    lower->addWidget(pnlApp);

    auto* right = new QVBoxLayout;
    lblTitel = new QLabel(ProgramTitle, pnlLower);
    lblTitel->setObjectName(QStringLiteral("lblTitel"));
    QFont titleFont = lblTitel->font();
    titleFont.setPointSize(titleFont.pointSize() * 2);
    titleFont.setBold(true);
    lblTitel->setFont(titleFont);
    lblVersion = new QLabel(QStringLiteral("(64-bit) ") + GetVersionString(true, false, true), pnlLower);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    right->addStretch(1);
    right->addWidget(lblTitel);
    right->addWidget(lblVersion);
    right->addStretch(1);

    auto* progressPanel = new QWidget(pnlLower);
    auto* progressLayout = new QVBoxLayout(progressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 8);
    lblProgress = new QLabel(progressPanel);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->hide();
    ProgressBar = new QProgressBar(progressPanel);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The bar's top is 99, so both Splash_SetProgress and the timer are capped there.
    ProgressBar->setRange(0, 99);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    progressLayout->addWidget(lblProgress);
    progressLayout->addWidget(ProgressBar);
    right->addWidget(progressPanel);
    lower->addLayout(right, 1);
    panelLayout->addWidget(pnlLower);

    // Texts and the bar in the program's blue.
    for (QLabel* label : {lblSlogan, lblTitel, lblVersion, lblProgress}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, ProgramBlue);
        label->setPalette(p);
    }
    ProgressBar->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid %1; background: white; }"
                                              "QProgressBar::chunk { background: %1; }")
                                   .arg(ProgramBlue.name()));

    Timer1 = new QTimer(this);
    connect(Timer1, &QTimer::timeout, this, &TfrmSplash::Timer1Timer);
}

void TfrmSplash::ShowSplash(const QPixmap& AppIcon, int AShowTimeMs, bool ShowProgress, bool ATransparent)
{
    // With the condition false, no window is made, and the other static calls find none and do
    // nothing.
    if (!Condition()())
        return;
    // The window is built and the icon applied only on the first call; later calls while it lives
    // reuse it and ignore AppIcon.
    if (!TheSplash) {
        TheSplash = new TfrmSplash;
        if (!AppIcon.isNull()) {
            TfrmSplash* s = TheSplash;
            s->imgApp->show();
            s->pnlApp->setFixedWidth(AppIcon.width());
            s->imgApp->setGeometry(0, 0, AppIcon.width(), AppIcon.height());
            // The lower part takes the icon's height in place of its built-in 150.
            s->pnlLower->setFixedHeight(AppIcon.height());
            s->imgApp->setAttribute(Qt::WA_TranslucentBackground, ATransparent);
            s->imgApp->setAutoFillBackground(!ATransparent);
            s->imgApp->setPixmap(AppIcon);
        }
    }
    TfrmSplash* s = TheSplash;
    s->ProgressBar->setVisible(ShowProgress);
    s->ProgressBar->setValue(0);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        s->move(screen->availableGeometry().center() - s->rect().center());
    s->show();
    // Pumping messages can run a close, so TheSplash is tested again below.
    ProcessPendingMessages();
    if (AShowTimeMs > 0 && TheSplash) {
        // Twenty ticks span the show time: for example, 3000 ms gives a 150 ms tick, and
        // Timer1Timer closes after more than twenty ticks, a little past the show time.
        TheSplash->Timer1->setInterval(int(std::lround(AShowTimeMs / 20.0)));
        TheSplash->Timer1->start();
    }
}

bool TfrmSplash::SplashVisible()
{
    return TheSplash && TheSplash->isVisible();
}

TfrmSplash* TfrmSplash::Splash()
{
    return TheSplash;
}

void TfrmSplash::Splash_SetProgress(int Percent)
{
    // Does nothing for a hidden bar, that is, one shown with ShowProgress false.
    if (!TheSplash || !TheSplash->ProgressBar->isVisible())
        return;
    // Clamped to the bar's range: 150 becomes 99 and -5 becomes 0.
    TheSplash->ProgressBar->setValue(qBound(0, Percent, TheSplash->ProgressBar->maximum()));
    ProcessPendingMessages();
}

void TfrmSplash::Splash_SetProgressText(const QString& ProgressText)
{
    if (!TheSplash)
        return;
    TheSplash->lblProgress->setText(ProgressText);
    TheSplash->lblProgress->show();
    ProcessPendingMessages();
}

void TfrmSplash::WaitForSplash()
{
    if (!TheSplash)
        return;
    QEventLoop loop;
    // Closed comes from closeEvent; destroyed also ends the loop if the window is deleted without
    // a close event.
    connect(TheSplash, &TfrmSplash::Closed, &loop, &QEventLoop::quit);
    connect(TheSplash, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

std::function<bool()> TfrmSplash::SetSplashCondition(std::function<bool()> ACondition)
{
    std::function<bool()> previous = Condition();
    // An empty condition puts the default back.
    Condition() = ACondition ? std::move(ACondition) : std::function<bool()>(DefaultCondition);
    return previous;
}

void TfrmSplash::Timer1Timer()
{
    ++FCounter;
    // The tick count is what ends the show: more than twenty ticks close the window. Each earlier
    // tick adds 5, so from zero the twentieth tick fills the bar to its top of 99.
    if (ProgressBar->value() >= 100 || FCounter > 20) {
        Timer1->stop();
        close();
        return;
    }
    ProgressBar->setValue(qMin(ProgressBar->value() + 5, ProgressBar->maximum()));
    ProcessPendingMessages();
}

void TfrmSplash::closeEvent(QCloseEvent* event)
{
    // The base handler runs first, so if it refuses the event, the timer and TheSplash stay as
    // they were.
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    Timer1->stop();
    // Only the current window clears the pointer; an older window closing late leaves a newer one
    // in place.
    if (TheSplash == this)
        TheSplash = nullptr;
    emit Closed();
}
