# SPDX-License-Identifier: MIT
# Installation and the packages: a .deb for Debian and its kin, a .zip for Windows. Both are
# byte for byte the same from any checkout of the same commit.

include(GNUInstallDirs)

# Every date in the packages is the time of the last commit, or SOURCE_DATE_EPOCH when the
# builder sets it (Debian's tools do), never the time of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(TRELVOX_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                    OUTPUT_VARIABLE TRELVOX_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT TRELVOX_SOURCE_DATE_EPOCH)  # sources without their history: the time they were written
    file(TIMESTAMP ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt TRELVOX_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${TRELVOX_SOURCE_DATE_EPOCH})  # read by string(TIMESTAMP)
endif()
string(TIMESTAMP TRELVOX_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TRELVOX_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
# CPack runs later, in a process of its own: its configuration hands the date on.
configure_file(cmake/cpack_options.cmake.in generated/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/generated/cpack_options.cmake)

if(WIN32)
  # The program, a README for Windows users, the licence and the example library side by side,
  # the text files with Windows line ends; and the page that converts in a browser.
  configure_file(packaging/windows/README.txt generated/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE generated/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS trelvox RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/README.txt
                ${CMAKE_CURRENT_BINARY_DIR}/generated/LICENSE.txt
                examples/presets.eqf DESTINATION .)
  option(TRELVOX_WEB_PAGE "Put the browser edition, as TRELVOX.html, in the .zip (Emscripten)" OFF)
  if(TRELVOX_WEB_PAGE)
    include(cmake/web_page.cmake)
  endif()
else()
  # The program, its manual page, and in the documentation folder the README, the Debian
  # copyright file and changelog, and the example library. Debian wants the manual page and the
  # changelog compressed, without a name or time stamp in the compressed file.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
  configure_file(man/trelvox.1.in ${generated}/trelvox.1 @ONLY)
  configure_file(packaging/debian/changelog.in ${generated}/changelog @ONLY)
  add_custom_command(OUTPUT ${generated}/trelvox.1.gz ${generated}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${generated}/trelvox.1 ${generated}/changelog
    DEPENDS ${generated}/trelvox.1 ${generated}/changelog
    VERBATIM)
  add_custom_target(compressed_documents ALL
                    DEPENDS ${generated}/trelvox.1.gz ${generated}/changelog.gz)
  # Whatever builds the program (the quick start builds it alone) builds what its package
  # installs beside it, so that CPack may follow any build.
  add_dependencies(trelvox compressed_documents)
  install(TARGETS trelvox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${generated}/trelvox.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md packaging/debian/copyright ${generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/presets.eqf DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_PACKAGE_NAME trelvox)
set(CPACK_PACKAGE_VENDOR "The TRELVOX authors")
set(CPACK_PACKAGE_CONTACT "The TRELVOX authors <trelvox@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The extended description of the .deb: lines of at most 80 characters, "." between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "trelvox reads a Winamp2 equalizer library (an EQF or Q1 file), prints a
report of every preset in it, and appends every preset, converted to the
sixteen bands of the Quelmar player in whole decibels, to the player's EQ
file.
.
The EQ file only ever gains whole presets: a full disk, a stopped run or
another program appending at the same time never leaves half a preset in it.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The source package holds the sources only: no build folders, no history, no caches.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/__pycache__/" "/node_modules/"
    "/\\\\.cache/" "\\\\.pyc$" "~$")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
