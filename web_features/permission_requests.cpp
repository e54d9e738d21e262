/*
 * Decides what a page is granted when it asks for a permission. A request is first checked against
 * the service's origin, then sorted by kind; microphone and camera requests go on to
 * decide_media(), which answers from the remembered choices if it can and otherwise calls ask().
 * The dialog does not block: on_request returns while it is open, and answered() later stores the
 * choice and settles the request. Each request that reaches the dialog therefore has to be kept
 * alive until then.
 */
#include "web_features/permission_requests.h"

#include <gtk/gtk.h>

#include <vector>

#include "base/url.h"
#include "web_features/service_page.h"
#include "web_features/web_texts.h"

namespace ruvo::gtk {
namespace {

constexpr const char* media_group = "media";
// These words are what the choices file holds. If they change, earlier answers match neither and
// the person is asked again.
constexpr const char* allowed = "allow";
constexpr const char* refused = "deny";

struct Device {
  const char* key;   // as remembered
  const char* (*noun)();  // in the question, in the person's language
};
constexpr Device microphone{"microphone", web_texts::microphone};
constexpr Device camera{"camera", web_texts::camera};

// One request can cover both devices. The microphone comes first, which fixes the order of the
// nouns in the question.
std::vector<Device> devices_of(WebKitUserMediaPermissionRequest* request) {
  std::vector<Device> devices;
  if (webkit_user_media_permission_is_for_audio_device(request)) devices.push_back(microphone);
  if (webkit_user_media_permission_is_for_video_device(request)) devices.push_back(camera);
  return devices;
}

// The origin as a person reads it in the question: scheme, host and a port other than the
// scheme's default.
std::string origin_of(const std::string& page) {
  const auto url = parse_url(page);
  if (!url) return page;
  std::string origin = url->scheme + "://" + url->host;
  if (url->port) origin += ":" + std::to_string(*url->port);
  return origin;
}

// Carries what the answer needs once on_request has returned, and belongs to the dialog's
// "response" connection. The copied choices hold just a file path, so they write to the same file
// as the original.
struct Question {
  GObjectPtr<WebKitPermissionRequest> request;
  RememberedChoices choices;
  std::string origin;
  std::vector<Device> devices;
};

void answered(GtkDialog* dialog, int response, gpointer data) {
  auto* question = static_cast<Question*>(data);
  const bool allow = response == GTK_RESPONSE_ACCEPT;
  // A dialog closed without an answer is asked again next time.
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
    // One answer covers every device in the request and overwrites what was stored: with the
    // microphone already allowed, refusing a question about both stores "deny" for both.
    for (const Device& device : question->devices) {
      question->choices.set(media_group, question->origin + " " + device.key,
                            allow ? allowed : refused);
    }
  }
  if (allow) webkit_permission_request_allow(question->request.get());
  else webkit_permission_request_deny(question->request.get());
  // This comes last because it ends the connection that owns the question, which must not be used
  // afterwards.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

PermissionRequests::PermissionRequests(WebKitWebView* view, std::string service_url,
                                       const std::string& identifier)
    : service_url_(std::move(service_url)), choices_(identifier) {
  request_ = SignalConnection(view, "permission-request", G_CALLBACK(on_request), this);
}

gboolean PermissionRequests::on_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self) {
  auto* requests = static_cast<PermissionRequests*>(self);
  // The origin check stands before the kinds, so a notification request from another origin is
  // refused too.
  if (!shows_service_page(view, requests->service_url_)) {
    webkit_permission_request_deny(request);
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
  } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    requests->decide_media(view, request, origin_of(webkit_web_view_get_uri(view)));
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE claims the request, including one whose answer is still to come from the dialog.
  return TRUE;
}

void PermissionRequests::decide_media(WebKitWebView* view, WebKitPermissionRequest* request,
                                      const std::string& origin) {
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  const std::vector<Device> devices = devices_of(media);
  // Sharing the screen is not something the service needs.
  if (devices.empty() || webkit_user_media_permission_is_for_display_device(media)) {
    webkit_permission_request_deny(request);
    return;
  }
  bool all_allowed = true;
  std::string nouns;
  for (const Device& device : devices) {
    const auto choice = choices_.get(media_group, origin + " " + device.key);
    // One remembered refusal settles the whole request without a question, even if the other
    // device is allowed. A device with no stored choice compares unequal to both words, so it is
    // not refused here but clears all_allowed.
    if (choice == refused) {
      webkit_permission_request_deny(request);
      return;
    }
    all_allowed = all_allowed && choice == allowed;
    // The separator goes in only before a second noun, giving "the microphone and the camera" for
    // both devices and no separator for one.
    nouns += (nouns.empty() ? "" : web_texts::device_separator()) + std::string(device.noun());
  }
  if (all_allowed) {
    webkit_permission_request_allow(request);
    return;
  }
  ask(view, request, origin, nouns);
}

void PermissionRequests::ask(WebKitWebView* view, WebKitPermissionRequest* request,
                             const std::string& origin, const std::string& devices) {
  // The translated question is the format, and the origin and devices are its arguments, so a
  // percent sign in the origin is shown as text.
  GtkWidget* dialog = gtk_message_dialog_new(
      window_of(GTK_WIDGET(view)), GTK_DIALOG_DESTROY_WITH_PARENT,
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, web_texts::permission_question(), origin.c_str(),
      devices.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), web_texts::permission_title());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), web_texts::permission_refuse(), GTK_RESPONSE_REJECT,
                         web_texts::permission_allow(),
                         GTK_RESPONSE_ACCEPT, nullptr);
  auto* question = new Question{GObjectPtr<WebKitPermissionRequest>::add_ref(request), choices_,
                                origin, devices_of(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))};
  // The question is freed with the connection rather than in answered(), so it also goes when the
  // dialog is destroyed along with its parent, unanswered.
  g_signal_connect_data(dialog, "response", G_CALLBACK(answered), question,
                        +[](gpointer data, GClosure*) { delete static_cast<Question*>(data); },
                        GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace ruvo::gtk

