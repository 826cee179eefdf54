/*
 * Implements self-placing forms on top of QDialog: the first setVisible(true) runs
 * AfterConstruction, which fixes the settings section name, centres the form on its reference
 * window (the owner's top-level window, or else the registered main form) inside that screen's
 * work area, then runs DoCreate and styles the table views. A form of kind fkMainWindow embeds a
 * QMainWindow as a plain child, and its close and key handling skip the dialog behaviour so every
 * close goes through OnCloseQuery. SavePosition and LoadPosition keep the normal client rectangle
 * and the maximised flag in a TRegistrySection; TStorePosForm loads it before placement and saves
 * it in its destructor, TPelkForm only on request.
 */
#include "foundation/controls/L_PelkForm.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_INI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QTableView>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace {

QPointer<QWidget>& MainFormRef()
{
    // A guarded pointer: once the registered main form is destroyed it reads as null, so
    // ApplicationMainForm does not hand out a dangling widget.
    static QPointer<QWidget> mainForm;
    return mainForm;
}

const char* const kLeft = "Left";
const char* const kTop = "Top";
const char* const kRight = "Right";
const char* const kBottom = "Bottom";
const char* const kMaximized = "Maximized";

QRect PrimaryScreenRect(bool available)
{
    // No primary screen gives an empty, invalid rectangle; each caller tests isValid before using
    // it.
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return QRect();
    return available ? s->availableGeometry() : s->geometry();
}

}  // namespace

void SetApplicationMainForm(QWidget* MainForm)
{
    MainFormRef() = MainForm;
}

QWidget* ApplicationMainForm()
{
    return MainFormRef().data();
}

// ---------------------------------------------------------------------------

TAutoPosForm::TAutoPosForm(QWidget* AOwner, TFormKind AKind) : QDialog(AOwner), FKind(AKind)
{
    FPositioned = false;
    if (FKind == fkMainWindow) {
        // A top-level window of its own, not a dialog of its owner.
        setWindowFlags(Qt::Window);
        setSizeGripEnabled(false);
        // The embedded QMainWindow is a child of this form and is deleted with it; only this kind
        // of form has one.
        FMainWindow = new QMainWindow(this);
        FMainWindow->setWindowFlags(Qt::Widget); // a part of this window, not one of its own
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(FMainWindow);
    }
}

QMainWindow* TAutoPosForm::MainWindow() const
{
    // A dialog-kind form has no embedded main window, so every forwarding member (menu bar, status
    // bar, tool bars, docks, central widget) throws through here rather than returning null.
    if (FMainWindow == nullptr)
        throw EInvalidOpException(
            QStringLiteral("TAutoPosForm.MainWindow - %1 is a dialog, not a main window").arg(FormClassName()));
    return FMainWindow;
}

QMenuBar* TAutoPosForm::menuBar() const
{
    return MainWindow()->menuBar();
}

QStatusBar* TAutoPosForm::statusBar() const
{
    return MainWindow()->statusBar();
}

QToolBar* TAutoPosForm::addToolBar(const QString& Title)
{
    return MainWindow()->addToolBar(Title);
}

void TAutoPosForm::addDockWidget(Qt::DockWidgetArea Area, QDockWidget* Dock)
{
    MainWindow()->addDockWidget(Area, Dock);
}

void TAutoPosForm::setCentralWidget(QWidget* Widget)
{
    MainWindow()->setCentralWidget(Widget);
}

QWidget* TAutoPosForm::centralWidget() const
{
    return MainWindow()->centralWidget();
}

void TAutoPosForm::done(int r)
{
    // Routing through close() raises closeEvent, so accept(), reject() and done() on a main window
    // are subject to OnCloseQuery; the result code r is not kept.
    if (FKind == fkMainWindow) {
        close();
        return;
    }
    QDialog::done(r);
}

void TAutoPosForm::closeEvent(QCloseEvent* e)
{
    bool canClose = true;
    // The query is asked only while the form is visible and a handler is set; otherwise canClose
    // stays true and the close goes ahead.
    if (isVisible() && OnCloseQuery)
        OnCloseQuery(canClose);
    if (!canClose) {
        e->ignore();
        return;
    }
    if (FKind == fkMainWindow) {
        // Not the dialog's close, which would go round through reject().
        QWidget::closeEvent(e);
        e->accept();
        return;
    }
    QDialog::closeEvent(e);
}

