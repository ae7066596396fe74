# Install rules: each deliverable installs its shared library, its public headers and a CMake package
# (find_package(Camlink), find_package(Cloudops), find_package(Palletscan)) with a namespaced target.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QZ_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake)

# qz_install_package(<Package> <target> <header folder> <header destination> [DEPENDENCIES text])
# DEPENDENCIES: the find_dependency() lines the package's config runs before it loads its targets.
function(qz_install_package package target headers destination)
  cmake_parse_arguments(ARG "" "DEPENDENCIES" "" ${ARGN})
  install(TARGETS ${target} EXPORT ${package}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${package}
    INCLUDES DESTINATION ${destination})
  install(DIRECTORY ${headers}/ DESTINATION ${destination} COMPONENT ${package} FILES_MATCHING PATTERN "*.h")
  install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${QZ_INSTALL_CMAKEDIR}/${package}
    COMPONENT ${package})
  set(QZ_PACKAGE ${package})
  set(QZ_PACKAGE_DEPENDENCIES "${ARG_DEPENDENCIES}")
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake INSTALL_DESTINATION ${QZ_INSTALL_CMAKEDIR}/${package})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake ${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${QZ_INSTALL_CMAKEDIR}/${package} COMPONENT ${package})
endfunction()

# Camlink: the flat C interface (nothing else crosses its boundary).
if(TARGET camlink)
  qz_install_package(Camlink camlink ${PROJECT_SOURCE_DIR}/camlink/include ${CMAKE_INSTALL_INCLUDEDIR}/camlink)
endif()

# Cloudops and Palletscan: their public headers use PCL clouds, cv::Mat, Eigen types (and Palletscan's
# nlohmann::json), so their packages find those first. Palletscan finds libcloudops.so beside it.
if(TARGET cloudops)
  get_target_property(QZ_CLOUDOPS_IMPORTED cloudops IMPORTED)
endif()
if(TARGET cloudops AND NOT QZ_CLOUDOPS_IMPORTED)
  qz_install_package(Cloudops cloudops ${PROJECT_SOURCE_DIR}/cloudops/include ${CMAKE_INSTALL_INCLUDEDIR}
    DEPENDENCIES "find_dependency(PCL 1.13 COMPONENTS common)
find_dependency(OpenCV 4 COMPONENTS core)
find_dependency(Eigen3 NO_MODULE)")
  if(TARGET palletscan)
    set_target_properties(palletscan PROPERTIES INSTALL_RPATH "$ORIGIN")
    qz_install_package(Palletscan palletscan ${PROJECT_SOURCE_DIR}/palletscan/include ${CMAKE_INSTALL_INCLUDEDIR}
      DEPENDENCIES "find_dependency(Cloudops ${PROJECT_VERSION})
find_dependency(PCL 1.13 COMPONENTS common kdtree)
find_dependency(OpenCV 4 COMPONENTS core)
find_dependency(Eigen3 NO_MODULE)
find_dependency(nlohmann_json 3)")
  endif()
endif()
