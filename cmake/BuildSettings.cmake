# Build-time settings of the shell. The deployer sets them as CMake cache variables; nothing is
# read at run time. Invalid values stop the configuration step with a message naming the setting.

set(SERVICE_HOST "app.ruvo.ai" CACHE STRING
    "DNS host name of the web service, without scheme, port or path")
set(UPDATE_ENDPOINT "https://github.com/ruvo-ai/ruvo-desktop/releases/latest/download/latest.json"
    CACHE STRING "HTTPS URL of the release manifest")
set(UPDATE_PUBLIC_KEY "" CACHE STRING
    "base64 of the minisign public key file that verifies update packages (base64 -w0 ruvo.pub); required except in development and test builds")
set(APP_VERSION "2.0.2" CACHE STRING "Application version (semantic version)")
set(APP_IDENTIFIER "ai.ruvo.desktop" CACHE STRING "Reverse-domain identifier of the application")
set(APP_PUBLISHER "Ruvo Legal Technologies" CACHE STRING "Publisher's name")
set(APP_RELEASE_DATE "" CACHE STRING
    "Date of this release (YYYY-MM-DD), shown by software centres beside the version (empty: the day of the build, UTC)")
set(BUNDLE_KIND "app" CACHE STRING
    "Kind of installation this build is for: app (a folder of its own) or deb (a Debian package)")
set(DEB_MAINTAINER "Ruvo Legal Technologies <desktop@ruvo.ai>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")
set(EXTRA_LINK_SCHEMES "" CACHE STRING
    "Link schemes besides http, https, mailto and tel that are handed to the program registered for them, separated by commas or semicolons (afirma,msteams)")
set(DEV_SERVICE_PORT "" CACHE STRING
    "Development builds only: port of the local web service (empty: default port, production)")
set(DEV_CA_CERT "" CACHE FILEPATH
    "Development builds only: PEM file of a CA trusted in addition to the system store")

function(ruvo_setting_error name why)
  message(FATAL_ERROR "Invalid build setting ${name}=\"${${name}}\": ${why}")
endfunction()

