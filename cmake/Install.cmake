# Install rules: the shared library, its public headers, a CMake package and a pkg-config file;
# the stand-ins for the maker's GenTL utility and display libraries, the Python module, the
# tools and the sample files. README "Installing" says where each goes.
include(CMakePackageConfigHelpers)

# The GenTL utility library where the engine's loader looks first (<prefix>/lib/Zentrel); the
# board library and the module find it there by the bare name through their run path as well.
set(ZT_INSTALL_GTLDIR lib/Zentrel)
file(RELATIVE_PATH zt_lib_to_gtl /${CMAKE_INSTALL_LIBDIR} /${ZT_INSTALL_GTLDIR})
set_target_properties(ZTci PROPERTIES INSTALL_RPATH "$ORIGIN/${zt_lib_to_gtl}")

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

# The pkg-config file names its prefix relative to where it lies, so it follows the prefix of
# `cmake --install --prefix`.
file(RELATIVE_PATH zt_pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" zt_pc_to_prefix "${zt_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zentrel.pc.in ${PROJECT_BINARY_DIR}/zentrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zentrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ZTGTLUtil LIBRARY DESTINATION ${ZT_INSTALL_GTLDIR})
install(TARGETS Pictora LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/standin/Pictora/Pictora.h
	DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentrel)
install(TARGETS ztsim ztlogview ztm52 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sample files of every family as the build holds them (samples/gen1 from ztm52, the Orvik's
# and the CoaXPress boards' from samples/); under the default prefix they lie in a folder of the
# library's default install list, /usr/local/share/zentrel.
install(DIRECTORY ${PROJECT_BINARY_DIR}/samples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zentrel/samples)

# The module goes where the configured Python looks under /usr/local (Debian's dist-packages);
# under another prefix, PYTHONPATH names that folder.
if(TARGET ZTModule)
	execute_process(COMMAND ${ZT_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
		OUTPUT_VARIABLE zt_python_version OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
	set(ZT_INSTALL_PYTHONDIR lib/python${zt_python_version}/dist-packages CACHE STRING
		"Folder under the install prefix for the Python module ZTModule")
	file(RELATIVE_PATH zt_py_to_gtl /${ZT_INSTALL_PYTHONDIR} /${ZT_INSTALL_GTLDIR})
	file(RELATIVE_PATH zt_py_to_lib /${ZT_INSTALL_PYTHONDIR} /${CMAKE_INSTALL_LIBDIR})
	string(REGEX REPLACE "/$" "" zt_py_to_lib "${zt_py_to_lib}")
	install(TARGETS ZTModule LIBRARY DESTINATION ${ZT_INSTALL_PYTHONDIR})
	# The build's run path names build folders; the installed module takes the installed GenTL
	# utility and display libraries (the new path is shorter, so it fits in place).
	install(CODE "file(RPATH_SET FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZT_INSTALL_PYTHONDIR}/$<TARGET_FILE_NAME:ZTModule>\"
		NEW_RPATH \"\$ORIGIN/${zt_py_to_gtl}:\$ORIGIN/${zt_py_to_lib}\")")
endif()
