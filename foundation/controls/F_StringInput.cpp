/*
 * A fixed-size dialog with one line edit in a group box above OK and cancel buttons. OK is enabled
 * only while the text is not empty, and Enter cannot accept while OK is disabled. Execute and
 * GetInputString both preload the text, run the dialog modally and give back the typed text on OK.
 * InputString wraps a dialog built on the stack around Execute.
 */
#include "foundation/controls/F_StringInput.h"

#include "foundation/controls/C_PELKButton.h"
#include "foundation/controls/C_Panel.h"
#include "foundation/controls/F_MessageDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmStringInput::TfrmStringInput(QWidget* AOwner) : TPelkForm(AOwner)
{
    setWindowTitle(QStringLiteral("String input"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Text, Qt::black);
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pelkGroupBox1 = new TpelkGroupBox(this);
    pelkGroupBox1->setObjectName(QStringLiteral("pelkGroupBox1"));
    auto* boxLayout = new QVBoxLayout(pelkGroupBox1);
    edInput = new QLineEdit(pelkGroupBox1);
    edInput->setObjectName(QStringLiteral("edInput"));
    edInput->setMinimumWidth(346);
    boxLayout->addWidget(edInput);
    auto* boxMargins = new QHBoxLayout();
    boxMargins->setContentsMargins(4, 0, 4, 0);
    boxMargins->addWidget(pelkGroupBox1);
    outer->addLayout(boxMargins, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    btnOk = new TPelkButton(QStringLiteral("OK"), Panel1);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setFixedSize(70, 22);
    // As the default button, OK is what Enter presses.
    btnOk->setDefault(true);
    Button1 = new TPelkButton(QStringLiteral("Ångra"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(70, 22);
    buttons->addWidget(btnOk);
    buttons->addWidget(Button1);
    outer->addWidget(Panel1);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(edInput, &QLineEdit::textChanged, this, [this] { edInputChange(); });
    setFixedSize(373, 76);
    edInput->setFocus();
}

void TfrmStringInput::edInputChange()
{
    btnOk->setEnabled(!edInput->text().isEmpty());
}

bool TfrmStringInput::Execute(QString& AString, const QString& ACaption)
{
    if (!ACaption.isEmpty())
        setWindowTitle(ACaption);
    edInput->setText(AString);
    // Called directly because setText emits no textChanged when the text is already the same. For
    // example, a fresh dialog given an empty AString would otherwise keep OK enabled.
    edInputChange();
    edInput->setFocus();
    // On cancel AString is left untouched.
    if (exec() != QDialog::Accepted)
        return false;
    AString = edInput->text();
    return true;
}

QString TfrmStringInput::GetInputString(const QString& OrgString, const QString& ACaption)
{
    if (!ACaption.isEmpty())
        setWindowTitle(ACaption);
    edInput->setText(OrgString);
    edInput->setFocus();
    // Cancel gives back OrgString, so the caller cannot tell a cancel from an OK with unchanged
    // text.
    if (exec() != QDialog::Accepted)
        return OrgString;
    return edInput->text();
}

void TfrmStringInput::keyPressEvent(QKeyEvent* event)
{
    // F1 without modifiers opens the help for this dialog's context and consumes the key.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelpContext(HelpContext());
        event->accept();
        return;
    }
    // Enter with OK disabled must not end the dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !btnOk->isEnabled()) {
        event->accept();
        return;
    }
    // Every other key, including Enter while OK is enabled, goes to the base form.
    TPelkForm::keyPressEvent(event);
}

bool InputString(QString& AString, const QString& ACaption, QWidget* AOwner)
{
    // Built on the stack, so it is freed on return even with AOwner as its parent.
    TfrmStringInput form(AOwner);
    return form.Execute(AString, ACaption);
}
