# Compiles every file of the core as the DOS build does (16-bit, freestanding, no
# exceptions, no RTTI, no library), so a hosted habit in the core fails the build at once.
set(FREESTANDING_FLAGS
  -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib
  -fno-pie -fno-pic -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
  -fcf-protection=none -fno-threadsafe-statics -fno-use-cxa-atexit -mgeneral-regs-only
  -Wall -Wextra -Werror)

set(FREESTANDING_OBJECTS)
foreach(source ${CORE_SOURCES})
  set(object ${CMAKE_BINARY_DIR}/freestanding/${source}.o)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/freestanding/${source}
    COMMAND ${CMAKE_CXX_COMPILER} ${FREESTANDING_FLAGS} -I${CMAKE_SOURCE_DIR}
            -c ${CMAKE_SOURCE_DIR}/${source} -o ${object}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    IMPLICIT_DEPENDS CXX ${CMAKE_SOURCE_DIR}/${source}
    COMMENT "Freestanding 16-bit compile of ${source}"
    VERBATIM)
  list(APPEND FREESTANDING_OBJECTS ${object})
endforeach()
add_custom_target(core_freestanding ALL DEPENDS ${FREESTANDING_OBJECTS})
