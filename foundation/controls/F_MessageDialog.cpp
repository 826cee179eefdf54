/*
 * Implements the program's fixed-layout message dialog and the helpers for modal work declared
 * with it. Callers set the caption, type, body, help context and buttons, then the default and
 * cancel buttons, in that order, because SetBody and SetButtons place widgets at absolute
 * positions from the current panel size and SetButtons reads the help context. Execute centres the
 * dialog and runs it modally, returning the index ButtonClick stored. The wait cursor keeps a
 * file-scope nesting count.
 */
#include "foundation/controls/F_MessageDialog.h"

#include "foundation/L_ProgramInfo.h"
#include "foundation/controls/L_PelkForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <dlfcn.h>

#include <algorithm>

namespace {

// Restores the override cursor when it goes out of scope.
class TOverrideCursor {
public:
    // FSet records whether a GUI application exists, so the destructor pops only an override it
    // pushed, and a non-GUI run touches no cursor.
    explicit TOverrideCursor(Qt::CursorShape shape) : FSet(qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        if (FSet)
            QGuiApplication::setOverrideCursor(shape);
    }
    ~TOverrideCursor()
    {
        if (FSet)
            QGuiApplication::restoreOverrideCursor();
    }
    TOverrideCursor(const TOverrideCursor&) = delete;
    TOverrideCursor& operator=(const TOverrideCursor&) = delete;

private:
    bool FSet;
};

// Number of BeginWaitCursor calls not yet matched by an EndWaitCursor.
int WaitCursorCount = 0;

}  // namespace

// ---------------------------------------------------------------------------

TfrmMessageDialog::TfrmMessageDialog(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // All layout below uses fixed coordinates in this 300 by 108 area: the panel is 294 by 71 at
    // 3,3, the icon 55 wide, and the body takes the remaining 239.
    SetClientSize(300, 108);

    MessagePanel = new QWidget(this);
    MessagePanel->setObjectName(QStringLiteral("MessagePanel"));
    MessagePanel->setGeometry(3, 3, 294, 71);
    MessageIcon = new QLabel(MessagePanel);
    MessageIcon->setObjectName(QStringLiteral("MessageIcon"));
    MessageIcon->setAlignment(Qt::AlignCenter);
    MessageIcon->setGeometry(0, 0, 55, 71);
    lblBody = new QLabel(MessagePanel);
    lblBody->setObjectName(QStringLiteral("lblBody"));
    lblBody->setTextFormat(Qt::PlainText);
    lblBody->setWordWrap(true);
    lblBody->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblBody->setGeometry(55, 0, 294 - 55, 71);
}

TfrmMessageDialog::~TfrmMessageDialog() = default;

int TfrmMessageDialog::ScaleForMonitor(int x) const
{
    QScreen* s = screen();
    // Scales against 96 dpi with integer division: at 144 dpi, 32 gives 48; at 120 dpi, 57 gives
    // 71. With no screen or a non-positive density, x comes back unchanged.
    const int dpi = s ? qRound(s->logicalDotsPerInch()) : 96;
    return x * (dpi > 0 ? dpi : 96) / 96;
}

void TfrmMessageDialog::SetClientSize(int w, int h)
{
    setFixedSize(w, h);
}

void TfrmMessageDialog::SetCaption(const QString& Value)
{
    setWindowTitle(Value);
}

void TfrmMessageDialog::SetBody(const QString& Body)
{
    QString text = Body;
    text.replace(QLatin1Char('$'), QLatin1Char('\n'));
    lblBody->setText(text);
    // This is the height the wrapped text needs at the label's current width. It is -1 when the
    // label has no height-for-width, and then the size hint is used.
    int textHeight = lblBody->heightForWidth(lblBody->width());
    if (textHeight < 0)
        textHeight = lblBody->sizeHint().height();
    // The room for text is 57 scaled pixels. At 96 dpi, a body needing 85 pixels grows everything
    // by 28: the dialog from 108 to 136 and the panel from 71 to 99, and any buttons already made
    // move down 28.
    const int grow = textHeight - ScaleForMonitor(57);
    if (grow > 0) {
        SetClientSize(width(), height() + grow);
        for (QPushButton* b : ButtonArray)
            b->move(b->x(), b->y() + grow);
        MessagePanel->resize(MessagePanel->width(), MessagePanel->height() + grow);
    }
    // Label and icon take the panel's full height, so the text stays vertically centred and the
    // icon stays centred beside it.
    lblBody->resize(lblBody->width(), MessagePanel->height());
    MessageIcon->resize(MessageIcon->width(), MessagePanel->height());
}

