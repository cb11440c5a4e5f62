// Display scaling: the toolkit settings that make the dialog follow the
// display's scaling (125 %, 150 %, 200 % ...). Call setUpDisplayScaling()
// before the application object is created; the toolkit reads these settings
// only then. Afterwards the whole window (layouts, fixed sizes, fonts and
// images) is measured in 96-DPI units and drawn at the display's factor,
// fractional factors included, and images pick their @2x variants.
#pragma once

void setUpDisplayScaling();
