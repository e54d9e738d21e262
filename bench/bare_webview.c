// The baseline for the shell's benchmarks: the least a WebKitGTK program does to show a URL in
// a 1280 x 800 window, plus one script message handler with reply that answers at once.
//
//   bare_webview URL [--server-cert PEM | --ca PEM] [--shell-settings]
//
// --server-cert trusts that certificate for the URL's host before the first load. --ca does
// what a development build of the shell does with its extra CA: a load that fails only for want
// of that CA is verified against it, allowed, and started again. --shell-settings gives the view
// the shell's engine settings (the shell's own routine, linked in) and its spell checking (on
// from the first key, with the same dictionaries), and keeps its website data as the shell does
// (a data manager on its own folders, cookies in SQLite), so that what the shell costs beyond
// them can be told apart from what the settings save.
//
// Downloads are saved as the shell saves them, into the download folder under a name that
// replaces no file, so that a day with downloads costs both programs the same work.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>

void apply_shell_engine_settings(WebKitWebView *view);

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

static GTlsCertificate *extra_ca;

// Allows `certificate` for the host of `uri` when the CA issued it for that host.
static gboolean allow_if_issued(WebKitWebView *view, const char *uri,
                                GTlsCertificate *certificate) {
  GUri *parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, NULL);
  if (!parsed) return FALSE;
  GSocketConnectable *identity =
      g_network_address_new(g_uri_get_host(parsed), (guint16)g_uri_get_port(parsed));
  const gboolean issued = g_tls_certificate_verify(certificate, identity, extra_ca) == 0;
  if (issued) {
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                      certificate, g_uri_get_host(parsed));
  }
  g_object_unref(identity);
  g_uri_unref(parsed);
  return issued;
}

static gboolean on_tls_errors(WebKitWebView *view, gchar *uri, GTlsCertificate *certificate,
                              GTlsCertificateFlags errors, gpointer data) {
  (void)errors;
  (void)data;
  if (!allow_if_issued(view, uri, certificate)) return FALSE;
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

// With --ca, as in the shell's development build, the service's certificate is fetched,
// verified against the CA and allowed before the page is asked for.
static const char *start_url;

static gboolean on_prefetch_certificate(GTlsConnection *connection, GTlsCertificate *certificate,
                                        GTlsCertificateFlags errors, gpointer view) {
  (void)connection;
  (void)errors;
  return allow_if_issued(view, start_url, certificate);
}

static void on_client_event(GSocketClient *client, GSocketClientEvent event,
                            GSocketConnectable *address, GIOStream *connection, gpointer view) {
  (void)client;
  (void)address;
  if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING && G_IS_TLS_CONNECTION(connection)) {
    g_signal_connect(connection, "accept-certificate", G_CALLBACK(on_prefetch_certificate), view);
  }
}

static void on_prefetched(GObject *client, GAsyncResult *result, gpointer view) {
  GSocketConnection *connection =
      g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, NULL);
  if (connection) {
    g_io_stream_close(G_IO_STREAM(connection), NULL, NULL);
    g_object_unref(connection);
  }
  webkit_web_view_load_uri(view, start_url);
}

static void load_after_prefetch(WebKitWebView *view) {
  GSocketClient *client = g_socket_client_new();
  g_socket_client_set_tls(client, TRUE);
  g_socket_client_set_timeout(client, 5);
  g_signal_connect(client, "event", G_CALLBACK(on_client_event), view);
  g_socket_client_connect_to_uri_async(client, start_url, 443, NULL, on_prefetched, view);
  g_object_unref(client);
}

// The shell's way of keeping website data: cookies with an expiry outlive the program, so a
// warm start finds the session a person signed in to.
static WebKitWebContext *context_keeping_website_data(void) {
  char *data = g_build_filename(g_get_user_data_dir(), "bare_webview", NULL);
  char *cache = g_build_filename(g_get_user_cache_dir(), "bare_webview", NULL);
  char *cookies = g_build_filename(data, "cookies.sqlite", NULL);
  g_mkdir_with_parents(data, 0700);
  WebKitWebsiteDataManager *manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, NULL);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  WebKitWebContext *context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  g_free(cookies);
  g_free(cache);
  g_free(data);
  return context;
}

