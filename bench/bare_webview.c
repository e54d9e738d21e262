// The baseline for the shell's benchmarks: the least a WebKitGTK program does to show a URL in
// a 1280 x 800 window, plus one script message handler with reply that answers at once.
//
//   bare_webview URL [SERVER_CERT_PEM]
//
// SERVER_CERT_PEM, when given, is trusted for the URL's host, so a local HTTPS service with a
// development certificate loads without a TLS error and without a second load.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>

static gboolean on_message_with_reply(WebKitUserContentManager *manager, JSCValue *value,
                                      WebKitScriptMessageReply *reply, gpointer data) {
  (void)manager;
  (void)data;
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

static void on_destroy(GtkWidget *window, gpointer data) {
  (void)window;
  (void)data;
  gtk_main_quit();
}

static gboolean trust_server_certificate(const char *url, const char *pem_path) {
  GError *error = NULL;
  GTlsCertificate *certificate = g_tls_certificate_new_from_file(pem_path, &error);
  GUri *uri = g_uri_parse(url, G_URI_FLAGS_NONE, NULL);
  if (!certificate || !uri || !g_uri_get_host(uri)) {
    fprintf(stderr, "bare_webview: cannot trust %s for %s: %s\n", pem_path, url,
            error ? error->message : "URL has no host");
    g_clear_error(&error);
    g_clear_object(&certificate);
    if (uri) g_uri_unref(uri);
    return FALSE;
  }
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificate,
                                                    g_uri_get_host(uri));
  g_object_unref(certificate);
  g_uri_unref(uri);
  return TRUE;
}

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s URL [SERVER_CERT_PEM]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  if (argc == 3 && !trust_server_certificate(argv[1], argv[2])) return 1;

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare",
                   G_CALLBACK(on_message_with_reply), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);

  GtkWidget *view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
