#pragma once
// The print job that the project sections add their pages and tables to. The
// model only passes it on.

#include "containers/L_GENList.h"

class TPrintJob : public TObject {
public:
    ~TPrintJob() override = default;
};
