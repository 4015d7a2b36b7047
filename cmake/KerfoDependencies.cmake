# Finds the libraries Kerfo builds on and wraps them as targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DXFLIB REQUIRED IMPORTED_TARGET dxflib)

if(KERFO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

if(KERFO_WITH_GL)
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  find_package(GLEW REQUIRED)
  find_package(GLUT REQUIRED)
  # Everything OpenGL that is not a window: GL 1.x, GLU, EGL, GLEW, GLUT fonts.
  add_library(kerfo_opengl INTERFACE)
  target_link_libraries(kerfo_opengl INTERFACE OpenGL::GL OpenGL::GLU OpenGL::EGL GLEW::GLEW GLUT::GLUT)
  add_library(kerfo::opengl ALIAS kerfo_opengl)
endif()

if(KERFO_WITH_GUI)
  # wx gives variables, not targets, with this cmake: wrap them in one target
  # so the layer check below can see who uses wx.
  find_package(wxWidgets 3.2 REQUIRED COMPONENTS gl core base)
  add_library(kerfo_wx INTERFACE)
  target_include_directories(kerfo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(kerfo_wx INTERFACE ${wxWidgets_DEFINITIONS}
                                                $<$<CONFIG:Debug>:${wxWidgets_DEFINITIONS_DEBUG}>)
  separate_arguments(_kerfo_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(kerfo_wx INTERFACE ${_kerfo_wx_cxx_flags})
  target_link_libraries(kerfo_wx INTERFACE ${wxWidgets_LIBRARIES} kerfo::opengl)
  add_library(kerfo::wx ALIAS kerfo_wx)
endif()
