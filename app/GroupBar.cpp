/*
 * Implements collapsible groups stacked in a scroll area. A click on a group's checkable caption
 * button calls Open or Close. Both keep the opened flag, the check state and the arrow in step
 * through SetOpenedState and then raise the owner's callback; Close also hides the panel. The
 * bar's layout ends in a stretch so the groups sit at the top, and each new group goes in just
 * before it.
 */
#include "app/GroupBar.h"

#include "foundation/L_CrashReport.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A group's caption bar: the arrow and the caption start at the same place in
// every group, whatever the caption's length and the blanks it is padded with;
// a caption wider than the bar is cut with an ellipsis, and the whole caption
// is the tooltip.
class TGroupCaptionButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    // The caption does not widen the bar: it is elided instead.
    QSize minimumSizeHint() const override
    {
        // Three line heights wide whatever the caption, so a long caption cannot widen the side
        // panel.
        return QSize(fontMetrics().height() * 3, QToolButton::minimumSizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The style draws only the button's frame and background. Text, icon and arrow are cleared
        // so that the arrow and caption can be drawn at fixed positions below.
        QStylePainter painter(this);
        QStyleOptionToolButton panel;
        initStyleOption(&panel);
        panel.text.clear();
        panel.icon = QIcon();
        panel.arrowType = Qt::NoArrow;
        panel.features &= ~QStyleOptionToolButton::Arrow;
        painter.drawComplexControl(QStyle::CC_ToolButton, panel);

        const int pad = fontMetrics().averageCharWidth();
        const int arrow = fontMetrics().height() * 2 / 3;
        QStyleOption mark;
        mark.initFrom(this);
        // Example: with a 15-pixel line height and an average character width of 7, the arrow is
        // 10 pixels square at x = 7, and the caption starts at x = 24.
        mark.rect = QRect(pad, (height() - arrow) / 2, arrow, arrow);
        painter.drawPrimitive(arrowType() == Qt::DownArrow ? QStyle::PE_IndicatorArrowDown
                                                           : QStyle::PE_IndicatorArrowRight,
                              mark);
        const QRect textRect = rect().adjusted(2 * pad + arrow, 0, -pad, 0);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // Padding blanks are trimmed before eliding, so they cannot shift the caption or use up
        // its width.
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text().trimmed(), Qt::ElideRight, textRect.width()));
    }
};

} // namespace

TGroup::TGroup(const QString& ACaption, TGroupBar* ABar) : QWidget(ABar)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FButton = new TGroupCaptionButton(this);
    FButton->setText(ACaption);
    FButton->setToolTip(ACaption.trimmed());
    // Checkable, so a click flips the check state before the handler reads it as open or close.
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
        // The user's command, for a crash report.
        NoteUserCommand((checked ? QStringLiteral("Öppna gruppen ") : QStringLiteral("Stäng gruppen "))
                        + Caption().trimmed());
        if (checked)
            Open();
        else
            Close();
    });
}

QString TGroup::Caption() const { return FButton->text(); }

void TGroup::SetCaption(const QString& Value)
{
    FButton->setText(Value);
    FButton->setToolTip(Value.trimmed());
}

void TGroup::SetOpenedState(bool Value)
{
    FOpened = Value;
    FButton->setChecked(Value);
    FButton->setArrowType(Value ? Qt::DownArrow : Qt::RightArrow);
}

void TGroup::Open()
{
    // When the group is already open, only the check state is put back, and OnOpen is not raised a
    // second time.
    if (FOpened) {
        FButton->setChecked(true);
        return;
    }
    SetOpenedState(true);
    // The panel stays hidden here; showing it is left to the OnOpen handler.
    if (OnOpen)
        OnOpen(this);
}

void TGroup::Close()
{
    // When the group is already closed, the check state is restored and OnClose is not raised
    // again.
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
    // The contents follow the viewport width, and with the horizontal scroll bar off only vertical
    // scrolling remains.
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
    // The group is made with the bar as parent and then moved under the contents widget that holds
    // the layout.
    group->setParent(FContents);
    // count() - 1 is the index of the trailing stretch, so the group goes after the last group and
    // before the stretch. With no groups yet it lands at index 0.
    FLayout->insertWidget(FLayout->count() - 1, group);
    FGroups.push_back(group);
    return group;
}