void TAutoPosForm::keyPressEvent(QKeyEvent* e)
{
    // A main window has no cancel (Escape) or default button (Enter) keys.
    if (FKind == fkMainWindow) {
        // QWidget's handler bypasses QDialog's, which would reject on Escape and press the default
        // button on Enter.
        QWidget::keyPressEvent(e);
        return;
    }
    QDialog::keyPressEvent(e);
}

TAutoPosForm::~TAutoPosForm() = default;

QString TAutoPosForm::FormClassName() const
{
    // typeid on *this gives the most derived type only after construction has finished; inside a
    // constructor or destructor it gives the class whose code is running.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, or null with a non-zero status on failure, hence
    // std::free below; on failure the mangled name is used as it is.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    // Only the class's own name: no namespaces or enclosing scopes.
    const qsizetype scope = name.lastIndexOf(QLatin1String("::"));
    // Example: "app::TOptionsForm" has its last "::" at index 3, so mid(5) leaves "TOptionsForm".
    if (scope >= 0)
        name = name.mid(scope + 2);
    return name;
}

TRegistrySection& TAutoPosForm::Config()
{
    // Made on first use and kept for the form's life; a section name fixed earlier is reused, even
    // when called from a destructor.
    if (!FRegistry) {
        if (FSectionName.isEmpty())
            FSectionName = FormClassName();
        FRegistry = std::make_unique<TRegistrySection>(FSectionName);
    }
    return *FRegistry;
}

std::unique_ptr<TRegistrySection> TAutoPosForm::SectionFor(const QString& Suffix)
{
    if (FSectionName.isEmpty())
        FSectionName = FormClassName();
    // A fresh section on each call, owned by the caller; suffix "Wide" on TOptionsForm names the
    // section "TOptionsForm#Wide".
    return std::make_unique<TRegistrySection>(FSectionName + QLatin1Char('#') + Suffix);
}

void TAutoPosForm::setVisible(bool visible)
{
    // show() ends up here, so the first showing runs the most derived AfterConstruction before the
    // window appears; hiding and later showings skip it.
    if (visible && !FConstructed)
        AfterConstruction();
    QDialog::setVisible(visible);
}

void TAutoPosForm::AfterConstruction()
{
    if (FConstructed)
        return;
    FConstructed = true;
    // The class name is taken now, while the object is whole; the destructor
    // of a derived form needs it later.
    if (FSectionName.isEmpty())
        FSectionName = FormClassName();
    // A form placed already (TStorePosForm after a stored placement, or after RestorePosition)
    // keeps that placement; FPositioned is set true either way.
    if (!FPositioned)
        CentreOnOwner();
    FPositioned = true;
    DoCreate();
    // Icons and images follow the screen's pixel ratio by themselves.
    GiveGridsTheirLook();
}

void TAutoPosForm::SetDefaultPostion()
{
    CentreOnOwner();
}

QWidget* TAutoPosForm::ReferenceForm() const
{
    // The owner's top-level window, not the owner itself, so a form owned by a widget inside a
    // window centres on that whole window.
    QWidget* owner = parentWidget();
    if (owner)
        return owner->window();
    QWidget* main = ApplicationMainForm();
    // The main form does not reference itself, so a main form without an owner is not moved by
    // CentreOnOwner.
    return main == this ? nullptr : main;
}

QMargins TAutoPosForm::FrameMarginsFor(const QWidget* reference) const
{
    // Frames are known only for windows that are on the screen; a form not
    // yet shown is given the frame of its reference window.
    auto margins = [](const QWidget* w) {
        // Example: frame (0,0)-(809,629) around geometry (4,24)-(805,625) gives margins left 4,
        // top 24, right 4, bottom 4.
        const QRect f = w->frameGeometry();
        const QRect g = w->geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    };
    if (isVisible())
        return margins(this);
    if (reference && reference->isVisible())
        return margins(reference);
    return QMargins();
}

void TAutoPosForm::SetOuterRect(const QRect& outer, const QMargins& frame)
{
    // setGeometry takes the client rectangle, so the frame added to get the outer rectangle is
    // taken off again here.
    setGeometry(outer.marginsRemoved(frame));
}

