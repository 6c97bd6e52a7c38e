# SPDX-License-Identifier: MIT
# How everything is compiled: TRELVOX's own rules on an interface target that its targets link,
# and hardening and reproducible output for every target of the build.

# TRELVOX's own code: strict warnings, exact arithmetic (every double operation rounded on its
# own), and 64-bit file sizes and offsets on 32-bit systems too (libraries past 2 GiB, and the
# turn lock's far offset).
add_library(trelvox_options INTERFACE)
target_include_directories(trelvox_options INTERFACE ${PROJECT_SOURCE_DIR}
                                                     ${PROJECT_BINARY_DIR}/generated)
target_compile_options(trelvox_options INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic -ffp-contract=off)
target_compile_definitions(trelvox_options INTERFACE _FILE_OFFSET_BITS=64)
# Only TRELVOX's own code fails the build on a warning: GoogleTest, built from source for a cross
# build, keeps its own rules.
option(TRELVOX_WARNINGS_AS_ERRORS "Fail the build on a warning in TRELVOX's own code" ON)
if(TRELVOX_WARNINGS_AS_ERRORS)
  target_compile_options(trelvox_options INTERFACE -Werror)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer for every target, test programs included; the
# fuzz target adds libFuzzer's instrumentation.
option(TRELVOX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TRELVOX_FUZZ "Build the libFuzzer target (clang), instrumented for libFuzzer" OFF)
if(TRELVOX_SANITIZE OR TRELVOX_FUZZ)
  set(TRELVOX_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  add_compile_options(${TRELVOX_SANITIZERS})
  add_link_options(${TRELVOX_SANITIZERS})
endif()
if(TRELVOX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Two checkouts in different folders build the same bytes: their paths stay out of the binaries.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(MINGW)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# The hardening Debian builds its packages with, where the compiler and linker have it. Fortified
# library calls need optimisation and would stand in the way of the sanitizers' own checks.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  check_cxx_compiler_flag(-fstack-protector-strong TRELVOX_HAS_STACK_PROTECTOR)
  if(TRELVOX_HAS_STACK_PROTECTOR)
    add_compile_options(-fstack-protector-strong)
  endif()
  if(NOT TRELVOX_SANITIZE AND NOT TRELVOX_FUZZ)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" TRELVOX_HAS_RELRO)
  if(TRELVOX_HAS_RELRO)
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
endif()
