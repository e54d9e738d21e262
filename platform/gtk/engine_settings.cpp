#include "platform/gtk/engine_settings.h"

namespace ruvo::gtk {

void apply_engine_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // The service is text, forms and a few images, which the processor draws as fast as a
  // graphics card would. Without the OpenGL stack the web process starts sooner and needs
  // about 90 MiB less (measured with bench/startup_memory.py; see the README).
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace ruvo::gtk
