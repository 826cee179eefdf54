#pragma once
// Base classes of the program's windows.
//
// TAutoPosForm places itself once, just before it is first shown (or when
// AfterConstruction is called earlier): centred on its owner's window, or on
// the application's main form, and kept inside the work area of the screen
// of that window. It owns a settings section named after its class (Config).
// TStorePosForm restores its placement from that section instead, when one is
// stored, and stores it when it is destroyed. TPelkForm stores and restores
// on request only.
//
// The stored rectangle is the window's normal (not maximised) client
// rectangle, which is what the window system reports and takes back, so a
// placement read back gives the same window, frame or no frame.
//
// A form is a dialog (the default) or a main window (fkMainWindow). A dialog
// closes on Escape with the cancel result and can be run modally. A main
// window is a top-level window that hosts a menu bar, tool bars, docked side
// panels and a status bar around its central widget; Escape does not close
// it, and every close (the close box, close(), reject()) asks OnCloseQuery
// first, which can refuse.

#include <QDialog>
#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class QDockWidget;
class QMainWindow;
class QMenuBar;
class QStatusBar;
class QToolBar;
class TRegistrySection;

enum TFormKind { fkDialog, fkMainWindow };

// The application's main form: the reference of forms that have no owner
// window. The main form registers itself; none is set by default.
void SetApplicationMainForm(QWidget* MainForm);
QWidget* ApplicationMainForm();

class TAutoPosForm : public QDialog {
    Q_OBJECT

public:
    explicit TAutoPosForm(QWidget* AOwner = nullptr, TFormKind AKind = fkDialog);
    ~TAutoPosForm() override;

    TFormKind FormKind() const { return FKind; }
    // Asked before the form closes; CanClose false keeps it open.
    std::function<void(bool& CanClose)> OnCloseQuery;

    // The main window's frame: menu bar, tool bars, docks, status bar and the
    // central widget. Raise EInvalidOpException on a dialog.
    QMainWindow* MainWindow() const;
    QMenuBar* menuBar() const;
    QStatusBar* statusBar() const;
    QToolBar* addToolBar(const QString& Title);
    void addDockWidget(Qt::DockWidgetArea Area, QDockWidget* Dock);
    void setCentralWidget(QWidget* Widget);
    QWidget* centralWidget() const;

    // Places the form (unless it was placed already), runs DoCreate and gives
    // the grids their look. Runs once; showing the form runs it when it has
    // not run yet.
    virtual void AfterConstruction();
    bool Constructed() const { return FConstructed; }

    // Centres the form on its owner again.
    void SetDefaultPostion();

    // The form's settings section, named after its class; made on first use.
    TRegistrySection& Config();
    TRegistrySection& GetConfig() { return Config(); }

    // Store and restore the placement in Config (empty suffix) or in the
    // section class name + "#" + suffix.
    bool SavePosition(const QString& Suffix = QString());
    bool LoadPosition(const QString& Suffix = QString());

    // The name of the form's most derived class, without scope.
    QString FormClassName() const;

    void setVisible(bool visible) override;
    // A main window closes through close(), and so through OnCloseQuery.
    void done(int r) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

    // The form's own creation step, run by AfterConstruction after the
    // placement.
    virtual void DoCreate() {}

    bool FPositioned = false;

private:
    QWidget* ReferenceForm() const;
    QMargins FrameMarginsFor(const QWidget* reference) const;
    void CentreOnOwner();
    void CentreOnScreen();
    void SetOuterRect(const QRect& outer, const QMargins& frame);
    void GiveGridsTheirLook();
    std::unique_ptr<TRegistrySection> SectionFor(const QString& Suffix);

    std::unique_ptr<TRegistrySection> FRegistry;
    QString FSectionName;
    bool FConstructed = false;
    TFormKind FKind = fkDialog;
    QMainWindow* FMainWindow = nullptr; // owned as a child widget
};

class TStorePosForm : public TAutoPosForm {
    Q_OBJECT

public:
    explicit TStorePosForm(QWidget* AOwner = nullptr, TFormKind AKind = fkDialog);
    // Stores the placement, when the form was placed.
    ~TStorePosForm() override;

    void AfterConstruction() override;
};

class TPelkForm : public TAutoPosForm {
    Q_OBJECT

public:
    explicit TPelkForm(QWidget* AOwner = nullptr, TFormKind AKind = fkDialog);

    bool StorePosition();
    bool RestorePosition();
};

// Docks a side form into its dock site: the form fills the site's client
// area (through the site's layout, made when it has none) and is shown.
void DockFilling(QWidget* AForm, QWidget* ADockSite);

// A side form of class TForm made on its dock site and docked to fill it:
// what the factories of the sections' side forms make.
template <class TForm>
std::unique_ptr<TForm> NewDockedForm(QWidget* DockSite)
{
    auto Form = std::make_unique<TForm>(DockSite);
    DockFilling(Form.get(), DockSite);
    return Form;
}
