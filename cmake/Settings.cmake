# Build settings: identity, keys and service addresses, written into one
# generated header (build/generated/BuildConfig.h).
set(VELMORA_PACKAGE_NAME "velmora" CACHE STRING "Package name")
set(VELMORA_PACKAGE_FAMILY_NAME "velmora_1x2p3q4r5s6t7" CACHE STRING "Package family name")
set(VELMORA_STORE_PRODUCT_ID "9nvelmora0001" CACHE STRING "Store product identifier (13 lower-case letters and digits)")
# Build folders configured before the identifier took its 13-character shape.
if(VELMORA_STORE_PRODUCT_ID STREQUAL "9NVELMORA001")
  set(VELMORA_STORE_PRODUCT_ID "9nvelmora0001" CACHE STRING "Store product identifier (13 lower-case letters and digits)" FORCE)
endif()
if(NOT VELMORA_STORE_PRODUCT_ID MATCHES "^[a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9][a-z0-9]$")
  message(FATAL_ERROR "VELMORA_STORE_PRODUCT_ID must be 13 lower-case letters and digits")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ServiceSettings.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/AdSourceSettings.cmake)
set(VELMORA_GAME_NAME "Velmora Dominoes" CACHE STRING "Game name")
# The page where players review the game. Empty: the main menu offers no
# review button and no review prompt.
set(VELMORA_REVIEW_ADDRESS "" CACHE STRING "Review page of the game (https), empty for none")
if(NOT VELMORA_REVIEW_ADDRESS STREQUAL "" AND NOT VELMORA_REVIEW_ADDRESS MATCHES "^https://[^ ]+$")
  message(FATAL_ERROR "VELMORA_REVIEW_ADDRESS must be an https address (or empty)")
endif()

# Settings file: the validation marker and the cipher layer's key material.
# These values are part of the file format; changing the marker makes every
# existing settings file load as defaults. The key material is deliberately
# 164 bytes long, a length AES does not accept, so the cipher layer passes the
# XML through unchanged and the file stays plain text.
set(VELMORA_SETTINGS_INTEGRITY_CHECK "203042930" CACHE STRING "Settings file validation marker")
set(VELMORA_SETTINGS_ENCRYPTION_SEED "645115" CACHE STRING "Seed of the settings key builder and session marker")
set(VELMORA_SETTINGS_KEY_ALPHABET "ebga60njs5fzticd3xq19rp8u2yo4kwlhv7" CACHE STRING "Settings key builder alphabet (35 characters)")
set(VELMORA_SETTINGS_KEY_SUFFIX "o9sn5qzfyefbk5rvv7u49mh3g5vjt2q83qxkhbsimdj5t2i8xsrny6bp0r3ddfuaolt65o9m1gg9ozquxmcms05xb612htu8p0symv4gewl4y6bi7g4kmojlow4scc2xka1z" CACHE STRING "Fixed 132-character tail of the settings key string")

set(VELMORA_DROVEL_APP_KEY "" CACHE STRING "Promotion service application key (32 letters and digits)")
set(VELMORA_KORVANE_APP_KEY "" CACHE STRING "Ad kit application key (15 letters and digits)")
# Promotion service: the debug and staging key, the two service bases and the
# game's A/B-test tag. An empty base means the service is unreachable (the
# client works from its cache); a loopback base (http://127.0.0.1:port) lets a
# build talk to a fake service started by hand.
set(VELMORA_DROVEL_DEBUG_APP_KEY "" CACHE STRING "Promotion service debug and staging key (32 letters and digits)")
set(VELMORA_DROVEL_PRODUCTION_BASE "" CACHE STRING "Promotion service production base address (https)")
set(VELMORA_DROVEL_TEST_BASE "" CACHE STRING "Promotion service test base address (http)")
set(VELMORA_DROVEL_ABTEST_TAG "velmora_dynamic_minimization" CACHE STRING "The game's A/B-test tag")
# The ad kit's initialisation: the publisher's shared folder and the privacy
# page's links (the maker's games page and logo; empty: no link).
set(VELMORA_KORVANE_PUBLISHER_FOLDER "Velmora" CACHE STRING "Ad kit publisher shared folder name")
set(VELMORA_MAKER_GAMES_PAGE_URL "" CACHE STRING "The maker's games web page (https), shown by the ad kit's privacy page")
set(VELMORA_MAKER_LOGO_URL "" CACHE STRING "The maker's logo image (https), shown by the ad kit's privacy page")
foreach(size 300x250 160x600 250x250 728x90)
  set(VELMORA_KORVANE_AD_${size} "banner_${size}" CACHE STRING "Ad kit unit id of the ${size} banner")
