# Further banner sources a host of the framework may switch on (the game
# itself shows none of them).
# The Smaato ad server, scheme and host; requests go to <base>/oapi/reqAd.jsp.
# Empty means the server is unreachable and every request ends as an error.
set(VELMORA_SMAATO_BASE "" CACHE STRING "Smaato ad server base address (https)")
if(NOT VELMORA_SMAATO_BASE STREQUAL "" AND NOT VELMORA_SMAATO_BASE MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?$")
  message(FATAL_ERROR "VELMORA_SMAATO_BASE must be https://host[:port]")
endif()
# What the web view stand-in answers for the browser's user agent.
set(VELMORA_USER_AGENT "Velmora/${PROJECT_VERSION} (X11; Linux)" CACHE STRING "User agent of the web view stand-in")
if(VELMORA_USER_AGENT MATCHES "[\"\\\\]")
  message(FATAL_ERROR "VELMORA_USER_AGENT may not hold quotes or backslashes")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/AdSourceConfig.h.in ${CMAKE_BINARY_DIR}/generated/AdSourceConfig.h @ONLY)
