# What a release package carries about Snap7. Snap7 is LGPL-3.0 (the GPL's text with the LGPL's
# additional permissions): both texts as the verified sources ship them, a text from `template`
# that says where those sources come from, and every patch applied to them, all below
# licenses/snap7 in `component`. Texts get the line ends of `newline_style` (LF or CRLF).
function(szl_install_snap7_notice component template newline_style)
  if(SZL_SNAP7_APPLIED_PATCHES)
    string(CONCAT SZL_SNAP7_PATCH_TEXT "Patches applied to those sources, in this order, each "
                                      "in the snap7-patches folder beside this file:\n")
    foreach(_p IN LISTS SZL_SNAP7_APPLIED_PATCHES)
      get_filename_component(_name "${_p}" NAME)
      string(APPEND SZL_SNAP7_PATCH_TEXT "  ${_name}\n")
    endforeach()
  else()
    set(SZL_SNAP7_PATCH_TEXT
        "No patches were applied: the sources are built as the npm package ships them.\n")
  endif()
  set(_text "${CMAKE_CURRENT_BINARY_DIR}/SNAP7-SOURCES.txt")
  configure_file("${template}" "${_text}" @ONLY NEWLINE_STYLE ${newline_style})
  install(FILES "${SNAP7_SOURCE_DIR}/lgpl-3.0.txt" "${SNAP7_SOURCE_DIR}/gpl.txt" "${_text}"
          DESTINATION licenses/snap7 COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(SZL_SNAP7_APPLIED_PATCHES)
    install(FILES ${SZL_SNAP7_APPLIED_PATCHES} DESTINATION licenses/snap7/snap7-patches
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()