endforeach()
# Store pages of offers: an https pattern in which "{id}" stands for a store
# product id or the maker's collection id (ids are held to [A-Za-z0-9._-]).
# An empty pattern or collection id leaves those links unopened (logged).
set(VELMORA_STORE_PRODUCT_PAGE_PATTERN "https://apps.microsoft.com/detail/{id}" CACHE STRING "Store page of a product, https, {id} for its id")
set(VELMORA_STORE_COLLECTION_PAGE_PATTERN "" CACHE STRING "Store page of the maker's collection, https, {id} for its id")
set(VELMORA_DROVEL_STORE_COLLECTION_ID "" CACHE STRING "The maker's store collection id")
foreach(pattern VELMORA_STORE_PRODUCT_PAGE_PATTERN VELMORA_STORE_COLLECTION_PAGE_PATTERN)
  if(NOT ${pattern} STREQUAL "" AND NOT ${pattern} MATCHES "^https://[^ \"]*[{]id[}][^ \"]*$")
    message(FATAL_ERROR "${pattern} must be an https address holding {id}")
  endif()
endforeach()
if(NOT VELMORA_DROVEL_STORE_COLLECTION_ID MATCHES "^[A-Za-z0-9._-]*$")
  message(FATAL_ERROR "VELMORA_DROVEL_STORE_COLLECTION_ID may hold only letters, digits and . _ -")
endif()
# The tag goes into the session query as it stands.
if(NOT VELMORA_DROVEL_ABTEST_TAG MATCHES "^[A-Za-z0-9_.-]+$")
  message(FATAL_ERROR "VELMORA_DROVEL_ABTEST_TAG may hold only letters, digits and _ . -")
endif()
if(NOT VELMORA_DROVEL_PRODUCTION_BASE STREQUAL "" AND NOT VELMORA_DROVEL_PRODUCTION_BASE MATCHES "^https://[^ ]+$"
   AND NOT VELMORA_DROVEL_PRODUCTION_BASE MATCHES "^http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?$")
  message(FATAL_ERROR "VELMORA_DROVEL_PRODUCTION_BASE must be https (or a loopback http address)")
endif()
if(NOT VELMORA_DROVEL_TEST_BASE STREQUAL "" AND NOT VELMORA_DROVEL_TEST_BASE MATCHES "^http://[^ ]+$")
  message(FATAL_ERROR "VELMORA_DROVEL_TEST_BASE must be a plain http address")
endif()
foreach(key VELMORA_DROVEL_APP_KEY VELMORA_DROVEL_DEBUG_APP_KEY)
  if(NOT ${key} MATCHES "^[A-Za-z0-9]*$")
    message(FATAL_ERROR "${key} may hold only letters and digits")
  endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/DrovelConfig.h.in ${CMAKE_BINARY_DIR}/generated/DrovelConfig.h @ONLY)
# Where an installed program finds its content, relative to its own folder.
include(GNUInstallDirs)
file(RELATIVE_PATH VELMORA_INSTALLED_CONTENT_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/velmora/Content)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
add_library(velmora_config INTERFACE)
target_include_directories(velmora_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
