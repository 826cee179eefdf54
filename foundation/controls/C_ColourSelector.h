#pragma once
// A colour drop-down: the standard colours, each with its swatch, and a last
// entry that opens the colour chooser (through the replaceable standard
// dialogs) preset with the selected colour; a colour chosen there is added
// and selected, a cancelled chooser keeps the selection.

#include <QColor>
#include <QComboBox>

#include <functional>

class TColourSelector : public QComboBox {
    Q_OBJECT

public:
    explicit TColourSelector(QWidget* AParent = nullptr);

    QColor SelectedColor() const;
    // A colour not in the list is added before the chooser entry.
    void SetSelectedColor(const QColor& AColour);
    // The index of the entry that opens the chooser.
    int ChooserIndex() const { return count() - 1; }

    std::function<void(QObject* Sender)> OnChange;

private:
    void Activated(int AIndex);
    int AddColour(const QColor& AColour, const QString& AName);

    int FLastIndex = 0;
};
