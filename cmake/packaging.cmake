# The release packages of the Linux program, beside make install's tree:
# - tidyrun_static: tidyrun linked statically and stripped (static/tidyrun), which make dist
#   puts in the tarball for any distribution;
# - the Debian package (make deb, CPack's DEB generator): the dynamic tidyrun stripped, its
#   man page and changelog compressed as Debian lays them out, a copyright file and the
#   README, with the dependencies dpkg-shlibdeps finds.
# make install keeps its own tree (the man page as it stands); the package's files are the
# component "debian", which only the package installs.
set(TIDYRUN_VERSION 1.01)
set(TIDYRUN_PACKAGE_CONTACT "The TIDYRUN Authors <tidyrun@example.org>"
    CACHE STRING "The package's maintainer: a name and an address")

# A sanitized program cannot link statically.
if(NOT TIDYRUN_SANITIZE)
  add_executable(tidyrun_static platform/posix/main.cpp)
  target_link_libraries(tidyrun_static PRIVATE tidyrun_posix)
  target_link_options(tidyrun_static PRIVATE -static -s)
  set_target_properties(tidyrun_static PROPERTIES OUTPUT_NAME tidyrun
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/static
                        INTERPROCEDURAL_OPTIMIZATION ON)
endif()

# gzip -n: no name or time stamp in the header, so the same sources give the same package.
set(package_docs ${CMAKE_BINARY_DIR}/package-docs)
foreach(page tidyrun.1 debian/changelog)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${package_docs}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_docs}
    COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/doc/${page} > ${package_docs}/${name}.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/${page} VERBATIM)
  list(APPEND compressed_docs ${package_docs}/${name}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${compressed_docs})

install(TARGETS tidyrun RUNTIME DESTINATION bin COMPONENT program)
install(FILES doc/tidyrun.1 DESTINATION share/man/man1 COMPONENT manual)
install(FILES ${package_docs}/tidyrun.1.gz DESTINATION share/man/man1
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES README.md doc/debian/copyright ${package_docs}/changelog.gz
        DESTINATION share/doc/tidyrun COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidyrun)
set(CPACK_PACKAGE_VERSION ${TIDYRUN_VERSION})
set(CPACK_PACKAGE_CONTACT "${TIDYRUN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package holds the program and the debian component, not make install's man page.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};tidyrun;program;/" "${CMAKE_BINARY_DIR};tidyrun;debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(STRINGS doc/debian/description description)
list(POP_FRONT description CPACK_PACKAGE_DESCRIPTION_SUMMARY)
list(JOIN description "\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
