# Build-time settings. Each is a cache variable so that a release build or a
# packager passes its own value (-DKIVO_API_BASE_URL=...). The defaults serve
# the local demo service in service/, so a plain build runs against it.
# The values end up in a generated header and nowhere else; nothing logs them.

set(KIVO_API_BASE_URL "https://localhost:47443" CACHE STRING "Base URL of the service (https only)")
set(KIVO_CLIENT_SECRET "kivo-demo-client-secret-5c1e9a7b42d8" CACHE STRING "HMAC client secret for request signing")
set(KIVO_API_KEY "" CACHE STRING "API key sent with every request (empty: none)")
set(KIVO_STORAGE_KEY "kivoDemoStorageKey-2f8b61c04e9d7" CACHE STRING "AES key for the preference mirror and stream texts (32 characters)")
set(KIVO_STORAGE_IV "kivoDemoIv-93c1e" CACHE STRING "AES IV for the preference mirror and stream texts (16 characters)")
set(KIVO_CERT_PINS "" CACHE STRING "Comma-separated SHA-256 digests of pinned server certificates (empty: the demo service's certificate)")
set(KIVO_SPKI_PINS "" CACHE STRING "Comma-separated SHA-256 digests of pinned server public keys (empty: the demo service's key)")
set(KIVO_WEBSITE_URL "https://localhost:47443/download" CACHE STRING "Public website opened for app updates")
set(KIVO_ADULT_PIN "0000" CACHE STRING "PIN that unlocks adult mode")
set(KIVO_APP_VERSION "6.0.5" CACHE STRING "Version name the client reports (x-app-version)")
set(KIVO_APP_BUILD "7" CACHE STRING "Version code the client reports (x-app-version-code) and compares with announced updates")
if(NOT KIVO_APP_BUILD MATCHES "^(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "KIVO_APP_BUILD must be a non-negative integer, got '${KIVO_APP_BUILD}'")
endif()

# Escapes a value for use inside a C++ string literal.
function(kivo_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# Hook for the demo service: it may fill these with its certificate digests.
if(NOT DEFINED KIVO_DEFAULT_CERT_PINS)
  set(KIVO_DEFAULT_CERT_PINS "")
endif()
if(NOT DEFINED KIVO_DEFAULT_SPKI_PINS)
  set(KIVO_DEFAULT_SPKI_PINS "")
endif()

function(kivo_generate_config_header target)
  set(cert "${KIVO_CERT_PINS}")
  if(cert STREQUAL "")
    set(cert "${KIVO_DEFAULT_CERT_PINS}")
  endif()
  set(spki "${KIVO_SPKI_PINS}")
  if(spki STREQUAL "")
    set(spki "${KIVO_DEFAULT_SPKI_PINS}")
  endif()
  foreach(name API_BASE_URL CLIENT_SECRET API_KEY STORAGE_KEY STORAGE_IV WEBSITE_URL ADULT_PIN APP_VERSION APP_BUILD)
    kivo_c_string(KIVO_C_${name} "${KIVO_${name}}")
  endforeach()
  kivo_c_string(KIVO_C_CERT_PINS "${cert}")
  kivo_c_string(KIVO_C_SPKI_PINS "${spki}")
  set(dir "${CMAKE_BINARY_DIR}/generated")
  configure_file("${PROJECT_SOURCE_DIR}/src/config/BuildConfig.h.in" "${dir}/kivo/BuildConfig.h" @ONLY)
  target_include_directories(${target} PUBLIC "${dir}")
endfunction()
