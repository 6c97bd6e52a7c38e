# SPDX-License-Identifier: MIT
# The browser edition as one file, TRELVOX.html, for the Windows .zip: people who never open a
# command prompt double-click it and convert in their browser. It is built from these same
# sources with Emscripten, in a build folder of its own inside this one.

find_file(TRELVOX_EMSCRIPTEN_TOOLCHAIN Emscripten.cmake
          PATHS /usr/share/emscripten/cmake/Modules/Platform /usr/lib/emscripten/cmake/Modules/Platform
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TRELVOX_EMSCRIPTEN_TOOLCHAIN)
  message(FATAL_ERROR "TRELVOX.html for the Windows .zip is built with Emscripten, which is "
                      "missing. Install it (Debian: emscripten), or leave the page out: "
                      "-DTRELVOX_WEB_PAGE=OFF")
endif()

include(ExternalProject)
set(web_page_build ${CMAKE_BINARY_DIR}/web-page)
ExternalProject_Add(web_page
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${web_page_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${TRELVOX_EMSCRIPTEN_TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_page_build} --target trelvox_page
  BUILD_BYPRODUCTS ${web_page_build}/TRELVOX.html
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
install(FILES ${web_page_build}/TRELVOX.html DESTINATION .)