static gboolean trust_server_certificate(WebKitWebContext *context, const char *url,
                                         const char *pem_path) {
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
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, g_uri_get_host(uri));
  g_object_unref(certificate);
  g_uri_unref(uri);
  return TRUE;
}

static char *free_download_path(const char *folder, const char *suggested) {
  char *name = g_path_get_basename(suggested && *suggested ? suggested : "download");
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || strcmp(name, G_DIR_SEPARATOR_S) == 0) {
    g_free(name);
    name = g_strdup("download");
  }
  char *path = g_build_filename(folder, name, NULL);
  for (int n = 1; g_file_test(path, G_FILE_TEST_EXISTS); n++) {
    char *numbered = g_strdup_printf("%d-%s", n, name);
    g_free(path);
    path = g_build_filename(folder, numbered, NULL);
    g_free(numbered);
  }
  g_free(name);
  return path;
}

static gboolean on_decide_destination(WebKitDownload *download, gchar *suggested, gpointer data) {
  (void)data;
  const char *special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  char *folder = special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", NULL);
  g_mkdir_with_parents(folder, 0700);
  char *path = free_download_path(folder, suggested);
  char *uri = g_filename_to_uri(path, NULL, NULL);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  g_free(path);
  g_free(folder);
  return TRUE;
}

static void on_download_started(WebKitWebContext *context, WebKitDownload *download,
                                gpointer data) {
  (void)context;
  (void)data;
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), NULL);
}

// Takes --shell-settings out of the arguments wherever it stands; true when it was there.
static gboolean take_flag(int *argc, char **argv, const char *flag) {
  for (int i = 1; i < *argc; i++) {
    if (strcmp(argv[i], flag) == 0) {
      memmove(&argv[i], &argv[i + 1], (size_t)(*argc - i) * sizeof *argv);
      --*argc;
      return TRUE;
    }
  }
  return FALSE;
}

// With RUVO_STARTUP_TRACE naming a file, the steps it shares with the shell are traced as the
// shell traces its own ("name start-ms duration-ms" lines), so that the benchmark can set the two
// side by side.
static double step_started;
static void step_begin(void) { step_started = g_get_real_time() / 1000.0; }
static void step_end(const char *name) {
  const char *path = g_getenv("RUVO_STARTUP_TRACE");
  FILE *trace = path ? fopen(path, "a") : NULL;
  if (!trace) return;
  fprintf(trace, "%s %.3f %.3f\n", name, step_started, g_get_real_time() / 1000.0 - step_started);
  fclose(trace);
}

int main(int argc, char **argv) {
  step_begin();
  gtk_init(&argc, &argv);
  step_end("gtk");
  const gboolean shell_settings = take_flag(&argc, argv, "--shell-settings");
  const gboolean with_cert = argc == 4 && strcmp(argv[2], "--server-cert") == 0;
  const gboolean with_ca = argc == 4 && strcmp(argv[2], "--ca") == 0;
  if (argc != 2 && !with_cert && !with_ca) {
    fprintf(stderr, "usage: %s URL [--server-cert PEM | --ca PEM] [--shell-settings]\n",
            argv[0]);
    return 2;
  }
  step_begin();
  WebKitWebContext *context =
      shell_settings ? context_keeping_website_data() : webkit_web_context_get_default();
  step_end("website data");
  if (with_cert && !trust_server_certificate(context, argv[1], argv[3])) return 1;
  if (with_ca && !(extra_ca = g_tls_certificate_new_from_file(argv[3], NULL))) {
    fprintf(stderr, "bare_webview: cannot read the CA %s\n", argv[3]);
    return 1;
  }

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::bare",
                   G_CALLBACK(on_message_with_reply), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", NULL);

  step_begin();
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), NULL);
  step_end("window");

  step_begin();
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  if (shell_settings) apply_shell_engine_settings(WEBKIT_WEB_VIEW(view));
  if (extra_ca) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), NULL);
  g_signal_connect(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)), "download-started",
                   G_CALLBACK(on_download_started), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  step_end("view");
  step_begin();
  start_url = argv[1];
  if (extra_ca) load_after_prefetch(WEBKIT_WEB_VIEW(view));
  else webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  step_end("load request");
  gtk_widget_show_all(window);

  gtk_main();
  return 0;
}
