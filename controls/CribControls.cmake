# The Tool Crib's controls: the numeric edit, the numeric spin and the image
# tree. Their rules (typing, pasting, stepping, formatting, the tree's items,
# selection, layout and hot tracking) are GUI-free in kerfo_crib_controls_core
# and tested in the sanitizer build too; the controls themselves use wx.
# Included from controls/CMakeLists.txt; paths are this file's own.
kerfo_core_library(kerfo_crib_controls_core
  ${CMAKE_CURRENT_LIST_DIR}/NumericEditRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CherryTreeModel.cpp)
target_include_directories(kerfo_crib_controls_core PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(kerfo_crib_controls_core PUBLIC kerfo_geometry)

if(KERFO_WITH_GUI)
  kerfo_gui_library(kerfo_crib_controls
    ${CMAKE_CURRENT_LIST_DIR}/NumericEdit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumSpinCtrl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CherryTree.cpp)
  target_link_libraries(kerfo_crib_controls PUBLIC kerfo_crib_controls_core)
endif()
