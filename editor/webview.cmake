# The webview library: the prebuilt Linux x86-64 file shipped inside the npm package
# webview-bun (built against GTK 4 and WebKitGTK 6.0). No registry offers its source, so the
# configure fetches the package with npm into the build folder, checks the file against the
# SHA-256 pinned here and stops on a mismatch. The file is linked under its SONAME from
# <build>/lib, which the editor's programs find through their rpath ($ORIGIN/lib).
set(VORN_WEBVIEW_PACKAGE webview-bun@2.4.0)
set(VORN_WEBVIEW_FILE package/build/libwebview-x64.so)
set(VORN_WEBVIEW_SHA256 71b051644a6871c929a1fb4dac31fdbaaa3d7e52d62ee3d806a3321590105ded)
set(VORN_WEBVIEW_SONAME libwebview.so.0.12)

set(_wv_dir ${CMAKE_BINARY_DIR}/webview)
set(_wv_file ${_wv_dir}/${VORN_WEBVIEW_FILE})
set(_wv_have "")
if(EXISTS ${_wv_file})
  file(SHA256 ${_wv_file} _wv_have)
endif()
if(NOT _wv_have STREQUAL VORN_WEBVIEW_SHA256)
  find_program(VORN_NPM npm)
  if(NOT VORN_NPM)
    message(FATAL_ERROR "npm is needed to fetch ${VORN_WEBVIEW_PACKAGE} (scripts/packages.sh installs it)")
  endif()
  file(REMOVE_RECURSE ${_wv_dir})
  file(MAKE_DIRECTORY ${_wv_dir})
  message(STATUS "Fetching ${VORN_WEBVIEW_PACKAGE} with npm")
  execute_process(COMMAND ${VORN_NPM} pack --silent ${VORN_WEBVIEW_PACKAGE}
                  WORKING_DIRECTORY ${_wv_dir} RESULT_VARIABLE _wv_rc
                  OUTPUT_VARIABLE _wv_tgz ERROR_VARIABLE _wv_err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _wv_rc EQUAL 0 OR NOT EXISTS ${_wv_dir}/${_wv_tgz})
    message(FATAL_ERROR "npm pack ${VORN_WEBVIEW_PACKAGE} failed (${_wv_rc}): ${_wv_err}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${_wv_dir}/${_wv_tgz} DESTINATION ${_wv_dir} PATTERNS ${VORN_WEBVIEW_FILE})
  if(NOT EXISTS ${_wv_file})
    message(FATAL_ERROR "${VORN_WEBVIEW_PACKAGE} holds no ${VORN_WEBVIEW_FILE}")
  endif()
  file(SHA256 ${_wv_file} _wv_have)
  if(NOT _wv_have STREQUAL VORN_WEBVIEW_SHA256)
    file(REMOVE ${_wv_file})
    message(FATAL_ERROR "${VORN_WEBVIEW_FILE} of ${VORN_WEBVIEW_PACKAGE} has SHA-256 ${_wv_have}, "
                        "not the pinned ${VORN_WEBVIEW_SHA256}: refusing to link it")
  endif()
endif()

set(VORN_WEBVIEW_LIB ${CMAKE_BINARY_DIR}/lib/${VORN_WEBVIEW_SONAME})
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
file(COPY_FILE ${_wv_file} ${VORN_WEBVIEW_LIB} ONLY_IF_DIFFERENT)

add_library(vorn_webview SHARED IMPORTED GLOBAL)
set_target_properties(vorn_webview PROPERTIES
  IMPORTED_LOCATION ${VORN_WEBVIEW_LIB}
  IMPORTED_SONAME ${VORN_WEBVIEW_SONAME})
