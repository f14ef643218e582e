# Install rules: the shared library, its public headers, a CMake package and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS ZTci EXPORT ZentrelTargets
	LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
	ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
	INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentrel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentrel
	FILES_MATCHING PATTERN "*.h")
install(EXPORT ZentrelTargets NAMESPACE Zentrel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zentrel)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZentrelConfig.cmake.in
	${PROJECT_BINARY_DIR}/ZentrelConfig.cmake
	INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zentrel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZentrelConfigVersion.cmake
	COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZentrelConfig.cmake ${PROJECT_BINARY_DIR}/ZentrelConfigVersion.cmake
	DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zentrel)

configure_file(${PROJECT_SOURCE_DIR}/cmake/zentrel.pc.in ${PROJECT_BINARY_DIR}/zentrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zentrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
