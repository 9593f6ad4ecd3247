# One library per source folder; sources are picked up by glob so a new file
# needs no edit here. Static for the game; the test builds make them shared,
# since each of some forty sanitized binaries would otherwise carry its own
# copy of every library (6.5 GB in place of 2.5 GB).
set(VELMORA_ALL_LIBRARIES "" CACHE INTERNAL "")
if(VELMORA_SHARED_LIBRARIES)
  set(VELMORA_LIBRARY_KIND SHARED)
else()
  set(VELMORA_LIBRARY_KIND STATIC)
endif()

function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC;EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir ${ARG_DIRS})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(sources)
    add_library(${name} ${VELMORA_LIBRARY_KIND} ${sources})
  else()
    add_library(${name} INTERFACE)
  endif()
  if(sources)
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC})
  else()
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC})
  endif()
  set(VELMORA_ALL_LIBRARIES ${name} ${VELMORA_ALL_LIBRARIES} CACHE INTERNAL "")
endfunction()

# One test executable per tests/ subfolder (or a list of them).
function(velmora_test_folder name dirs)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(sources "")
  foreach(dir ${dirs})
    file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${dir_sources})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velmora_testsupport GTest::gmock GTest::gtest_main)
  add_dependencies(${name} velmora_content)
  # One ctest entry per executable: parameterised test names print their
  # values, which may hold addresses, so per-test filters would not be stable.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # A hang is caught by each wait's own deadline; this only bounds a whole
  # binary, which at four times the cores' load takes over 15 minutes.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
    TIMEOUT 2400)
endfunction()