void TAutoPosForm::CentreOnOwner()
{
    // Read before the geometry is set and applied again after it, so a maximised form stays
    // maximised.
    const bool wasMaximized = windowState().testFlag(Qt::WindowMaximized);
    QWidget* ref = ReferenceForm();
    if (ref) {
        // A form never sized explicitly takes its size hint first, so the centring uses the size
        // it will be shown at.
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
        const QMargins frame = FrameMarginsFor(ref);
        const QRect refRect = ref->frameGeometry();
        int w = width() + frame.left() + frame.right();
        int h = height() + frame.top() + frame.bottom();
        // Example: reference frame x 100 and width 1000 with an outer width of 400 give left = 100
        // + (1000 - 400) / 2 = 400.
        int left = refRect.x() + (refRect.width() - w) / 2;
        int top = refRect.y() + (refRect.height() - h) / 2;

        QRect work = ref->screen() ? ref->screen()->availableGeometry() : PrimaryScreenRect(true);
        if (work.isValid()) {
            // The outer size is capped to the work area, then the rectangle is pulled back to end
            // inside it, then its top-left corner is kept inside; e.g. work top 0 and height 1040
            // with top 900 and height 300 move top to 900 - (1200 - 1040) = 740.
            h = std::min(h, work.height());
            w = std::min(w, work.width());
            const int workBottom = work.y() + work.height();
            const int workRight = work.x() + work.width();
            if (top + h > workBottom)
                top -= top + h - workBottom;
            if (left + w > workRight)
                left -= left + w - workRight;
            top = std::max(top, work.y());
            left = std::max(left, work.x());
        }
        SetOuterRect(QRect(left, top, w, h), frame);
    }
    if (wasMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TAutoPosForm::CentreOnScreen()
{
    // The whole primary screen, task bars included, with no clamping; nothing happens without a
    // screen.
    const QRect screen = PrimaryScreenRect(false);
    if (!screen.isValid())
        return;
    if (!testAttribute(Qt::WA_Resized))
        adjustSize();
    const QMargins frame = FrameMarginsFor(ReferenceForm());
    const int w = width() + frame.left() + frame.right();
    const int h = height() + frame.top() + frame.bottom();
    const int left = screen.x() + screen.width() / 2 - w / 2;
    const int top = screen.y() + screen.height() / 2 - h / 2;
    SetOuterRect(QRect(left, top, w, h), frame);
}

bool TAutoPosForm::SavePosition(const QString& Suffix)
{
    // normalGeometry is the rectangle the window returns to from maximised; when it is null the
    // current geometry is used.
    QRect normal = normalGeometry();
    if (normal.isNull())
        normal = geometry();
    if (!normal.isValid())
        return false;
    std::unique_ptr<TRegistrySection> own;
    TRegistrySection* section = &Config();
    // A suffixed section lives only until the function returns, held by own; without a suffix the
    // cached Config section is written.
    if (!Suffix.isEmpty()) {
        own = SectionFor(Suffix);
        section = own.get();
    }
    section->WriteInteger(QLatin1String(kLeft), normal.x());
    section->WriteInteger(QLatin1String(kTop), normal.y());
    // Right and Bottom are one past the last pixel: x 100 and width 400 store Right 500, which
    // LoadPosition turns back into width 500 - 100 = 400.
    section->WriteInteger(QLatin1String(kRight), normal.x() + normal.width());
    section->WriteInteger(QLatin1String(kBottom), normal.y() + normal.height());
    section->WriteBool(QLatin1String(kMaximized), windowState().testFlag(Qt::WindowMaximized));
    return true;
}

bool TAutoPosForm::LoadPosition(const QString& Suffix)
{
    std::unique_ptr<TRegistrySection> own;
    TRegistrySection* section = &Config();
    if (!Suffix.isEmpty()) {
        own = SectionFor(Suffix);
        section = own.get();
    }
    // All five values must be present; a partial record counts as none, and the form is centred on
    // the screen instead.
    for (const char* key : {kLeft, kTop, kRight, kBottom, kMaximized}) {
        if (!section->ValueExists(QLatin1String(key))) {
            CentreOnScreen();
            return false;
        }
    }
    const int left = section->ReadInteger(QLatin1String(kLeft), 0);
    const int top = section->ReadInteger(QLatin1String(kTop), 0);
    const int right = section->ReadInteger(QLatin1String(kRight), 0);
    const int bottom = section->ReadInteger(QLatin1String(kBottom), 0);
    // Maximised is cleared first so the stored rectangle is applied to the normal window; the
    // stored flag is applied again at the end.
    setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(left, top, right - left, bottom - top);

    // A placement on a screen that is gone is replaced by the screen's centre.
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desk = primary ? primary->virtualGeometry() : QRect();
    const int deskRight = desk.x() + desk.width();
    const int deskBottom = desk.y() + desk.height();
    // At least 150 pixels must lie on the virtual desktop horizontally, and the top edge must be
    // on it at least 150 pixels above its bottom; e.g. desktop right edge 1920 with left 1800
    // fails 1920 >= 1950, so the form is centred.
    const bool onDesktop = left + width() - 150 >= desk.x() && deskRight >= left + 150 &&
                           deskBottom >= top + 150 && top >= desk.y();
    if (!onDesktop)
        CentreOnScreen();
    if (section->ReadBool(QLatin1String(kMaximized), false))
        setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

void TAutoPosForm::GiveGridsTheirLook()
{
    // findChildren searches all descendants, so grids inside nested panels are styled too.
    for (QTableView* grid : findChildren<QTableView*>()) {
        grid->setShowGrid(true);
        QPalette pal = grid->palette();
        pal.setColor(QPalette::Base, QApplication::palette(grid).color(QPalette::Base));
        // Text turns black only on grids whose font was set explicitly; others keep their
        // palette's text colour.
        if (grid->testAttribute(Qt::WA_SetFont))
            pal.setColor(QPalette::Text, Qt::black);
        // inherits() goes by meta-object class name, so subclasses of TpelkGrid match as well.
        if (grid->inherits("TpelkGrid")) {
            // The program's data grid: silver lines, header and selection
            // texts in the window text colour.
            const QColor text = pal.color(QPalette::WindowText);
            pal.setColor(QPalette::HighlightedText, text);
            for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()}) {
                QPalette hp = header->palette();
                hp.setColor(QPalette::ButtonText, text);
                header->setPalette(hp);
            }
            // The check keeps a second run from appending the same rule again.
            if (!grid->styleSheet().contains(QLatin1String("gridline-color")))
                grid->setStyleSheet(grid->styleSheet() + QLatin1String(" QTableView { gridline-color: silver; }"));
        }
        // Applied last, once base, text and highlight colours are all set on the copy.
        grid->setPalette(pal);
    }
}

// ---------------------------------------------------------------------------

TStorePosForm::TStorePosForm(QWidget* AOwner, TFormKind AKind) : TAutoPosForm(AOwner, AKind) {}

TStorePosForm::~TStorePosForm()
{
    // A form never placed has nothing worth keeping. A settings store that
    // cannot be written must not take the program down with the form.
    if (!Constructed())
        return;
    // Only std::exception is caught; the section written is the one named in AfterConstruction,
    // since FormClassName would give TStorePosForm by now.
    try {
        SavePosition();
    } catch (const std::exception& E) {
        TellSettingsNotSaved(E);
    }
}

void TStorePosForm::AfterConstruction()
{
    if (Constructed())
        return;
    // With a stored placement FPositioned becomes true and the base skips CentreOnOwner; without
    // one LoadPosition centres on the screen and the base then centres on the owner, which wins
    // whenever there is a reference window.
    FPositioned = LoadPosition();
    TAutoPosForm::AfterConstruction();
}

// ---------------------------------------------------------------------------

TPelkForm::TPelkForm(QWidget* AOwner, TFormKind AKind) : TAutoPosForm(AOwner, AKind) {}

bool TPelkForm::StorePosition()
{
    return SavePosition();
}

bool TPelkForm::RestorePosition()
{
    // Setting FPositioned keeps a later first showing from re-centring the restored form.
    FPositioned = LoadPosition();
    return FPositioned;
}

void DockFilling(QWidget* AForm, QWidget* ADockSite)
{
    // A null form does nothing; a null site only shows the form where it is.
    if (!AForm)
        return;
    if (ADockSite) {
        // A site without a layout gets a zero-margin vertical one so the form fills it; an
        // existing layout just receives the form as one more item.
        if (!ADockSite->layout()) {
            auto* L = new QVBoxLayout(ADockSite);
            L->setContentsMargins(0, 0, 0, 0);
        }
        ADockSite->layout()->addWidget(AForm);
    }
    AForm->show();
}
