# Whether the compiler can build the DOS program: -m16 code needs the 32-bit headers of the
# multilib packages. Sets TIDYRUN_DOS_COMPILER.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386 -ffreestanding -fno-exceptions")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles([=[
#include <cstdint>
#include <span>
std::uint16_t first(std::span<const std::uint16_t> words) { return words[0]; }
]=] TIDYRUN_DOS_COMPILER)
unset(CMAKE_REQUIRED_FLAGS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
