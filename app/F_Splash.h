#pragma once
// The splash screen shown while the main form is made: product picture,
// title, version and a progress bar, on top of everything, for a given time.
// There is at most one; it deletes itself when it closes.
//
// It is not shown while a debugger is attached to the program or a
// development environment runs, nor where the replaceable condition
// (SetSplashCondition) says no, as tests do.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

// Whether a debugger traces this process (a TracerPid other than 0 in
// /proc/self/status).
bool DebuggerAttached();

class TfrmSplash : public QWidget {
    Q_OBJECT

public:
    // Shows the splash screen for AShowTimeMs milliseconds (none: until it
    // is closed), with the picture AppIcon (none: without picture) and the
    // progress bar when ShowProgress.
    static void ShowSplash(const QPixmap& AppIcon, int AShowTimeMs, bool ShowProgress, bool ATransparent);
    // A splash screen exists and is visible.
    static bool SplashVisible();
    // The splash screen shown, or null.
    static TfrmSplash* Splash();
    static void Splash_SetProgress(int Percent);
    static void Splash_SetProgressText(const QString& ProgressText);
    // Returns when no splash screen is shown: at once, or once it has
    // closed. The events of the program go on meanwhile.
    static void WaitForSplash();

    // Replaces the condition under which a splash screen may be shown (an
    // empty one: the default, no debugger and no development environment)
    // and returns the one before.
    static std::function<bool()> SetSplashCondition(std::function<bool()> ACondition);

    QWidget* pnlApp = nullptr;
    QLabel* imgApp = nullptr;
    QLabel* lblSlogan = nullptr;
    QLabel* imgMaker = nullptr;
    QLabel* lblTitel = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QWidget* pnlLower = nullptr;
    QTimer* Timer1 = nullptr;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TfrmSplash();
    void Timer1Timer();

    int FCounter = 0;
};
