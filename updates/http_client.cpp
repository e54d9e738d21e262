#include "updates/http_client.h"

#include <curl/curl.h>
#include <stdlib.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <charconv>
#include <memory>
#include <mutex>

#include "updates/desktop_proxy.h"

namespace ruvo::updates {
namespace {

constexpr long max_redirects = 10;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks learn during one transfer. The last status line belongs to the final
// answer, since every answer of a redirect chain starts with one.
struct Transfer {
  const BodyChunk* on_body = nullptr;
  HttpStatus status;
  std::string server_reason;
  bool callback_failed = false;
  std::optional<Error> body_error;  // what the body's receiver said when it failed
  bool body_started = false;
};

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// "HTTP/1.1 404 Not Found": the phrase is whatever follows the code.
void read_status_line(std::string_view line, Transfer& transfer) {
  transfer.status = HttpStatus{};
  transfer.server_reason.clear();
  const auto first_blank = line.find(' ');
  if (first_blank == std::string_view::npos) return;
  std::string_view rest = line.substr(first_blank + 1);
  const auto second_blank = rest.find(' ');
  const std::string_view code = rest.substr(0, second_blank);
  std::from_chars(code.data(), code.data() + code.size(), transfer.status.code);
  if (second_blank != std::string_view::npos) {
    transfer.server_reason = trim(rest.substr(second_blank + 1));
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  try {
    if (line.starts_with("HTTP/")) {
      read_status_line(trim(line), transfer);
    } else if (is_header_named(line, "content-length")) {
      transfer.status.content_length = std::string(trim(line.substr(15)));
    } else if (is_header_named(line, "etag")) {
      transfer.status.etag = std::string(trim(line.substr(5)));
    } else if (is_header_named(line, "last-modified")) {
      transfer.status.last_modified = std::string(trim(line.substr(14)));
    } else if (is_header_named(line, "content-range")) {
      transfer.status.content_range = std::string(trim(line.substr(14)));
    }
  } catch (...) {
    transfer.callback_failed = true;
    return 0;  // makes libcurl abort the transfer
  }
  return size * count;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.status.success()) return length;
  transfer.body_started = true;
  try {
    auto taken =
        (*transfer.on_body)(transfer.status, {reinterpret_cast<const std::uint8_t*>(data), length});
    if (!taken) {
      transfer.body_error = std::move(taken).take_error();
      return 0;  // makes libcurl abort the transfer
    }
  } catch (...) {
    transfer.callback_failed = true;
    return 0;  // makes libcurl abort the transfer
  }
  return length;
}

// Adds the extra CA certificates to the store that already holds the system's.
CURLcode add_extra_cas(CURL*, void* ssl_context, void* user) {
  const auto& pem = *static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return CURLE_OUT_OF_MEMORY;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);  // a duplicate is not an error worth stopping for
    X509_free(certificate);
  }
  ERR_clear_error();  // the end of the PEM text leaves an error on the queue
  return CURLE_OK;
}

// Hands libcurl the proxy, so that neither its environment variables nor its defaults decide.
Result<> use_proxy(CURL* handle, const HttpRequest& request) {
  std::string proxy;
  if (request.proxy) {
    proxy = *request.proxy;
  } else {
    RUVO_TRY_VALUE(desktop, desktop_proxy_for(request.url));
    proxy = std::move(desktop);
  }
  if (proxy.empty()) {
    // "direct" from the desktop stands even where http_proxy says otherwise.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    return success();
  }
  if (curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK) {
    return failure("the proxy setting cannot be used by the HTTP client");
  }
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  // Whatever the proxy asks for and needs no prompt: the user and password of its URI, or
  // Kerberos (Negotiate) and NTLM single sign-on, which libcurl tries only with a user set.
  curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
  if (proxy.find('@') == std::string::npos) curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, ":");
  return success();
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string system_ca_file() {
  if (const char* file = getenv("SSL_CERT_FILE"); file && *file) return file;
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  return version && version->cainfo ? version->cainfo : "";
}

Result<HttpStatus> http_get(const HttpRequest& request, const BodyChunk& on_body) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return failure("the HTTP client could not be created");
  curl_slist* raw_headers = nullptr;
  for (const auto& header : request.headers) {
    curl_slist* grown = curl_slist_append(raw_headers, header.c_str());
    if (!grown) {
      curl_slist_free_all(raw_headers);
      return failure("out of memory");
    }
    raw_headers = grown;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

  Transfer transfer;
  transfer.on_body = &on_body;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, max_redirects);
  // A redirect must not lead off the authenticated transport.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::string ca_file = system_ca_file(); !ca_file.empty()) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
  }
  if (auto proxied = use_proxy(handle, request); !proxied) return std::move(proxied).take_error();
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit.count()));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  if (!request.extra_ca_pem.empty()) {
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &add_extra_cas);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &request.extra_ca_pem);
  }

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.body_error) return std::move(*transfer.body_error);
  if (transfer.callback_failed) return failure("the answer of " + request.url + " could not be stored");
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (error_text[0] != '\0') text += ": " + std::string(error_text);
    if (transfer.body_started) {
      return failure("error reading the response body of " + request.url + ": " + text);
    }
    return failure("error sending request for url (" + request.url + "): " + text);
  }
  long final_code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &final_code);
  transfer.status.code = final_code;
  const std::string_view standard = standard_reason_phrase(final_code);
  transfer.status.reason = standard.empty() ? transfer.server_reason : std::string(standard);
  return std::move(transfer.status);
}

}  // namespace ruvo::updates
