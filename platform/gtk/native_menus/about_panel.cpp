/*
 * Opens the About panel, or brings forward the one already open; `shown` alone tells the two cases
 * apart. A new dialog goes into `shown` first, then takes its texts, lists and logo from the
 * metadata, and joins the application before it is presented.
 */
#include "platform/gtk/native_menus/about_panel.h"

#include <vector>

#include "base/translation.h"
#include "platform/gtk/gtk_app.h"
#include "platform/gtk/images.h"

namespace ruvo::gtk {

void present_about_panel(GtkApp& app, const AboutMetadata& about, TopLevelPtr& shown) {
  if (shown) {
    gtk_window_present(shown.window());
    return;
  }
  GtkAboutDialog* dialog = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
  shown.reset(GTK_WIDGET(dialog));
  if (about.name) gtk_about_dialog_set_program_name(dialog, about.name->c_str());
  if (about.version) gtk_about_dialog_set_version(dialog, about.version->c_str());
  if (about.comments) gtk_about_dialog_set_comments(dialog, about.comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(dialog, about.copyright->c_str());
  if (about.license) gtk_about_dialog_set_license(dialog, about.license->c_str());
  // The website travels in the metadata, but the panel shows no link: the service is the
  // window itself.
  const auto strings = [](const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    for (const auto& text : texts) pointers.push_back(text.c_str());
    // GTK reads these lists up to a null pointer. The pointers borrow from `texts`, and the vector
    // lives until the end of the call it is passed to.
    pointers.push_back(nullptr);
    return pointers;
  };
  if (!about.authors.empty()) gtk_about_dialog_set_authors(dialog, strings(about.authors).data());
  if (!about.credits.empty()) {
    gtk_about_dialog_add_credit_section(dialog, tr("Credits"), strings(about.credits).data());
  }
  // Without an icon of its own the panel shows the application's icon.
  GObjectPtr<GdkPixbuf> logo;
  if (about.icon) logo = pixbuf_of(*about.icon);
  // Testing the logo itself also covers an icon from which `pixbuf_of` made nothing.
  if (!logo && app.config().default_window_icon) {
    logo = pixbuf_of(image_of(*app.config().default_window_icon));
  }
  if (logo) gtk_about_dialog_set_logo(dialog, logo.get());

  gtk_window_set_application(GTK_WINDOW(dialog), app.application());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  // The signal's first argument is the dialog, so gtk_widget_destroy can be the handler itself,
  // whatever the response.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace ruvo::gtk
