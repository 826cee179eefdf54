#pragma once
// The group bar of the main window's side panel: a column of groups, each a
// caption bar that opens and closes it and, below it, the group's panel, into
// which a side form is docked. Several groups can be open at once; the bar
// scrolls when the open groups do not fit.
//
// Opening a group raises OnOpen and leaves the showing of its panel to the
// owner (the main form shows it a moment later, so that the side form docked
// in it is laid out first); closing hides the panel at once and raises
// OnClose.

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QToolButton;
class QVBoxLayout;
class TGroupBar;

class TGroup : public QWidget {
    Q_OBJECT

public:
    TGroup(const QString& ACaption, TGroupBar* ABar);

    QString Caption() const;
    void SetCaption(const QString& Value);
    // The caption bar (a click opens or closes the group).
    QToolButton* CaptionButton() const { return FButton; }
    // The dock site of the group's side form; hidden while the group is closed.
    QWidget* Panel() const { return FPanel; }

    bool Opened() const { return FOpened; }
    // Opens the group (raising OnOpen) when it is closed.
    void Open();
    // Closes the group: the panel is hidden and OnClose raised.
    void Close();

    std::function<void(TGroup* Sender)> OnOpen;
    std::function<void(TGroup* Sender)> OnClose;

private:
    void SetOpenedState(bool Value);

    QToolButton* FButton;
    QWidget* FPanel;
    bool FOpened = false;
};

class TGroupBar : public QScrollArea {
    Q_OBJECT

public:
    explicit TGroupBar(QWidget* AParent = nullptr);

    // A new closed group at the end of the bar.
    TGroup* AddGroup(const QString& ACaption);
    int GroupCount() const { return int(FGroups.size()); }
    TGroup* Group(int AIndex) const { return FGroups.at(size_t(AIndex)); }
    const std::vector<TGroup*>& Groups() const { return FGroups; }

private:
    QWidget* FContents;
    QVBoxLayout* FLayout;
    std::vector<TGroup*> FGroups;
};
