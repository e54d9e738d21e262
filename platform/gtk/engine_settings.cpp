#include "platform/gtk/engine_settings.h"

#include "platform/gtk/drawing_probe.h"

namespace ruvo::gtk {

void apply_engine_settings(WebKitWebView* view) {
  // The machine and its display stay the same while the program runs.
  static const Drawing drawing = decide_drawing(
      read_machine_facts(gtk_widget_get_display(GTK_WIDGET(view))), read_drawing_override());
  // Without a graphics device the engine would composite through Mesa's software OpenGL: the
  // web process would need 85 to 240 MiB more for a page of text and forms (measured with
  // bench/startup_memory.py and bench/daily_use.py; see docs/using.md). With one, the engine's
  // default stays: its layers then cost the device's memory rather than the processor's time.
  if (drawing == Drawing::unaccelerated) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace ruvo::gtk
