# SPDX-License-Identifier: MIT
# The tests of the browser edition. The WebAssembly program runs under Node, through the
# emulator the Emscripten toolchain names, in the exhaustive band mapping check and the
# end-to-end tests; the page runs in Chromium, Firefox and WebKit.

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

# The page in every browser engine: Chromium through playwright-core, Firefox ESR through
# puppeteer-core, WebKitGTK through selenium-webdriver under a virtual display. The npm packages
# are those of the lock file, installed into the build folder; the browsers are Debian's, so
# nothing downloads a browser. An engine that is not installed skips its tests and says why.
foreach(tool node npm)
  find_program(${tool}_PROGRAM ${tool})
endforeach()
if(NOT node_PROGRAM OR NOT npm_PROGRAM)
  message(FATAL_ERROR "The browser edition's tests need Node.js and npm. Install them (Debian: "
                      "nodejs, npm), or build without the tests: -DBUILD_TESTING=OFF")
endif()
find_program(XVFB_RUN_PROGRAM xvfb-run)
set(web_tests ${CMAKE_BINARY_DIR}/web-tests)
configure_file(web/package.json ${web_tests}/package.json COPYONLY)
configure_file(web/package-lock.json ${web_tests}/package-lock.json COPYONLY)
add_test(NAME web_dependencies
  COMMAND ${npm_PROGRAM} ci --no-audit --no-fund --prefix ${web_tests})
set_tests_properties(web_dependencies PROPERTIES FIXTURES_SETUP web_dependencies)
# The zip of the Windows build, with the page as one file; cmake --workflow --preset
# windows-package makes it.
set(windows_zip
    ${PROJECT_SOURCE_DIR}/build-windows/packages/trelvox-${PROJECT_VERSION}-windows-x86_64.zip)
foreach(engine chromium firefox webkit)
  set(display "")
  if(engine STREQUAL "webkit" AND XVFB_RUN_PROGRAM)
    set(display ${XVFB_RUN_PROGRAM} -a)  # MiniBrowser needs a display, even when automated
  endif()
  add_test(NAME page_${engine}
    COMMAND ${display} ${node_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js ${engine}
            ${CMAKE_BINARY_DIR}/site $<TARGET_FILE:trelvox>
            ${CMAKE_BINARY_DIR}/screenshot-${engine}.png ${windows_zip})
  set_tests_properties(page_${engine} PROPERTIES FIXTURES_REQUIRED web_dependencies TIMEOUT 900
                       SKIP_RETURN_CODE 77 ENVIRONMENT NODE_PATH=${web_tests}/node_modules)
endforeach()
