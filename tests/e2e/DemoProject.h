#pragma once
// The demo project that comes with the program, made in code: a workshop
// hall of 40 x 25 m with a control room inside it, drawn over a floor plan
// that this code draws too. Everything goes through the program's own
// classes, the way a user's clicks and typing would reach them, so that the
// committed files app/demo/demo.qir and app/demo/demo_plan.png can be made
// again at any time (`make demo`) and compared byte for byte.
//
// The plan covers 44 x 29 m at 20 pixels per metre; the hall's inner walls
// run from (2, 2) to (42, 27) in world metres, y upwards.

#include "foundation/L_GeoTypes.h"

#include <QImage>
#include <QString>

class TProjectData;

namespace DemoProject {

// Pixels per metre of the plan picture, and its size in pixels.
constexpr double PlanScale = 20.0;
constexpr int PlanWidth = 880;
constexpr int PlanHeight = 580;

// The committed files' names (they begin with "demo", as the demo action
// wants them beside the program).
inline const char* const ProjectFileName = "demo.qir";
inline const char* const PlanFileName = "demo_plan.png";

// The plan's pixel at a world position, and back.
QPointF PlanPixel(const TRPoint& AWorld);
TRPoint PlanWorld(const QPointF& APixel);

// The floor plan: walls, doors, the control room, machine outlines and a
// scale bar of 5 m, in black, greys and white only (no text, so that the
// picture does not depend on the fonts installed).
QImage DrawPlan();
// The plan's PNG bytes, the same on every run.
QByteArray PlanPngBytes();

// Fills a new project: the plan (by its file name alone, at its scale) as
// background, the hall and the control room, one barrier, six sources with
// spectra (five machines and the control room's ventilation unit), three
// measurements, two employees with their work positions and hours, one named
// view, and the project's name, memo and information lines.
// The indicators are set to their defaults with the first one contoured from
// the sources. The plan is loaded when it lies in the open project's folder
// (ProjectFileName); elsewhere the background keeps only its name and scale.
void Fill(TProjectData& AProject);

} // namespace DemoProject
