#pragma once
// Collectors that take Double values one by one and reduce them to one value:
// the energetic sum, the difference of two, or the maximum. One object is
// reused for many points: Clear, AddValue (or AddNoValue) per candidate,
// then Calculate.

#include <vector>

class TCumulatorAbstract {
public:
    using TValueArray = std::vector<double>;

    TCumulatorAbstract() = default;
    virtual ~TCumulatorAbstract() = default;
    TCumulatorAbstract(const TCumulatorAbstract&) = delete;
    TCumulatorAbstract& operator=(const TCumulatorAbstract&) = delete;

    void Clear() { FValues.clear(); }
    virtual void AddValue(double Value) { FValues.push_back(Value); }
    // A candidate without a value: not counted.
    virtual void AddNoValue() {}
    bool IsEmpty() const { return FValues.empty(); }
    // The values in the order of adding.
    TValueArray GetValues() const { return FValues; }
    // False, with Value untouched, when there is nothing to give.
    virtual bool Calculate(double& Value) = 0;

protected:
    std::vector<double> FValues;
};

// Energetic sum (TDecibel::Add) of the values in the order of adding.
class TCumulatorDecibel : public TCumulatorAbstract {
public:
    bool Calculate(double& Value) override;
};

// The first value minus the second; only with exactly two values.
class TCumulatorDifference : public TCumulatorAbstract {
public:
    bool Calculate(double& Value) override;
};

// The largest value.
class TCumulatorMaximum : public TCumulatorAbstract {
public:
    bool Calculate(double& Value) override;
};
