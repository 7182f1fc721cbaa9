# The Windows programs' version resources, made from the project's version so that a release
# changes it in one place: project() in the top CMakeLists.txt.

# Writes TARGET's version resource, with DESCRIPTION as the file's description, into the current
# build folder as TARGET_version_info.rc and returns its path in OUT_VAR.
function(sismova_version_info TARGET DESCRIPTION OUT_VAR)
  set(SISMOVA_RC_TARGET ${TARGET})
  set(SISMOVA_RC_FILENAME ${TARGET}.exe)
  set(SISMOVA_RC_DESCRIPTION ${DESCRIPTION})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_version_info.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  set(${OUT_VAR} ${rc} PARENT_SCOPE)
endfunction()
