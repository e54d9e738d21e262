// The one rule every web feature checks before it acts for a page: the view shows a page of the
// service, whose origin is that of the window's start page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "base/origin.h"

namespace ruvo::gtk {

inline bool shows_service_page(WebKitWebView* view, const std::string& service_url) {
  // The URI is null before content has begun loading.
  const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
  return page && same_origin(page, service_url);
}

}  // namespace ruvo::gtk
