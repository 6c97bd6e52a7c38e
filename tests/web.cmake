# SPDX-License-Identifier: MIT
# The tests of the browser edition. The WebAssembly program runs under Node, through the
# emulator the Emscripten toolchain names, in the exhaustive band mapping check and the
# end-to-end tests; the page runs in headless Chromium, driven by Playwright.

find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_FOUND)
  message(FATAL_ERROR "Python 3 is missing. Install it (Debian: python3), or build without the "
                      "tests: -DBUILD_TESTING=OFF")
endif()

add_executable(band_mapping_dump band_mapping_dump.cc)
target_link_libraries(band_mapping_dump PRIVATE trelvox_core)
# Its standard output goes straight to the descriptor: Node writes a pipe asynchronously, and a
# program that ends at once would lose the end of a long dump.
target_link_options(band_mapping_dump PRIVATE -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)
add_test(NAME band_mapping_exhaustive
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/check_band_mapping.py
          ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:band_mapping_dump>)

add_test(NAME end_to_end
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/end_to_end.py
          --version ${PROJECT_VERSION} --emulator ${CMAKE_CROSSCOMPILING_EMULATOR}
          $<TARGET_FILE:trelvox>)

# The page in headless Chromium, driven by playwright-core at the version of the lock file,
# installed into the build folder. Chromium is Debian's: nothing downloads a browser.
foreach(tool node npm chromium)
  find_program(${tool}_PROGRAM ${tool})
endforeach()
if(NOT node_PROGRAM OR NOT npm_PROGRAM OR NOT chromium_PROGRAM)
  message(FATAL_ERROR "The browser edition's tests need Node.js, npm and Chromium. Install "
                      "them (Debian: nodejs, npm, chromium), or build without the tests: "
                      "-DBUILD_TESTING=OFF")
endif()
set(web_tests ${CMAKE_BINARY_DIR}/web-tests)
configure_file(web/package.json ${web_tests}/package.json COPYONLY)
configure_file(web/package-lock.json ${web_tests}/package-lock.json COPYONLY)
add_test(NAME web_dependencies
  COMMAND ${npm_PROGRAM} ci --no-audit --no-fund --prefix ${web_tests})
set_tests_properties(web_dependencies PROPERTIES FIXTURES_SETUP web_dependencies)
add_test(NAME page
  COMMAND ${node_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js ${CMAKE_BINARY_DIR}/site
          $<TARGET_FILE:trelvox> ${CMAKE_BINARY_DIR}/screenshot.png)
set_tests_properties(page PROPERTIES FIXTURES_REQUIRED web_dependencies TIMEOUT 600
                     ENVIRONMENT NODE_PATH=${web_tests}/node_modules)