void TfrmMessageDialog::SetMessageType(TMessageType MessageType)
{
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (MessageType) {
    case MtMessage: icon = QStyle::SP_MessageBoxInformation; break;
    case MtWarning: icon = QStyle::SP_MessageBoxWarning; break;
    case MtError: icon = QStyle::SP_MessageBoxCritical; break;
    case MtQuestion: icon = QStyle::SP_MessageBoxQuestion; break;
    }
    const int size = ScaleForMonitor(32);
    MessageIcon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
}

void TfrmMessageDialog::SetHelp(THelpContext MsgHelpContext)
{
    FHelpContext = MsgHelpContext;
}

void TfrmMessageDialog::SetButtons(const QStringList& Buttons)
{
    const QStringList captions = Buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : Buttons;
    // Calling again rebuilds the row. The cancel index is reset because the old indexes no longer
    // apply.
    for (QPushButton* b : ButtonArray)
        delete b;
    ButtonArray.clear();
    FCancelButton = -1;
    for (const QString& caption : captions) {
        auto* b = new QPushButton(caption, this);
        connect(b, &QPushButton::clicked, this, [this, b] { ButtonClick(b); });
        ButtonArray.push_back(b);
    }
    // The help button comes last and counts as an index for SetDefaultButton and SetCancelButton.
    // Clicking it opens help and leaves the dialog open.
    if (FHelpContext != 0) {
        auto* b = new QPushButton(QStringLiteral("Hjälp"), this);
        connect(b, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
        ButtonArray.push_back(b);
    }

    const int n = static_cast<int>(ButtonArray.size());
    // Buttons sit 6 scaled pixels below the panel; at 96 dpi that is 3 + 71 + 6 = 80.
    const int top = MessagePanel->y() + MessagePanel->height() + ScaleForMonitor(6);
    const int h = ScaleForMonitor(25);
    const int w = ScaleForMonitor(68);
    if (n == 1) {
        QPushButton* b = ButtonArray.front();
        // A lone button is centred under the panel and shifted 8 to the right: at 96 dpi, x = (294
        // - 68) / 2 + 3 + 8 = 124.
        b->setGeometry((MessagePanel->width() - w) / 2 + MessagePanel->x() + ScaleForMonitor(8), top, w, h);
        b->setVisible(true);
        return;
    }
    // Several buttons are right-aligned, reserving 74 per button but placed 71 apart. At 96 dpi,
    // three buttons start at 3 + 294 - 222 + 8 = 83 and the last one ends at 293.
    int x0 = MessagePanel->x() + MessagePanel->width() - n * ScaleForMonitor(74) + ScaleForMonitor(8);
    if (x0 < 0) {
        // A row wider than the dialog widens the dialog, panel and label. At 96 dpi, five buttons
        // give x0 = -65, so the dialog gains 73 pixels to 373 wide and the row starts at 6.
        const int wider = ScaleForMonitor(8 - x0);
        SetClientSize(width() + wider, height());
        MessagePanel->resize(MessagePanel->width() + wider, MessagePanel->height());
        lblBody->resize(lblBody->width() + wider, lblBody->height());
        x0 = 6;
    }
    for (int k = 0; k < n; ++k) {
        ButtonArray[k]->setGeometry(x0 + k * ScaleForMonitor(71), top, w, h);
        ButtonArray[k]->setVisible(true);
    }
    ButtonArray.front()->setDefault(true);
}

void TfrmMessageDialog::SetDefaultButton(int ButtonNr)
{
    if (ButtonNr < 0 || ButtonNr >= static_cast<int>(ButtonArray.size()))
        return;
    for (QPushButton* b : ButtonArray)
        b->setDefault(false);
    ButtonArray[ButtonNr]->setDefault(true);
    ButtonArray[ButtonNr]->setFocus();
}

void TfrmMessageDialog::SetCancelButton(int ButtonNr)
{
    if (ButtonNr < 0 || ButtonNr >= static_cast<int>(ButtonArray.size()))
        return;
    FCancelButton = ButtonNr;
}

void TfrmMessageDialog::ButtonClick(QPushButton* button)
{
    const auto it = std::find(ButtonArray.begin(), ButtonArray.end(), button);
    if (it == ButtonArray.end())
        return;
    const int index = static_cast<int>(it - ButtonArray.begin());
    // The cancel button reports through reject, which leaves ResValue at -1.
    if (index != FCancelButton) {
        ResValue = index;
        accept();
    } else {
        reject();
    }
}

void TfrmMessageDialog::HelpButtonClick()
{
    ShowHelpContext(FHelpContext);
}

void TfrmMessageDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the cancel button; without one it does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (FCancelButton >= 0 && FCancelButton < static_cast<int>(ButtonArray.size()))
            ButtonArray[FCancelButton]->click();
        // Accepting the event keeps it from QDialog, whose own Escape handling would reject the
        // dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

int TfrmMessageDialog::Execute()
{
    if (windowTitle().isEmpty())
        SetCaption(ProgramTitle);
    if (ButtonArray.empty())
        SetButtons(QStringList());
    // Reset here so that the close box, which rejects, also returns -1.
    ResValue = -1;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
    exec();
    return ResValue;
}

int ShowMessageDialog(TMessageType MessageType, const QString& Caption, const QString& Body,
                      const QStringList& Buttons, THelpContext HelpContext, int DefaultButton, int CancelButton)
{
    // Shows the arrow over any wait cursor while the dialog is up; the cursor is popped again on
    // return.
    TOverrideCursor arrow(Qt::ArrowCursor);
    TfrmMessageDialog dlg(ApplicationMainForm());
    dlg.SetCaption(Caption);
    dlg.SetMessageType(MessageType);
    dlg.SetBody(Body);
    dlg.SetHelp(HelpContext);
    dlg.SetButtons(Buttons);
    dlg.SetDefaultButton(DefaultButton);
    if (CancelButton >= 0)
        dlg.SetCancelButton(CancelButton);
    return dlg.Execute();
}

int ShowWarningDialog(const QString& Caption, const QString& Body, const QStringList& Buttons,
                      THelpContext HelpContext, int DefaultButton, int CancelButton)
{
    return ShowMessageDialog(MtWarning, Caption, Body, Buttons, HelpContext, DefaultButton, CancelButton);
}

bool ShowHelpContext(THelpContext HelpContext)
{
    const QDir help(QCoreApplication::applicationDirPath() + QStringLiteral("/help"));
    for (const QString& page : {QString::number(HelpContext) + QStringLiteral(".html"), QStringLiteral("index.html")}) {
        const QString path = help.filePath(page);
        // The first page that exists decides the result: if opening it fails, index.html is not
        // tried.
        if (QFileInfo(path).isFile())
            return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
    return false;
}

// ---------------------------------------------------------------------------

void BeginWaitCursor()
{
    // Only the outermost Begin pushes an override, and only in a GUI application.
    if (WaitCursorCount == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++WaitCursorCount;
}

void EndWaitCursor()
{
    if (WaitCursorCount == 0)
        return;
    --WaitCursorCount;
    if (WaitCursorCount == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

int WaitCursorDepth()
{
    return WaitCursorCount;
}

bool ProcessPendingMessages()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    // The connection is made once, on the first call. From aboutToQuit on, every call returns
    // false without processing events.
    static bool quitting = false;
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { quitting = true; });
    }
    if (quitting)
        return false;
    // Runs pending events now, so their handlers can run re-entrantly inside the caller.
    QCoreApplication::processEvents();
    return true;
}

bool IsIDERunning()
{
    // The environment's main process, by its command name.
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool isPid = false;
        it.fileName().toInt(&isPid);
        if (!isPid)
            continue;
        QFile comm(dir + QStringLiteral("/comm"));
        // Processes that ended or cannot be read are skipped.
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        // The kernel limits comm to 15 characters; the match ignores case.
        const QString name = QString::fromLocal8Bit(comm.read(64)).trimmed();
        if (name.compare(QLatin1String("qtcreator"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool IsFunctionExported(const QString& LibraryName, const QString& FunctionName)
{
    // The name is encoded for the file system; a name without a slash is looked up on the loader's
    // search path.
    const QByteArray lib = QFile::encodeName(LibraryName);
    // Already loaded: take a reference to it; otherwise load it for the test.
    void* handle = dlopen(lib.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(lib.constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return false;
    // dlsym on a handle also searches the libraries loaded as its dependencies.
    const bool exported = dlsym(handle, FunctionName.toUtf8().constData()) != nullptr;
    // Releases the reference that whichever dlopen succeeded above took.
    dlclose(handle);
    return exported;
}
