# SPDX-License-Identifier: MIT
# Warnings, exact arithmetic, hardening and reproducible output for every target of the build.

# The results are exact only when every double operation is rounded on its own.
add_compile_options(-Wall -Wextra -Wshadow -Wconversion -Wsign-conversion -Wpedantic
                    -ffp-contract=off)
# File sizes and offsets are 64-bit on 32-bit systems too: libraries past 2 GiB, and the turn
# lock's far offset.
add_compile_definitions(_FILE_OFFSET_BITS=64)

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
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  endif()
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" TRELVOX_HAS_RELRO)
  if(TRELVOX_HAS_RELRO)
    add_link_options(LINKER:-z,relro,-z,now)
  endif()
endif()
