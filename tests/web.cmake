# SPDX-License-Identifier: MIT
# The tests of the browser edition: the page's logic under Node, and the page in Chromium, Firefox
# and WebKit. (The WebAssembly program itself runs under Node in the exhaustive check and the
# end-to-end tests, as every build's program does.)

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
# The page's logic under Node, with no browser: its modules, each driven through stand-ins for the
# screen, the workers and the files where it needs them, and the worker's with the program this
# build made, compared with the same build's command line.
add_test(NAME page_logic COMMAND ${node_PROGRAM} --test ${CMAKE_CURRENT_SOURCE_DIR}/web/logic/)
set_tests_properties(page_logic PROPERTIES TIMEOUT 300
                     ENVIRONMENT "TRELVOX_WEB_PROGRAM=${CMAKE_BINARY_DIR}/program;TRELVOX_COMMAND_LINE=$<TARGET_FILE:trelvox>")

find_program(XVFB_RUN_PROGRAM xvfb-run)
set(web_tests ${CMAKE_BINARY_DIR}/web-tests)
configure_file(web/package.json ${web_tests}/package.json COPYONLY)
configure_file(web/package-lock.json ${web_tests}/package-lock.json COPYONLY)
add_test(NAME web_dependencies
  COMMAND ${npm_PROGRAM} ci --no-audit --no-fund --prefix ${web_tests})
set_tests_properties(web_dependencies PROPERTIES FIXTURES_SETUP web_dependencies)
# The zip of the Windows build, with the page as one file (cmake --workflow --preset
# windows-package makes it), and trelvox.exe, which the page's names in a code page are compared
# with under Wine (cmake --workflow --preset windows): CI makes both before these tests.
set(windows_zip
    ${PROJECT_SOURCE_DIR}/build-windows/packages/trelvox-${PROJECT_VERSION}-windows-x86_64.zip)
set(windows_exe ${PROJECT_SOURCE_DIR}/build-windows/trelvox.exe)
foreach(engine chromium firefox webkit)
  set(display "")
  if(engine STREQUAL "webkit" AND XVFB_RUN_PROGRAM)
    set(display ${XVFB_RUN_PROGRAM} -a)  # MiniBrowser needs a display, even when automated
  endif()
  add_test(NAME page_${engine}
    COMMAND ${display} ${node_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.js ${engine}
            ${CMAKE_BINARY_DIR}/site $<TARGET_FILE:trelvox>
            ${CMAKE_BINARY_DIR}/screenshot-${engine}.png ${CMAKE_BINARY_DIR}/TRELVOX.html
            ${windows_zip} ${windows_exe})
  # Every wait of the tests has a deadline of its own, which names what it waited for: CTest's
  # limit lies far beyond them all, so that theirs always speaks first.
  set_tests_properties(page_${engine} PROPERTIES FIXTURES_REQUIRED web_dependencies TIMEOUT 3600
                       SKIP_RETURN_CODE 77 ENVIRONMENT NODE_PATH=${web_tests}/node_modules)
endforeach()
