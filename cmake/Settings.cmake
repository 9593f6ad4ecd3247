# Build settings: identity, keys and service addresses, written into one
# generated header (build/generated/BuildConfig.h).
set(VELMORA_PACKAGE_NAME "velmora" CACHE STRING "Package name")
set(VELMORA_PACKAGE_FAMILY_NAME "velmora_1x2p3q4r5s6t7" CACHE STRING "Package family name")
set(VELMORA_STORE_PRODUCT_ID "9NVELMORA001" CACHE STRING "Store product identifier")
set(VELMORA_GAME_NAME "Velmora Dominoes" CACHE STRING "Game name")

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
# Where an installed program finds its content, relative to its own folder.
include(GNUInstallDirs)
file(RELATIVE_PATH VELMORA_INSTALLED_CONTENT_DIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/velmora/Content)
configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
add_library(velmora_config INTERFACE)
target_include_directories(velmora_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
