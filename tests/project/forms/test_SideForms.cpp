#include "model/L_ElementIDs.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "project/forms/F_Measurements.h"
#include "project/forms/F_Sources.h"
#include "project/forms/F_WorkArea.h"
#include "tests/foundation/controls/qt_app.h"
#include "tests/model/forms/modal_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What the sections do alike with their side forms: a form made on a second
// dock site takes over the settings of the first; a dock site freed before
// its section takes the form with it, and the section goes on with the
// settings it keeps itself.
struct TSideFormCase {
    const char* What;
    std::function<void(QWidget* DockSite)> Initialize;
    std::function<QWidget*()> FormWidget;
    std::function<void()> SetSettings;
    std::function<bool()> SettingsKept;  // read through the form when there is one
};

TEST(SideForms, NewFormsTakeOverTheSettingsAndDockSitesMayGoFirst)
{
    EnsureApp();
    KeepSettingsInTemp();
    ResetProjectUnitDefs();
    GetModelElements().Clear();
    ResetElementIDs();
    InstallSourceForm();
    InstallMeasurementForm();
    InstallWorkAreaForm();
    TSourceSection Sources;
    TMeasurementSection Measurements;
    TWorkArea Areas;
    const TSideFormCase Cases[] = {
        {"sources", [&](QWidget* D) { Sources.Initialize(D); },
         [&]() -> QWidget* { return Sources.Form() ? Sources.Form()->Widget() : nullptr; },
         [&] {
             Sources.SetAllowDraw(false);
             Sources.SetCalcHeight(2.25);
         },
         [&] { return !Sources.AllowDraw() && Sources.CalcHeight() == 2.25; }},
        {"measurements", [&](QWidget* D) { Measurements.Initialize(D); },
         [&]() -> QWidget* { return Measurements.Form() ? Measurements.Form()->Widget() : nullptr; },
         [&] { Measurements.SetAllowDraw(false); }, [&] { return !Measurements.AllowDraw(); }},
        {"work areas", [&](QWidget* D) { Areas.Initialize(D); },
         [&]() -> QWidget* { return Areas.Form() ? Areas.Form()->Widget() : nullptr; },
         [&] {
             Areas.SetAllowDraw(false);
             Areas.SetLineWidth(4);
             Areas.SetBarrierLineWidth(3);
         },
         [&] { return !Areas.AllowDraw() && Areas.LineWidth() == 4 && Areas.BarrierLineWidth() == 3; }},
    };
    for (const TSideFormCase& C : Cases) {
        SCOPED_TRACE(C.What);
        auto First = std::make_unique<QWidget>();
        C.Initialize(First.get());
        QWidget* Old = C.FormWidget();
        ASSERT_NE(Old, nullptr);
        EXPECT_EQ(Old->parentWidget(), First.get());
        C.SetSettings();

        auto Second = std::make_unique<QWidget>();
        C.Initialize(Second.get());
        QWidget* New = C.FormWidget();
        ASSERT_NE(New, nullptr);
        EXPECT_EQ(New->parentWidget(), Second.get());
        EXPECT_TRUE(First->findChildren<QWidget*>().isEmpty());
        EXPECT_TRUE(C.SettingsKept());

        Second.reset();
        EXPECT_EQ(C.FormWidget(), nullptr);
        EXPECT_TRUE(C.SettingsKept());
    }
}

} // namespace