# A DNS name: labels of letters, digits and hyphens, no scheme, port, path or user-info.
if(NOT SERVICE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$")
  ruvo_setting_error(SERVICE_HOST "must be a bare host name such as app.example.com (no scheme, port or path)")
endif()
string(TOLOWER "${SERVICE_HOST}" _ruvo_host_lower)
if(NOT _ruvo_host_lower STREQUAL SERVICE_HOST)
  ruvo_setting_error(SERVICE_HOST "must be written in lower case, as browsers hand it over")
endif()

if(NOT UPDATE_ENDPOINT MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^ \"\\\\{}]*$")
  ruvo_setting_error(UPDATE_ENDPOINT "must be an absolute https URL with a path, without blanks, quotes or placeholders")
endif()

# The public half of the test key pair, whose secret half is committed
# (tests/fixtures/release-key/): only development and test builds may trust it.
set(RUVO_TEST_PUBLIC_KEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgREIzQTAzMzZFQzk5NTc0NgpSV1JHVjVuc05nTTYyODA4ZlpFRk9iNUp6NXpCZjlESW9JNzFWS0ZSZTF0dWhVbVpkYXFURytRTQo=")
# A development build serves on DEV_SERVICE_PORT; a test build is one that builds the tests, or
# one that the tests make beside themselves (tests/CMakeLists.txt, RUVO_TEST_SUITE_BUILD). Any
# other build may be shipped, so it must name a key of the deployer's own.
if(NOT DEV_SERVICE_PORT STREQUAL "" OR RUVO_BUILD_TESTS OR RUVO_TEST_SUITE_BUILD OR RUVO_FUZZ)
  if(UPDATE_PUBLIC_KEY STREQUAL "")
    message(STATUS "UPDATE_PUBLIC_KEY is not set: this development or test build trusts the "
                   "public test key of tests/fixtures/release-key")
    set(UPDATE_PUBLIC_KEY "${RUVO_TEST_PUBLIC_KEY}")
  endif()
else()
  set(_ruvo_make_a_key "make a key pair with `minisign -G -p ruvo.pub -s ruvo.key` (keep ruvo.key secret and offline) and configure with -DUPDATE_PUBLIC_KEY=\"$(base64 -w0 ruvo.pub)\" (docs/releases.md, \"Your own update signing key\")")
  if(UPDATE_PUBLIC_KEY STREQUAL "")
    ruvo_setting_error(UPDATE_PUBLIC_KEY "a production build (without DEV_SERVICE_PORT, tests not built) needs the public key that verifies its updates: ${_ruvo_make_a_key}")
  elseif(UPDATE_PUBLIC_KEY STREQUAL RUVO_TEST_PUBLIC_KEY)
    ruvo_setting_error(UPDATE_PUBLIC_KEY "is the public test key, whose secret half is committed in tests/fixtures/release-key/, so anyone could sign updates for a production build (without DEV_SERVICE_PORT, tests not built) that trusts it: ${_ruvo_make_a_key}")
  endif()
endif()

# The key file's first line is "untrusted comment: ...", whose base64 begins "dW50cnVzdGVkIGNvbW1lbnQ6".
string(LENGTH "${UPDATE_PUBLIC_KEY}" _ruvo_key_length)
if(NOT _ruvo_key_length EQUAL 152 OR NOT UPDATE_PUBLIC_KEY MATCHES "^dW50cnVzdGVkIGNvbW1lbnQ6[A-Za-z0-9+/]+=*$")
  ruvo_setting_error(UPDATE_PUBLIC_KEY "must be the 152-character base64 of a minisign public key file (base64 -w0 key.pub)")
endif()

if(NOT APP_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  ruvo_setting_error(APP_VERSION "must be a semantic version such as 2.0.2")
endif()

# Exactly what GLib accepts when the program starts (g_application_id_is_valid: a D-Bus
# well-known name).
string(LENGTH "${APP_IDENTIFIER}" _ruvo_identifier_length)
if(_ruvo_identifier_length GREATER 255 OR
   NOT APP_IDENTIFIER MATCHES "^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$")
  ruvo_setting_error(APP_IDENTIFIER "must be a reverse-domain name such as com.example.app: two or more elements separated by dots, each of ASCII letters, digits, '_' and '-' and not beginning with a digit, at most 255 characters in all")
endif()

if(APP_PUBLISHER STREQUAL "" OR APP_PUBLISHER MATCHES "[\"\\\\\n]")
  ruvo_setting_error(APP_PUBLISHER "must be a non-empty name without quotes, backslashes or line breaks")
endif()

# Unset, the day the build is configured, in UTC; string(TIMESTAMP) takes SOURCE_DATE_EPOCH
# instead of the clock when it is set, for a build that can be reproduced.
if(APP_RELEASE_DATE STREQUAL "")
  string(TIMESTAMP APP_RELEASE_DATE "%Y-%m-%d" UTC)
endif()
if(NOT APP_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])$")
  ruvo_setting_error(APP_RELEASE_DATE "must be a date written as YYYY-MM-DD")
endif()

if(NOT BUNDLE_KIND MATCHES "^(app|deb|rpm|appimage|msi|nsis)$")
  ruvo_setting_error(BUNDLE_KIND "must be one of app, deb, rpm, appimage, msi, nsis")
endif()

if(NOT DEB_MAINTAINER MATCHES "^[^<>\"\\\\\n]+ <[^<>@ \n]+@[^<>@ \n]+>$")
  ruvo_setting_error(DEB_MAINTAINER "must be a name and an e-mail address, as Name <someone@example.com>")
endif()

# Written out as a comma-separated list in lower case. Schemes that reach the computer's files,
# run script or stand for the program itself (its local page scheme, bridge/acl.h) are refused.
string(REPLACE ";" "," _ruvo_schemes "${EXTRA_LINK_SCHEMES}")
string(REPLACE "," ";" _ruvo_schemes "${_ruvo_schemes}")
set(EXTRA_LINK_SCHEMES_LIST "")
foreach(_ruvo_scheme IN LISTS _ruvo_schemes)
  string(STRIP "${_ruvo_scheme}" _ruvo_scheme)
  if(_ruvo_scheme STREQUAL "")
    continue()
  endif()
  if(NOT _ruvo_scheme MATCHES "^[A-Za-z][A-Za-z0-9+.-]*$")
    ruvo_setting_error(EXTRA_LINK_SCHEMES "\"${_ruvo_scheme}\" is not a URI scheme: a letter followed by letters, digits, '+', '-' or '.', without the colon")
  endif()
  string(TOLOWER "${_ruvo_scheme}" _ruvo_scheme)
  if(_ruvo_scheme MATCHES "^(file|data|javascript|blob|about|ruvo)$")
    ruvo_setting_error(EXTRA_LINK_SCHEMES "\"${_ruvo_scheme}\" links are never handed to another program: they reach the computer's files, run script or stand for the program itself")
  endif()
  list(APPEND EXTRA_LINK_SCHEMES_LIST "${_ruvo_scheme}")
endforeach()
list(REMOVE_DUPLICATES EXTRA_LINK_SCHEMES_LIST)
list(JOIN EXTRA_LINK_SCHEMES_LIST "," EXTRA_LINK_SCHEMES_NORMALISED)

if(NOT DEV_SERVICE_PORT STREQUAL "")
  if(NOT DEV_SERVICE_PORT MATCHES "^[1-9][0-9]*$" OR DEV_SERVICE_PORT GREATER 65535 OR DEV_SERVICE_PORT EQUAL 443)
    ruvo_setting_error(DEV_SERVICE_PORT "must be empty or a port number from 1 to 65535 other than 443")
  endif()
endif()

set(DEV_CA_PEM "")
if(NOT DEV_CA_CERT STREQUAL "")
  if(NOT EXISTS "${DEV_CA_CERT}")
    ruvo_setting_error(DEV_CA_CERT "names no file")
  endif()
  file(READ "${DEV_CA_CERT}" DEV_CA_PEM)
  if(NOT DEV_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    ruvo_setting_error(DEV_CA_CERT "is not a PEM certificate")
  endif()
endif()

# Derived settings.
if(DEV_SERVICE_PORT STREQUAL "")
  set(SERVICE_ORIGIN "https://${SERVICE_HOST}")
else()
  set(SERVICE_ORIGIN "https://${SERVICE_HOST}:${DEV_SERVICE_PORT}")
endif()
set(START_URL "${SERVICE_ORIGIN}/dashboard")
set(FRONTEND_URL "${SERVICE_ORIGIN}/")
message(STATUS "Ruvo ${APP_VERSION} for ${SERVICE_ORIGIN}, updates from ${UPDATE_ENDPOINT}")
