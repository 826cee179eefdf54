#include "foundation/controls/C_PELKButton.h"

TPelkButton::TPelkButton(QWidget* AOwner) : QPushButton(AOwner)
{
    resize(DefaultWidth, DefaultHeight);
    connect(this, &QPushButton::clicked, this, [this] { if (OnClick) OnClick(this); });
}

TPelkButton::TPelkButton(const QString& ACaption, QWidget* AOwner) : QPushButton(ACaption, AOwner)
{
    resize(DefaultWidth, DefaultHeight);
    connect(this, &QPushButton::clicked, this, [this] { if (OnClick) OnClick(this); });
}

QSize TPelkButton::sizeHint() const
{
    // Layouts give the button its default size unless its caption needs more.
    const QSize text = QPushButton::sizeHint();
    return QSize(qMax(DefaultWidth, text.width()), DefaultHeight);
}
