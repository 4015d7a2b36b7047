# Helpers that keep the layers apart.
#
#   kerfo_core_library(name SOURCES...)  a static library that must never use wx
#                                         (geometry, tool data, job model, engine, stand-in host)
#   kerfo_gui_library(name SOURCES...)   a static library that may use wx
#   kerfo_add_test(name SOURCES ... LIBS ... [NEEDS_X] [NEEDS_GL])
#
# The boundary is mechanical twice over: wx's headers live outside the default
# include path and only kerfo::wx adds them, so a GUI-free library that
# includes <wx/...> does not compile; and kerfo_check_layer_boundaries() walks
# every GUI-free library's link closure at configure time and fails if
# kerfo::wx appears in it.

set_property(GLOBAL PROPERTY KERFO_CORE_LIBRARIES "")

function(kerfo_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_definitions(${name} PRIVATE KERFO_GUI_FREE=1)
  set_property(GLOBAL APPEND PROPERTY KERFO_CORE_LIBRARIES ${name})
endfunction()

function(kerfo_gui_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC kerfo::wx)
endfunction()

function(_kerfo_link_closure target out_var)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(aliased ${t} ALIASED_TARGET)
      if(aliased)
        list(APPEND todo ${aliased})
        continue()
      endif()
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      foreach(l IN LISTS libs ilibs)
        if(l AND NOT l MATCHES "NOTFOUND$" AND NOT l MATCHES "^\\$<")
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

function(kerfo_check_layer_boundaries)
  get_property(cores GLOBAL PROPERTY KERFO_CORE_LIBRARIES)
  foreach(lib IN LISTS cores)
    _kerfo_link_closure(${lib} closure)
    if("kerfo_wx" IN_LIST closure OR "kerfo::wx" IN_LIST closure)
      message(FATAL_ERROR "GUI-free library ${lib} links wxWidgets (through: ${closure})")
    endif()
  endforeach()
endfunction()

# Tests that need an X display are labelled "x"; the test script runs the
# whole ctest under one xvfb-run, so they find $DISPLAY. SERIAL tests run
# alone: they move the shared pointer, press keys or read the screen, which
# another test's windows would disturb.
function(kerfo_add_test name)
  cmake_parse_arguments(T "NEEDS_X;NEEDS_GL;SERIAL" "" "SOURCES;LIBS" ${ARGN})
  if(T_NEEDS_X AND NOT KERFO_WITH_GUI)
    return()
  endif()
  if(T_NEEDS_GL AND NOT KERFO_WITH_GL)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # Tests include their shared helpers as "tests/support/...".
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    KERFO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KERFO_SHARED_GCODE_DIR="${KERFO_SHARED_GCODE_DIR}"
    KERFO_HOST_DIR="${KERFO_HOST_DIR}"
    KERFO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  # One label: "x" for tests that open windows, "gl" for off-screen OpenGL.
  set(props TIMEOUT ${KERFO_TEST_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(T_NEEDS_X)
    # One window test at a time on the display: their windows would cover
    # each other, and the tests that compare what the screen shows would
    # see another test's window.
    list(APPEND props LABELS x RESOURCE_LOCK x_display)
  elseif(T_NEEDS_GL)
    list(APPEND props LABELS gl)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()
