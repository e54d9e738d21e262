// Reads the facts that decide how the web engine draws, from the kernel's device files and the
// display's extension list. It never starts OpenGL, which would load the graphics driver into
// the program and cost its memory and start-up time.
#pragma once

#include <gdk/gdk.h>

#include "platform/gtk/drawing_decision.h"

namespace ruvo::gtk {

MachineFacts read_machine_facts(GdkDisplay* display);

DrawingOverride read_drawing_override();

}  // namespace ruvo::gtk
