/*
 * Builds a button press by hand, carrying the window and the default seat's pointer device.
 */
#include "platform/gtk/gobject_ptr.h"

namespace ruvo::gtk {

GdkEventPtr pointer_press(GdkWindow* window) {
  GdkEventPtr event(gdk_event_new(GDK_BUTTON_PRESS));
  // Freeing the event releases its window, so it needs a reference of its own.
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.time = GDK_CURRENT_TIME;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event.get(), gdk_seat_get_pointer(seat));
  return event;
}

}  // namespace ruvo::gtk
