# Installs the library's layers (static or shared), their headers under include/zemfa/<layer>/, a CMake
# package (find_package(Zemfa), target zemfa::zemfa) and a pkg-config file (zemfa).
# Everything follows ZEMFA_LAYERS, so a new layer needs no edit here.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEMFA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zemfa)
set(_targets "")
set(_pc_libs "")
foreach(layer IN LISTS ZEMFA_LAYERS)
  list(APPEND _targets zemfa_${layer})
  get_target_property(_type zemfa_${layer} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    # A static layer comes before the layers it uses.
    list(PREPEND _pc_libs -lzemfa_${layer})
  endif()
endforeach()

install(TARGETS ${_targets} zemfa EXPORT ZemfaTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zemfa)
install(EXPORT ZemfaTargets NAMESPACE zemfa:: DESTINATION ${ZEMFA_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZemfaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZemfaConfig.cmake INSTALL_DESTINATION ${ZEMFA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZemfaConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZemfaConfig.cmake ${PROJECT_BINARY_DIR}/ZemfaConfigVersion.cmake
  DESTINATION ${ZEMFA_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so that an install with
# "cmake --install --prefix" elsewhere works as well.
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(ZEMFA_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(ZEMFA_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  file(RELATIVE_PATH _up /${_pc_dir} /)
  string(REGEX REPLACE "/$" "" _up "${_up}")
  set(ZEMFA_PC_PREFIX "\${pcfiledir}/${_up}")
  set(ZEMFA_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(ZEMFA_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zemfa)
else()
  set(ZEMFA_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}/zemfa")
endif()
list(APPEND _pc_libs -licui18n -licuuc -pthread)
foreach(lib IN LISTS CMAKE_DL_LIBS)
  list(APPEND _pc_libs -l${lib})
endforeach()
list(APPEND _pc_libs ${ZEMFA_LINK_OPTIONS})
list(JOIN _pc_libs " " ZEMFA_PC_LIBS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/zemfa.pc.in ${PROJECT_BINARY_DIR}/zemfa.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zemfa.pc DESTINATION ${_pc_dir})
