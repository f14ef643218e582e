# The sample camera, calibration and configuration files of the Orvik and the CoaXPress boards,
# written at configure time into samples/ of the build, beside the first-generation ones that
# ztm52 writes there; the install takes the whole folder (cmake/Install.cmake).
set(samples_dir ${PROJECT_BINARY_DIR}/samples)
set(samples_src ${PROJECT_SOURCE_DIR}/samples)

# Camera files and the Orvik's calibration, as they are kept here.
set(sample_files orvik/OrvikArea640x480x8.ztml orvik/CLConfigDefault.ini cxp/CXPArea640x480x8.ztml)

# Board configuration files <stem>.<switch>.<frame grabber>: every frame grabber at switch 0, and
# each one of the simulator's default set at its own switch; each names its family's camera file.
set(sample_configs
	orvik/cfgOrvCL.0.0 orvik/cfgOrvCL.0.1 orvik/cfgOrvCL.4.0 orvik/cfgOrvCL.4.1
	cxp/cfgHlsCXP.0.0 cxp/cfgHlsCXP.0.1 cxp/cfgHlsCXP.3.0 cxp/cfgHlsCXP.3.1
	cxp/cfgUloCXP.0.0 cxp/cfgUloCXP.5.0 cxp/cfgRwnCXP.0.0 cxp/cfgRwnCXP.6.0)

foreach(file ${sample_files})
	configure_file(${samples_src}/${file} ${samples_dir}/${file} COPYONLY)
endforeach()
foreach(config ${sample_configs})
	if(config MATCHES "^orvik/")
		set(camera OrvikArea640x480x8.ztml)
	else()
		set(camera CXPArea640x480x8.ztml)
	endif()
	file(CONFIGURE OUTPUT ${samples_dir}/${config}
		CONTENT "# Board configuration\nCameraFile ${camera}\nDriverDebug 0\nFrameBuffers 4\n")
endforeach()
