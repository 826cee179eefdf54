#include "app/GroupBar.h"

#include <QToolButton>
#include <QVBoxLayout>

TGroup::TGroup(const QString& ACaption, TGroupBar* ABar) : QWidget(ABar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FButton = new QToolButton(this);
    FButton->setText(ACaption);
    FButton->setCheckable(true);
    FButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FButton->setArrowType(Qt::RightArrow);
    FButton->setAutoRaise(false);
    FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = FButton->font();
    bold.setBold(true);
    FButton->setFont(bold);
    layout->addWidget(FButton);
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("GroupPanel"));
    FPanel->setVisible(false);
    layout->addWidget(FPanel);
    connect(FButton, &QToolButton::clicked, this, [this](bool checked) {
        if (checked)
            Open();
        else
            Close();
    });
}

QString TGroup::Caption() const { return FButton->text(); }

void TGroup::SetCaption(const QString& Value) { FButton->setText(Value); }

void TGroup::SetOpenedState(bool Value)
{
    FOpened = Value;
    FButton->setChecked(Value);
    FButton->setArrowType(Value ? Qt::DownArrow : Qt::RightArrow);
}

void TGroup::Open()
{
    if (FOpened) {
        FButton->setChecked(true);
        return;
    }
    SetOpenedState(true);
    if (OnOpen)
        OnOpen(this);
}

void TGroup::Close()
{
    if (!FOpened) {
        FButton->setChecked(false);
        return;
    }
    SetOpenedState(false);
    FPanel->setVisible(false);
    if (OnClose)
        OnClose(this);
}

TGroupBar::TGroupBar(QWidget* AParent) : QScrollArea(AParent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    FContents = new QWidget(this);
    FLayout = new QVBoxLayout(FContents);
    FLayout->setContentsMargins(2, 2, 2, 2);
    FLayout->setSpacing(2);
    FLayout->addStretch(1);
    setWidget(FContents);
}

TGroup* TGroupBar::AddGroup(const QString& ACaption)
{
    auto* group = new TGroup(ACaption, this);
    group->setParent(FContents);
    FLayout->insertWidget(FLayout->count() - 1, group);
    FGroups.push_back(group);
    return group;
}
