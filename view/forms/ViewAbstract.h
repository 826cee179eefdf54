#pragma once
// What the drawing view form needs of its hit tester: which element lies
// under a click, whether a press has become a drag, and which vertex of the
// current element lies under the pointer. TViewClicker (ViewClicker.h) is the
// one implementation.

#include "containers/L_GENList.h"

#include <QPoint>

#include <memory>

class TViewClickerAbstract : public TObject {
public:
    ~TViewClickerAbstract() override = default;

    // A window or polygon selection is running.
    virtual bool GetBusy() const = 0;
    bool Busy() const { return GetBusy(); }
    // Finds the candidates under a click at APoint (pixels) within SelDist
    // pixels (10 for the first form) and keeps a current one.
    virtual void Click(const QPoint& APoint) = 0;
    virtual void Click(const QPoint& APoint, int SelDist) = 0;
    // Element ID of the current candidate; 0 for none.
    virtual int CurrentElement() const = 0;
    // Makes the best-ranked selectable candidate current; its ID, 0 for none.
    virtual int NearestElement() = 0;
    // The last click has a current candidate and some candidate may be
    // selected.
    virtual bool ElementClicked() const = 0;
    // A vertex of the current candidate lies in the last click's square.
    virtual bool ResizePointClicked() = 0;
    virtual int ResizePointNumber() const = 0;
    // The pointer has left the square around the last click in which a press
    // stays a press.
    virtual bool ValidMove(int AX, int AY) const = 0;
    // The selectable elements under APoint, best first: a new list of element
    // IDs (without elements) that the caller owns.
    virtual std::unique_ptr<TIDObjectList> GetElementsClicked(const QPoint& APoint) = 0;
    virtual void ShutDown() = 0;
};
