# Build settings: identity, keys and service addresses, written into one
# generated header (build/generated/BuildConfig.h).
set(VELMORA_PACKAGE_NAME "velmora" CACHE STRING "Package name")
set(VELMORA_PACKAGE_FAMILY_NAME "velmora_1x2p3q4r5s6t7" CACHE STRING "Package family name")
set(VELMORA_STORE_PRODUCT_ID "9NVELMORA001" CACHE STRING "Store product identifier")
set(VELMORA_GAME_NAME "Velmora Dominoes" CACHE STRING "Game name")

configure_file(${CMAKE_SOURCE_DIR}/cmake/BuildConfig.h.in ${CMAKE_BINARY_DIR}/generated/BuildConfig.h @ONLY)
add_library(velmora_config INTERFACE)
target_include_directories(velmora_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(velmora_config INTERFACE
  VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}")
