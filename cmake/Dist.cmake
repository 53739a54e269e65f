# The deliverable, in dist/ beside the sources: Tamok.dll as it goes to a point-of-sale
# computer, without its debug sections (code, type library and other resources as built),
# and its debug information in Tamok.dll.debug. The DLL names that file in its
# .gnu_debuglink section (with its checksum), so gdb and addr2line find it beside the DLL.
# Nothing else is put in dist/.
set(TAMOK_DIST_DIR ${CMAKE_SOURCE_DIR}/dist)
set(dist_dll ${TAMOK_DIST_DIR}/Tamok.dll)
set(dist_debug ${TAMOK_DIST_DIR}/Tamok.dll.debug)
add_custom_command(OUTPUT ${dist_dll} ${dist_debug}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAMOK_DIST_DIR}
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:Tamok> ${dist_debug}
  # The link records the file name only, and the checksum of the file just written.
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${dist_debug}
          $<TARGET_FILE:Tamok> ${dist_dll}
  DEPENDS Tamok
  COMMENT "Shipping Tamok.dll and Tamok.dll.debug in dist/"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${dist_dll} ${dist_debug})
