#pragma once
// Gives a variable a value for the lifetime of the object and puts the old
// value back on every way out (a flag during a pass, a global drawer during
// one picture).

template <class T>
class TValueScope {
public:
    TValueScope(T& AVariable, T AValue) : FVariable(AVariable), FOld(AVariable) { FVariable = AValue; }
    ~TValueScope() { FVariable = FOld; }
    TValueScope(const TValueScope&) = delete;
    TValueScope& operator=(const TValueScope&) = delete;

private:
    T& FVariable;
    T FOld;
};
